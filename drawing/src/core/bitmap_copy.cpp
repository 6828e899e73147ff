#include "core/bitmap_copy.h"

namespace drawkit {
namespace {

void cut(std::int64_t& lo, std::int64_t& other, std::int64_t& size, std::int64_t min,
         std::int64_t max) {
    if (lo < min) {
        size -= min - lo;
        other += min - lo;
        lo = min;
    }
    if (lo + size - 1 > max) size = max - lo + 1;
}

}  // namespace

bool clipBitmapCopy(const tagWDKBITMAP& bitmap, const tagWDKRECT& drawable, DKLONG x, DKLONG y,
                    DKLONG src_x, DKLONG src_y, DKLONG width, DKLONG height, BitmapCopyArea& out) {
    if (bitmap.width == 0 || bitmap.height == 0 || width <= 0 || height <= 0) return false;
    out = {src_x, src_y, x, y, width, height};
    cut(out.src_x, out.dst_x, out.width, 0, std::int64_t(bitmap.width) - 1);
    cut(out.src_y, out.dst_y, out.height, 0, std::int64_t(bitmap.height) - 1);
    cut(out.dst_x, out.src_x, out.width, drawable.xmin, drawable.xmax);
    cut(out.dst_y, out.src_y, out.height, drawable.ymin, drawable.ymax);
    return out.width > 0 && out.height > 0;
}

const std::uint8_t* bitmapRows(const tagWDKBITMAP& bitmap) {
    return bitmap.bits ? bitmap.bits : reinterpret_cast<const std::uint8_t*>(&bitmap + 1);
}

}  // namespace drawkit
