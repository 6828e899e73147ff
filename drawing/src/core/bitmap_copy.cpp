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
                    DKLONG src_x, DKLONG src_y, DKLONG width, DKLONG height, bool rows_up,
                    BitmapCopyArea& out) {
    if (bitmap.width == 0 || bitmap.height == 0 || width <= 0 || height <= 0) return false;
    out = {src_x, src_y, x, y, width, height, rows_up ? -1 : 1};
    cut(out.src_x, out.dst_x, out.width, 0, std::int64_t(bitmap.width) - 1);
    // A source row cut off moves the first destination row by one step, up or down.
    std::int64_t down = rows_up ? -out.dst_y : out.dst_y;
    cut(out.src_y, down, out.height, 0, std::int64_t(bitmap.height) - 1);
    out.dst_y = rows_up ? -down : down;
    cut(out.dst_x, out.src_x, out.width, drawable.xmin, drawable.xmax);
    if (!rows_up) {
        cut(out.dst_y, out.src_y, out.height, drawable.ymin, drawable.ymax);
    } else {
        // Rows dst_y, dst_y - 1, ...: measured downwards from the top of the device they run
        // the usual way, so the same cut applies on the mirrored axis.
        std::int64_t mirrored = -out.dst_y;
        cut(mirrored, out.src_y, out.height, -std::int64_t{drawable.ymax},
            -std::int64_t{drawable.ymin});
        out.dst_y = -mirrored;
    }
    return out.width > 0 && out.height > 0;
}

const std::uint8_t* bitmapRows(const tagWDKBITMAP& bitmap) {
    return bitmap.bits ? bitmap.bits : reinterpret_cast<const std::uint8_t*>(&bitmap + 1);
}

}  // namespace drawkit
