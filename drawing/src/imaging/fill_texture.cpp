// dkBitmapFillTexture: fits a picture to a figure's device box for a picture fill.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/block.h"
#include "imaging/formats.h"
#include "imaging/result.h"
#include "imaging/rows.h"
#include "imaging/scale.h"

using namespace drawkit::imaging;

namespace {

// Anchors 1 to 9 form a 3 × 3 grid read from the top left: 1 to 3 are the top, 7 to 9 the bottom,
// 1, 4 and 7 the left, 3, 6 and 9 the right. Other values, 0 included, match no edge.
bool anchorTop(unsigned char a) { return a >= 1 && a <= 3; }
bool anchorBottom(unsigned char a) { return a >= 7 && a <= 9; }
bool anchorLeft(unsigned char a) { return a == 1 || a == 4 || a == 7; }
bool anchorRight(unsigned char a) { return a == 3 || a == 6 || a == 9; }

// Scales `rows` rows of the picture starting at row `first` to w × h into a new block.
int scaled(const unsigned char* bits, DKULONG width, DKULONG first, DKULONG rows,
           unsigned char format, DKULONG w, DKULONG h, Block& out) {
    const auto bytes = bitmapBytes(w, h, format);
    if (!bytes || w == 0 || h == 0) return DKERR_BADARG;
    out = allocateBlock(*bytes);
    if (!out) return DKERR_NOMEMORY;
    const std::size_t row = static_cast<std::size_t>(rowBytes(width, format));
    // Rows are unpadded and contiguous, so a band of whole rows can be scaled in place: it starts
    // at first * row and spans row * rows bytes.
    scaleBitmap(format, width, rows, w, h, 0, 0, {bits + first * row, row * rows},
                {out.get(), *bytes});
    return kOk;
}

}  // namespace

