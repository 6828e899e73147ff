// The font table and character tables on a 600-dpi printer DC with the real faces: definitions
// and their bad forms, selection, rotation, decoration metrics and text origin, widths of the
// product character sets, zero-width glyphs, ANSI codes, character ranges and kerning.
#include "text/font_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "device/print_device.h"
#include "engine_fixture.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "testing/byte_builder.h"

using spoolhost::CFontTable;
using spoolhost::FontRecord;
using testing_support::ByteBuilder;

namespace {

struct PieceSpec {
    std::uint16_t type;
    std::vector<std::uint8_t> data;
    // Overrides of the directory entry, for malformed definitions.
    std::int64_t length = -1;
    std::int64_t offset = -1;
};

std::vector<std::uint8_t> logFontPiece(std::int32_t height, const std::string& face,
                                       std::uint8_t charset = 0, std::int32_t weight = 400) {
    ByteBuilder b;
    b.i32(height).i32(0).i32(0).i32(0).i32(weight);
    b.u8(0).u8(0).u8(0).u8(charset).u8(0).u8(0).u8(0).u8(0);
    b.text(face).u8(0);
    return b.data();
}

// A code 144 record: head, the fixed fields, the face name and the piece directory and data.
std::vector<std::uint8_t> fontDefinition(std::int32_t id, const std::vector<PieceSpec>& pieces,
                                         std::uint8_t kind = 0, std::uint8_t pitch = 0) {
    ByteBuilder b;
    b.u8(144).u8(0).u32(0);
    b.i32(id).u16(3600).u16(0).u16(0).u16(0).u16(0).u16(0).i16(0).u16(0);
    b.u8(kind).u8(0).u8(0).u8(0).u8(0).u8(0).u8(pitch);
    for (char c : std::string("Face")) b.u16(static_cast<std::uint8_t>(c));
    b.fill(256 - 8);
    b.u8(static_cast<std::uint8_t>(pieces.size()));
    std::uint32_t at = static_cast<std::uint32_t>(pieces.size() * 10);
    for (const PieceSpec& p : pieces) {
        b.u16(p.type);
        b.u32(p.length >= 0 ? static_cast<std::uint32_t>(p.length)
                            : static_cast<std::uint32_t>(p.data.size()));
        b.u32(p.offset >= 0 ? static_cast<std::uint32_t>(p.offset) : at);
        at += static_cast<std::uint32_t>(p.data.size());
    }
    for (const PieceSpec& p : pieces) b.bytes(p.data);
    b.patchU32(2, static_cast<std::uint32_t>(b.size() - 6));
    return b.data();
}

struct FontTableFixture : ::testing::Test {
    spoolhost_test::EngineFixture engine;
    HDC printer = nullptr;
    platform::fonts::UniqueTztDocument document;
    CFontTable table{engine.engine};

    void SetUp() override {
        engine.services.appCode = printing::applicationCode("KV9");
        platform::gdi::DeviceProfile profile = platform::gdi::monochromePrinter600();
        profile.horz_res = profile.vert_res = 64;
        // Its driver would answer extended text metrics.
        profile.escapes.emplace_back(GETEXTENDEDTEXTMETRICS, 1);
        printer = platform::gdi::createDeviceDC(profile);
        engine.job.printerDC = printer;
        engine.job.pageResolutionX = engine.job.pageResolutionY = 600;
        engine.job.landscape = 0;
        document.reset(platform::fonts::tztNewDocument(printer));
        ASSERT_TRUE(platform::fonts::tztdocAssociateDevice(document.get(), "Laser", printer));
        table.SetDocument(document.get());
    }
    void TearDown() override {
        table.FreeAllFonts();
        document.reset();
        DeleteDC(printer);
    }
    void define(std::int32_t id, const std::string& face, std::int32_t height = -100,
                std::uint8_t charset = 0, LONG angle = 0) {
        ASSERT_EQ(
            table.DefineFont(angle, fontDefinition(id, {{3, logFontPiece(height, face, charset)}})),
            1);
    }
    // What GDI gives for one character of the selected font on the printer.
    int gdiWidth(UINT code) {
        INT w = 0;
        GetCharWidth32A(printer, code, code, &w);
        return w;
    }
};

}  // namespace

