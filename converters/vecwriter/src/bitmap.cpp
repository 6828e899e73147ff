/*
 * Turns the host's bitmaps, pattern brushes and colour tables into SRV2 records, one host record
 * per call. A bitmap or brush record opens a frame in the export state; rows are then widened if
 * needed, packed and appended to one data record whose size is unknown until finishData patches
 * it. Colour tables work differently: their size is announced first, and the entries must then
 * follow until the promised count is used up. All progress between calls lives in the export
 * state.
 */
#include "bitmap.h"

#include <algorithm>
#include <cstring>

#include "records.h"
#include "writers.h"

namespace vecwriter {

namespace {

// Literal codes thus run from 00 to 7C and stay clear of 7F, which marks a run of zero pixels.
constexpr std::uint32_t kMaxLiteral = 125;

bool allBytes(const std::uint8_t* pixel, std::uint32_t size, std::uint8_t value) {
    return std::all_of(pixel, pixel + size, [&](std::uint8_t b) { return b == value; });
}

// Writes the code with a count byte of one less than the count, at most 256 at a time. A count of
// 300 gives code FF, code 2B; a count of 0 writes nothing.
void emitLongRun(std::uint8_t code, std::uint32_t count, std::vector<std::uint8_t>& out) {
    for (; count >= 256; count -= 256) {
        out.push_back(code);
        out.push_back(0xFF);
    }
    if (count > 0) {
        out.push_back(code);
        out.push_back(static_cast<std::uint8_t>(count - 1));
    }
}

// Zero and 0xFF pixels have codes of their own and need no pixel bytes. Other runs up to 125 are
// one code and the pixel: 5 pixels give 84 and the pixel.
void emitRun(const std::uint8_t* pixel, std::uint32_t size, std::uint32_t count,
             std::vector<std::uint8_t>& out) {
    if (allBytes(pixel, size, 0)) return emitLongRun(0x7F, count, out);
    if (allBytes(pixel, size, 0xFF)) return emitLongRun(0xFF, count, out);
    if (count < 126) {
        out.push_back(static_cast<std::uint8_t>((count - 1) | 0x80));
        out.insert(out.end(), pixel, pixel + size);
        return;
    }
    // FC is the short code for 125 pixels, and FD repeats the same pixel without storing it again.
    // A run of 200 becomes FC, the pixel, FD, 4A, the last byte being 75 - 1.
    out.push_back(0xFC);
    out.insert(out.end(), pixel, pixel + size);
    emitLongRun(0xFD, count - 125, out);
}

void emitLiteral(const std::uint8_t* first, std::uint32_t size, std::uint32_t count,
                 std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(count - 1));
    out.insert(out.end(), first, first + size * count);
}

// 16-bit pixels of 5 bits a component become 24-bit red, green, blue.
std::vector<std::uint8_t> widen16(std::span<const std::uint8_t> row) {
    std::vector<std::uint8_t> out;
    // A single byte left at the end of the row is dropped.
    for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
        const std::uint16_t v = platform::u16At(row, i);
        for (int shift : {10, 5, 0}) {
            const auto c = static_cast<std::uint8_t>((v >> shift) & 0x1F);
            // The top bits are repeated at the bottom so that the full range is reached: 31
            // becomes 255 and 16 becomes 132.
            out.push_back(static_cast<std::uint8_t>(c << 3 | c >> 2));
        }
    }
    return out;
}

// 2-bit pixels become 4-bit pixels.
std::vector<std::uint8_t> widen2(std::span<const std::uint8_t> row) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : row) {
        out.push_back(static_cast<std::uint8_t>((b >> 6 & 3) << 4 | (b >> 4 & 3)));
        out.push_back(static_cast<std::uint8_t>((b >> 2 & 3) << 4 | (b & 3)));
    }
    return out;
}

// Depths that are widened share the code of the form they are written in. 0 marks a depth that
// cannot be written, and writeBitmapRow refuses rows for it.
std::uint8_t depthCode(std::uint16_t depth) {
    switch (depth) {
        case 1:
            return 1;
        case 2:
        case 4:
            return 3;
        case 8:
            return 4;
        case 16:
        case 24:
            return 8;
        case 32:
            return 9;
        case 48:
            return 10;
        case 64:
            return 11;
        default:
            return 0;
    }
}

// The written row form: 2-bit rows as 4-bit, 16-bit rows as 24-bit.
std::uint16_t writtenDepth(std::uint16_t depth) {
    return depth == 2 ? 4 : depth == 16 ? 24 : depth;
}

// Depths below 8 bits are packed by whole bytes, so the unit is never 0, which SRV2PackRow divides
// by.
std::uint32_t pixelBytes(std::uint16_t depth) {
    return std::max<std::uint32_t>(1, writtenDepth(depth) / 8u);
}

