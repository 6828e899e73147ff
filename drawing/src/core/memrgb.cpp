// CDKMEMRGB: a device that draws into a 24-bit buffer in memory.
//
// Invariants: the device data block holds the row stride and the real size of the buffer; every
// device function clips to the intersection of the current device extent and that size, so no
// extent (ExtentSetDevice, DisplayChange, a shrinking ReSize) can make it write outside.
#include <algorithm>
#include <cstring>

#include "core/bitmap_copy.h"
#include "core/dispatch.h"
#include "core/memrgb_spans.h"
#include "core/object.h"
#include "drawkit/bitmap.h"
#include "drawkit/devices.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Describes the buffer itself, in pixels, apart from the device extent, which can change without
// it. Rows are packed at width * 3 bytes, and fillBuffer depends on there being no padding.
struct MemRgbData {
    DKULONG stride;
    DKULONG width;
    DKULONG height;
};

MemRgbData* dataOf(DKPS* ps) { return static_cast<MemRgbData*>(ps->device_data); }

std::uint8_t* bitsOf(DKPS* ps) { return static_cast<std::uint8_t*>(ps->device_handle); }

// The drawable area: device extent within the buffer. Empty when xmin > xmax or ymin > ymax.
[[gnu::always_inline]] inline tagWDKRECT drawable(DKPS* ps) {
    const MemRgbData* data = dataOf(ps);
    tagWDKRECT r = ps->tfm->device_extent;
    // Once memClose has cleared the handle, this empty area makes the drawing functions return
    // before they touch the bits.
    if (!data || !ps->device_handle) return {0, 0, -1, -1};
    r.xmin = std::max<DKLONG>(r.xmin, 0);
    r.ymin = std::max<DKLONG>(r.ymin, 0);
    // Compared in 64 bits, since the unsigned width need not fit a signed 32-bit value.
    r.xmax = std::min<std::int64_t>(r.xmax, std::int64_t(data->width) - 1);
    r.ymax = std::min<std::int64_t>(r.ymax, std::int64_t(data->height) - 1);
    return r;
}

// Orders the ends, cuts them to the area and tells whether anything is left. The arguments are
// changed even when the answer is false, and an empty area such as 0..-1 gives false for any
// input.
bool clipTo(const tagWDKRECT& area, DKLONG& x1, DKLONG& y1, DKLONG& x2, DKLONG& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, area.xmin);
    y1 = std::max(y1, area.ymin);
    x2 = std::min(x2, area.xmax);
    y2 = std::min(y2, area.ymax);
    return x1 <= x2 && y1 <= y2;
}

void activeColour(DKPS* ps, std::uint8_t colour[3], std::uint8_t* mix) {
    const DKCOLOUR* fore = ps->active_fore;
    colour[0] = fore->device[0];
    colour[1] = fore->device[1];
    colour[2] = fore->device[2];
    *mix = fore->mix;
}

// Expects ordered coordinates already cut by clipTo, because nothing is checked here. The colour
// is three bytes in the order they have in memory.
void paintRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, const std::uint8_t colour[3],
               std::uint8_t mix) {
    const MemRgbData* data = dataOf(ps);
    std::uint8_t* bits = bitsOf(ps);
    std::size_t stride = data->stride;
    std::size_t count = std::size_t(x2 - x1) + 1;
    std::uint8_t* first = bits + std::size_t(y1) * stride + std::size_t(x1) * 3;
    const RowPainter painter(colour, mix);
    if (mix != 0) {
        // Exclusive-or and invert depend on what is there: every row is painted.
        for (DKLONG y = y1; y <= y2; ++y)
            painter.paint(first + std::size_t(y - y1) * stride, count);
        return;
    }
    std::size_t rows = std::size_t(y2 - y1) + 1;
    // Every row is a copy of the first, which stays in the cache: memory sees only the writes.
    painter.paint(first, count);
    // A row's pixels take at most one stride, so source and destination never overlap and memcpy
    // is allowed.
    for (std::size_t r = 1; r < rows; ++r) std::memcpy(first + r * stride, first, count * 3);
}

int memVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) {
    // clipTo works on a rectangle and changes its arguments, so the column needs a second variable
    // for its other end.
    DKLONG x2 = x;
    if (!clipTo(drawable(ps), x, y1, x2, y2)) return 0;
    std::uint8_t colour[3], mix;
    activeColour(ps, colour, &mix);
    paintRect(ps, x, y1, x, y2, colour, mix);
    return 0;
}

// Copies the part of the bitmap that falls on the drawable area, through the mask if there is one.
// A set mask bit copies its pixel and a clear one leaves the buffer as it was.
int memPutBitmap(DKPS* ps, const tagWDKBITMAP* bitmap, const std::uint8_t* mask, DKLONG x, DKLONG y,
                 DKLONG src_x, DKLONG src_y, DKLONG width, DKLONG height) {
    BitmapCopyArea copy{};
    // The memory raster's rows run downwards (its flag DKF_FLIPY is always clear).
    if (!bitmap ||
        !clipBitmapCopy(*bitmap, drawable(ps), x, y, src_x, src_y, width, height, false, copy))
        return 0;
    const std::int64_t sx = copy.src_x, sy = copy.src_y, dx = copy.dst_x, dy = copy.dst_y;
    const std::int64_t w = copy.width, h = copy.height;
    // The stride is read as a signed number, so one that stands for a negative step walks the
    // source rows backwards in memory.
    const auto stride = static_cast<std::int64_t>(static_cast<DKLONG>(bitmap->stride));
    const std::uint8_t* rows = bitmapRows(*bitmap);
    std::uint8_t* bits = bitsOf(ps);
    std::size_t dst_stride = dataOf(ps)->stride;
    // Mask rows are rounded up to whole bytes and no further: 10 pixels take 2 bytes.
    DKULONG mask_bytes = (bitmap->width + 7) / 8;
    for (std::int64_t r = 0; r < h; ++r) {
        const std::uint8_t* src = rows + (sy + r) * stride;
        std::uint8_t* dst = bits + std::size_t(dy + r) * dst_stride;
        if (!mask) {
            std::memcpy(dst + dx * 3, src + sx * 3, std::size_t(w) * 3);
            continue;
        }
        // The mask covers the whole bitmap, so it is indexed by source row and its bits by source
        // column.
        const std::uint8_t* mask_row = mask + std::size_t(sy + r) * mask_bytes;
        // Both start at 0 for each row, as the run search continues from their sum.
        DKULONG pos = 0, len = 0;
        for (;;) {
            dkBitmapQueryMaskRun(mask_row, mask_bytes, &pos, &len);
            if (len == 0) break;
            // Cuts the run to the copied columns. With sx = 4 and w = 8, a run at 2 of length 8
            // gives a = 4 and b = 10, so six pixels go to column dx.
            std::int64_t a = std::max<std::int64_t>(pos, sx);
            std::int64_t b = std::min<std::int64_t>(std::int64_t(pos) + len, sx + w);
            if (a < b) std::memcpy(dst + (dx + a - sx) * 3, src + a * 3, std::size_t(b - a) * 3);
        }
    }
    return 0;
}

// Clearing the handle empties the drawable area and makes a second close harmless, as dkWinMemFree
// ignores null. The data block remains, with a stride of 0.
void memClose(DKPS* ps) {
    dkWinMemFree(ps->device_handle);
    ps->device_handle = nullptr;
    if (MemRgbData* data = dataOf(ps)) data->stride = 0;
}

void fillBuffer(std::uint8_t* bits, std::size_t pixels, const std::uint8_t* colour) {
    static constexpr std::uint8_t kWhite[3] = {0xFF, 0xFF, 0xFF};
    // The buffer is painted as one long row, which works because rows follow each other without
    // gaps.
    RowPainter(colour ? colour : kWhite, 0).paint(bits, pixels);
}

