// Runs of set bits in a row of a 1-bit drawing mask.
#include <algorithm>

#include "drawkit/bitmap.h"

// The search resumes at position + length, so a caller starts a row with both at 0 and passes them
// back unchanged until length comes out as 0.
void dkBitmapQueryMaskRun(const unsigned char* row, DKULONG row_bytes, DKULONG* position,
                          DKULONG* length) {
    if (!row || !position || !length) return;
    std::uint64_t end = std::uint64_t(row_bytes) * 8;
    std::uint64_t pos = std::uint64_t(*position) + *length;
    *length = 0;
    auto bit = [row](std::uint64_t p) { return (row[p >> 3] >> (7 - (p & 7))) & 1; };
    while (pos < end) {
        // Whole bytes are skipped only from a byte boundary. A row of the one byte 0x3C gives
        // position 2 and length 4, then length 0.
        if ((pos & 7) == 0 && row[pos >> 3] == 0) {
            pos += 8;
        } else if (!bit(pos)) {
            ++pos;
        } else {
            break;
        }
    }
    if (pos >= end) {
        *position = static_cast<DKULONG>(std::min<std::uint64_t>(pos, end));
        return;
    }
    std::uint64_t run = pos;
    while (run < end) {
        // A run may cross bytes but ends with the row.
        if ((run & 7) == 0 && row[run >> 3] == 0xFF) {
            run += 8;
        } else if (bit(run)) {
            ++run;
        } else {
            break;
        }
    }
    *position = static_cast<DKULONG>(pos);
    *length = static_cast<DKULONG>(run - pos);
}
