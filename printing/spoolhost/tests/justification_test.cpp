// The text layout on the real faces: paragraphs built from records written by the job file
// writer, justified, aligned and kerned, their bad records, and the draw pass to pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include "spoolhost/text_records.h"
#include "text_fixture.h"

using namespace spoolhost;
using spoolhost_test::ListHost;
using spoolhost_test::TextFixture;
namespace jt = jobclient::text;

namespace {

struct Paragraph {
    TextFixture t;
    ListHost host;
    jobclient::JobFileWriter w;

    Paragraph() {
        jt::fontDefine(w, {.identifier = 2, .face = "Courier New", .height = -40});
        jt::fontDefine(w, {.identifier = 1, .face = "Times New Roman", .height = -40});
        jt::fontDefine(w, {.identifier = 5, .face = "Arial", .height = -40});
        for (const auto& r : spoolhost_test::recordsOf(w)) t.fonts.DefineFont(0, r);
        w = jobclient::JobFileWriter();
        host.frame.font = 2;
    }
    // Runs the driver over what was written; the item it made.
    LayoutItem* build() {
        host.records = spoolhost_test::recordsOf(w);
        host.at = 0;
        return t.text.ParagraphDriver(host);
    }
    WORD width(WORD c) {
        t.fonts.SelectLayoutFont(host.frame.font);
        return t.fonts.CharWidth(c);
    }
};

std::vector<LONG> spaceExtras(const ParagraphStore& s) {
    return std::vector<LONG>(s.spaceExtras.begin(), s.spaceExtras.end());
}

}  // namespace

// A justified line 2 units short with 3 spaces: one unit to two spaces, from space
// (x + y) mod 3 of the item.
TEST(JustificationText, ShortLineGivesUnitsToSpacesRoundRobin) {
    Paragraph p;
    p.host.dpi = 1200;  // record lengths are device units
    p.host.frame.x = 4;
    p.host.frame.y = 0;
    const LONG natural = 4 * p.width('a') + 3 * p.width(' ');
    jt::paragraphFormat(
        p.w,
        {.justification = 1, .lineWidth = static_cast<std::uint16_t>(natural + 2), .stretch = 200});
    jt::textRun(p.w, u"a a a a");
    jt::lineEnd(p.w);
    LayoutItem* item = p.build();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(spaceExtras(*item->paragraph), (std::vector<LONG>{0, 1, 1}));  // 4 mod 3 = 1
    EXPECT_TRUE(p.t.engine.services.errors.empty());

    // The same paragraph ended by a paragraph end keeps its last line as it is.
    Paragraph q;
    q.host.dpi = 1200;
    jt::paragraphFormat(
        q.w,
        {.justification = 1, .lineWidth = static_cast<std::uint16_t>(natural + 2), .stretch = 200});
    jt::textRun(q.w, u"a a a a");
    jt::paragraphEnd(q.w);
    ASSERT_NE(q.build(), nullptr);
    EXPECT_EQ(spaceExtras(*q.host.items.items[0].paragraph), (std::vector<LONG>{0, 0, 0}));
}

TEST(JustificationText, AlignedLinesMoveTheirSegment) {
    struct Case {
        std::uint8_t justification;
        LONG moved;
    };
    for (const Case c : {Case{3, 600}, Case{2, 300}, Case{0, 0}}) {
        SCOPED_TRACE(int{c.justification});
        Paragraph p;
        p.host.dpi = 1200;
        const LONG a = p.width('a');
        jt::paragraphFormat(p.w, {.justification = c.justification, .lineWidth = 1000});
        jt::textRun(p.w, u"a");
        jt::horizontalGap(p.w, static_cast<std::int16_t>(400 - a));
        jt::lineEnd(p.w);
        LayoutItem* item = p.build();
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->paragraph->segments.empty());
        EXPECT_EQ(item->paragraph->segments[0].x, c.moved);
    }
}