TEST_F(FontTableFixture, ProportionalFontMeasuresProductCharacters) {
    define(5, "Arial");
    ASSERT_EQ(table.SelectLayoutFont(5), 1);
    const FontRecord* f = table.CurrentFont();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(table.LayoutWidthsReady());
    EXPECT_FALSE(f->fixedPitch());
    EXPECT_EQ(table.CharWidth(0x0041), gdiWidth('A'));  // set 0: ASCII
    EXPECT_EQ(table.CharWidth(0x0C41), gdiWidth('A'));  // set 12: the same byte
    EXPECT_EQ(table.CharWidth(0x0C80), gdiWidth(0x80));
    EXPECT_EQ(table.CharWidth(0x0010), 0);                // set 0 below the space
    EXPECT_EQ(table.CharWidth(0x0541), 0);                // a set the font does not show
    EXPECT_EQ(table.CharWidth(0x1441), f->defaultWidth);  // sets 15 to 35
    EXPECT_EQ(f->spaceWidth, gdiWidth(' '));
    EXPECT_EQ(table.ProductToAnsi(0x0041, f), 0x41);
    EXPECT_EQ(table.ProductToAnsi(0x0CE9, f), 0xE9);
    EXPECT_EQ(table.ProductToAnsi(0x0541, f), 0);
    EXPECT_EQ(table.ProductToAnsi(0x0041, nullptr), 0);
    EXPECT_EQ(table.ProductToAnsi(0x2400, f), 0x8140);  // a Shift-JIS character as its code
    EXPECT_EQ(table.HasZeroWidthGlyph(0x0041), 0);
    // The metrics record's size is the em in 1/1200 inch: 100 pixels at 600 dpi.
    EXPECT_EQ(f->size, 200);
    EXPECT_TRUE(engine.services.errors.empty());
}

TEST_F(FontTableFixture, FixedPitchGivesTheDefaultWidth) {
    define(2, "Courier New");
    ASSERT_EQ(table.SelectLayoutFont(2), 1);
    const FontRecord* f = table.CurrentFont();
    EXPECT_TRUE(f->fixedPitch());
    EXPECT_EQ(f->defaultWidth, f->textMetrics.tmAveCharWidth);
    for (WORD c : {WORD{0x0041}, WORD{0x0069}, WORD{0x0C41}, WORD{0x2400}, WORD{0x0541}})
        EXPECT_EQ(table.CharWidth(c), f->defaultWidth) << c;
    EXPECT_EQ(f->table(spoolhost::kZeroWidthTable).off, 1);
    EXPECT_EQ(f->table(spoolhost::kWidthTable).off, 1);
    EXPECT_EQ(table.HasZeroWidthGlyph(0x0041), 0);
    EXPECT_EQ(table.ProductToAnsi(0x0041, f), 0x41);
}

// A Japanese font has the 451 extra glyphs as table sets 15 to 17.
TEST_F(FontTableFixture, ShiftJisFontHasTheExtraGlyphs) {
    define(8, "", -100, SHIFTJIS_CHARSET);
    ASSERT_EQ(table.SelectLayoutFont(8), 1);
    const FontRecord* f = table.CurrentFont();
    ASSERT_EQ(f->textMetrics.tmCharSet, SHIFTJIS_CHARSET);
    const auto& w = f->table(spoolhost::kWidthTable);
    EXPECT_EQ(w.counts[15], 188);
    EXPECT_EQ(w.counts[16], 177);
    EXPECT_EQ(w.counts[17], 86);
    EXPECT_EQ(table.CharWidth(0x2400), gdiWidth(0x8140));  // ideographic space
    EXPECT_EQ(table.CharWidth(0x2502), gdiWidth(0x8242));  // set 37 index 2
    EXPECT_EQ(table.CharWidth(0x2655), gdiWidth(0x8396));  // set 38, last index 85
    EXPECT_EQ(table.CharWidth(0x2656), f->defaultWidth);   // set 38 from index 86
    EXPECT_EQ(table.CharWidth(0x0041), gdiWidth('A'));
}

TEST_F(FontTableFixture, SameIdentifierTwiceUsesTheFirst) {
    define(9, "Arial");
    define(3, "Times New Roman");
    define(9, "Courier New");
    define(7, "Arial");
    std::vector<LONG> ids;
    for (const auto& r : table.Records()) ids.push_back(r->identifier);
    EXPECT_EQ(ids, (std::vector<LONG>{3, 7, 9, 9}));
    ASSERT_EQ(table.SelectLayoutFont(9), 1);
    EXPECT_STREQ(table.CurrentFont()->logFont.lfFaceName, "Arial");
}

