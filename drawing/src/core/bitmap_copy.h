#pragma once
// The part of a bitmap copy that a software device may touch: the source rectangle cut to the
// bitmap, then the destination cut to the device's drawable area, each cut moving the other side
// by the same amount so that source and destination stay in step.
#include <cstdint>

#include "drawkit/records.h"

namespace drawkit {

struct BitmapCopyArea {
    std::int64_t src_x, src_y;  // first source pixel
    std::int64_t dst_x, dst_y;  // where it lands
    std::int64_t width, height;
};

// False when nothing of the copy is left.
bool clipBitmapCopy(const tagWDKBITMAP& bitmap, const tagWDKRECT& drawable, DKLONG x, DKLONG y,
                    DKLONG src_x, DKLONG src_y, DKLONG width, DKLONG height, BitmapCopyArea& out);

// First byte of the bitmap's rows: its own pointer, or the pixels that follow the record.
const std::uint8_t* bitmapRows(const tagWDKBITMAP& bitmap);

}  // namespace drawkit