// width * 3 * height + 4, or 0 when it does not fit the allocator's 32-bit sizes.
DKULONG bufferSize(DKULONG width, DKULONG height) {
    std::uint64_t size = std::uint64_t(width) * 3 * height + 4;
    // The row limit keeps the stride within a signed 32-bit value and also covers products that
    // wrap: with a row of at most 0x7FFFFFFF bytes, the 64-bit size cannot overflow. A 20000 x
    // 20000 buffer needs 1200000004 bytes and passes, while 40000 x 40000 gives 0.
    return size > 0xFFFFFFFFu || std::uint64_t(width) * 3 > 0x7FFFFFFF ? 0
                                                                       : static_cast<DKULONG>(size);
}

}  // namespace

// A rectangle wholly outside the drawable area is not an error: nothing is painted and the result
// is 0, as for a painted one.
int memRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    if (!clipTo(drawable(ps), x1, y1, x2, y2)) return 0;
    std::uint8_t colour[3], mix;
    activeColour(ps, colour, &mix);
    paintRect(ps, x1, y1, x2, y2, colour, mix);
    return 0;
}

int memSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    DKLONG y2 = y;
    if (!clipTo(drawable(ps), x1, y, x2, y2)) return 0;
    const DKCOLOUR* fore = ps->active_fore;
    std::uint8_t* p = bitsOf(ps) + std::size_t(y) * dataOf(ps)->stride + std::size_t(x1) * 3;
    const std::size_t count = std::size_t(x2 - x1) + 1;
    // One to three plain pixels are written directly, without the setup of a painter. Other mixes
    // need the painter, which combines the colour with what is there.
    if (count < 4 && fore->mix == 0) {
        RowPainter::paintFew(p, count, fore->device);
    } else {
        RowPainter(fore->device, fore->mix).paint(p, count);
    }
    return 0;
}

// Takes the area, the bits and the colour once for many rows. An object must therefore not outlive
// a change of colour, extent or buffer, and a ReSize can move the bits it points to.
MemRows::MemRows(DKPS* ps)
    : m_area(drawable(ps)),
      m_bits(bitsOf(ps)),
      m_stride(dataOf(ps) != nullptr ? dataOf(ps)->stride : 0),
      m_painter(ps->active_fore->device, ps->active_fore->mix) {}

// Paints one row of spans, given as pairs of inclusive ends in either order. A last value without
// a partner is ignored.
void MemRows::paint(const std::int32_t* values, std::uint32_t count, DKLONG y) const {
    // Also ends the call for an empty area, whose ymax is below its ymin, before a null buffer or
    // a zero stride is used.
    if (y < m_area.ymin || y > m_area.ymax) return;
    std::uint8_t* row = m_bits + std::size_t(y) * m_stride;
    // The area and the pattern as values: a pixel store could change members for all the compiler
    // knows, which would have them read again for every span.
    const DKLONG xmin = m_area.xmin, xmax = m_area.xmax;
    const auto spans = [&](auto&& paint) {
        for (std::uint32_t i = 0; i + 1 < count; i += 2) {
            DKLONG x1 = values[i], x2 = values[i + 1];
            if (x1 > x2) std::swap(x1, x2);
            x1 = std::max(x1, xmin);
            x2 = std::min(x2, xmax);
            if (x1 <= x2) paint(row + std::size_t(x1) * 3, std::size_t(x2 - x1) + 1);
        }
    };
    if (m_painter.patterned()) {
        const RowPainter::Words words = m_painter.words();
        spans([&](std::uint8_t* p, std::size_t n) { RowPainter::paintPattern(p, n, words); });
    } else {
        spans([&](std::uint8_t* p, std::size_t n) { m_painter.paint(p, n); });
    }
}

}  // namespace drawkit

using drawkit::Guard;

