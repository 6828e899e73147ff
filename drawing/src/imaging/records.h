#pragma once
// Bitmap records: the initialiser, the free step, and the device functions that use a converted
// record itself as the device bitmap.
#include <cstdint>

#include "drawkit/context.h"

namespace drawkit::imaging {

// Stores the fields of a new record; a size of 0 becomes the header plus height × stride when no
// bits are given (the rows then follow the header), else the header alone.
void initRecord(tagWDKBITMAP* record, DKLONG x, DKLONG y, DKULONG width, DKULONG height,
                DKULONG stride, DKULONG size, std::uint8_t format, DKULONG key, std::uint8_t* bits);

// The first row of a record: its bits, or the rows behind the header.
inline std::uint8_t* recordRows(const tagWDKBITMAP* record) {
    return record->bits ? record->bits
                        : reinterpret_cast<std::uint8_t*>(const_cast<tagWDKBITMAP*>(record) + 1);
}

// Frees a record made by the library: its corners, then a device bitmap through the device,
// else its own rows (flag DKBM_OWNSBITS) and the record.
void bitmapFree(DKPS* ps, tagWDKBITMAP* record);

// The placement of BitmapPut without a hook: through the clip region when there is one.
[[nodiscard]] int bitmapPlace(DKPS* ps, const tagWDKBITMAP* record, const std::uint8_t* mask);

}  // namespace drawkit::imaging
