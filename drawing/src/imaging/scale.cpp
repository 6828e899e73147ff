/*
 * Scales a bitmap by first working out, for every destination column and row, which source index
 * it shows, then copying pixels through those two maps. The C entry point dkBitmapScale turns raw
 * pointers and a signed stride into bounded spans and hands them to scaleBitmap, which checks
 * sizes, picks the map rule by format and writes the rows. 1- and 4-bit formats use accumulatorMap
 * on both axes; the byte formats use byteColumnMap and byteRowMap. The maps never decrease, so
 * equal source rows are neighbours and a repeated row can be copied from the one just written.
 */
#include "imaging/scale.h"

#include <cstring>
#include <new>

#include "drawkit/bitmap.h"
#include "imaging/formats.h"
#include "imaging/rows.h"

namespace drawkit::imaging {

// An error accumulator in the manner of a line-drawing step: each source index is emitted q times,
// plus once more whenever acc passes src. When reducing, acc starts at src - r so that index 0 is
// emitted at once. For 3 to 5 the map is 0 1 1 2 2; for 5 to 3 it is 0 2 4; for 5 to 2 it is 0 3,
// without the last index. `src` must not be 0, as it is the divisor.
std::vector<std::uint32_t> accumulatorMap(std::uint32_t src, std::uint32_t dst) {
    std::vector<std::uint32_t> map;
    map.reserve(dst);
    const std::uint32_t q = dst / src;
    const std::uint32_t r = dst % src;
    std::uint64_t acc = q == 0 ? src - r : 0;
    for (std::uint32_t i = 0; i < src && map.size() < dst; ++i) {
        acc += r;
        std::uint32_t n = q;
        if (acc >= src) {
            acc -= src;
            ++n;
        }
        for (std::uint32_t k = 0; k < n && map.size() < dst; ++k) map.push_back(i);
    }
    return map;
}

namespace {

// Repeats each source index q or q + 1 times.
std::vector<std::uint32_t> enlargeMap(std::uint32_t src, std::uint32_t dst) {
    std::vector<std::uint32_t> map;
    map.reserve(dst);
    // Unlike accumulatorMap, the first index already gets the extra copy when the remainder is
    // more than half of `src`, which centres the error. For 3 to 5, q is 1 and r is 2, so index 0
    // is doubled and e becomes -1; index 1 is then single and index 2 doubled, giving 0 0 1 2 2.
    const std::int64_t q = dst / src;
    const std::int64_t r = dst % src;
    std::int64_t e = 0;
    for (std::uint32_t i = 0; i < src && map.size() < dst; ++i) {
        std::int64_t n = q;
        if (i == 0) {
            if (2 * r > src) {
                n = q + 1;
                e = r - src;
            } else {
                e = r;
            }
        } else if (e > 0) {
            n = q + 1;
            e += r - src;
        } else {
            e += r;
        }
        for (std::int64_t k = 0; k < n && map.size() < dst; ++k) map.push_back(i);
    }
    while (map.size() < dst) map.push_back(src - 1);
    return map;
}

// Keeps the first and last source index, steps of q or q + 1 between them.
std::vector<std::uint32_t> endPointMap(std::uint32_t src, std::uint32_t dst) {
    std::vector<std::uint32_t> map;
    map.reserve(dst);
    map.push_back(0);
    // A single pixel takes index 0; returning here also keeps the divisor `span` from being 0.
    if (dst == 1) return map;
    const std::int64_t span = dst - 1;
    const std::int64_t q = (src - 1) / span;
    const std::int64_t d = 2 * ((src - 1) % span);
    // e holds twice the rounding error less one span, so a step is lengthened once the error
    // reaches one half. For 8 to 4, span is 3, q is 2 and d is 2: the steps are 2, 3, 2 and the
    // map is 0 2 5 7.
    std::int64_t e = d - span;
    std::int64_t at = 0;
    while (map.size() < dst) {
        if (e >= 0) {
            at += q + 1;
            e += d - 2 * span;
        } else {
            at += q;
            e += d;
        }
        map.push_back(static_cast<std::uint32_t>(at < src ? at : src - 1));
    }
    return map;
}

// Runs of q or q + 1 source indexes with one dropped between runs.
std::vector<std::uint32_t> dropMap(std::uint32_t src, std::uint32_t dst) {
    std::vector<std::uint32_t> map;
    map.reserve(dst);
    // Dropping src - dst pixels leaves one more run than there are gaps, hence the + 1. For 7 to 5
    // that is 3 runs of lengths 2, 1, 2, so the map is 0 1 3 5 6 and indexes 2 and 4 are skipped.
    const std::int64_t n = static_cast<std::int64_t>(src) - dst + 1;
    const std::int64_t q = dst / n;
    const std::int64_t d = 2 * (dst % n);
    std::int64_t e = d - n;
    std::uint32_t at = 0;
    for (std::int64_t run = 0; run < n && map.size() < dst; ++run) {
        std::int64_t length = q;
        if (e >= 0) {
            ++length;
            e += d - 2 * n;
        } else {
            e += d;
        }
        for (std::int64_t k = 0; k < length && map.size() < dst && at < src; ++k)
            map.push_back(at++);
        ++at;
    }
    while (map.size() < dst) map.push_back(src - 1);
    return map;
}

}  // namespace

std::vector<std::uint32_t> byteColumnMap(std::uint32_t src, std::uint32_t dst) {
    if (dst == src) {
        std::vector<std::uint32_t> map(dst);
        for (std::uint32_t i = 0; i < dst; ++i) map[i] = i;
        return map;
    }
    if (dst > src) return enlargeMap(src, dst);
    // Widened to 64 bits so that doubling a large `dst` cannot wrap. From 10 columns, 5 go to the
    // end-point rule and 6 to the dropping rule.
    if (std::uint64_t{2} * dst <= src) return endPointMap(src, dst);
    return dropMap(src, dst);
}

std::vector<std::uint32_t> byteRowMap(std::uint32_t src, std::uint32_t dst) {
    if (dst > src) return enlargeMap(src, dst);
    if (dst == src) return byteColumnMap(src, dst);
    return endPointMap(src, dst);
}

void scaleBitmap(std::uint8_t format, std::uint32_t src_width, std::uint32_t src_height,
                 std::uint32_t dst_width, std::uint32_t dst_height, std::uint32_t dst_x,
                 std::int32_t stride, std::span<const std::uint8_t> src,
                 std::span<std::uint8_t> dst_memory) {
    if (!isKnownFormat(format) || src_width == 0 || src_height == 0 || dst_width == 0 ||
        dst_height == 0) {
        return;
    }
    // The row length includes the dst_x pixels to the left, so the stride and memory checks below
    // cover the offset too.
    const std::uint64_t dst_row = rowBytes(std::uint64_t{dst_x} + dst_width, format);
    const std::int64_t step = stride == 0 ? static_cast<std::int64_t>(dst_row) : stride;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(step < 0 ? -step : step);
    const auto src_bytes = bitmapBytes(src_width, src_height, format);
    if (magnitude < dst_row || !src_bytes || src.size() < *src_bytes) return;
    if (magnitude * (dst_height - 1) + dst_row > dst_memory.size()) return;
    const std::size_t src_row = static_cast<std::size_t>(rowBytes(src_width, format));
    // With a negative stride the first row lies highest in memory: stride -16 and 4 rows put it 48
    // bytes above the lowest address, and RowView steps down from there.
    std::uint8_t* first =
        step < 0 ? dst_memory.data() + magnitude * (dst_height - 1) : dst_memory.data();
    const RowView out{first, static_cast<std::int32_t>(step)};

    try {
        const bool bit_format = format == DKBMF_PAL1 || format == DKBMF_PAL4;
        const std::vector<std::uint32_t> columns =
            bit_format ? accumulatorMap(src_width, dst_width) : byteColumnMap(src_width, dst_width);
        std::vector<std::uint32_t> rows = bit_format ? accumulatorMap(src_height, dst_height)
                                                     : byteRowMap(src_height, dst_height);
        // The last source row is always written by the bit scalers, over the last destination
        // row when it got no row of its own.
        if (bit_format && rows.back() != src_height - 1) {
            // Overwriting the final entry keeps the map ascending: 5 rows reduced to 2 change from
            // 0 3 to 0 4.
            rows.resize(dst_height, rows.empty() ? 0 : rows.back());
            rows.back() = src_height - 1;
        }
        const std::size_t pixel = format == DKBMF_RGB24 ? 3 : 1;
        for (std::size_t y = 0; y < rows.size(); ++y) {
            const std::uint8_t* in = src.data() + static_cast<std::size_t>(rows[y]) * src_row;
            std::uint8_t* row = out.row(y);
            // Rows must be written in ascending y, because a repeated row is taken from the
            // finished row before it rather than scaled again.
            if (y > 0 && rows[y] == rows[y - 1]) {
                std::memcpy(row, out.row(y - 1), static_cast<std::size_t>(dst_row));
                continue;
            }
            if (bit_format) {
                for (std::size_t x = 0; x < columns.size(); ++x) {
                    const std::uint32_t v = pixelAt(in, columns[x], format);
                    // dst_x may fall inside a byte, so each write merges with the bits already
                    // there. At 4 bits, dst_x 3 puts the first pixel in the low half of byte 1 and
                    // leaves the high half alone.
                    const std::size_t at = dst_x + x;
                    if (format == DKBMF_PAL1) {
                        const auto bit = static_cast<std::uint8_t>(0x80 >> (at % 8));
                        row[at / 8] =
                            static_cast<std::uint8_t>(v ? row[at / 8] | bit : row[at / 8] & ~bit);
                    } else if (at % 2 == 0) {
                        row[at / 2] = static_cast<std::uint8_t>((row[at / 2] & 0x0F) | (v << 4));
                    } else {
                        row[at / 2] = static_cast<std::uint8_t>((row[at / 2] & 0xF0) | v);
                    }
                }
            } else {
                std::uint8_t* to = row + std::size_t{dst_x} * pixel;
                for (std::size_t x = 0; x < columns.size(); ++x, to += pixel) {
                    std::memcpy(to, in + columns[x] * pixel, pixel);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Scaling has no result code: the destination is left as it is.
    }
}

}  // namespace drawkit::imaging

void dkBitmapScale(unsigned char format, DKULONG srcWidth, DKULONG srcHeight, DKULONG dstWidth,
                   DKULONG dstHeight, DKULONG dstX, DKULONG dstStride, const unsigned char* src,
                   unsigned char* dst) {
    using namespace drawkit::imaging;
    if (!src || !dst || !isKnownFormat(format) || dstHeight == 0 || dstWidth == 0) return;
    const auto src_bytes = bitmapBytes(srcWidth, srcHeight, format);
    if (!src_bytes) return;
    // The caller's buffers are trusted to hold what the sizes say.
    const auto stride = static_cast<std::int32_t>(dstStride);
    const std::uint64_t dst_row = rowBytes(std::uint64_t{dstX} + dstWidth, format);
    // The stride is widened before it is negated, as the most negative 32-bit value has no
    // positive counterpart in 32 bits.
    const std::uint64_t magnitude =
        stride == 0 ? dst_row : (stride < 0 ? -std::int64_t{stride} : stride);
    const std::uint64_t span = magnitude * (dstHeight - 1) + dst_row;
    if (span > kMaxBlock) return;
    // `dst` points to the first row, which for a bottom-up target is the highest; scaleBitmap
    // wants the lowest address and adds the same distance back.
    unsigned char* lowest = stride < 0 ? dst - magnitude * (dstHeight - 1) : dst;
    scaleBitmap(format, srcWidth, srcHeight, dstWidth, dstHeight, dstX, stride, {src, *src_bytes},
                {lowest, static_cast<std::size_t>(span)});
}
