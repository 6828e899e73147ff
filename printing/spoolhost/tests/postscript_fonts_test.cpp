// Font downloads of PostScript jobs: Type 1 fonts read back with t1disasm, and downloaded fonts
// rendered by ghostscript where the printer's glyphs are.
#include "postscript/postscript_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/unique_handle.h"
#include "platform/kernel/file.h"
#include "platform/kernel/handles.h"
#include "postscript/font_file.h"
#include "postscript_job.h"
#include "testing/byte_builder.h"

namespace {

using platform::gdi::UniqueObject;
using spoolhost_test::count;
using spoolhost_test::fontRecord;
using spoolhost_test::PsJob;
using spoolhost_test::quoted;
using spoolhost_test::run;
using spoolhost_test::ToolRun;

constexpr int kEm = 2048;  // the outline font's em square

// A font record with a realised font of `height` device pixels.
struct TestFont {
    UniqueObject<HFONT> font;
    spoolhost::FontRecord record;

    TestFont(int kind, int height)
        : font(
              CreateFontA(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial")),
          record(fontRecord("Arial", FW_NORMAL, false, kind, static_cast<WORD>(height))) {
        record.font = font.get();
    }
};

// The points a glyph's outline reaches, in font units, from the side bearing point: contour
// starts and line ends (the test glyphs are made of lines only).
std::vector<POINT> outlinePoints(HDC printer, BYTE code) {
    const UniqueObject<HFONT> em{
        CreateFontA(-kEm, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial")};
    const platform::gdi::UniqueDc dc{CreateCompatibleDC(printer)};
    const HGDIOBJ old = SelectObject(dc.get(), em.get());
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    std::vector<BYTE> bytes(
        GetGlyphOutlineA(dc.get(), code, GGO_NATIVE, &gm, 0, nullptr, &identity));
    GetGlyphOutlineA(dc.get(), code, GGO_NATIVE, &gm, static_cast<DWORD>(bytes.size()),
                     bytes.data(), &identity);
    SelectObject(dc.get(), old);
    const auto value = [](FIXED f) {
        return static_cast<LONG>(std::lround(f.value + f.fract / 65536.0));
    };
    // The charstring starts at the side bearing point.
    std::vector<POINT> points{{gm.gmptGlyphOrigin.x, 0}};
    for (std::size_t at = 0; at < bytes.size();) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, bytes.data() + at, sizeof h);
        points.push_back({value(h.pfxStart.x), value(h.pfxStart.y)});
        for (std::size_t p = at + sizeof h; p < at + h.cb;) {
            WORD type, n;
            std::memcpy(&type, bytes.data() + p, 2);
            std::memcpy(&n, bytes.data() + p + 2, 2);
            EXPECT_EQ(type, TT_PRIM_LINE);
            for (WORD i = 0; i < n; ++i) {
                POINTFX f;
                std::memcpy(&f, bytes.data() + p + 4 + i * sizeof f, sizeof f);
                points.push_back({value(f.x), value(f.y)});
            }
            p += 4 + n * sizeof(POINTFX);
        }
        at += h.cb;
    }
    return points;
}

// The points a disassembled charstring moves and draws to.
std::vector<POINT> charstringPoints(const std::string& disassembly, const std::string& glyph) {
    const std::size_t from = disassembly.find("/" + glyph + " {");
    if (from == std::string::npos) return {};
    const std::size_t to = disassembly.find("} ND", from);
    std::istringstream in(disassembly.substr(from, to - from));
    std::string word;
    in >> word >> word;  // the name and "{"
    std::vector<LONG> stack;
    std::vector<POINT> points;
    POINT at{0, 0};
    const auto to_point = [&](LONG dx, LONG dy) {
        at = {at.x + dx, at.y + dy};
        if (points.empty() || at.x != points.back().x || at.y != points.back().y)
            points.push_back(at);
    };
    while (in >> word) {
        if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-') {
            stack.push_back(std::stol(word));
            continue;
        }
        if (word == "hsbw") to_point(stack.at(0), 0);
        if (word == "rmoveto" || word == "rlineto") to_point(stack.at(0), stack.at(1));
        if (word == "hmoveto" || word == "hlineto") to_point(stack.at(0), 0);
        if (word == "vmoveto" || word == "vlineto") to_point(0, stack.at(0));
        stack.clear();
    }
    return points;
}

TEST(PostScriptFontDownload, TypeOneFontsDecodeIntoTheGlyphOutlines) {
    PsJob job;
    TestFont font(spoolhost::kFontKindOutline, 480);
    spoolhost::CPostScriptFontManager fonts;
    const std::size_t before = job.sent().size();
    ASSERT_NE(fonts.DownloadFont(job.publisher, font.record, "HIL", -1, false, 0), 0);
    const std::string first = job.sent().substr(before);
    // The same text again sends nothing.
    ASSERT_NE(fonts.DownloadFont(job.publisher, font.record, "LIH", 3, false, 0), 0);
    EXPECT_EQ(job.sent().size(), before + first.size());

    // The downloaded text, from its first line to "cleartomark", is a font file t1disasm reads.
    const std::size_t start = first.find("%!PS-Adobe-3.0 Resource-Font: Arial 001.001");
    const std::size_t end = first.find("cleartomark");
    ASSERT_NE(start, std::string::npos) << first.substr(0, 400);
    ASSERT_NE(end, std::string::npos);
    const auto pfa = job.dir.path() / "font.pfa";
    std::ofstream(pfa, std::ios::binary) << first.substr(start, end + 11 - start) << "\n";
    const ToolRun disassembly = run("t1disasm " + quoted(pfa));
    ASSERT_EQ(disassembly.status, 0) << disassembly.output;
    const std::string& text = disassembly.output;
    EXPECT_NE(text.find("/FontName /Arial def"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("/.notdef {"), std::string::npos);
    EXPECT_NE(text.find("/c32 {"), std::string::npos);
    for (const BYTE code : {'H', 'I', 'L'}) {
        SCOPED_TRACE(code);
        const auto want = outlinePoints(job.dc, code);
        const auto got = charstringPoints(text, 'c' + std::to_string(code));
        ASSERT_FALSE(got.empty());
        // Every point of the outline in its order (a move or line to where the charstring
        // already is writes nothing).
        std::vector<POINT> reached;
        for (const POINT& p : want)
            if (reached.empty() || p.x != reached.back().x || p.y != reached.back().y)
                reached.push_back(p);
        ASSERT_EQ(reached.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, reached[i].x) << i;
            EXPECT_EQ(got[i].y, reached[i].y) << i;
        }
    }

    // A new character adds its glyph alone to the font defined before.
    const std::size_t added_from = job.sent().size();
    ASSERT_NE(fonts.DownloadFont(job.publisher, font.record, "HIx", -1, false, 0), 0);
    const std::string added = job.sent().substr(added_from);
    EXPECT_NE(added.find("%%BeginFont: Arial\r"), std::string::npos) << added.substr(0, 200);
    EXPECT_NE(added.find("currentfile eexec\r"), std::string::npos);
    EXPECT_EQ(added.find("Resource-Font"), std::string::npos);
}

// The ink's box on a page rendered at 300 dpi, in device units of 1200 dpi from the printable
// area's corner.
RECT inkBox(const testing_support::RgbImage& page) {
    const auto profile = platform::gdi::postScriptPrinter1200();
    RECT box{page.width, page.height, -1, -1};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (spoolhost_test::pixel(page, x, y) != spoolhost_test::kWhite) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return RECT{box.left * 4 - profile.physical_offset_x, box.top * 4 - profile.physical_offset_y,
                box.right * 4 - profile.physical_offset_x,
                box.bottom * 4 - profile.physical_offset_y};
}

// The box the printer's glyph covers with its origin at (x, y) on the baseline.
RECT glyphBox(HDC printer, HFONT font, BYTE code, LONG x, LONG y) {
    const platform::gdi::UniqueDc dc{CreateCompatibleDC(printer)};
    const HGDIOBJ old = SelectObject(dc.get(), font);
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    GetGlyphOutlineA(dc.get(), code, GGO_METRICS, &gm, 0, nullptr, &identity);
    SelectObject(dc.get(), old);
    return RECT{x + gm.gmptGlyphOrigin.x, y - gm.gmptGlyphOrigin.y,
                x + gm.gmptGlyphOrigin.x + static_cast<LONG>(gm.gmBlackBoxX),
                y - gm.gmptGlyphOrigin.y + static_cast<LONG>(gm.gmBlackBoxY)};
}

TEST(PostScriptFontDownload, DownloadedFontsRenderWhereThePrintersGlyphsAre) {
    struct Case {
        const char* name;
        int kind;
        const char* selection;
    };
    const Case cases[] = {
        {"Type 1 from the outlines", spoolhost::kFontKindOutline, "/Arial 480 ff\n"},
        {"Type 3 of rendered glyphs", spoolhost::kFontKindBitmap,
         "/Arial-480 findfont setfont\n/psz 480 def\n"},
        {"Type 3 for a Type 1 font with no file", spoolhost::kFontKindType1,
         "/Arial-480 findfont setfont\n/psz 480 def\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsJob job;
        TestFont font(c.kind, 480);
        spoolhost::CPostScriptFontManager fonts;
        // One glyph a page: the second page's glyph is added to the font the first defined, so
        // the font must outlive the first page. The "L" starts at its side bearing point.
        const auto show = [&](BYTE code) {
            return [&, code](CDKBASE&) {
                fonts.ForgetSelection();
                const char text[2] = {static_cast<char>(code), 0};
                EXPECT_NE(fonts.DownloadFont(job.publisher, font.record, text, 1, false, 0), 0);
                EXPECT_EQ(fonts.SelectFont(job.publisher, font.record, 0), 1);
                job.publisher.SendPostScript("0 0 0 c 1200 2400 m (%s) S\n", text);
            };
        };
        const auto pages = job.pages({show('L'), show('H')}, 300);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_NE(job.sent().find(c.selection), std::string::npos);
        EXPECT_EQ(job.gsOutput.find("ubstitut"), std::string::npos) << job.gsOutput;
        for (int i = 0; i < 2; ++i) {
            const BYTE code = i == 0 ? 'L' : 'H';
            SCOPED_TRACE(code);
            const RECT want = glyphBox(job.dc, font.font.get(), code, 1200, 2400);
            const RECT got = inkBox(pages[static_cast<std::size_t>(i)]);
            // Within two pixels of 300 dpi.
            EXPECT_NEAR(got.left, want.left, 8);
            EXPECT_NEAR(got.top, want.top, 8);
            EXPECT_NEAR(got.right, want.right, 8);
            EXPECT_NEAR(got.bottom, want.bottom, 8);
        }
    }
}

// A Type 1 font the system holds goes to the printer as its own file, once, and is selected by
// the name that file defines; ghostscript draws its glyph where the printer's glyph is.
TEST(PostScriptFontDownload, TypeOneFontFilesGoAsTheyAre) {
    PsJob job;
    const UniqueObject<HFONT> handle{
        CreateFontA(-480, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Nimbus Roman")};
    spoolhost::FontRecord font =
        fontRecord("Nimbus Roman", FW_BOLD, false, spoolhost::kFontKindType1, 480);
    font.font = handle.get();
    EXPECT_EQ(spoolhost::PostScriptFontName(font, 0), "NimbusRoman-Bold");
    spoolhost::CPostScriptFontManager fonts;
    // The file is sent at the first text and never again; a character of the ANSI code page
    // beyond ASCII shows its own glyph.
    const BYTE codes[] = {'H', 0xE9};
    const auto show = [&](BYTE code) {
        return [&, code](CDKBASE&) {
            fonts.ForgetSelection();
            const char text[2] = {static_cast<char>(code), 0};
            EXPECT_NE(fonts.DownloadFont(job.publisher, font, text, 1, false, 0), 0);
            EXPECT_NE(fonts.DownloadFont(job.publisher, font, "Hx", -1, false, 0), 0);
            EXPECT_EQ(fonts.SelectFont(job.publisher, font, 0), 1);
            job.publisher.SendPostScript("0 0 0 c 1200 2400 m (\\%03o) S\n",
                                         static_cast<unsigned>(code));
        };
    };
    const auto pages = job.pages({show(codes[0]), show(codes[1])}, 300);
    ASSERT_EQ(pages.size(), 2u);
    const std::string sent = job.sent();
    EXPECT_EQ(count(sent, "%!PS-AdobeFont-1.0: NimbusRoman-Bold"), 1u);
    EXPECT_NE(sent.find("/NimbusRoman-Bold 480 ff\n"), std::string::npos);
    EXPECT_EQ(sent.find("%%BeginFont"), std::string::npos);  // nothing made from glyphs

    // The file's binary segment goes as upper-case hexadecimal: its first 32 bytes.
    char metrics[platform::fonts::kTztPathSize], outline[platform::fonts::kTztPathSize];
    ASSERT_NE(platform::fonts::tztATMGetFontPaths("Nimbus Roman", 1, 0, metrics, outline), 0);
    std::ifstream in(outline, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(file.size(), 64u);
    const std::size_t text_length = static_cast<unsigned char>(file[2]) |
                                    static_cast<unsigned char>(file[3]) << 8 |
                                    static_cast<unsigned char>(file[4]) << 16;
    ASSERT_GT(file.size(), 6 + text_length + 6 + 32);
    std::string hex;
    for (std::size_t i = 0; i < 32; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X",
                      static_cast<unsigned char>(file[6 + text_length + 6 + i]));
        hex += digits;
    }
    EXPECT_NE(sent.find(hex), std::string::npos);

    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(codes[i]);
        const RECT want = glyphBox(job.dc, handle.get(), codes[i], 1200, 2400);
        const RECT got = inkBox(pages[i]);
        EXPECT_NEAR(got.left, want.left, 8);
        EXPECT_NEAR(got.top, want.top, 8);
        EXPECT_NEAR(got.right, want.right, 8);
        EXPECT_NEAR(got.bottom, want.bottom, 8);
    }
}

// A font file in the segment layout that lies (a segment longer than what is left of the file,
// an end marker cut or missing, bytes after it) is refused before any of it goes to the printer:
// half a font would leave the printer reading the rest of the document as font data. The page
// goes on and prints.
TEST(PostScriptFontDownload, FontFilesThatLieSendNothing) {
    const auto segment = [](BYTE type, std::uint32_t length, std::size_t present) {
        testing_support::ByteBuilder b;
        b.u8(0x80).u8(type).u32(length);
        for (std::size_t i = 0; i < present; ++i) b.u8(type == 1 ? '%' : 0x5A);
        return b.data();
    };
    const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::string bytes;
        for (const auto& part : parts) bytes.append(part.begin(), part.end());
        return bytes;
    };
    const std::vector<std::uint8_t> text = segment(1, 600, 600);
    const std::vector<std::uint8_t> binary = segment(2, 700, 700);
    const std::vector<std::uint8_t> end = {0x80, 0x03};
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a text segment past the file", join({segment(1, 2000, 1100)})},
        {"a binary segment past the file", join({text, segment(2, 5000, 600), end})},
        {"a length of 4 GiB", join({text, segment(2, 0xFFFFFFFF, 600), end})},
        {"an end marker cut", join({text, binary, {0x80}})},
        {"no end marker", join({text, binary})},
        {"bytes after the end marker", join({text, binary, end, {'%', '\n'}})},
        {"a segment of another type", join({text, segment(4, 10, 10), end})},
    };
    PsJob job;
    job.page([&](CDKBASE&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto path = job.dir.path() / "lying.pfb";
            std::ofstream(path, std::ios::binary) << c.bytes;
            const HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(opened, INVALID_HANDLE_VALUE);
            const platform::kernel::UniqueKernelHandle file(opened);
            const std::size_t before = job.sent().size();
            EXPECT_FALSE(spoolhost::SendFontFile(job.publisher, file.get()));
            EXPECT_EQ(job.sent().size(), before);
        }
        job.publisher.SendPostScript("255 0 0 c 1200 1200 1200 1200 rf\n");
    });
    EXPECT_EQ(job.sent().find("%%%%"), std::string::npos);
}

// A font file in the text form (PFA) is PostScript already: it goes as it is, whatever its
// length against the blocks it is read in, followed by a line feed. A file in neither form
// (nor the segment layout's nor text starting "%!") sends nothing.
TEST(PostScriptFontDownload, TextFontFilesGoAsTheyAre) {
    PsJob job;
    std::string text = "%!PS-AdobeFont-1.0: TinyText 1.0\n";
    while (text.size() < 1300) text += "% a line of the font's text, past one block of 512\n";
    const auto sendFile = [&job](const std::string& name, const std::string& bytes) {
        const auto path = job.dir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        const HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(opened, INVALID_HANDLE_VALUE);
        const platform::kernel::UniqueKernelHandle file(opened);
        return spoolhost::SendFontFile(job.publisher, file.get());
    };
    job.page([&](CDKBASE&) {
        EXPECT_TRUE(sendFile("tiny.pfa", text));
        EXPECT_FALSE(sendFile("not-a-font", "% a comment, not a font\n"));
        EXPECT_FALSE(sendFile("empty", ""));
    });
    const std::string sent = job.sent();
    EXPECT_NE(sent.find(text + "\n"), std::string::npos);
    EXPECT_EQ(sent.find("not a font"), std::string::npos);
}

}  // namespace
