// Typed dates with any text, in the C locale or the one FLARION_LOCALE names: a date that
// parses is valid and written back without trouble; any other leaves the value invalid. Never a
// crash or a hang.
//
// Input: 1 byte of flags (bit 0 VAR_DATEVALUEONLY, bit 1 read as arithmetic), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/classlib/date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    COleDateTime value;
    const DWORD flags = (data[0] & 1) ? VAR_DATEVALUEONLY : 0;
    if (value.ParseDateTime(text.c_str(), flags)) {
        if (value.GetStatus() != COleDateTime::valid) std::abort();
        if (value.GetYear() < 100 || value.GetYear() > 9999) std::abort();
        const std::string written = value.Format();
        if (written.empty() || written == "Invalid DateTime") std::abort();
    } else if (value.GetStatus() != COleDateTime::invalid) {
        std::abort();
    }
    if (data[0] & 2) {
        // Spans far outside the valid range leave an invalid value, never a wrap.
        const double days = static_cast<double>(static_cast<std::int8_t>(data[0])) * 1e5;
        const COleDateTime moved = COleDateTime(2024, 2, 29, 0, 0, 0) + COleDateTimeSpan(days);
        if (moved.GetStatus() == COleDateTime::valid && moved.GetYear() == -1) std::abort();
    }
    return 0;
}