// Forgets the rows of the bitmap before, so that the first new row is not taken for a repeat of an
// old one.
void openBitmap(ExportState& s, std::uint16_t width, std::uint16_t height, std::uint16_t depth) {
    s.bitmap_width = width;
    s.bitmap_height = height;
    s.bitmap_depth = depth;
    s.depth_code = depthCode(depth);
    s.bitmap_rows_started = false;
    s.have_previous_row = false;
    s.repeat_rows = 0;
    s.previous_row.clear();
    s.flags |= kBitmapFrameOpen;
}

bool uncompressed(const Context& c) {
    return c.driver.export_entry != nullptr &&
           (c.driver.export_entry->options & kWcvtUncompressedBitmaps);
}

}  // namespace

void packRepeats(std::uint32_t repeats, std::vector<std::uint8_t>& out) {
    emitLongRun(0xFE, repeats, out);
}

// Only runs of four or more pixels are written as runs; shorter ones stay in the surrounding
// literal. The one-byte pixels 1 2 7 7 7 7 7 3 give 01 01 02, then 84 07, then 00 03. Runs do not
// reach across rows.
void SRV2PackRow(std::span<const std::uint8_t> row, std::uint32_t size,
                 std::vector<std::uint8_t>& out) {
    const std::uint32_t count = static_cast<std::uint32_t>(row.size() / size);
    const std::uint8_t* p = row.data();
    std::uint32_t literal_start = 0, i = 0;
    const auto flushLiteral = [&](std::uint32_t end) {
        while (literal_start < end) {
            const std::uint32_t n = std::min(end - literal_start, kMaxLiteral);
            emitLiteral(p + literal_start * size, size, n, out);
            literal_start += n;
        }
    };
    while (i < count) {
        std::uint32_t run = 1;
        while (i + run < count && std::memcmp(p + (i + run) * size, p + i * size, size) == 0) ++run;
        if (run >= 4) {
            flushLiteral(i);
            emitRun(p + i * size, size, run, out);
            i += run;
            // The literal that follows must start after the run, or the run's pixels would be
            // written twice.
            literal_start = i;
        } else {
            i += run;
        }
    }
    flushLiteral(count);
}

// Closes the open data record, if there is one. Repeats still held back are written first, since
// they belong to the size.
void finishData(Context& c) {
    ExportState& s = c.state;
    if (s.data_type == kNoType) return;
    if (s.data_type == kWcvtBitmapData && s.repeat_rows > 0) {
        std::vector<std::uint8_t> bytes;
        packRepeats(s.repeat_rows, bytes);
        c.out.bytes(bytes);
        s.repeat_rows = 0;
    }
    const std::uint32_t end = c.out.tell();
    // The open size field takes five bytes, FF and a 32-bit word, so the body starts 5 after its
    // position.
    c.out.patchSize(s.data_length_at, end - (s.data_length_at + 5));
    s.data_type = kNoType;
    // Further rows are refused until another bitmap or brush opens a frame.
    s.flags &= ~kBitmapFrameOpen;
}

WcvtCode writeBitmap(Context& c) {
    using namespace wcvt_rec;
    if (c.record.data_size < bitmap::kSize) return kWcvtWrongState;
    const Fields d = recordData(c);
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.point(pointAt(d, kBox + kX1));
    body.point(pointAt(d, kBox + kX2));
    body.u16(platform::u16At(d, bitmap::kResolutionX));
    body.u16(platform::u16At(d, bitmap::kResolutionY));
    writeRecord(c, c.record.record_class, kSrv2Bitmap, 1, body);
    ExportState& s = c.state;
    // The rows arrive as later records, so what they need from this one is kept in the state.
    openBitmap(s, platform::u16At(d, bitmap::kWidth), platform::u16At(d, bitmap::kHeight),
               d[bitmap::kBits]);
    if (s.image_entry_open) {
        // The image list was written before its pictures: its entry learns the bitmap's form now.
        const std::uint8_t form[5] = {s.depth_code, d[bitmap::kWidth], d[bitmap::kWidth + 1],
                                      d[bitmap::kHeight], d[bitmap::kHeight + 1]};
        c.out.patchBytes(s.image_list[s.next_image - 1].bitmap_at, form);
    }
    return kWcvtOk;
}

WcvtCode writeColourTable(Context& c) {
    if (c.record.data_size < 4) return kWcvtWrongState;
    const std::uint16_t start = platform::u16At(recordData(c), wcvt_rec::colours::kStart),
                        count = platform::u16At(recordData(c), wcvt_rec::colours::kCount);
    Body body(c);
    body.u16(start);
    body.u16(count);
    const bool wide = c.state.colour_depth != 4;
    // The body holds only start and count. The last argument covers the entries still to come,
    // such as 16 wide entries of 8 bytes, 128 in all.
    writeRecord(c, c.record.record_class, wide ? kSrv2WideColourTable : kSrv2ColourTable, 0, body,
                count * (wide ? 8u : 4u));
    countRecord(c.state);
    // An empty table must not leave a sequence pending, because the record handler would then
    // refuse every other record type.
    if (count > 0) {
        c.state.flags |= kSequencePending;
        c.state.pending_type = kWcvtColourEntries;
        c.state.pending_count = count;
    }
    return kWcvtOk;
}

