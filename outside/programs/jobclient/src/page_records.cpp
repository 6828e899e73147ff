/*
 * Turns page setup and drawing calls into print job records: each public function packs its
 * arguments into a payload in a fixed field order and hands it to the JobFileWriter under a code
 * from printing/queue_codes.h. Nothing is remembered between calls, so the job holds the records
 * in the order of the calls, and the caller must match pairs such as frameBegin and frameEnd. A
 * few functions build on others: pictureFill writes two records, polyline goes through pointList,
 * and metafile writes a whole run of records. Byte lengths are taken from the vectors passed in,
 * while picture widths and heights are written as given.
 */
#include "jobclient/page_records.h"

#include <algorithm>
#include <cstring>

#include "printing/queue_codes.h"

namespace jobclient {
namespace {

using printing::kCodeAnchoredFrame;
using printing::kCodeArc;
using printing::kCodeBitmapContinueChunk;
using printing::kCodeBitmapCreateChunk;
using printing::kCodeBitmapSet;
using printing::kCodeColorMode;
using printing::kCodeColorSetGradient;
using printing::kCodeColorSetPalette;
using printing::kCodeColorSetRgbt;
using printing::kCodeDocumentEnd;
using printing::kCodeFontSelect;
using printing::kCodeFrameEnd;
using printing::kCodeLineTo;
using printing::kCodeMetafile;
using printing::kCodeMetafileBegin;
using printing::kCodeMetafileData;
using printing::kCodeMoveTo;
using printing::kCodePageEnd;
using printing::kCodePageRestore;
using printing::kCodePageTransform;
using printing::kCodePatternSet;
using printing::kCodePenSetSize;
using printing::kCodePolyline;
using printing::kCodeRectSqr;
using printing::kCodeSectionSetup;
using printing::kCodeTextureCreateAndSet;
using printing::kCodeTextureSetReference;

// Pictures of the fill records: 24-bit pixels, red, green and blue, uncompressed.
constexpr std::uint8_t kRgb24 = 8;

// Copies the bit pattern instead of converting the number, so 1.0f becomes 0x3F800000. memcpy
// avoids the undefined behaviour of reading a float through an integer pointer.
std::uint32_t floatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The length fields of the payloads are 32 bits wide, so data must stay below 4 GiB for the cast
// to keep its value.
std::uint32_t sizeOf(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(bytes.size());
}

}  // namespace

void fontSelect(JobFileWriter& w, std::int32_t id) {
    w.record(kCodeFontSelect, PayloadBuilder().i32(id));
}

// The payload has a fixed size of 344 bytes whatever the name: a shorter name is filled up with
// zeros, so the fields behind it keep their offsets. Length comes before width here, the reverse
// of most other calls.
void formSetup(JobFileWriter& w, const std::string& name, std::int32_t length, std::int32_t width,
               std::int32_t paper_id, bool landscape) {
    constexpr std::size_t kNameBytes = 260;
    constexpr std::size_t kFormBytes = 344;
    constexpr std::int32_t kKindPrinterForm = 1;
    constexpr std::int32_t kPortrait = 1, kLandscape = 2;
    PayloadBuilder form;
    for (std::size_t i = 0; i < kNameBytes; ++i)
        form.u8(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    // Length, width, four margins, kind, orientation, a reserved word, paper id and source.
    form.i32(length).i32(width).i32(0).i32(0).i32(0).i32(0);
    // The eleven 32-bit values bring the payload from 260 to 304 bytes; the loop below adds the
    // last 40 as zeros.
    form.i32(kKindPrinterForm).i32(landscape ? kLandscape : kPortrait).i32(0).i32(paper_id).i32(0);
    while (form.data().size() < kFormBytes) form.u8(0);
    w.record(kCodeSectionSetup, form);
}

void colourMode(JobFileWriter& w, std::uint8_t flags) {
    w.record(kCodeColorMode, PayloadBuilder().u8(flags));
}

// Carries no position or size: those follow only in the record of frameEnd, once the contents have
// been written.
void frameBegin(JobFileWriter& w) { w.record(kCodeAnchoredFrame, PayloadBuilder().u8(0)); }

// Each 16-bit value is followed by a zero word, which puts x at byte 0, y at 4, width at 8 and
// height at 12 of a 16-byte payload. Callers with 32-bit page sizes must narrow them, so a side
// can be at most 65535.
void frameEnd(JobFileWriter& w, std::uint16_t x, std::uint16_t y, std::uint16_t width,
              std::uint16_t height) {
    w.record(kCodeFrameEnd,
             PayloadBuilder().u16(x).u16(0).u16(y).u16(0).u16(width).u16(0).u16(height).u16(0));
}

// The payload is 26 bytes: 16 zero bytes, two more zero bytes and the default extent twice.
// drawingFrame and shapesPage write this right after frameBegin and undo it with pageRestore
// before frameEnd.
void pageTransform(JobFileWriter& w) {
    PayloadBuilder p;
    for (int i = 0; i < 16; ++i) p.u8(0);
    p.u8(0).u8(0).i32(kDefaultExtent).i32(kDefaultExtent);
    w.record(kCodePageTransform, p);
}

void pageRestore(JobFileWriter& w) { w.record(kCodePageRestore, PayloadBuilder()); }

// The channels are widened to 16 bits but not scaled, so 255 is written as 255 and not as 65535.
// The colour belongs to a slot, so it must be set before the drawing record that is to use it.
void colour(JobFileWriter& w, std::uint8_t slot, std::uint8_t red, std::uint8_t green,
            std::uint8_t blue, std::uint16_t transparency, bool foreground) {
    w.record(kCodeColorSetRgbt, PayloadBuilder()
                                    .u8(slot)
                                    .u8(foreground ? 1 : 0)
                                    .u16(red)
                                    .u16(green)
                                    .u16(blue)
                                    .u16(transparency));
}

void penSize(JobFileWriter& w, std::uint8_t slot, std::uint16_t width, std::uint16_t height) {
    w.record(kCodePenSetSize, PayloadBuilder().u8(slot).u16(width).u16(height));
}

// Both records name the same slot, the texture reference first and the pixels second. A shape
// meant to show the picture is drawn after this call, as the report's picture does with rectangle.
void pictureFill(JobFileWriter& w, std::uint8_t slot, std::uint8_t reference, std::uint8_t kind,
                 float factor, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& rgb) {
    textureSetReference(w, slot, reference);
    bitmapSet(w, slot, kind, factor, width, height, rgb);
}

void textureSetReference(JobFileWriter& w, std::uint8_t slot, std::uint8_t reference) {
    w.record(kCodeTextureSetReference,
             PayloadBuilder().u8(slot).u8(reference).u16(0).u16(0).u16(0).u16(0));
}

// The pixels take three bytes each with no padding between rows, so a picture 13 wide and 8 high
// needs 312 bytes in rgb. The length field comes from the vector, not from width and height, so
// the caller must keep them in step.
void bitmapSet(JobFileWriter& w, std::uint8_t slot, std::uint8_t kind, float factor,
               std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb) {
    w.record(kCodeBitmapSet, PayloadBuilder()
                                 .u8(slot)
                                 .u8(kind)
                                 .u32(floatBits(factor))
                                 .u32(width)
                                 .u32(height)
                                 .u8(kRgb24)
                                 .u8(0)
                                 .u8(0)
                                 .u8(0)
                                 .u16(0)
                                 .u32(sizeOf(rgb))
                                 .bytes(rgb));
}

void textureCreateAndSet(JobFileWriter& w, std::uint8_t slot, std::uint16_t identifier,
                         std::uint32_t width, std::uint32_t height,
                         const std::vector<std::uint8_t>& rgb) {
    // Plain tiling; the identifier high byte first; no palette.
    PayloadBuilder p;
    // Split by hand because this field has its own byte order: identifier 0x1234 is written as
    // 0x12 and then, on the next line, 0x34.
    p.u8(slot).u8(0).u8(static_cast<std::uint8_t>(identifier >> 8));
    p.u8(static_cast<std::uint8_t>(identifier)).u32(width).u32(height).u8(kRgb24).u8(0);
    w.record(kCodeTextureCreateAndSet, p.u32(0).u32(sizeOf(rgb)).bytes(rgb));
}

// The rows hold one bit per pixel, each row filled up to whole bytes. The height is not passed in
// but worked out from the amount of data.
void patternSet(JobFileWriter& w, std::uint8_t slot, std::uint32_t width,
                const std::vector<std::uint8_t>& rows) {
    PayloadBuilder p;
    p.u8(slot).u32(width);
    // With a width of 12 a row takes (12 + 7) / 8 = 2 bytes, so 16 bytes of data give a height of
    // 8. A width of zero would make the divisor zero; the record then ends after slot and width.
    if (width != 0) p.u32(sizeOf(rows) / ((width + 7) / 8)).u8(0).u8(0).bytes(rows);
    w.record(kCodePatternSet, p);
}

// The payload has a fixed head, then the colours, then the band counts. Readers find the band
// counts by the number of colours, so the two lists have to stay in this order.
void colorSetGradient(JobFileWriter& w, std::uint8_t slot, std::uint8_t kind, float angle,
                      const std::vector<std::array<std::uint8_t, 3>>& colours,
                      std::uint16_t bands) {
    // Both values at the middle; no reference rectangle.
    PayloadBuilder p;
    p.u8(slot).u8(kind).u32(floatBits(angle)).u16(0x8000).u16(0x8000).u8(0);
    p.u16(static_cast<std::uint16_t>(colours.size()));
    // Each colour takes eight bytes: three channels widened to 16 bits without scaling, and a zero
    // word.
    for (const auto& c : colours) p.u16(c[0]).u16(c[1]).u16(c[2]).u16(0);
    // One band count for each pair of neighbouring colours: three colours give two counts.
    // Starting at 1 also handles an empty list, where size() - 1 would wrap round to a huge
    // number.
    for (std::size_t i = 1; i < colours.size(); ++i) p.u16(bands);
    w.record(kCodeColorSetGradient, p);
}

// Entries are four bytes each, so 64 bytes are announced as 16 entries. The vector's size must be
// a multiple of four, since the count drops a remainder while the bytes are written whole.
void colorSetPalette(JobFileWriter& w, std::uint8_t first,
                     const std::vector<std::uint8_t>& entries) {
    w.record(kCodeColorSetPalette, PayloadBuilder()
                                       .u8(first)
                                       .u16(static_cast<std::uint16_t>(entries.size() / 4))
                                       .bytes(entries));
}

// The first piece of a picture: it alone carries the corner points, the full height and the
// palette, which bitmapContinueChunk does not repeat. The rows value is separate from the height
// because a piece may hold only part of the picture.
void bitmapCreateChunk(JobFileWriter& w, PagePoint first, PagePoint second, std::uint32_t width,
                       std::uint32_t height, std::uint32_t rows, std::uint8_t format,
                       const std::vector<std::uint8_t>& bits,
                       const std::vector<std::uint8_t>& palette) {
    // No memory budget; the palette's entries and bytes; no compression and no mask.
    PayloadBuilder p;
    p.i32(first.x).i32(first.y).i32(second.x).i32(second.y);
    p.u32(width).u32(height).u32(rows).u8(format).u32(0);
    // A palette of 1024 bytes is written as 256 entries here and as 1024 bytes on the next line.
    // Both fields are 16 bits wide, so the palette must be under 64 KiB.
    p.u16(static_cast<std::uint16_t>(palette.size() / 4)).u8(0).u32(sizeOf(bits));
    p.u16(static_cast<std::uint16_t>(palette.size())).u32(0);
    // The data follows in the order of its length fields, bits first and palette second; swapping
    // them would make a reader split the data in the wrong place.
    w.record(kCodeBitmapCreateChunk, p.bytes(bits).bytes(palette));
}

void bitmapContinueChunk(JobFileWriter& w, std::uint32_t width, std::uint32_t rows,
                         std::uint8_t format, const std::vector<std::uint8_t>& bits) {
    w.record(kCodeBitmapContinueChunk, PayloadBuilder()
                                           .u32(width)
                                           .u32(rows)
                                           .u8(format)
                                           .u8(0)
                                           .u32(sizeOf(bits))
                                           .u32(0)
                                           .bytes(bits));
}

// Writes the total size up front, then the data in pieces of at most `chunk` bytes, then an empty
// closing record. Empty bits give a begin record with size 0 and the closing record, with no data
// between.
void metafile(JobFileWriter& w, std::uint8_t kind, PagePoint first, PagePoint second,
              const std::vector<std::uint8_t>& bits, std::size_t chunk) {
    w.record(kCodeMetafileBegin,
             PayloadBuilder().u8(kind).i32(first.x).i32(first.y).i32(second.x).i32(second.y).u32(
                 sizeOf(bits)));
    // The chunk size must be greater than zero, or `at` would not advance and the loop would not
    // end.
    for (std::size_t at = 0; at < bits.size(); at += chunk) {
        const auto from = bits.begin() + static_cast<std::ptrdiff_t>(at);
        // The last piece is cut to what is left: 2500 bytes in chunks of 1000 become 1000, 1000
        // and 500.
        const std::vector<std::uint8_t> data(
            from, from + static_cast<std::ptrdiff_t>(std::min(chunk, bits.size() - at)));
        w.record(kCodeMetafileData, PayloadBuilder().u32(sizeOf(data)).bytes(data));
    }
    w.record(kCodeMetafile, PayloadBuilder());
}

void rectangle(JobFileWriter& w, std::uint16_t flags, PagePoint first, PagePoint second) {
    w.record(kCodeRectSqr,
             PayloadBuilder().u16(flags).i32(first.x).i32(first.y).i32(second.x).i32(second.y));
}

// The angles are written as raw float bits in whatever unit the caller uses; no conversion happens
// here.
void arc(JobFileWriter& w, std::uint16_t flags, PagePoint centre, std::int32_t rx, std::int32_t ry,
         float start, float end, std::uint16_t kind) {
    // The ellipse is not turned.
    w.record(kCodeArc, PayloadBuilder()
                           .u16(flags)
                           .i32(centre.x)
                           .i32(centre.y)
                           .i32(rx)
                           .i32(ry)
                           .u32(floatBits(start))
                           .u32(floatBits(end))
                           .u32(floatBits(0.0f))
                           .u16(kind));
}

void polyline(JobFileWriter& w, std::uint16_t flags, const std::vector<PagePoint>& points) {
    pointList(w, kCodePolyline, flags, points);
}

// Shared by records that have the same layout and differ only in their code. Four points give 2 +
// 4 + 4 * 8 = 38 bytes; an empty list still writes a record, with a count of zero.
void pointList(JobFileWriter& w, std::uint8_t code, std::uint16_t flags,
               const std::vector<PagePoint>& points) {
    PayloadBuilder p;
    p.u16(flags).u32(static_cast<std::uint32_t>(points.size()));
    for (const PagePoint& point : points) p.i32(point.x).i32(point.y);
    w.record(code, p);
}

void moveTo(JobFileWriter& w, PagePoint point) {
    w.record(kCodeMoveTo, PayloadBuilder().i32(point.x).i32(point.y));
}

// Carries only the end of the line. The start is the point of the moveTo before it, so the two are
// written as a pair.
void lineTo(JobFileWriter& w, PagePoint point) {
    w.record(kCodeLineTo, PayloadBuilder().i32(point.x).i32(point.y));
}

void endPage(JobFileWriter& w) { w.record(kCodePageEnd, PayloadBuilder()); }

void endDocument(JobFileWriter& w) { w.record(kCodeDocumentEnd, PayloadBuilder()); }

}  // namespace jobclient
