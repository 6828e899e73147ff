// Font downloads of PostScript jobs: the font files of Type 1 fonts, Type 1 fonts made from
// TrueType glyph outlines, and Type 3 fonts of glyphs rendered at the printer's resolution. Fonts
// are defined in global VM, so that they outlive the save and restore around each page and later
// pages find them.
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "device/embedded_data.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "font_file.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/file.h"
#include "postscript/font_record.h"
#include "postscript/postscript_fonts.h"
#include "postscript/postscript_publisher.h"
#include "text/outline_cache.h"

namespace spoolhost {
namespace {

using platform::gdi::UniqueDc;
using platform::gdi::UniqueObject;

// The creator comment ends in a carriage return, as do the other lines of a font's header, and
// goes out as part of both the Type 3 and the Type 1 header.
constexpr char kCreator[] = "%%Creator: Veltrane SR-POP PostScript Engine\r";
// Pushes the present allocation mode before switching to global VM. kLeaveGlobal pops that value
// again, so the PostScript sent between the two must leave the operand stack as it found it.
constexpr char kEnterGlobal[] = "currentglobal true setglobal\n";
constexpr char kLeaveGlobal[] = "setglobal\n";
// codesToSend leaves this code out, because the first download of a Type 3 or Type 1 font writes
// the blank glyph itself.
constexpr BYTE kBlank = 32;
// The fillers handed to CharstringBuilder hold four bytes because the Private dictionary says
// /lenIV 4: the interpreter drops that many lead bytes from a decrypted charstring. The two counts
// must change together.
constexpr BYTE kGlyphFiller[4] = {25, 18, 44, 10};
constexpr BYTE kNotdefFiller[4] = {45, 67, 23, 90};
constexpr BYTE kBlankFiller[4] = {25, 30, 44, 10};
// eexec drops the first four decrypted bytes, so the encrypted part starts with these. The array
// also holds a terminating zero, which is why the copies stop at kEexecFiller + 4.
constexpr char kEexecFiller[] = "LRJ7";
// When this bit is set, Type 3 glyph images are written as hex strings; otherwise they are written
// in ASCII base 85.
constexpr DWORD kOptionBHexGlyphs = 0x800;

// The first snprintf only measures the text. The buffer gets one extra byte for the terminator,
// which is popped afterwards; a formatting error gives an empty string.
std::string format(const char* pattern, auto... values) {
    const int n = std::snprintf(nullptr, 0, pattern, values...);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, values...);
    out.pop_back();
    return out;
}

void append(std::vector<BYTE>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// A memory context of the printer with a font selected; the font is deselected before the
// context goes.
struct FontContext {
    // The destructor body runs before the members are destroyed, so the old font is back in place
    // while this context still exists.
    UniqueDc dc;
    HGDIOBJ old = nullptr;

    // If the context cannot be made or the selection fails, old stays null and Ok() is false.
    // MM_TEXT makes one logical unit one device pixel, so metrics and widths read through this
    // context are pixel counts.
    FontContext(HDC printer, HFONT font) : dc(CreateCompatibleDC(printer)) {
        if (dc && font != nullptr) old = SelectObject(dc.get(), font);
        if (dc) SetMapMode(dc.get(), MM_TEXT);
    }
    ~FontContext() {
        if (old != nullptr) SelectObject(dc.get(), old);
    }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;
    bool Ok() const { return dc && old != nullptr; }
};

// The codes to send: those given that are not blanks and not yet sent, or every code of the
// font's range.
std::vector<BYTE> codesToSend(const std::vector<BYTE>* given, const FontDownloadRecord& record,
                              const TEXTMETRICA& tm) {
    std::vector<BYTE> codes;
    bool seen[256] = {};
    const auto add = [&](BYTE c) {
        // Codes keep the order of their first appearance and are listed once: the text "hello"
        // gives h, e, l, o, less those the record already has.
        if (c == kBlank || seen[c] || record.Sent(c)) return;
        seen[c] = true;
        codes.push_back(c);
    };
    // A null list means the whole range. The range loop counts in an int because the last
    // character may be 255, after which a BYTE would wrap to 0 and the loop would not end.
    if (given != nullptr)
        for (const BYTE c : *given) add(c);
    else
        for (int c = tm.tmFirstChar; c <= tm.tmLastChar; ++c) add(static_cast<BYTE>(c));
    return codes;
}

// Glyphs are named after their codes, so code 65 gives "dup 65 /c65 put". type3Glyph and
// type1Glyph define their glyphs under the same names and must stay in step with this. Codes
// outside the font's range stay .notdef.
std::string encodingLines(const TEXTMETRICA& tm) {
    std::string out = "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\r";
    for (int c = tm.tmFirstChar; c <= tm.tmLastChar; ++c) out += format("dup %d /c%d put\r", c, c);
    return out + "readonly def\r";
}

// ---- Type 3 ----

// One glyph rendered into a one-bit bitmap, white on black, as an image mask whose rows run
// from the cell's top at the ascent above the baseline.
std::string type3Glyph(HDC dc, const TEXTMETRICA& tm, BYTE code, int advance, DWORD options_b) {
    // The overhang is added because synthesised bold or italic characters can reach past their
    // advance. At least one pixel is kept each way, so a glyph of zero advance still gives a valid
    // image.
    const int width = std::max(1, advance + tm.tmOverhang);
    const int height = std::max(1, static_cast<int>(tm.tmHeight));
    const UniqueObject<HBITMAP> bitmap{CreateBitmap(width, height, 1, 1, nullptr)};
    if (!bitmap) return {};
    const HGDIOBJ old = SelectObject(dc, bitmap.get());
    // The text is drawn black on a white ground and the whole bitmap is then inverted, so the
    // glyph's pixels are the 1 bits. The mask is written with polarity true, which paints the 1
    // bits.
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    const char c = static_cast<char>(code);
    const INT dx = advance;
    ExtTextOutA(dc, 0, 0, 0, nullptr, &c, 1, &dx);
    PatBlt(dc, 0, 0, width, height, DSTINVERT);
    // GetDIBits writes a two-entry colour table behind the header of a one-bit image, so the
    // structure has room for both entries.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A positive height asks for bottom-up rows: the first row of data is the bottom of the cell.
    // The image matrix below depends on this order.
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    // A width of 35 pixels takes 8 bytes a row from GetDIBits but only 5 in the mask. As row is
    // never larger than stride, packing upwards from row 0 overwrites no row that has yet to be
    // moved; memmove covers the overlap within a row.
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t row = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<BYTE> bits(stride * static_cast<std::size_t>(height));
    const int rows = GetDIBits(dc, bitmap.get(), 0, static_cast<UINT>(height), bits.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    SelectObject(dc, old);
    if (rows != height) return {};
    // Rows from 32-bit to 8-bit alignment, still bottom-up.
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        std::memmove(bits.data() + y * row, bits.data() + y * stride, row);
    const std::size_t length = row * static_cast<std::size_t>(height);
    std::string data;
    // Hex needs two digits a byte, so 100 bytes become 200 digits. The buffer has one byte more
    // because the text is read back up to a zero byte.
    if ((options_b & kOptionBHexGlyphs) != 0) {
        bits.resize(2 * length + 1);
        encodeHexInPlace(bits.data(), 2 * length);
        data = " {<" + std::string(reinterpret_cast<const char*>(bits.data())) + ">} ";
    } else {
        // Base 85 turns four bytes into five characters, so twice the length and 16 more leaves
        // room: 100 bytes need about 125 characters and get 216. The buffer is only ever enlarged
        // here, which keeps the packed rows whole.
        const std::size_t capacity = length * 2 + 16;
        bits.resize(std::max(bits.size(), capacity));
        encodeAscii85InPlace(bits.data(), length, capacity);
        data = " {<~\n" + std::string(reinterpret_cast<const char*>(bits.data())) + "\n~>} ";
    }
    // Glyph space has y running down, with the ascent at negative y. With a height of 20 and an
    // ascent of 16 the descent is 4: the matrix puts the first, bottom row at y = 4 and the last
    // at y = -16.
    const int descent = height - tm.tmAscent;
    // The Widths entry holds the six operands of setcachedevice: the advance and then the bounding
    // box. An advance of 12 without overhang, with the cell above, gives [12 0 0 -16 12 4]. Both
    // entries are made through the names CharProcs and Widths, so the font dictionary must be on
    // the dictionary stack.
    return format("CharProcs begin /c%d {%d %d true [1 0 0 -1 0 %d]", code, width, height,
                  descent) +
           data + "imagemask} def end\r" +
           format("Widths begin /c%d [%d 0 %d %d %d %d] def end\r", code, advance,
                  -static_cast<int>(tm.tmOverhang), -static_cast<int>(tm.tmAscent), width, descent);
}

// Stops at the first glyph that cannot be rendered. Codes are marked one by one only when the
// caller named them; a download of the whole range is recorded by DownloadFont with the whole-font
// flag instead.
bool type3Glyphs(CPostScriptPublisher& publisher, HDC dc, const TEXTMETRICA& tm,
                 const std::vector<BYTE>& codes, FontDownloadRecord& record, bool given,
                 DWORD options_b) {
    INT widths[256] = {};
    if (!GetCharWidthA(dc, 0, 255, widths)) return false;
    for (const BYTE code : codes) {
        const std::string glyph = type3Glyph(dc, tm, code, widths[code], options_b);
        if (glyph.empty()) return false;
        publisher.SendText(glyph);
        if (given) record.MarkSent(code);
    }
    return true;
}

bool downloadType3(CPostScriptPublisher& publisher, HDC printer, const FontRecord& font,
                   const std::string& name, const std::vector<BYTE>* given,
                   FontDownloadRecord& record, DWORD options_b) {
    FontContext context(printer, font.font);
    TEXTMETRICA tm{};
    INT blank = 0;
    if (!context.Ok() || !GetTextMetricsA(context.dc.get(), &tm) ||
        !GetCharWidthA(context.dc.get(), kBlank, kBlank, &blank))
        return false;
    // The range includes both ends, so 32 to 255 is 224 codes.
    const int count = tm.tmLastChar - tm.tmFirstChar + 1;
    std::string header = format("%%%%BeginFont: %s\r", name.c_str());
    header += kCreator;
    // Eight entries are defined below, and definefont adds FID as the ninth.
    header += "9 dict begin\r/FontType 3 def\r";
    // Glyphs are measured in printer pixels and the font is scaled to 1/1200 inch: at 600 dots per
    // inch one pixel becomes 2 units. Each axis has its own factor, since the two resolutions may
    // differ.
    header += format("/FontMatrix [1200 %d div 0 0 1200 %d div 0 0] readonly def\r",
                     GetDeviceCaps(printer, LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSY));
    header += "/FontBBox {0 0 0 0} readonly def\r";
    header += encodingLines(tm);
    // The dictionaries are sized for the whole range even when few characters are sent now,
    // because addType3Glyphs fills in more later. The extra CharProcs entry is .notdef.
    header += format("/Widths %d dict def\r/CharProcs %d dict def\r", count, count + 1);
    header += "CharProcs begin /.notdef {} def end\r";
    publisher.SendText(kEnterGlobal);
    publisher.SendText(header);
    const std::string blank_glyph = type3Glyph(context.dc.get(), tm, kBlank, blank, options_b);
    bool ok = !blank_glyph.empty();
    if (ok) publisher.SendText(blank_glyph);
    ok = ok && type3Glyphs(publisher, context.dc.get(), tm, codesToSend(given, record, tm), record,
                           given != nullptr, options_b);
    // This part goes out even after a glyph has failed, because the header has already opened a
    // dictionary and the global mode, and both must be closed again. The false result then keeps
    // DownloadFont from recording the font.
    publisher.SendText(
        "/BuildGlyph {\r2 copy exch /Widths get exch\r2 copy known not\r"
        "{pop pop [0 0 0 0 0 0] setcachedevice}\r{get {} forall setcachedevice} ifelse\r"
        "exch /CharProcs get exch\r2 copy known not {pop /.notdef} if\rget exec\r} bind def\r"
        "/BuildChar {\r1 index /Encoding get exch get\r1 index /BuildGlyph get exec\r"
        "} bind def\rcurrentdict end\r");
    publisher.SendText(
        format("/%s exch definefont pop\r%%%%EndFont: %s\r", name.c_str(), name.c_str()));
    publisher.SendText(kLeaveGlobal);
    return ok;
}

// Puts the defined font's dictionary on the dictionary stack and adds entries to its Widths and
// CharProcs. BuildGlyph looks both up whenever it runs, so the font need not be defined again,
// unlike in addType1Glyphs.
bool addType3Glyphs(CPostScriptPublisher& publisher, HDC printer, const FontRecord& font,
                    const std::string& name, const std::vector<BYTE>* given,
                    FontDownloadRecord& record, DWORD options_b) {
    FontContext context(printer, font.font);
    TEXTMETRICA tm{};
    if (!context.Ok() || !GetTextMetricsA(context.dc.get(), &tm)) return false;
    publisher.SendText(kEnterGlobal);
    publisher.SendText(
        format("%%%%BeginFont: %s\r/%s findfont begin\r", name.c_str(), name.c_str()));
    const bool ok = type3Glyphs(publisher, context.dc.get(), tm, codesToSend(given, record, tm),
                                record, given != nullptr, options_b);
    publisher.SendText(format("end\r%%%%EndFont: %s\r", name.c_str()));
    publisher.SendText(kLeaveGlobal);
    return ok;
}

// ---- Type 1 ----

// A run of quadratic B-spline points from the current point as Bezier curves.
bool splineCurves(CharstringBuilder& builder, std::span<const tagWTFMPOINT> points) {
    // Out and back along one control point: nothing to fill.
    if (points.size() == 3 && points.front().x == points.back().x &&
        points.front().y == points.back().y)
        return true;
    // The run is split into two that share the cut point: points a, b, c, d with a cut x become a,
    // b, x and x, c, d. The second part starts where the first ends, so the contour stays joined.
    if (const std::optional<tagWTFMPOINT> cut = closedSplineCut(points)) {
        const tagWTFMPOINT head[3] = {points[0], points[1], *cut};
        std::vector<tagWTFMPOINT> rest{*cut};
        rest.insert(rest.end(), points.begin() + 2, points.end());
        return splineCurves(builder, head) && splineCurves(builder, rest);
    }
    // The conversion takes a pointer to writable points, while the outline is const here, so it
    // works on a copy.
    std::vector<tagWTFMPOINT> copy(points.begin(), points.end());
    unsigned short flags = 0;
    tagWTFMPOINT* nodes = nullptr;
    // This counts points, three to a node. Nine points are three nodes and give two curves: the
    // first uses points 2, 3 and 4, the second 5, 6 and 7. The start anchor, point 1, is the
    // builder's current point already.
    DKULONG count = 0;
    if (dkBSplineToCurve(&flags, copy.data(), static_cast<DKULONG>(copy.size()), &nodes, &count) !=
        0)
        return false;
    // Nodes of three points: in-control, anchor, out-control.
    for (DKULONG i = 0; i + 5 < count; i += 3)
        builder.CurveTo(nodes[i + 2].x, nodes[i + 2].y, nodes[i + 3].x, nodes[i + 3].y,
                        nodes[i + 4].x, nodes[i + 4].y);
    // The node array was allocated by the conversion call and belongs to this function once that
    // call has succeeded.
    dkWinMemFree(nodes);
    return true;
}

// The charstring of one glyph of the em-size font selected into `dc`, as the private part's
// "/c<code> <length> RD <bytes> ND" line; empty when the glyph has no outline. At the em size
// the outline's points are whole font units.
std::vector<BYTE> type1Glyph(HDC dc, BYTE code) {
    // A FIXED value holds its fraction first, so {0, 1} is 1.0.
    static const MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    // The call without a buffer returns the size needed. Zero is a valid answer, and the second
    // call is then skipped; GDI_ERROR ends the glyph.
    const DWORD size = GetGlyphOutlineA(dc, code, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) return {};
    std::vector<BYTE> native(size);
    if (size != 0 && GetGlyphOutlineA(dc, code, GGO_NATIVE, &metrics, size, native.data(),
                                      &kIdentity) == GDI_ERROR)
        return {};
    const std::optional<ConvertedOutline> outline = convertNativeOutline(native, false);
    if (!outline) return {};
    CharstringBuilder builder(kGlyphFiller);
    // A Type 1 charstring has to begin with its side bearing and advance, so this precedes the
    // first contour.
    builder.Hsbw(metrics.gmptGlyphOrigin.x, metrics.gmCellIncX);
    for (const OutlineRecord& record : outline->records) {
        const std::vector<tagWTFMPOINT>& points = record.points;
        // A record that does not open a contour carries on from the builder's current point. For
        // the same reason the line loop starts at point 1: point 0 has been reached already.
        if (record.opens_contour) builder.MoveTo(points.front().x, points.front().y);
        if (record.kind == kOutlinePolyline) {
            for (std::size_t i = 1; i < points.size(); ++i)
                builder.LineTo(points[i].x, points[i].y);
        } else if (!splineCurves(builder, points)) {
            return {};
        }
    }
    builder.EndChar();
    if (!builder.Ok()) return {};
    const std::vector<BYTE> charstring = builder.Encrypted();
    std::vector<BYTE> line;
    // RD reads exactly this many raw bytes after a single space, so the count is that of the
    // encrypted charstring. A second space would be taken as its first byte and shift the rest.
    append(line, format("/c%d %zu RD ", code, charstring.size()));
    line.insert(line.end(), charstring.begin(), charstring.end());
    append(line, " ND\n");
    return line;
}

// Appends the glyph lines to the plain text of the encrypted part, and marks a named code only
// once its line is there.
void type1Glyphs(HDC dc, const std::vector<BYTE>& codes, FontDownloadRecord& record, bool given,
                 std::vector<BYTE>& out) {
    for (const BYTE code : codes) {
        const std::vector<BYTE> line = type1Glyph(dc, code);
        if (line.empty()) continue;  // no outline: the code shows as .notdef
        out.insert(out.end(), line.begin(), line.end());
        if (given) record.MarkSent(code);
    }
}

// Writes a charstring under a fixed name, in the same RD and ND form as type1Glyph. The builder
// must have had its EndChar.
void charstringLine(std::vector<BYTE>& out, const char* name, const CharstringBuilder& builder) {
    const std::vector<BYTE> charstring = builder.Encrypted();
    append(out, format("/%s %zu RD ", name, charstring.size()));
    out.insert(out.end(), charstring.begin(), charstring.end());
    append(out, " ND\n");
}

// The encrypted part ends with a mark and closes its file. These 512 zeros follow it, as is usual
// for Type 1 fonts, and cleartomark then removes the mark with whatever was pushed above it.
// Finish ends the file, so this must be the last segment.
void trailerSegment(FontSegmentFile& file) {
    file.Begin(1);
    for (int i = 0; i < 8; ++i) file.Write(std::string(64, '0') + "\r");
    file.Write("cleartomark\r");
    file.End();
    file.Finish();
}

// The text is taken by value because it is encrypted in place. It must start with the four filler
// bytes and be passed in one piece, since the cipher's state runs on from byte to byte.
void binarySegment(FontSegmentFile& file, std::vector<BYTE> plain) {
    TypeOneCipher(kEexecKey).Encrypt(plain);
    file.Begin(2);
    file.Write(plain);
    file.End();
}

// The font at its em size, so that outlines come in font units.
struct EmFont {
    UniqueObject<HFONT> font;
    LONG em = 0;

    EmFont(HDC dc, const FontRecord& record) {
        // The structure is followed by strings of varying length, so its size is asked for first.
        // A font without outline metrics gives 0, which leaves em at 0 and Ok() false.
        const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
        if (size < sizeof(OUTLINETEXTMETRICA)) return;
        std::vector<BYTE> bytes(size);
        auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(bytes.data());
        if (GetOutlineTextMetricsA(dc, size, metrics) == 0) return;
        em = static_cast<LONG>(metrics->otmEMSquare);
        LOGFONTA logfont = record.logFont;
        // Rotation is removed so that the outlines come upright.
        logfont.lfEscapement = logfont.lfOrientation = 0;
        // A negative height selects by em height rather than cell height. With an em square of
        // 2048 the font is made at -2048, and one pixel is one font unit.
        logfont.lfHeight = -em;
        font.reset(CreateFontIndirectA(&logfont));
    }
    bool Ok() const { return em > 0 && font; }
};

bool downloadType1(CPostScriptPublisher& publisher, HDC printer, const FontRecord& font,
                   const std::string& name, const std::vector<BYTE>* given,
                   FontDownloadRecord& record) {
    FontContext context(printer, font.font);
    if (!context.Ok()) return false;
    HDC dc = context.dc.get();
    const EmFont em(dc, font);
    if (!em.Ok()) return false;
    SelectObject(dc, em.font.get());
    TEXTMETRICA tm{};
    INT blank = 0;
    // A failure is only noted here. The function returns for it after the record's own font has
    // been selected again.
    const bool measured = GetTextMetricsA(dc, &tm) && GetCharWidthA(dc, kBlank, kBlank, &blank);
    const std::vector<BYTE> codes = codesToSend(given, record, tm);
    std::vector<BYTE> plain(kEexecFiller, kEexecFiller + 4);
    if (measured) {
        append(plain,
               "dup /Private 9 dict dup begin\r"
               "/RD {string currentfile exch readstring pop} executeonly def\r"
               "/ND {noaccess def} executeonly def\r/NP {noaccess put} executeonly def\r"
               "/BlueValues [] def\r/MinFeature {16 16} def\r/password 5839 def\r"
               "/lenIV 4 def\r/BlueFuzz 0 def\r");
        // Holds the chosen codes, .notdef and c32, with one place over: 20 codes give 23. Later
        // glyphs can exceed this, because dictionaries grow in Level 2, which setglobal needs
        // anyway.
        append(plain, format("2 index /CharStrings %zu dict dup begin\r", codes.size() + 3));
        CharstringBuilder notdef(kNotdefFiller);
        notdef.Hsbw(10, 520);
        // The two squares run in opposite directions, so their windings cancel and nothing is
        // filled: .notdef shows as a gap 520 units wide.
        notdef.MoveTo(10, 0);
        // The square, then the same square the other way round.
        for (const tagWTFMPOINT p : {tagWTFMPOINT{510, 0},
                                     {510, 500},
                                     {10, 500},
                                     {10, 0},
                                     {10, 500},
                                     {510, 500},
                                     {510, 0},
                                     {10, 0}})
            notdef.LineTo(p.x, p.y);
        notdef.EndChar();
        charstringLine(plain, ".notdef", notdef);
        // The blank has an advance and no path.
        CharstringBuilder space(kBlankFiller);
        space.Hsbw(0, blank);
        space.EndChar();
        charstringLine(plain, "c32", space);
        type1Glyphs(dc, codes, record, given != nullptr, plain);
        // Of the two dictionaries only Private is made read-only. CharStrings stays writable,
        // because addType1Glyphs puts more glyphs into it.
        append(plain,
               "end end put readonly put\rdup /FontName get exch definefont pop\r"
               "mark currentfile closefile\r");
    }
    // The em font is destroyed before the context, and GDI does not delete a font that is still
    // selected, so it has to be replaced first.
    SelectObject(dc, font.font);
    if (!measured) return false;

    FontSegmentFile file;
    file.Begin(1);
    file.Write(format("%%!PS-Adobe-3.0 Resource-Font: %s 001.001\r", name.c_str()));
    file.Write(kCreator);
    file.Write(format("8 dict begin\r/FontName /%s def\r/PaintType 0 def\r/FontType 1 def\r",
                      name.c_str()));
    // Outline points are whole font units, so the matrix divides by the em square to give a font
    // of size 1.
    file.Write(format("/FontMatrix [1 %ld div 0 0 1 %ld div 0 0] readonly def\r",
                      static_cast<long>(em.em), static_cast<long>(em.em)));
    file.Write(encodingLines(tm));
    // The font dictionary is taken off the dictionary stack but left on the operand stack, where
    // the encrypted part picks it up to add Private and CharStrings and to define the font.
    file.Write("/FontBBox {0 0 0 0} readonly def\rcurrentdict end\rcurrentfile eexec\r");
    file.End();
    binarySegment(file, std::move(plain));
    trailerSegment(file);
    if (!file.Ok()) return false;
    publisher.SendText(kEnterGlobal);
    const bool sent = SendFontSegments(publisher, file.Descriptor());
    publisher.SendText(kLeaveGlobal);
    return sent;
}

// Sends a small encrypted program that opens the defined font and adds charstrings to it. It needs
// downloadType1 to have defined the font under the same name before.
bool addType1Glyphs(CPostScriptPublisher& publisher, HDC printer, const FontRecord& font,
                    const std::string& name, const std::vector<BYTE>* given,
                    FontDownloadRecord& record) {
    FontContext context(printer, font.font);
    if (!context.Ok()) return false;
    HDC dc = context.dc.get();
    const EmFont em(dc, font);
    if (!em.Ok()) return false;
    SelectObject(dc, em.font.get());
    TEXTMETRICA tm{};
    const bool measured = GetTextMetricsA(dc, &tm) != 0;
    std::vector<BYTE> plain(kEexecFiller, kEexecFiller + 4);
    // Private is opened first so that RD and ND can be found, and CharStrings on top of it so that
    // the def inside ND stores the glyphs there.
    append(plain,
           format("/%s findfont dup\r/Private get begin /CharStrings get begin\r", name.c_str()));
    if (measured) type1Glyphs(dc, codesToSend(given, record, tm), record, given != nullptr, plain);
    append(plain, "end end\rmark currentfile closefile\r");
    SelectObject(dc, font.font);
    if (!measured) return false;

    FontSegmentFile file;
    file.Begin(1);
    file.Write("currentfile eexec\r");
    file.End();
    binarySegment(file, std::move(plain));
    trailerSegment(file);
    if (!file.Ok()) return false;
    publisher.SendText(kEnterGlobal);
    publisher.SendText(format("%%%%BeginFont: %s\r", name.c_str()));
    const bool sent = SendFontSegments(publisher, file.Descriptor());
    // Defined again as a new font over the same glyph dictionary: an interpreter that built the
    // font when it was first used would not see the added glyphs otherwise.
    publisher.SendText(
        format("/%s findfont dup length dict begin\r"
               "{1 index /FID ne {def} {pop pop} ifelse} forall\r"
               "currentdict end /%s exch definefont pop\r%%%%EndFont: %s\r",
               name.c_str(), name.c_str(), name.c_str()));
    publisher.SendText(kLeaveGlobal);
    return sent;
}

// The glyph names of the ANSI code page where they differ from ISO Latin-1's encoding vector;
// the other codes from 0x80 to 0x9F have no character.
constexpr std::pair<BYTE, const char*> kAnsiNames[] = {
    {0x27, "quotesingle"},    {0x2D, "hyphen"},
    {0x60, "grave"},          {0x80, "Euro"},
    {0x81, ".notdef"},        {0x82, "quotesinglbase"},
    {0x83, "florin"},         {0x84, "quotedblbase"},
    {0x85, "ellipsis"},       {0x86, "dagger"},
    {0x87, "daggerdbl"},      {0x88, "circumflex"},
    {0x89, "perthousand"},    {0x8A, "Scaron"},
    {0x8B, "guilsinglleft"},  {0x8C, "OE"},
    {0x8D, ".notdef"},        {0x8E, "Zcaron"},
    {0x8F, ".notdef"},        {0x90, ".notdef"},
    {0x91, "quoteleft"},      {0x92, "quoteright"},
    {0x93, "quotedblleft"},   {0x94, "quotedblright"},
    {0x95, "bullet"},         {0x96, "endash"},
    {0x97, "emdash"},         {0x98, "tilde"},
    {0x99, "trademark"},      {0x9A, "scaron"},
    {0x9B, "guilsinglright"}, {0x9C, "oe"},
    {0x9D, ".notdef"},        {0x9E, "zcaron"},
    {0x9F, "Ydieresis"}};

// A font file's own encoding is the standard one, while the job's text is ANSI: the font is
// defined again under its name with the ANSI encoding, so that every code shows its character.
std::string ansiEncoded(const std::string& name) {
    // FID is left out of the copy because definefont supplies a new one. The encoding is copied
    // into a fresh array since the built-in vector is read-only, and that array stays on the stack
    // for the put lines until the final def.
    std::string out = format(
        "/%s findfont dup length dict begin\n"
        "{1 index /FID ne {def} {pop pop} ifelse} forall\n"
        "/Encoding ISOLatin1Encoding 256 array copy\n",
        name.c_str());
    for (const auto& [code, glyph] : kAnsiNames) out += format("dup %d /%s put\n", code, glyph);
    out += format("def currentdict end /%s exch definefont pop\n", name.c_str());
    return out;
}

// The font file of a Type 1 font the outline service holds, sent as it is, unless the driver
// downloads the face itself.
bool downloadFontFile(CPostScriptPublisher& publisher, HDC printer, const FontRecord& font,
                      const std::string& name) {
    const int download_face = DOWNLOADFACE;
    if (ExtEscape(printer, QUERYESCSUPPORT, sizeof download_face,
                  reinterpret_cast<const char*>(&download_face), 0, nullptr) > 0) {
        // The escape acts on the font selected in the printer context, so the job's font is
        // selected for the call and the former one put back. Without a positive result the font
        // file is sent instead.
        const HGDIOBJ old = SelectObject(printer, font.font);
        const int done = ExtEscape(printer, DOWNLOADFACE, 0, nullptr, 0, nullptr);
        if (old != nullptr) SelectObject(printer, old);
        if (done > 0) return true;
    }
    if (platform::fonts::tztATMProperlyLoaded() == 0) return false;
    char metrics[platform::fonts::kTztPathSize];
    char outline[platform::fonts::kTztPathSize];
    const LOGFONTA& lf = font.logFont;
    if (platform::fonts::tztATMGetFontPaths(lf.lfFaceName, lf.lfWeight >= FW_BOLD, lf.lfItalic,
                                            metrics, outline) == 0)
        return false;
    const HANDLE opened =
        CreateFileA(outline, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    // The handle is wrapped only after the test, as a failed open gives INVALID_HANDLE_VALUE and
    // not null.
    const platform::kernel::UniqueKernelHandle file(opened);
    publisher.SendText(kEnterGlobal);
    const bool sent = SendFontFile(publisher, file.get());
    // The redefinition looks the font up by name, so it can follow only a file that was sent in
    // full.
    if (sent) publisher.SendText(ansiEncoded(name));
    publisher.SendText(kLeaveGlobal);
    return sent;
}

// The characters as ANSI bytes.
std::vector<BYTE> ansiCharacters(const void* characters, int count, bool wide) {
    // A negative count means the text ends at its first zero. Wide text is copied and terminated
    // before conversion, since it may come with a count and no terminator; a failed conversion
    // gives an empty list.
    std::vector<BYTE> out;
    if (wide) {
        const auto* text = static_cast<const std::uint16_t*>(characters);
        std::vector<std::uint16_t> terminated;
        for (int i = 0; count < 0 ? text[i] != 0 : i < count; ++i) terminated.push_back(text[i]);
        terminated.push_back(0);
        // Shift-JIS characters take two bytes each.
        std::vector<char> bytes(2 * terminated.size() + 1);
        const int n = platform::fonts::UtlSRToAnsi(bytes.data(), static_cast<int>(bytes.size()),
                                                   terminated.data());
        out.assign(bytes.begin(), bytes.begin() + std::max(n, 0));
        return out;
    }
    const auto* text = static_cast<const BYTE*>(characters);
    const std::size_t n = count < 0 ? std::strlen(static_cast<const char*>(characters))
                                    : static_cast<std::size_t>(count);
    out.assign(text, text + n);
    return out;
}

}  // namespace

// Returns 1 when the printer has what the text needs and 0 on failure. The first request for a
// font defines it; later ones add the glyphs still lacking, until the whole-font flag ends the
// work.
int CPostScriptFontManager::DownloadFont(CPostScriptPublisher& publisher, const FontRecord& font,
                                         const void* characters, int count, bool wide,
                                         DWORD options_b) {
    const int kind = font.metrics.kind();
    if (kind == kFontKindPrinter) return 1;  // the printer has it
    const std::string name = PostScriptFontName(font, options_b);
    CDKBASE* device = publisher.GetDevice();
    HDC printer = device != nullptr ? device->DCQuery() : nullptr;
    if (name.empty() || printer == nullptr || font.font == nullptr) return 0;
    const LONG hash = FontHash(name, kind);
    const bool type3 = RendersAsType3(font, options_b);
    auto found = m_downloads.find(hash);
    if (found != m_downloads.end() && (found->second.flags & FontDownloadRecord::kWholeFont) != 0)
        return 1;
    // Such a font goes out as a complete file whatever characters were asked for, so it is
    // recorded as whole at once.
    if (ServedAsType1File(font)) {
        if (!downloadFontFile(publisher, printer, font, name)) return 0;
        m_downloads[hash].flags |= FontDownloadRecord::kWholeFont;
        return 1;
    }
    std::vector<BYTE> given;
    if (characters != nullptr) given = ansiCharacters(characters, count, wide);
    // Null stands for the whole range. An empty list is different: it defines the font with no
    // more than its blank and .notdef glyphs.
    const std::vector<BYTE>* chosen = characters != nullptr ? &given : nullptr;

    if (found == m_downloads.end()) {
        // The record is kept only after success, so after a failure the next request starts again
        // with a full definition instead of adding to a font that may not exist.
        FontDownloadRecord record;
        const bool ok =
            type3 ? downloadType3(publisher, printer, font, name, chosen, record, options_b)
                  : downloadType1(publisher, printer, font, name, chosen, record);
        if (!ok) return 0;
        record.flags |=
            chosen != nullptr ? FontDownloadRecord::kPartFont : FontDownloadRecord::kWholeFont;
        m_downloads.emplace(hash, record);
        return 1;
    }
    FontDownloadRecord& record = found->second;
    // When all the named characters have been sent, nothing is written and the font is not
    // redefined.
    if (chosen != nullptr) {
        bool all = true;
        for (const BYTE c : given) all = all && record.Sent(c);
        if (all) return 1;
    }
    const bool ok = type3
                        ? addType3Glyphs(publisher, printer, font, name, chosen, record, options_b)
                        : addType1Glyphs(publisher, printer, font, name, chosen, record);
    // A Type 1 font with added glyphs is a new font object: it is selected again.
    if (!type3) ForgetSelection();
    // A request for the whole range sends just the codes not yet marked and then sets the flag
    // beside kPartFont. The early return above tests the whole-font bit alone, so both may be set.
    if (ok && chosen == nullptr) record.flags |= FontDownloadRecord::kWholeFont;
    return ok ? 1 : 0;
}

}  // namespace spoolhost
