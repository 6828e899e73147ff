// The text output on a 300-dpi colour printer with the real faces: chunks and the advance along
// the escapement, colours under black-and-white printing, decoration lines as pixels, glyph
// runs, and the output's arithmetic helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "text/paragraph_store.h"
#include "text_fixture.h"

using namespace spoolhost;
using spoolhost_test::TextFixture;

namespace {

int count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

ParagraphStore storeOf(const std::u16string& text, WORD width) {
    ParagraphStore s;
    for (char16_t c : text) EXPECT_TRUE(s.addCharacter(static_cast<WORD>(c), width));
    return s;
}

}  // namespace

TEST(TextOutputArithmetic, ShadeMasksAndRounding) {
    const PackedColour shaded = applyShade(unpackColour(0x32FF0000));  // blue at 50
    EXPECT_EQ(shaded.red, 127);
    EXPECT_EQ(shaded.green, 127);
    EXPECT_EQ(shaded.blue, 255);
    EXPECT_EQ(applyShade(unpackColour(0x00000000)).red, 0xFFFF);  // shade 0: white
    EXPECT_EQ(applyShade(unpackColour(0x64102030)).green, 0x20);  // 100 keeps it

    // Dotted at thickness 3: 6-unit dashes and 6-unit gaps; the last part drawn to the end.
    const auto dots = dottedStretches(kStyleDotted, 40, 3);
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_EQ(dots[0].start, 0);
    EXPECT_EQ(dots[0].length, 6);
    EXPECT_EQ(dots[1].start, 12);
    EXPECT_EQ(dots[3].start, 36);
    EXPECT_EQ(dots[3].length, 4);
    // Dashed (0xEEEEEE): three segments on, one off.
    const auto dashes = dottedStretches(kStyleDashed, 16, 1);
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_EQ(dashes[0].length, 6);
    EXPECT_EQ(dashes[1].start, 8);

    struct Case {
        LONG value;
        SHORT divisor;
        LONG want;
        DWORD status;
    };
    const Case cases[] = {
        {7, 2, 4, 0},
        {-7, 2, -3, 0},
        {5, 0, 0x7FFFFFFF, 0x60003},
        {-5, 0, -0x7FFFFFFF, 0x60003},
        {0x7FFFFFFF, -1, -0x7FFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const RoundedQuotient q = divideRounded(c.value, c.divisor);
        EXPECT_EQ(q.value, c.want);
        EXPECT_EQ(q.status, c.status);
    }
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
}

TEST(TextOutput, LongRunsGoOutInChunksAndMoveThePosition) {
    TextFixture t;
    ASSERT_TRUE(t.useFont(5, "Arial"));
    platform::gdi::setJournal(t.printer, true);
    const ParagraphStore s = storeOf(std::u16string(300, u'x'), 7);
    t.engine.job.textX = 10;
    t.engine.job.textY = 100;
    t.output.OutputTextRun(0, s.count(), s, 0, 0, kRunWidthsHoldExtras);
    const auto lines = platform::gdi::journal(t.printer);
    ASSERT_EQ(count(lines, "ExtTextOutA("), 2);
    // Text is drawn from the top of its cell: the baseline less the ascent.
    const LONG top = 100 - t.fonts.CurrentFont()->textMetrics.tmAscent;
    EXPECT_EQ(count(lines, "ExtTextOutA(10," + std::to_string(top) + ","), 1);
    EXPECT_EQ(count(lines, "ExtTextOutA(" + std::to_string(10 + 256 * 7) + ","), 1);
    EXPECT_EQ(t.engine.job.textX, 10 + 300 * 7);
    EXPECT_EQ(t.engine.job.textY, 100);

    // First index 0xFFFF draws nothing.
    platform::gdi::clearJournal(t.printer);
    t.output.OutputTextRun(0xFFFF, s.count(), s, 0, 0, 0);
    EXPECT_EQ(count(platform::gdi::journal(t.printer), "ExtTextOutA("), 0);
}

TEST(TextOutput, PositionFollowsTheEscapement) {
    TextFixture t;
    ASSERT_TRUE(t.useFont(5, "Arial"));
    const ParagraphStore s = storeOf(u"ab", 50);
    struct Case {
        LONG escapement;
        LONG dx;
        LONG dy;
    };
    const LONG d45 = std::lround(100 * std::cos(std::numbers::pi / 4));
    const Case cases[] = {
        {0, 100, 0}, {900, 0, -100}, {1800, -100, 0}, {2700, 0, 100}, {450, d45, -d45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapement);
        t.fonts.CurrentFont()->logFont.lfEscapement = c.escapement;
        t.engine.job.textX = 500;
        t.engine.job.textY = 300;
        t.output.OutputTextRun(0, 2, s, 0, 0, kRunWidthsHoldExtras);
        EXPECT_EQ(t.engine.job.textX, 500 + c.dx);
        EXPECT_EQ(t.engine.job.textY, 300 + c.dy);
    }
}

// In double-byte mode the store's widths are in the device's scaled units: they are shifted
// down by the font's width shift before they reach the printer.
TEST(TextOutput, DoubleByteWidthsShiftedByTheDeviceScaling) {
    TextFixture t;
    ASSERT_TRUE(t.useFont(5, "Arial"));
    const ParagraphStore s = storeOf(u"ab", 50);
    struct Case {
        BYTE double_byte;
        LONG shift;
        LONG advance;
    };
    for (const Case& c : {Case{0, 1, 100}, Case{1, 0, 100}, Case{1, 1, 50}, Case{1, 2, 24}}) {
        SCOPED_TRACE(c.shift);
        t.engine.job.doubleByte = c.double_byte;
        t.fonts.CurrentFont()->scalingFactor[0] = c.shift;
        t.engine.job.textX = 500;
        t.output.OutputTextRun(0, 2, s, 0, 0, kRunWidthsHoldExtras);
        EXPECT_EQ(t.engine.job.textX, 500 + c.advance);
    }
}

TEST(TextOutput, BlackAndWhiteColoursStayVisible) {
    TextFixture t;
    ASSERT_TRUE(t.useFont(5, "Arial"));
    t.engine.job.deviceOptionsA |= 0x10000000;  // black and white, colour mode 0
    SetBkColor(t.printer, RGB(255, 255, 255));
    struct Case {
        DWORD packed;
        COLORREF want;
    };
    const Case cases[] = {
        {0x640000FF, RGB(0, 0, 0)},  // red by luminance: black
        {0x64FFFFFF, RGB(0, 0, 0)},  // white on white: black
        {0x6400FFFF, RGB(0, 0, 0)},  // yellow: white, then black on white
    };
    for (const Case& c : cases) {
        t.output.TextColor(c.packed);
        EXPECT_EQ(GetTextColor(t.printer), c.want) << std::hex << c.packed;
    }
    EXPECT_TRUE(t.output.TextColourIsColour());  // the job's colour, not the printed one
}

TEST(TextOutput, UnderlineRunsFromItsStartToTheTextEnd) {
    TextFixture t;
    ASSERT_TRUE(t.useFont(5, "Arial"));
    t.engine.job.textX = 100;
    t.engine.job.textY = 300;
    t.output.TextDecoration(kAttrUnderline);
    const ParagraphStore s = storeOf(u"xx", 40);
    t.output.OutputTextRun(0, 2, s, 0, 0, kRunWidthsHoldExtras);
    t.output.TextDecoration(0);
    const FontRecord& f = *t.fonts.CurrentFont();
    const LONG y = 300 + f.decoration[0];  // the line's top row
    const auto image = platform::gdi::surfaceImage(t.printer);
    EXPECT_EQ(image.at(99, y), RGB(255, 255, 255));
    EXPECT_EQ(image.at(100, y), RGB(0, 0, 0));
    EXPECT_EQ(image.at(179, y + f.decoration[1] - 1), RGB(0, 0, 0));
    EXPECT_EQ(image.at(180, y), RGB(255, 255, 255));
    EXPECT_EQ(image.at(140, y + f.decoration[1]), RGB(255, 255, 255));
}

TEST(TextOutput, DottedUnderlineAsPixelRuns) {
    TextFixture t;
    ASSERT_TRUE(t.useFont(5, "Arial"));
    FontRecord& f = *t.fonts.CurrentFont();
    f.decoration[1] = 3;  // thickness 3
    t.engine.job.textX = 100;
    t.engine.job.textY = 300;
    t.output.TextDecoration(kAttrUnderline | (kStyleDotted << 16));
    t.engine.job.textX = 130;
    t.output.TextDecoration(0);
    const auto image = platform::gdi::surfaceImage(t.printer);
    std::string row;
    for (int x = 98; x < 132; ++x) row += image.at(x, 300 + f.decoration[0] + 1) == 0 ? '#' : '.';
    EXPECT_EQ(row, "..######......######......######..");
}

TEST(TextOutput, GlyphRunsNeedTheirFixedFields) {
    TextFixture t;
    ASSERT_TRUE(t.useFont(5, "Arial"));
    platform::gdi::setJournal(t.printer, true);
    jobclient::JobFileWriter w;
    jobclient::text::glyphFont(w, 5, 600, 600);  // the font's own em: 50 pixels
    jobclient::text::glyphFont(w, 99, 600, 600);
    jobclient::text::glyphRun(w, 120, 240, {0x10000, 0, 0, 0x10000}, {0x41, 0x42}, {60, 60});
    const auto r = spoolhost_test::recordsOf(w);
    const auto payload = [&](std::size_t i) { return std::span<const BYTE>(r[i]).subspan(6); };
    t.output.GlyphFont(payload(0));
    t.output.GlyphFont(payload(1));
    EXPECT_EQ(t.engine.services.errors, std::vector<DWORD>{kMessageFontNotSelected});
    t.output.GlyphOutline(payload(2).first(20));  // one byte short of the fixed fields
    EXPECT_EQ(count(platform::gdi::journal(t.printer), "ExtTextOutA("), 0);
    EXPECT_EQ(t.engine.services.errors.back(), kMessageShortRecord);
    t.output.GlyphOutline(payload(2));
    const auto lines = platform::gdi::journal(t.printer);
    ASSERT_EQ(count(lines, "ExtTextOutA("), 1);
    const std::string drawn = *std::find_if(
        lines.begin(), lines.end(), [](const auto& l) { return l.rfind("ExtTextOutA(", 0) == 0; });
    // From the baseline at (30, 60), with the advances at 300 dpi.
    EXPECT_EQ(drawn.rfind("ExtTextOutA(30,60,", 0), 0u) << drawn;
    EXPECT_NE(drawn.find("AB"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("[15,15]"), std::string::npos) << drawn;
}

// Which text call a run takes: widths through ExtTextOutA, the justification option through
// SetTextJustification and TextOutA, shadow as grey text first; the revision bar and the
// highlight are filled behind the text.
TEST(TextOutput, DeviceTextCalls) {
    struct Case {
        const char* name;
        DWORD attributes;
        DWORD options;
        std::vector<std::string> want;  // journal lines, in order, by their start
    };
    const Case cases[] = {
        {"widths", 0, 0, {"SetBkMode(1)", "ExtTextOutA("}},
        {"justified over spaces",
         0,
         0x8,
         {"SetBkMode(1)", "SetTextJustification(20,1)", "TextOutA(", "SetTextJustification(0,0)"}},
        {"shadow",
         kAttrShadow,
         0,
         {"SetBkMode(1)", "SetTextColor(8355711)", "ExtTextOutA(", "SetTextColor(0)",
          "ExtTextOutA("}},
        {"revision bar",
         kAttrRevision,
         0,
         {"SetBkMode(1)", "SetBkMode(1)", "FillRect(", "SetBkMode(1)", "ExtTextOutA("}},
        {"highlight",
         kAttrHighlight,
         0,
         {"SetBkMode(1)", "SetBkMode(1)", "FillRect(", "SetBkMode(1)", "ExtTextOutA("}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFixture t;
        ASSERT_TRUE(t.useFont(5, "Arial"));
        t.engine.job.textDecoration = c.attributes;
        t.engine.job.deviceOptionsA = c.options;
        t.engine.job.textX = 100;
        t.engine.job.textY = 300;
        // "a b" with 10 units more than the font's own widths.
        INT own[3] = {};
        GetCharWidth32A(t.printer, 'a', 'a', &own[0]);
        GetCharWidth32A(t.printer, ' ', ' ', &own[1]);
        ParagraphStore s;
        ASSERT_TRUE(s.addCharacter('a', static_cast<WORD>(own[0] + 10)));
        ASSERT_TRUE(s.addCharacter(' ', static_cast<WORD>(own[1] + 10)));
        ASSERT_TRUE(s.addCharacter('a', static_cast<WORD>(own[0])));
        platform::gdi::setJournal(t.printer, true);
        t.output.OutputTextRun(0, 3, s, 0, 0, kRunWidthsHoldExtras);
        const auto lines = platform::gdi::journal(t.printer);
        ASSERT_EQ(lines.size(), c.want.size()) << ::testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(c.want[i], 0), 0u) << lines[i];
    }
}
