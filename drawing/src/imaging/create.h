#pragma once
// Bitmap creation and banded placement: the sized internal entry points behind BitmapCreate,
// BitmapCreateUnXformed, BitmapCreateChunk and BitmapContinueChunk. Each takes the byte size of
// the pixel (or compressed) data and refuses data that does not cover what it claims.
#include <cstddef>
#include <cstdint>
#include <span>

#include "drawkit/context.h"

namespace drawkit::imaging {

struct SourceBits {
    std::uint32_t width;
    std::uint32_t height;  // rows given
    std::uint8_t format;
    std::uint8_t compression;
    std::span<const std::uint8_t> bits;
    const std::uint8_t* mask;  // 1-bit rows of (width + 7) / 8 bytes, or null
    const std::uint8_t* list;  // transparent list, or null: the key's 3 bytes (RGB24) or 1
    std::uint16_t count;       // its entries; 0 is no list
};

[[nodiscard]] int bitmapCreate(DKPS* ps, const tagWDKRECT& page, const SourceBits& src,
                               tagWDKBITMAP** handle, std::uint8_t** outmask);
[[nodiscard]] int bitmapCreateUnXformed(DKPS* ps, DKLONG x, DKLONG y, const SourceBits& src,
                                        tagWDKBITMAP** handle, std::uint8_t** outmask);
[[nodiscard]] int bitmapCreateChunk(DKPS* ps, const tagWDKRECT& page, std::uint32_t total_rows,
                                    DKULONG budget, const SourceBits& band);
[[nodiscard]] int bitmapContinueChunk(DKPS* ps, const SourceBits& band);

// One row of 8-bit indexes into the effective palette, converted with the context's colour
// enhancement and handed to the device's put-bitmap function at device pixel (x, y) with an
// optional 1-bit mask row. DKERR_DEPTH when the device cannot take the row as a bitmap (it has
// no bitmap functions, or no device bitmap could be made of the row): nothing was drawn, and the
// caller draws the row another way.
[[nodiscard]] int placeIndexedRow(DKPS* ps, const std::uint8_t* indexes, DKULONG width, DKLONG x,
                                  DKLONG y, const std::uint8_t* mask);

}  // namespace drawkit::imaging
