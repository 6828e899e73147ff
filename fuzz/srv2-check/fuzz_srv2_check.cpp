#include <cstdint>
#include <cstdlib>

#include "cvthost/srv2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto problems = cvthost::checkSrv2(bytes);
    const auto parsed = cvthost::parseSrv2(bytes);
    const auto dump = cvthost::dumpSrv2(bytes);
    // The three agree on whether the file parses at all, and a file that does not parse is
    // never called sound.
    if (parsed.has_value() != dump.has_value()) std::abort();
    if (!parsed && problems.empty()) std::abort();
    return 0;
}