// A table may arrive in several records; their entries are appended without a header of their own.
// More entries than promised are refused, as the announced size would no longer hold.
WcvtCode writeColourEntries(Context& c) {
    ExportState& s = c.state;
    if (s.pending_type != kWcvtColourEntries || c.record.data_size < 4) return kWcvtWrongState;
    const std::uint32_t n = (c.record.data_size - 4) / 8;
    if (n > s.pending_count) return kWcvtWrongState;
    Body body(c);
    for (std::uint32_t i = 0; i < n; ++i)
        body.colour(colourAt(recordData(c),
                             wcvt_rec::colours::kEntries + wcvt_rec::colours::kEntrySize * i));
    c.out.bytes(body.bytes());
    s.pending_count -= n;
    if (s.pending_count == 0) {
        s.flags &= ~kSequencePending;
        s.pending_type = kNoType;
    }
    return kWcvtOk;
}

// Passes the data on unpacked: the first 16 bytes are rewritten field by field behind their size,
// and the rest is copied as it stands.
WcvtCode writeBitmapDataBegin(Context& c) {
    ExportState& s = c.state;
    if (!(s.flags & kBitmapFrameOpen) || c.record.data_size < 16) return kWcvtWrongState;
    Body body(c);
    body.u16(16);
    for (int i = 0; i < 4; ++i) body.u32(platform::u32At(recordData(c), 4 * i));
    s.data_length_at = writeRecordOpenSize(c, c.record.record_class, kSrv2Data, 0, body);
    c.out.bytes({c.record.data + 16, c.record.data_size - 16});
    s.data_type = kWcvtBitmapDataBegin;
    return kWcvtOk;
}

WcvtCode writeBitmapRow(Context& c) {
    ExportState& s = c.state;
    if (!(s.flags & kBitmapFrameOpen) || s.depth_code == 0) return kWcvtWrongState;
    std::span<const std::uint8_t> row{c.record.data, c.record.data_size};
    // Declared out here because the row may point into it until the end of the call.
    std::vector<std::uint8_t> widened;
    if (s.bitmap_depth == 2) row = widened = widen2(row);
    if (s.bitmap_depth == 16) row = widened = widen16(row);
    const std::uint32_t size = pixelBytes(s.bitmap_depth);
    if (row.size() % size != 0) return kWcvtWrongState;
    const bool packed = !uncompressed(c);
    // The header goes out with the first row, and its size is left open for finishData.
    if (!s.bitmap_rows_started) {
        Body body(c);
        body.u16(s.bitmap_width);
        body.u16(s.bitmap_height);
        body.u8(s.depth_code);
        if (packed) {
            body.u8(1);
            body.u8(125);
            body.u8(static_cast<std::uint8_t>(size));
        } else {
            body.u8(0);
        }
        s.data_length_at = writeRecordOpenSize(c, c.record.record_class, kSrv2BitmapData, 0, body);
        s.data_type = kWcvtBitmapData;
        s.bitmap_rows_started = true;
    }
    // Leaving here keeps the repeat count at 0, so finishData adds no repeat code to unpacked
    // data.
    if (!packed) {
        c.out.bytes(row);
        return kWcvtOk;
    }
    // A repeated row is only counted. For rows A A A B, A is packed once, and when B arrives FE 01
    // is written for the two repeats, followed by B.
    if (s.have_previous_row && s.previous_row.size() == row.size() &&
        std::equal(row.begin(), row.end(), s.previous_row.begin())) {
        ++s.repeat_rows;
        return kWcvtOk;
    }
    std::vector<std::uint8_t> bytes;
    if (s.repeat_rows > 0) packRepeats(s.repeat_rows, bytes);
    s.repeat_rows = 0;
    SRV2PackRow(row, size, bytes);
    c.out.bytes(bytes);
    // Kept in widened form, which is also the form the next row is compared in.
    s.previous_row.assign(row.begin(), row.end());
    s.have_previous_row = true;
    return kWcvtOk;
}

WcvtCode writePatternBrush(Context& c) {
    if (c.record.data_size < 13) return kWcvtWrongState;
    using namespace wcvt_rec::pattern_brush;
    const Fields d = recordData(c);
    Body body(c);
    body.u16(platform::u16At(d, kId));
    body.u16(0);
    writeRecord(c, kSrv2ResourceClass, kSrv2PatternDefinition, 1, body);
    countRecord(c.state);
    openBitmap(c.state, platform::u16At(d, kWidth), platform::u16At(d, kHeight),
               platform::u16At(d, kBits));
    return kWcvtOk;
}

}  // namespace vecwriter
