// The link descriptor of a frame (a code 62 payload) over arbitrary payloads: any process of the
// user may write a job file. The reader must read nothing outside the payload; the name keeps at
// most 257 bytes and no zero; a target block is there only when the flag asks for one and the
// payload held all six texts, and then every text ends inside its field.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/page_layout.h"
#include "printing/link_records.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so that the sanitizer sees any read past it.
    const std::vector<std::uint8_t> payload(data, data + size);
    bool complete = false;
    const spoolhost::ItemDescriptor link = spoolhost::frameLinkDescriptor(payload, complete);
    check(link.name.size() <= 257 && link.name.find('\0') == std::string::npos);
    check(link.block.empty() || (complete && (link.flag & spoolhost::kLinkHasTarget) != 0));
    if (link.block.empty()) return 0;
    check(link.block.size() == printing::LinkTargetBlock::kSize);
    for (const auto& field : printing::LinkTargetBlock::kFields)
        check(link.block[field.offset + field.size - 1] == 0);
    return 0;
}
