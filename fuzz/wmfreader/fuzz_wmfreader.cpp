#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cvthost/conversion.h"
#include "cvthost/srv2_reader.h"
#include "vecwriter/vecwriter.h"
#include "wmfreader/wmfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> input(data, data + size);
    cvthost::ImportOptions options;
    options.format = cvthost::kFormatWmf;
    // The first byte picks the embed options now and then, so those paths are reached too.
    if (size > 0 && data[0] == 0x02) options.options = kWcvtEmbedAndConvert;
    const auto result = cvthost::runConvert(&WcvtDrvrInitFr, &WcvtDrvrInitTo, input, options, 0);
    if (result.code == kWcvtOk && !cvthost::checkSrv2(result.output).empty()) std::abort();
    return 0;
}