TEST(JustificationText, KerningBecomesAGapBeforeTheSecondCharacter) {
    Paragraph p;
    p.host.frame.font = 1;
    p.host.frame.flags = kFrameKerning;
    jt::paragraphFormat(p.w, {.lineWidth = 4000});
    jt::textRun(p.w, u"AV");
    jt::paragraphEnd(p.w);
    LayoutItem* item = p.build();
    ASSERT_NE(item, nullptr);
    const ParagraphStore& s = *item->paragraph;
    const SHORT kern = p.t.fonts.KerningAmount('A', 'V');
    ASSERT_LT(kern, 0);
    ASSERT_EQ(s.gaps.size(), 1u);
    EXPECT_EQ(s.gaps[0].dx, kern);
    EXPECT_TRUE(s.flags.back() & kCharGap);  // at the V
    EXPECT_EQ(s.characters.back(), 'V');
}

TEST(JustificationText, SpacesAreNotUnderlinedUnlessTheFrameSaysSo) {
    for (const bool spaces_too : {false, true}) {
        SCOPED_TRACE(spaces_too);
        Paragraph p;
        p.host.frame.attributes = kAttrUnderline;
        if (spaces_too) p.host.frame.flags = kFrameUnderlineSpaces;
        jt::paragraphFormat(p.w, {.lineWidth = 4000});
        jt::textRun(p.w, u"a b");
        jt::paragraphEnd(p.w);
        LayoutItem* item = p.build();
        ASSERT_NE(item, nullptr);
        const auto& attributes = item->paragraph->attributes;
        if (spaces_too)
            EXPECT_EQ(attributes, (std::vector<DWORD>{kAttrUnderline}));
        else
            EXPECT_EQ(attributes, (std::vector<DWORD>{kAttrUnderline, 0, kAttrUnderline}));
    }
}

TEST(JustificationText, BadRecordsEndTheParagraphKeepingItsText) {
    struct Case {
        const char* name;
        std::uint8_t code;
        std::vector<std::uint8_t> payload;
        DWORD message;
    };
    const Case cases[] = {
        {"not a text record", 145, {0, 0, 0, 0}, kMessageNotInParagraph},
        {"short colour", 88, {1, 2}, kMessageShortRecord},
        {"short tab", 170, {}, kMessageShortRecord},
        {"short leader", 168, {1, 0, 0, 0, 2}, kMessageShortRecord},
        {"link text past its record", 93, {0, 0, 0, 0, 0, 200, 0, 'a', 0}, kMessageShortRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paragraph p;
        jt::paragraphFormat(p.w, {.lineWidth = 4000});
        jt::textRun(p.w, u"ab");
        p.w.record(c.code, c.payload);
        jt::textRun(p.w, u"cd");
        jt::paragraphEnd(p.w);
        LayoutItem* item = p.build();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(p.t.engine.services.errors, std::vector<DWORD>{c.message});
        const auto& chars = item->paragraph->characters;
        EXPECT_EQ(std::count(chars.begin(), chars.end(), 'c'), 0);
        EXPECT_EQ(std::count(chars.begin(), chars.end(), 'b'), 1);
    }
}

// A justified line drawn on the printer reaches the line's end within one pixel.
TEST(JustificationText, JustifiedLineInkSpansTheLine) {
    Paragraph p;
    p.host.frame.x = 100;
    p.host.frame.y = 200;
    p.host.frame.font = 5;
    const LONG line = 600;  // device units at 300 dpi
    jt::paragraphFormat(
        p.w,
        {.justification = 1, .lineWidth = static_cast<std::uint16_t>(line * 4), .stretch = 400});
    jt::textRun(p.w, u"HIH HIH HIH H");
    jt::lineEnd(p.w);
    LayoutItem* item = p.build();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(p.t.engine.services.errors.empty());
    auto& table = p.t.translator.GetCodeTable();
    table.textMoveTo(p.t.translator, item->x, item->y, 0);
    p.t.text.DrawParagraph(p.t.translator, *item);
    const auto image = platform::gdi::surfaceImage(p.t.printer);
    int left = image.width, right = -1;
    for (int y = 150; y < 210; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != RGB(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // "H" has side bearings: the ink lies within them of the margins.
    ABC abc{};
    GetCharABCWidthsA(p.t.printer, 'H', 'H', &abc);
    EXPECT_NEAR(left, 100 + abc.abcA, 1);
    EXPECT_NEAR(right + 1, 100 + line - abc.abcC, 1);
}