// Takes ownership of bits, even on failure, when it frees them. They must therefore come from the
// library allocator, whose free steps back to a header, and must hold width * 3 * height bytes,
// since that size is not checked. The object cannot be used until Initialize succeeds.
CDKMEMRGB::CDKMEMRGB(DKULONG width, DKULONG height, unsigned short dpi_x, unsigned short dpi_y,
                     unsigned char* background, unsigned char* bits, int dual)
    : CDKBASE(dual), m_bits(nullptr) {
    Guard guard(m_lock);
    if (!m_ps || width == 0 || height == 0 || dpi_x == 0 || dpi_y == 0) {
        dkWinMemFree(bits);
        return;
    }
    DKULONG size = drawkit::bufferSize(width, height);
    auto* data = size
                     ? static_cast<drawkit::MemRgbData*>(dkWinMemAlloc(sizeof(drawkit::MemRgbData)))
                     : nullptr;
    bool allocated = false;
    if (data && !bits) {
        bits = static_cast<unsigned char*>(dkWinMemAllocNoZ(size));
        allocated = true;
    }
    if (!data || !bits) {
        dkWinMemFree(data);
        dkWinMemFree(bits);
        return;
    }
    // A buffer from the caller keeps its picture unless a background is given. One allocated here
    // was not cleared, so it is filled in any case, with white by default.
    if (background || allocated) drawkit::fillBuffer(bits, std::size_t(width) * height, background);
    *data = {width * 3, width, height};
    m_bits = bits;
    DKPS* ps = m_ps;
    ps->device_data = data;
    ps->device_handle = bits;
    ps->device_type = 1;
    ps->flags &= ~(DKF_FLIPX | DKF_FLIPY);
    ps->colour_kind = DKCOLOURMODE_TRUE;
    ps->depth_class = DKPAL_TRUE;
    ps->colour_count = 0;
    ps->dither_brushes = 0;
    ps->pixel_format = 8;
    ps->bm_enhance = 4;
    ps->dpi_x = dpi_x;
    ps->dpi_y = dpi_y;
    ps->min = {0, 0};
    // The extent is inclusive, so the last pixel is one less than the size.
    ps->max = {static_cast<DKLONG>(width - 1), static_cast<DKLONG>(height - 1)};
    ps->dev.solid_span = drawkit::memSpan;
    ps->dev.put_bitmap = drawkit::memPutBitmap;
    ps->dev.close = drawkit::memClose;
    drawkit::dispatchRegister(ps->dev.spans, drawkit::memSpan, 0);
    drawkit::dispatchRegister(ps->dev.vspans, drawkit::memVSpan, 0);
    drawkit::dispatchRegister(ps->dev.rects, drawkit::memRect, 0);
}

// The same value as the constructor stores in device_type.
unsigned char CDKMEMRGB::QueryType() { return 1; }

// Gives 1 when the object is ready. It can be called again: once valid, the association is not
// repeated. After a failed construction it finds no handle and returns 0.
int CDKMEMRGB::Initialize() {
    Guard guard(m_lock);
    if (!m_ps || !m_ps->device_handle) return 0;
    if (m_valid != DKOK && _PSAssociate()) m_valid = DKOK;
    return m_valid == DKOK;
}

// Checks the arguments and the size before it changes anything, so a refused call leaves the
// picture and the extent as they were.
int CDKMEMRGB::ReSize(DKULONG width, DKULONG height, unsigned char* colour) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (width == 0 || height == 0) return DKERR_BADARG;
    DKULONG size = drawkit::bufferSize(width, height);
    if (size == 0) return DKERR_TOOLARGE;
    void* bits = m_ps->device_handle;
    // Works on a local copy of the pointer. If the allocation fails the old block is still in
    // place, and on success the block may have moved, so both m_bits and the handle are set below.
    if (dkWinMemReAllocNoZ(&bits, size) != 0) return DKERR_NOMEMORY;
    auto* data = drawkit::dataOf(m_ps);
    DKULONG old_width = data->width, old_height = data->height;
    *data = {width * 3, width, height};
    m_bits = static_cast<unsigned char*>(bits);
    m_ps->device_handle = bits;
    m_ps->max = {static_cast<DKLONG>(width - 1), static_cast<DKLONG>(height - 1)};
    // With the same width the old rows stay where they are and only added rows are filled: from
    // 100 x 50 to 100 x 80 that is 3000 pixels from row 50 on. A new width shifts the start of
    // each row after the first, so the whole buffer is filled.
    if (width == old_width) {
        if (height > old_height) {
            drawkit::fillBuffer(m_bits + std::size_t(old_height) * data->stride,
                                std::size_t(width) * (height - old_height), colour);
        }
    } else {
        drawkit::fillBuffer(m_bits, std::size_t(width) * height, colour);
    }
    return 0;
}

