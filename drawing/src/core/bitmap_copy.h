#pragma once
// The part of a bitmap copy that a software device may touch: the source rectangle cut to the
// bitmap, then the destination cut to the device's drawable area, each cut moving the other side
// by the same amount so that source and destination stay in step. On a device whose y axis runs
// the other way (context flag DKF_FLIPY) the source rows run upwards from the destination y: the
// source row src_y lands on row y, the next one on row y - 1.
#include <cstdint>

#include "drawkit/records.h"

namespace drawkit {

struct BitmapCopyArea {
    std::int64_t src_x, src_y;  // first source pixel
    std::int64_t dst_x, dst_y;  // where it lands
    std::int64_t width, height;
    int row_step;  // device rows from one source row to the next: 1, or -1 when they run upwards
};

// False when nothing of the copy is left.
bool clipBitmapCopy(const tagWDKBITMAP& bitmap, const tagWDKRECT& drawable, DKLONG x, DKLONG y,
                    DKLONG src_x, DKLONG src_y, DKLONG width, DKLONG height, bool rows_up,
                    BitmapCopyArea& out);

// First byte of the bitmap's rows: its own pointer, or the pixels that follow the record.
const std::uint8_t* bitmapRows(const tagWDKBITMAP& bitmap);

}  // namespace drawkit