// The frame angle gives the rotation; turned pages add 180 degrees first. Other jobs than SR9
// take the escapement from the rotation.
TEST_F(FontTableFixture, FrameAngleGivesTheRotation) {
    struct Case {
        LONG angle;
        bool turned;
        std::uint8_t rotation;
    };
    const Case cases[] = {{0, false, 0},   {90, false, 3}, {180, false, 2}, {270, false, 1},
                          {360, false, 0}, {45, false, 0}, {270, true, 3},  {0, true, 2}};
    LONG id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << (c.turned ? " turned" : ""));
        engine.job.jobFlags = c.turned ? spoolhost::kJobFlagTurnedPages : 0;
        define(id, "Arial", -100, 0, c.angle);
        const FontRecord* r = nullptr;
        for (const auto& rec : table.Records())
            if (rec->identifier == id) r = rec.get();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->description.rotation, c.rotation);
        EXPECT_EQ(r->pieceLogFont.lfEscapement, c.rotation * 900);
        ++id;
    }
}

TEST_F(FontTableFixture, DefinitionWithoutLogFontCannotBeRealised) {
    ASSERT_EQ(table.DefineFont(0, fontDefinition(4, {{2, {1, 0}}})), 1);
    ASSERT_EQ(table.Records().size(), 1u);
    EXPECT_EQ(table.Records()[0]->pieceCount, 2);  // one spare slot
    EXPECT_EQ(table.SelectLayoutFont(4), 0);
    EXPECT_EQ(engine.services.errors, (std::vector<DWORD>{spoolhost::kMessageFontNotRealised,
                                                          spoolhost::kMessageUnknownFont}));
    // The message names the font the job asked for, and it asks nobody anything.
    ASSERT_FALSE(engine.services.extras.empty());
    EXPECT_EQ(engine.services.extras.back(),
              std::make_pair(std::string(" (font 4: the printer cannot use it)"), true));
    engine.services.errors.clear();
    EXPECT_EQ(table.SelectLayoutFont(77), 0);
    EXPECT_EQ(engine.services.errors, std::vector<DWORD>{spoolhost::kMessageUnknownFont});
    EXPECT_EQ(engine.services.extras.back(),
              std::make_pair(std::string(" (font 77: the job defines no such font)"), true));
}

// The piece directory comes from the job: a piece outside the record, of an unknown type, or a
// LOGFONTA piece too short or with too long a face name drops the definition with 32841.
TEST_F(FontTableFixture, BadPieceDirectoriesAreRefused) {
    const auto good = logFontPiece(-100, "Arial");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> record;
    };
    std::vector<std::uint8_t> truncated = fontDefinition(1, {{3, good}});
    truncated.resize(292);
    std::vector<std::uint8_t> short_head = fontDefinition(1, {});
    short_head.resize(200);
    const Case cases[] = {
        {"offset past the end", fontDefinition(1, {{3, good, -1, 4000}})},
        {"length past the end", fontDefinition(1, {{3, good, 0x7FFFFFFF, -1}})},
        {"offset wraps", fontDefinition(1, {{3, good, -1, 0xFFFFFFF0}})},
        {"unknown type", fontDefinition(1, {{5, good}})},
        {"short LOGFONT",
         fontDefinition(1, {{3, std::vector<std::uint8_t>(good.begin(), good.begin() + 20)}})},
        {"face name of 40 bytes",
         fontDefinition(1, {{3, logFontPiece(-100, std::string(40, 'F'))}})},
        {"directory past the end", truncated},
        {"record shorter than its fields", short_head},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.services.errors.clear();
        EXPECT_EQ(table.DefineFont(0, c.record), 1);
        EXPECT_TRUE(table.Records().empty());
        EXPECT_EQ(engine.services.errors, std::vector<DWORD>{spoolhost::kMessageShortRecord});
    }
    // A face name of 31 bytes and its terminator is the longest there is.
    engine.services.errors.clear();
    EXPECT_EQ(
        table.DefineFont(0, fontDefinition(1, {{3, logFontPiece(-100, std::string(31, 'F'))}})), 1);
    EXPECT_EQ(table.Records().size(), 1u);
    EXPECT_TRUE(engine.services.errors.empty());
}

