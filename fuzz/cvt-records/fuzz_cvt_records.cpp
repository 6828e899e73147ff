#include <cstdint>
#include <cstdlib>

#include "cvthost/conversion.h"
#include "cvthost/record_file.h"
#include "cvthost/srv2_reader.h"
#include "vecwriter/vecwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto records = cvthost::readRecordFile({data, size});
    if (!records) return 0;
    (void)cvthost::dumpRecords(*records);
    const auto result = cvthost::runExport(&WcvtDrvrInitTo, *records, 0);
    // Whatever the writer finishes must read back; its structure is checked, not judged.
    if (result.code == kWcvtOk && !cvthost::parseSrv2(result.output).has_value()) std::abort();
    return 0;
}