DKULONG CDKMEMRGB::QueryByteWidth() {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::dataOf(m_ps)->stride : 0;
}

// Finds the smallest inclusive rectangle around the pixels that differ from the background, white
// if null. It looks at the whole buffer, not the device extent. A blank buffer gives a zero
// rectangle and DKERR_BADSTATE, which tells it from ink at pixel (0, 0).
int CDKMEMRGB::QueryExtent(tagWDKRECT* rect, const unsigned char* background) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    static constexpr unsigned char kWhite[3] = {0xFF, 0xFF, 0xFF};
    const unsigned char* bg = background ? background : kWhite;
    const auto* data = drawkit::dataOf(m_ps);
    const unsigned char* bits = drawkit::bitsOf(m_ps);
    auto differs = [&](DKULONG x, DKULONG y) {
        return std::memcmp(bits + std::size_t(y) * data->stride + std::size_t(x) * 3, bg, 3) != 0;
    };
    auto row_inked = [&](DKULONG y) {
        for (DKULONG x = 0; x < data->width; ++x) {
            if (differs(x, y)) return true;
        }
        return false;
    };
    DKULONG top = 0;
    while (top < data->height && !row_inked(top)) ++top;
    if (top == data->height) {
        if (rect) *rect = {0, 0, 0, 0};
        return DKERR_BADSTATE;
    }
    // The upward search needs no bound, because row top is known to have ink and stops it.
    DKULONG bottom = data->height - 1;
    while (!row_inked(bottom)) --bottom;
    // Narrow both ends, scanning each row only as far as the ends found so far allow.
    std::int64_t left = data->width, right = -1;
    for (DKULONG y = top; y <= bottom; ++y) {
        for (std::int64_t x = 0; x < left; ++x) {
            if (differs(static_cast<DKULONG>(x), y)) {
                left = x;
                break;
            }
        }
        for (std::int64_t x = std::int64_t(data->width) - 1; x > right; --x) {
            if (differs(static_cast<DKULONG>(x), y)) {
                right = x;
                break;
            }
        }
    }
    if (rect) {
        *rect = {static_cast<DKLONG>(left), static_cast<DKLONG>(top), static_cast<DKLONG>(right),
                 static_cast<DKLONG>(bottom)};
    }
    return 0;
}

// Fills a rectangle without using the context's colour. The lowest byte of colour goes first in
// memory: 0x112233 is stored as 0x33, 0x22, 0x11.
int CDKMEMRGB::FillSolidColor(DKLONG x, DKLONG y, DKULONG width, DKULONG height, DKULONG colour,
                              unsigned char mix) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (width == 0 || height == 0) return DKERR_BADARG;
    // Computes the inclusive end in 64 bits and caps it: 2147483000 with size 1000 ends at
    // 2147483647. A wrapped end would be negative, and clipTo would swap it into a span across the
    // buffer.
    auto end = [](DKLONG from, DKULONG size) {
        return static_cast<DKLONG>(
            std::min<std::int64_t>(std::int64_t(from) + size - 1, 0x7FFFFFFF));
    };
    DKLONG x1 = x, y1 = y, x2 = end(x, width), y2 = end(y, height);
    if (!drawkit::clipTo(drawkit::drawable(m_ps), x1, y1, x2, y2)) return 0;
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(colour & 0xFF),
                                   static_cast<std::uint8_t>((colour >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((colour >> 16) & 0xFF)};
    // A mix above 2 is painted as plain colour.
    drawkit::paintRect(m_ps, x1, y1, x2, y2, bytes, mix <= 2 ? mix : 0);
    return 0;
}