// Decoration lines in device units at 600 dpi, and the offset from the drawing position to the
// cell's top-left for each escapement.
TEST_F(FontTableFixture, DecorationMetricsAndTextOrigin) {
    struct Case {
        LONG angle;
        LONG escapement;
    };
    LONG id = 1;
    for (const Case c : {Case{0, 0}, Case{270, 900}, Case{180, 1800}, Case{90, 2700}}) {
        SCOPED_TRACE(c.escapement);
        define(id, "Times New Roman", -100, 0, c.angle);
        table.SelectOutputFont(id, 1);
        const FontRecord* f = table.CurrentFont();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->logFont.lfEscapement, c.escapement);
        const auto& m = f->decoration;
        EXPECT_EQ(m[0], 9);  // underline offset: 18/1200 inch
        EXPECT_EQ(m[1], 6);  // and thickness: 12/1200 inch
        EXPECT_EQ(m[2], 9);
        EXPECT_EQ(m[3], 6);
        EXPECT_EQ(m[4], 22);  // 21, raised past the first line: 9 + 6 + 6 + 1
        EXPECT_EQ(m[5], 6);
        const int half = (f->textMetrics.tmAscent - f->textMetrics.tmInternalLeading) / 2;
        EXPECT_EQ(m[6], -half);
        EXPECT_EQ(m[7], 6);
        const SHORT a = static_cast<SHORT>(f->textMetrics.tmAscent);
        const std::array<SHORT, 2> want =
            c.escapement == 0      ? std::array<SHORT, 2>{0, static_cast<SHORT>(-a)}
            : c.escapement == 900  ? std::array<SHORT, 2>{static_cast<SHORT>(-a), 0}
            : c.escapement == 1800 ? std::array<SHORT, 2>{0, a}
                                   : std::array<SHORT, 2>{a, 0};
        EXPECT_EQ(f->originOffset, want);
        ++id;
    }
    EXPECT_TRUE(engine.services.errors.empty());
}

// A page of another resolution or orientation realises the font again for it, unturned: a
// landscape page is drawn in its own axes. A font defined while the page is landscape keeps its
// escapement too.
TEST_F(FontTableFixture, ChangedPageRealisesAgain) {
    define(1, "Arial", -100);
    ASSERT_EQ(table.SelectLayoutFont(1), 1);
    const WORD at600 = table.CharWidth(0x0057);
    engine.job.landscape = 1;
    table.SelectOutputFont(1, 1);
    ASSERT_NE(table.CurrentFont(), nullptr);
    EXPECT_EQ(table.CurrentFont()->landscape, 1);
    EXPECT_EQ(table.CurrentFont()->logFont.lfEscapement, 0);
    engine.services.appCode = printing::applicationCode("SR9");  // its LOGFONT as it is
    define(2, "Arial", -100);
    engine.services.appCode = printing::applicationCode("KV9");
    table.SelectOutputFont(2, 1);
    ASSERT_NE(table.CurrentFont(), nullptr);
    EXPECT_EQ(table.CurrentFont()->logFont.lfEscapement, 0);
    table.SelectOutputFont(1, 1);
    engine.job.landscape = 0;
    engine.job.pageResolutionX = engine.job.pageResolutionY = 300;
    table.SelectOutputFont(1, 1);
    ASSERT_EQ(table.SelectLayoutFont(1), 1);
    EXPECT_EQ(table.CurrentFont()->resolution[0], 300u);
    EXPECT_EQ(table.CurrentFont()->logFont.lfEscapement, 0);
    // The LOGFONT keeps its height in pixels, so the widths stay.
    EXPECT_EQ(table.CharWidth(0x0057), at600);
    // Without the check flag nothing is realised again.
    engine.job.landscape = 1;
    table.SelectOutputFont(1, 0x10);
    EXPECT_EQ(table.CurrentFont()->logFont.lfEscapement, 0);
    EXPECT_TRUE(engine.services.errors.empty());
}

// Whether the driver gives extended text metrics is the printer device's to say, found once when
// it made the context: a device that found no such escape has the font selected without any
// escape to the printer, though the printer would answer one.
TEST_F(FontTableFixture, ExtendedMetricsFollowTheDevicesEscapeSupport) {
    spoolhost::CPrintDevice device(engine.engine);
    ASSERT_EQ(device.GetEscapeSupport() & spoolhost::kEscapeExtendedMetrics, 0u);
    engine.engine.printDevice = &device;
    platform::gdi::setJournal(printer, true);
    define(1, "Arial");
    ASSERT_EQ(table.SelectLayoutFont(1), 1);
    engine.engine.printDevice = nullptr;
    for (const std::string& call : platform::gdi::journal(printer))
        EXPECT_NE(call.rfind("ExtEscape(", 0), 0u) << call;
    EXPECT_EQ(spoolhost::extendedMetricsSize(*table.CurrentFont()), 0u);
    EXPECT_TRUE(engine.services.errors.empty());
}

