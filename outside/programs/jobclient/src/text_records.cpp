/*
 * Turns text operations of a job, such as defining a font, placing a line or showing characters,
 * into records: each function builds a payload field by field and hands it with its code to the
 * caller's JobFileWriter as one record. No state is kept between calls and neither values nor
 * order are checked, so the records stand in the order of the calls, and a paragraph or frame ends
 * only where the caller ends it.
 */
#include "jobclient/text_records.h"

#include "printing/queue_codes.h"

namespace jobclient::text {

namespace {

using printing::kCodeAnchoredFrame;
using printing::kCodeBaselineShift;
using printing::kCodeCharGrid;
using printing::kCodeCharSpacing;
using printing::kCodeFontDefine;
using printing::kCodeFontSelect;
using printing::kCodeFrameEnd;
using printing::kCodeGap;
using printing::kCodeGlyphFont;
using printing::kCodeGlyphOutline;
using printing::kCodeHangLastChar;
using printing::kCodeHorizontalGap;
using printing::kCodeLeaderTab;
using printing::kCodeLineEnd;
using printing::kCodeLineStart;
using printing::kCodeNestedParagraph;
using printing::kCodeParagraphEnd;
using printing::kCodeParagraphFormat;
using printing::kCodeTab;
using printing::kCodeTextAdvance;
using printing::kCodeTextDecoration;
using printing::kCodeTextMoveTo;
using printing::kCodeTextRun;

constexpr std::size_t kFaceNameChars = 128;
constexpr std::uint16_t kLogFontPiece = 3;
constexpr std::uint16_t kFromDescriptionPiece = 4;

// The conversion is modulo 65536 and so keeps the bit pattern: -1 becomes 0xFFFF.
std::uint16_t u(std::int16_t v) { return static_cast<std::uint16_t>(v); }

// Two 16-bit values in 32-bit slots (+6 and +10).
void point(JobFileWriter& w, std::uint8_t code, std::int16_t x, std::int16_t y) {
    // The second word of each slot repeats the sign, so the slot also reads as a little-endian
    // 32-bit integer: x = -2 gives the bytes FE FF FF FF, and x = 5 gives 05 00 00 00.
    w.record(code,
             PayloadBuilder().u16(u(x)).u16(x < 0 ? 0xFFFF : 0).u16(u(y)).u16(y < 0 ? 0xFFFF : 0));
}

}  // namespace

// Nested and plain paragraphs share one 13-byte payload and differ only in the record code. Unlike
// in `point`, the word after the indent stays zero for a negative value too.
void paragraphFormat(JobFileWriter& w, const ParagraphFormat& f, bool nested) {
    w.record(nested ? kCodeNestedParagraph : kCodeParagraphFormat, PayloadBuilder()
                                                                       .u8(f.justification)
                                                                       .u16(u(f.firstIndent))
                                                                       .u16(0)
                                                                       .u16(f.lineWidth)
                                                                       .u16(0)
                                                                       .u16(f.stretch)
                                                                       .u16(f.shrink));
}

// The leading byte tells the kinds of run apart: 1 for 16-bit characters, 3 for the single bytes
// of `textRunAnsi`. No count or terminator is written, so only the record's length bounds the
// text.
void textRun(JobFileWriter& w, std::u16string_view characters) {
    w.record(kCodeTextRun, PayloadBuilder().u8(1).utf16(characters, false));
}

void textRunAnsi(JobFileWriter& w, std::string_view bytes) {
    w.record(kCodeTextRun,
             PayloadBuilder().u8(3).bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

void tab(JobFileWriter& w, std::int16_t x) { w.record(kCodeTab, PayloadBuilder().u16(u(x))); }
void textMoveTo(JobFileWriter& w, std::int16_t x, std::int16_t y) {
    point(w, kCodeTextMoveTo, x, y);
}
void lineStart(JobFileWriter& w, std::int16_t x, std::int16_t y) { point(w, kCodeLineStart, x, y); }
void textAdvance(JobFileWriter& w, std::int16_t dx, std::int16_t dy) {
    point(w, kCodeTextAdvance, dx, dy);
}
void gap(JobFileWriter& w, std::int16_t dx, std::int16_t dy) { point(w, kCodeGap, dx, dy); }
void horizontalGap(JobFileWriter& w, std::int16_t dx) {
    w.record(kCodeHorizontalGap, PayloadBuilder().u16(u(dx)));
}

void leaderTab(JobFileWriter& w, std::int16_t tab_position, std::int16_t second,
               std::uint16_t character, std::uint8_t spacing_factor) {
    w.record(kCodeLeaderTab, PayloadBuilder()
                                 .u16(u(tab_position))
                                 .u16(0)
                                 .u16(u(second))
                                 .u16(0)
                                 .u16(character)
                                 .u8(spacing_factor));
}

void baselineShift(JobFileWriter& w, std::int16_t shift) {
    w.record(kCodeBaselineShift, PayloadBuilder().u16(u(shift)));
}

void decoration(JobFileWriter& w, std::uint32_t attributes) {
    w.record(kCodeTextDecoration, PayloadBuilder().u32(attributes));
}

void colour(JobFileWriter& w, std::uint8_t code, std::uint8_t red, std::uint8_t green,
            std::uint8_t blue, std::uint8_t shade) {
    w.record(code, PayloadBuilder().u32(red).u32(green).u32(blue).u8(shade));
}

void fontSelect(JobFileWriter& w, std::int32_t identifier) {
    w.record(kCodeFontSelect, PayloadBuilder().i32(identifier));
}

void charSpacing(JobFileWriter& w, std::int32_t space, std::int32_t letter,
                 std::int32_t double_byte) {
    w.record(kCodeCharSpacing, PayloadBuilder().i32(space).i32(letter).i32(double_byte));
}

void charGrid(JobFileWriter& w, std::uint16_t pitch) {
    w.record(kCodeCharGrid, PayloadBuilder().u16(pitch));
}

void lineEnd(JobFileWriter& w) { w.record(kCodeLineEnd, std::vector<std::uint8_t>{}); }
void paragraphEnd(JobFileWriter& w) { w.record(kCodeParagraphEnd, std::vector<std::uint8_t>{}); }
void hangLastChar(JobFileWriter& w) { w.record(kCodeHangLastChar, std::vector<std::uint8_t>{}); }

// The payload is a fixed description, a directory of pieces and then their data. The LOGFONT is
// built first because the directory states its size ahead of its bytes.
void fontDefine(JobFileWriter& w, const FontDefinition& f) {
    PayloadBuilder logfont;
    // The fields follow the order of a Windows LOGFONT. Width 0 leaves the width to the font
    // mapper, and the escapement is repeated as the orientation, so that glyphs turn with their
    // line.
    logfont.i32(f.height).i32(0).i32(f.escapement).i32(f.escapement).i32(f.weight);
    logfont.u8(f.italic).u8(0).u8(0).u8(f.charSet).u8(0).u8(0).u8(0).u8(0);
    logfont.zeroTerminated(f.face);

    PayloadBuilder p;
    p.i32(f.identifier).u16(f.size);
    for (int i = 0; i < 5; ++i) p.u16(0);
    p.u16(0).u16(0);
    p.u8(0);  // kind
    // The style byte: bold, italic.
    p.u8(static_cast<std::uint8_t>((f.weight >= 700 ? 1 : 0) | (f.italic != 0 ? 2 : 0)));
    for (int i = 0; i < 4; ++i) p.u8(0);
    p.u8(0);  // pitch class
    std::u16string face(f.face.begin(), f.face.end());
    // Pads a short name with zeros and cuts a longer one, so the name takes 256 bytes and what
    // follows stays at a fixed place.
    face.resize(kFaceNameChars, u'\0');
    p.utf16(face, false);
    // The LOGFONT piece, and with it the mark that has the font made from the description.
    const std::uint32_t pieces = f.fromDescription ? 2 : 1;
    p.u8(static_cast<std::uint8_t>(pieces));
    const auto& piece = logfont.data();
    // A directory entry takes 10 bytes: a 16-bit kind, a 32-bit size and a 32-bit offset counted
    // from the first entry. The LOGFONT thus starts at 10 when it is alone and at 20 when a second
    // entry follows.
    p.u16(kLogFontPiece).u32(static_cast<std::uint32_t>(piece.size())).u32(10 * pieces);
    // The second piece is a mark without data: its size is 0 and its offset is where the LOGFONT
    // ends.
    if (f.fromDescription)
        p.u16(kFromDescriptionPiece)
            .u32(0)
            .u32(10 * pieces + static_cast<std::uint32_t>(piece.size()));
    p.bytes(piece);
    w.record(kCodeFontDefine, p);
}

void glyphFont(JobFileWriter& w, std::int32_t identifier, std::uint16_t height,
               std::uint16_t width) {
    w.record(kCodeGlyphFont, PayloadBuilder().i32(identifier).u16(height).u16(width));
}

// Both lists must have the same length, as the record holds no count and no mark where the
// advances begin. The payload is 21 fixed bytes and 4 for each glyph with its advance: 3 glyphs
// give 33 bytes.
void glyphRun(JobFileWriter& w, std::int16_t x, std::int16_t y,
              const std::array<std::int32_t, 4>& matrix, const std::vector<std::uint16_t>& glyphs,
              const std::vector<std::int16_t>& advances) {
    PayloadBuilder p;
    p.u8(0).u16(u(x)).u16(u(y));
    for (const auto m : matrix) p.i32(m);
    for (const auto g : glyphs) p.u16(g);
    for (const auto a : advances) p.u16(u(a));
    w.record(kCodeGlyphOutline, p);
}

void frameBegin(JobFileWriter& w) {
    w.record(kCodeAnchoredFrame, std::vector<std::uint8_t>(10, 0));
}
void frameEnd(JobFileWriter& w) { w.record(kCodeFrameEnd, std::vector<std::uint8_t>{}); }

}  // namespace jobclient::text