// Each kind chooses an output size and a reference point, and most leave the scaling to the shared
// call near the end. The result pointers are written only on success, except that *outMask is
// cleared at once. The pixel and mask blocks are released to the caller, who then owns them.
int dkBitmapFillTexture(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, unsigned char anchor,
                        unsigned char kind, float factor, DKULONG width, DKULONG height,
                        unsigned char format, const unsigned char* bits, DKULONG* outWidth,
                        DKULONG* outHeight, unsigned char** outBits, unsigned char** outMask,
                        DKLONG* refX, DKLONG* refY) {
    if (outMask) *outMask = nullptr;
    if (!bits || !outWidth || !outHeight || !outBits || !refX || !refY || width == 0 ||
        height == 0 || !isKnownFormat(format)) {
        return DKERR_BADARG;
    }
    // Both corners belong to the box, hence the + 1: x1 = 10 and x2 = 19 give W = 10. The 64-bit
    // arithmetic keeps the difference of two extreme coordinates from overflowing.
    const std::int64_t W = std::int64_t{x2} - x1 + 1, H = std::int64_t{y2} - y1 + 1;
    if (W <= 0 || H <= 0 || W > 0x7FFFFFFF || H > 0x7FFFFFFF) return DKERR_BADARG;
    const double w = width, h = height;
    DKULONG ow = 0, oh = 0, first = 0, rows = height;
    std::int64_t rx = x1, ry = y1;
    Block out, mask;
    // Keeps a very flat or narrow picture from vanishing: a 1000 × 2 picture fitted to a width of
    // 100 would be 0.2 rows high and becomes 1.
    auto atLeastOne = [](double v) { return static_cast<DKULONG>(std::max(1.0, std::trunc(v))); };
    switch (kind) {
        case 7:
            ow = static_cast<DKULONG>(W), oh = static_cast<DKULONG>(H);
            break;
        case 5:
            ow = static_cast<DKULONG>(W), oh = atLeastOne(h * W / w);
            // Every anchor outside the top row refers to the bottom. The point is y2 + 1, one past
            // the inclusive edge, so that a tile boundary falls on the edge of the box.
            ry = anchorTop(anchor) ? y1 : std::int64_t{y2} + 1;
            break;
        case 6:
            ow = atLeastOne(w * H / h), oh = static_cast<DKULONG>(H);
            rx = anchorRight(anchor) ? std::int64_t{x2} + 1 : x1;
            break;
        case 11:
            // Takes the larger of the two scales, so the picture covers the box and may overhang
            // it on one axis. A 200 × 100 picture in a 100 × 100 box keeps 200 × 100; centred, its
            // rx is x1 + 50 - 100, which is 50 pixels left of the box.
            if (H / h <= W / w) {
                ow = static_cast<DKULONG>(W), oh = atLeastOne(h * W / w);
                ry = anchorTop(anchor)      ? y1
                     : anchorBottom(anchor) ? std::int64_t{y2} + 1
                                            : y1 + H / 2 - oh / 2;
            } else {
                ow = atLeastOne(w * H / h), oh = static_cast<DKULONG>(H);
                rx = anchorLeft(anchor)    ? x1
                     : anchorRight(anchor) ? std::int64_t{x2} + 1
                                           : x1 + W / 2 - ow / 2;
            }
            break;
        case 9:
        case 10: {
            const bool across = kind == 10;  // fit height, repeated across the box
            // The two directions treat a middle anchor differently: across, only a right anchor
            // starts from the far end, while down, everything but a top anchor does.
            const bool from_end = across ? anchorRight(anchor) : !anchorTop(anchor);
            if (across)
                rx = from_end ? std::int64_t{x2} + 1 : x1;
            else
                ry = from_end ? std::int64_t{y2} + 1 : y1;
            const std::int64_t box_along = across ? W : H;
            const std::int64_t box_fit = across ? H : W;
            const double along = across ? w : h;
            DKULONG size_along = static_cast<DKULONG>(along);
            // A factor of 0 keeps the picture's own size along the repeat direction, and so does a
            // negative one, which matches no branch below. A factor of 1 stretches one copy over
            // the box.
            if (std::fabs(factor) <= 1e-6) {
                size_along = static_cast<DKULONG>(along);
            } else if (std::fabs(factor - 1) <= 1e-6) {
                size_along = static_cast<DKULONG>(box_along);
            } else if (factor > 0 && factor < 1) {
                // Only part of the picture, from the side the filling starts at, fills the box.
                const DKULONG part = atLeastOne(along * factor);
                size_along = static_cast<DKULONG>(box_along);
                if (!across) {
                    // With 100 rows and a factor of 0.25, part is 25, and first is 75 when filling
                    // starts at the bottom. As factor is below 1, part cannot exceed height and
                    // the subtraction cannot wrap.
                    rows = part;
                    first = from_end ? height - part : 0;
                } else {
                    // Columns: crop first, then scale.
                    Block cropped;
                    const auto bytes = bitmapBytes(part, height, format);
                    if (!bytes) return DKERR_BADARG;
                    cropped = allocateBlock(std::max<std::size_t>(*bytes, 1));
                    if (!cropped) return DKERR_NOMEMORY;
                    const DKULONG x = from_end ? width - part : 0;
                    if (const int r = cropBitmap(
                            width, height,
                            {bits, static_cast<std::size_t>(rowBytes(width, format) * height)},
                            format, x, 0, part, height, {cropped.get(), *bytes});
                        r != kOk) {
                        return r;
                    }
                    // The cropped block has rows of `part` pixels, so the shared scaling, which
                    // reads rows of `width`, cannot serve it. This path therefore fills in the
                    // results and returns by itself.
                    if (const int r = scaled(cropped.get(), part, 0, height, format,
                                             static_cast<DKULONG>(box_along),
                                             static_cast<DKULONG>(box_fit), out);
                        r != kOk) {
                        return r;
                    }
                    *outWidth = static_cast<DKULONG>(box_along),
                    *outHeight = static_cast<DKULONG>(box_fit);
                    *outBits = out.release();
                    *refX = static_cast<DKLONG>(rx), *refY = static_cast<DKLONG>(ry);
                    return kOk;
                }
            } else if (factor > 1.000001) {
                // A factor above 1 is the number of copies along the box, rounded to whole pixels:
                // a box of 100 with factor 3 gives tiles of 33.
                size_along = static_cast<DKULONG>(std::max<std::int64_t>(
                    1, static_cast<std::int64_t>(box_along / double(factor) + 0.5)));
            }
            ow = across ? size_along : static_cast<DKULONG>(W);
            oh = across ? static_cast<DKULONG>(H) : size_along;
            break;
        }
        default: {
            // Contain: the whole picture inside the box, keeping its aspect, with a mask.
            if (W / w <= H / h)
                ow = static_cast<DKULONG>(W), oh = atLeastOne(h * W / w);
            else
                ow = atLeastOne(w * H / h), oh = static_cast<DKULONG>(H);
            // Scaled at once because the result still has to be set into the box. A filled `out`
            // also makes the shared scaling below skip this kind.
            if (const int r = scaled(bits, width, 0, height, format, ow, oh, out); r != kOk)
                return r;
            // A picture that fills the box exactly needs no border, and its mask stays null.
            if (ow == W && oh == H) break;
            const auto box_bytes =
                bitmapBytes(static_cast<DKULONG>(W), static_cast<DKULONG>(H), format);
            const auto mask_bytes =
                spanBytes((static_cast<std::uint64_t>(W) + 7) / 8, static_cast<std::uint64_t>(H));
            if (!box_bytes || !mask_bytes) return DKERR_BADARG;
            Block box = allocateBlock(*box_bytes);
            mask = allocateBlock(*mask_bytes);
            if (!box || !mask) return DKERR_NOMEMORY;
            // The offsets cannot wrap, because the fitted size never exceeds the box. A 200 × 100
            // picture in a 100 × 100 box becomes 100 × 50, and a centred one gets oy = 50 - 25 =
            // 25.
            const DKULONG ox = anchorLeft(anchor)    ? 0
                               : anchorRight(anchor) ? static_cast<DKULONG>(W) - ow
                                                     : static_cast<DKULONG>(W / 2 - ow / 2);
            const DKULONG oy = anchorTop(anchor)      ? 0
                               : anchorBottom(anchor) ? static_cast<DKULONG>(H) - oh
                                                      : static_cast<DKULONG>(H / 2 - oh / 2);
            const std::size_t in_row = static_cast<std::size_t>(rowBytes(ow, format));
            const std::size_t out_row =
                static_cast<std::size_t>(rowBytes(static_cast<DKULONG>(W), format));
            const std::size_t mask_row = (static_cast<std::size_t>(W) + 7) / 8;
            for (DKULONG y = 0; y < oh; ++y) {
                // Goes pixel by pixel since ox need not fall on a byte boundary in the packed
                // formats. Those OR their bits in, which relies on allocateBlock giving zeroed
                // memory; the border keeps the value 0.
                for (DKULONG x = 0; x < ow; ++x) {
                    const std::uint32_t v = pixelAt(out.get() + y * in_row, x, format);
                    std::uint8_t* row = box.get() + (oy + y) * out_row;
                    const std::size_t at = ox + x;
                    switch (format) {
                        case DKBMF_PAL1:
                            // The leftmost pixel is the highest bit: at = 10 sets 0x20 in byte 1.
                            if (v) row[at / 8] |= static_cast<std::uint8_t>(0x80 >> (at % 8));
                            break;
                        case DKBMF_PAL4:
                            // Even pixels take the high half of the byte, odd ones the low half.
                            row[at / 2] |= static_cast<std::uint8_t>(at % 2 ? v : v << 4);
                            break;
                        case DKBMF_RGB24:
                            std::memcpy(row + 3 * at, out.get() + y * in_row + 3 * x, 3);
                            break;
                        default:
                            row[at] = static_cast<std::uint8_t>(v);
                            break;
                    }
                }
                // Sets the mask bits under the picture only, so the border stays 0.
                setBitRun(mask.get() + (oy + y) * mask_row, ox, ow);
            }
            out = std::move(box);
            // The block now holds the whole box, so the box's size is reported, not the fitted
            // one.
            ow = static_cast<DKULONG>(W), oh = static_cast<DKULONG>(H);
            break;
        }
    }
    if (!out) {
        if (const int r = scaled(bits, width, first, rows, format, ow, oh, out); r != kOk) return r;
    }
    *outWidth = ow;
    *outHeight = oh;
    *outBits = out.release();
    if (outMask) *outMask = mask.release();
    *refX = static_cast<DKLONG>(rx);
    *refY = static_cast<DKLONG>(ry);
    return kOk;
}