TEST(CharRange, FromTheTextMetrics) {
    spoolhost_test::EngineFixture engine;
    CFontTable table(engine.engine);
    struct Case {
        BYTE first_char, last_char;
        BYTE first, last;
        DWORD count;
    };
    const Case cases[] = {{0, 0, 0, 255, 255},
                          {32, 255, 32, 255, 224},
                          {255, 32, 32, 255, 224},
                          {65, 65, 65, 65, 65}};
    for (const Case& c : cases) {
        FontRecord r;
        r.textMetrics.tmFirstChar = c.first_char;
        r.textMetrics.tmLastChar = c.last_char;
        BYTE first = 1, last = 1;
        EXPECT_EQ(table.GetCharRange(&r, &first, &last), c.count);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(table.GetCharRange(&r, nullptr, nullptr), c.count);
    }
    EXPECT_EQ(table.GetCharRange(nullptr, nullptr, nullptr), 0u);
}

// The binary search against a plain scan of the pairs, on random pairs of a real kern table.
TEST_F(FontTableFixture, KerningAmountMatchesALinearScan) {
    define(1, "Times New Roman", -200);
    ASSERT_EQ(table.SelectLayoutFont(1), 1);
    table.LoadKerningPairs();
    const FontRecord* f = table.CurrentFont();
    ASSERT_GT(f->kerningPairs.size(), 100u);
    EXPECT_EQ(f->noKerning, 0);
    EXPECT_EQ(f->kerningCount, f->kerningPairs.size());
    EXPECT_NE(table.KerningAmount('A', 'V'), 0);
    std::mt19937 random(18);
    std::vector<std::pair<WORD, WORD>> asks;
    for (const KERNINGPAIR& p : f->kerningPairs) asks.emplace_back(p.wFirst, p.wSecond);
    for (int i = 0; i < 2000; ++i)
        asks.emplace_back(static_cast<WORD>(random() % 300), static_cast<WORD>(random() % 300));
    for (const auto& [a, b] : asks) {
        SHORT want = 0;
        if (a <= 0xFF && b <= 0xFF)
            for (const KERNINGPAIR& p : f->kerningPairs)
                if (p.wFirst == a && p.wSecond == b) {
                    want = static_cast<SHORT>(p.iKernAmount);
                    break;
                }
        ASSERT_EQ(table.KerningAmount(a, b), want) << a << "," << b;
    }
    // A fixed-pitch face has no pairs: the flag keeps it from asking again.
    define(2, "Courier New");
    ASSERT_EQ(table.SelectLayoutFont(2), 1);
    table.LoadKerningPairs();
    EXPECT_EQ(table.CurrentFont()->noKerning, 1);
    EXPECT_EQ(table.KerningAmount('A', 'V'), 0);
}

// A character whose width is 0 although the font has a glyph for it is marked, through its
// product character and its ANSI code.
TEST_F(FontTableFixture, ZeroWidthGlyphMap) {
    define(1, "Arial");
    ASSERT_EQ(table.SelectLayoutFont(1), 1);
    FontRecord& f = *table.CurrentFont();
    std::vector<std::int32_t> widths(platform::fonts::kFontWidthCount);
    std::vector<std::uint32_t> map;
    ASSERT_TRUE(document->GetFontWidths(f.actualFont, widths.data()));
    ASSERT_TRUE(document->GetFontMap(f.actualFont, &map));
    widths['A'] = 0;
    ASSERT_EQ(table.BuildCharTables(f, widths, map), 1);
    EXPECT_EQ(f.table(spoolhost::kZeroWidthTable).off, 0);
    EXPECT_EQ(table.HasZeroWidthGlyph(0x0041), 1);
    EXPECT_EQ(table.HasZeroWidthGlyph(0x0C41), 1);
    EXPECT_EQ(table.HasZeroWidthGlyph(0x0042), 0);
    EXPECT_EQ(table.HasZeroWidthGlyph(0x0010), 0);
    EXPECT_EQ(table.HasZeroWidthGlyph(0x2000), 0);  // an undefined set
    EXPECT_EQ(table.CharWidth(0x0041), 0);
}
