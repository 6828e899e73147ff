// The text layout on the real faces: paragraphs built from records written by the job file
// writer, justified, aligned and kerned, their bad records, and the draw pass to pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "jobclient/page_records.h"
#include "testing/temp_dir.h"
#include "text/text_records.h"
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

// Signed, as the draw pass reads them.
std::vector<LONG> spaceExtras(const ParagraphStore& s) {
    std::vector<LONG> out;
    for (const WORD e : s.spaceExtras) out.push_back(static_cast<SHORT>(e));
    return out;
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

// A line a few units more than a whole share per space short (or long) takes the rest on its
// spaces too: the letters keep their places, so no word of it comes out spread or squeezed.
TEST(JustificationText, WhatAnEvenShareLeavesGoesToTheSpaces) {
    struct Case {
        const char* name;
        int change;  // of the line width against the text's
        std::vector<LONG> spaces;
    };
    const Case cases[] = {
        {"short by 8", 8, {2, 3, 3}},  // 4 mod 3 = 1: spaces 1 and 2 take the two left over
        {"long by 8", -8, {-2, -3, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paragraph p;
        p.host.dpi = 1200;
        p.host.frame.x = 4;
        const LONG natural = 4 * p.width('a') + 3 * p.width(' ');
        jt::paragraphFormat(p.w, {.justification = 1,
                                  .lineWidth = static_cast<std::uint16_t>(natural + c.change),
                                  .stretch = 200,
                                  .shrink = 50});
        jt::textRun(p.w, u"a a a a");
        jt::lineEnd(p.w);
        LayoutItem* item = p.build();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(spaceExtras(*item->paragraph), c.spaces);
        const auto& letters = item->paragraph->letterExtras;
        EXPECT_TRUE(std::all_of(letters.begin(), letters.end(), [](WORD e) { return e == 0; }));
    }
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

namespace {

struct QuietEvents : spoolhost::QueueCodeFileEvents {
    void jobFileError(const spoolhost::JobFileError&) override {}
    void jobFileProgress(WORD) override {}
};

// A page's text frame starting with Arial 40 pixels high at (300, 200).
void textFrameHead(jobclient::JobFileWriter& w) {
    jt::fontDefine(w, {.identifier = 5, .face = "Arial", .height = -40});
    jt::frameBegin(w);
    jt::textMoveTo(w, 1200, 800);
    jt::fontSelect(w, 5);
}

// The job `w` wrote (closed with its frame, page and document ends) read by the page layout
// onto the fixture's printer, inside a document and a page (the page's end prints a page).
struct LayoutRun {
    testing_support::TempDir dir;
    QuietEvents events;
    CQueueCodeFile file{events};
    QueueCodeRecord record;
    TextLayoutServices services;
    std::optional<CPageLayout> layout;

    LayoutRun(TextFixture& t, CQueueCodeTranslator& translator, jobclient::JobFileWriter& w)
        : services(t.text, t.fonts) {
        jt::frameEnd(w);
        w.record(71, std::vector<std::uint8_t>{});
        w.record(69, std::vector<std::uint8_t>{});
        const auto path = dir.path() / "text.tzq";
        DOCINFOA doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = "text";
        if (w.save(path) && file.Open(path.string().c_str(), false) != nullptr &&
            StartDocA(t.printer, &doc) > 0 && StartPage(t.printer) > 0)
            layout.emplace(t.engine.engine, translator, file, record, &services);
    }
    ~LayoutRun() {
        if (!layout) return;
        layout->FreeLayers();
        layout->Free();
    }
};

}  // namespace

// Paragraphs read by the page layout from a job file and drawn: a right-aligned line ends at
// the margin, and the layout goes on with the records after each paragraph.
TEST(JustificationText, PageLayoutReadsAndDrawsParagraphs) {
    TextFixture t;
    jobclient::JobFileWriter w;
    textFrameHead(w);
    jt::paragraphFormat(w, {.justification = 3, .lineWidth = 2400});  // 600 pixels
    jt::textRunAnsi(w, "Right");
    jt::lineEnd(w);
    jt::textMoveTo(w, 1200, 1600);
    jt::paragraphFormat(w, {.lineWidth = 2400});
    jt::textRun(w, u"Left");
    jt::paragraphEnd(w);
    LayoutRun run(t, t.translator, w);
    ASSERT_TRUE(run.layout);
    CPageLayout& layout = *run.layout;
    ASSERT_EQ(layout.ReadPage(0), 1);
    layout.DrawPageHeader();
    layout.DrawLayers();
    EXPECT_TRUE(t.engine.services.errors.empty());

    const auto image = platform::gdi::surfaceImage(t.printer);
    const auto inkAcross = [&](int top, int bottom) {
        std::pair<int, int> span{image.width, -1};
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.at(x, y) != RGB(255, 255, 255)) {
                    span.first = std::min(span.first, x);
                    span.second = std::max(span.second, x);
                }
        return span;
    };
    ABC t_abc{}, l_abc{};
    GetCharABCWidthsA(t.printer, 't', 't', &t_abc);
    GetCharABCWidthsA(t.printer, 'L', 'L', &l_abc);
    EXPECT_NEAR(inkAcross(160, 205).second + 1, 900 - t_abc.abcC, 1);  // right margin
    EXPECT_NEAR(inkAcross(360, 405).first, 300 + l_abc.abcA, 1);       // the left line
}

namespace {

// What the anchored records' handler saw: the record's first payload byte, the box origin the
// layout gave it and how many text runs the printer had drawn by then.
struct AnchoredCall {
    BYTE tag;
    SHORT originX;
    std::size_t textCalls;
};
std::vector<AnchoredCall> g_anchored_calls;

void recordAnchored(CQueueCodeTranslator& translator, const BYTE* record, int, DWORD) {
    const auto lines = platform::gdi::journal(translator.JobSettings()->printerDC);
    const auto text_calls = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("ExtTextOutA(", 0) == 0;
    });
    g_anchored_calls.push_back(AnchoredCall{record[kRecordHeadSize],
                                            translator.DrawingState().boxOriginX,
                                            static_cast<std::size_t>(text_calls)});
}

}  // namespace

// A frame anchored in the text is laid out by the page reader where its character is, takes the
// width its end record gives, and is drawn once, by the paragraph, between the text around it.
// An anchored object is drawn at its character; a separate text frame's text is collected into
// an item of its own and not laid out.
TEST(JustificationText, AnchoredFramesAndObjectsStandAtTheirCharacters) {
    TextFixture t;
    jobclient::JobFileWriter w;
    textFrameHead(w);
    jt::paragraphFormat(w, {.lineWidth = 4800});
    jt::textRunAnsi(w, "ab");
    jt::frameBegin(w);
    jobclient::pageTransform(w);
    w.record(77, std::vector<std::uint8_t>{1});  // drawn with the frame
    jobclient::pageRestore(w);
    // The frame stands 120 (30 pixels) right of its anchor and its character is 800 wide.
    w.record(141, std::vector<std::uint8_t>{120, 0, 0,    0, 0, 0, 0,    0, 0x90, 1,
                                            0,   0, 0x90, 1, 0, 0, 0x20, 3, 0,    0});
    jt::textRunAnsi(w, "cd");
    w.record(63, std::vector<std::uint8_t>{});
    jt::textRunAnsi(w, "kept");
    jt::tab(w, 100);
    w.record(68, std::vector<std::uint8_t>{});
    w.record(77, std::vector<std::uint8_t>{2});  // an object anchored at "e"
    jt::textRunAnsi(w, "e");
    jt::paragraphEnd(w);
    QueueCodeTable table = CQueueCodeTranslator::BaseTable();
    table.records[77] = recordAnchored;
    CQueueCodeTranslator translator(t.engine.engine, OutputKind::Printer, table);
    LayoutRun run(t, translator, w);
    ASSERT_TRUE(run.layout);
    CPageLayout& layout = *run.layout;
    ASSERT_EQ(layout.ReadPage(0), 1);
    EXPECT_TRUE(t.engine.services.errors.empty());

    LayoutItem* paragraph = nullptr;
    LayoutItem* collected = nullptr;
    for (const auto& layer : layout.Layers())
        layer->forEachItem([&](LayoutItem& item) {
            if (item.type == kItemParagraph && item.paragraph) paragraph = &item;
            if (item.type == kItemTextFrame) collected = &item;
        });
    ASSERT_NE(paragraph, nullptr);
    const ParagraphStore& s = *paragraph->paragraph;
    // The paragraph opens with its indent's mark.
    EXPECT_EQ(std::u16string(s.characters.begin(), s.characters.end()),
              (std::u16string{kMarkCode, u'a', u'b', kMarkCode, u'c', u'd', u'e'}));
    EXPECT_EQ(s.flags[3], kCharMark | kCharAnchoredFrame);
    EXPECT_EQ(s.widths[3], 200);
    EXPECT_TRUE(s.flags[6] & kCharAnchoredObject);
    ASSERT_EQ(s.anchoredFrames.size(), 1u);
    ASSERT_EQ(s.anchoredObjects.size(), 1u);
    t.fonts.SelectLayoutFont(5);
    const LONG ab = t.fonts.CharWidth('a') + t.fonts.CharWidth('b');
    const LONG cde = ab + 200 + t.fonts.CharWidth('c') + t.fonts.CharWidth('d');
    EXPECT_EQ(s.anchoredFrames[0].item->x, 300 + ab + 30);
    EXPECT_EQ(s.anchoredObjects[0].item->x, 300 + cde);
    ASSERT_NE(collected, nullptr);
    ASSERT_TRUE(collected->paragraph);
    const auto& kept = collected->paragraph->characters;
    EXPECT_EQ(std::u16string(kept.begin(), kept.end()), u"kept \\t");

    g_anchored_calls.clear();
    platform::gdi::setJournal(t.printer, true);
    layout.DrawPageHeader();
    layout.DrawLayers();
    // Each drawn once, where the paragraph reaches it: the frame after "ab", the object after
    // "cd"; the text after the frame starts past the frame's character.
    ASSERT_EQ(g_anchored_calls.size(), 2u);
    EXPECT_EQ(g_anchored_calls[0].tag, 1);
    EXPECT_EQ(g_anchored_calls[0].originX, (300 + ab + 30) * 4);
    EXPECT_EQ(g_anchored_calls[0].textCalls, 1u);
    EXPECT_EQ(g_anchored_calls[1].tag, 2);
    EXPECT_EQ(g_anchored_calls[1].textCalls, 2u);
    const auto lines = platform::gdi::journal(t.printer);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                                return l.rfind(
                                           "ExtTextOutA(" + std::to_string(300 + ab + 200) + ",",
                                           0) == 0 &&
                                       l.find("\"cd\"") != std::string::npos;
                            }),
              1);
}

// A leader tab fills the gap up to the tab with leader characters on a grid of its step (the
// space width times the spacing factor plus the leader's width), and is drawn as one run.
TEST(JustificationText, LeaderFillsUpToTheTab) {
    Paragraph p;
    p.host.dpi = 1200;
    const LONG w = p.width('a');  // Courier: every character as wide
    jt::paragraphFormat(p.w, {.lineWidth = 4000});
    jt::textRun(p.w, u"ab");
    jt::leaderTab(p.w, 600, 0, u'.', 1);
    jt::textRun(p.w, u"c");
    jt::paragraphEnd(p.w);
    LayoutItem* item = p.build();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->flags & kParagraphLeaders);
    ParagraphStore& s = *item->paragraph;
    ASSERT_EQ(s.leaders.size(), 1u);
    const LeaderRecord& leader = s.leaders.front();
    EXPECT_EQ(leader.leaderStep, 2 * w);
    EXPECT_EQ(leader.tabStart, 2 * w);
    EXPECT_EQ(leader.count, (600 - 2 * w) / (2 * w));

    platform::gdi::setJournal(p.t.printer, true);
    p.t.translator.GetCodeTable().textMoveTo(p.t.translator, 0, 300, 0);
    p.t.text.DrawParagraph(p.t.translator, *item);
    std::string dots = '"' + std::string(leader.count, '.') + '"';
    const auto lines = platform::gdi::journal(p.t.printer);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                                return l.rfind("ExtTextOutA(" + std::to_string(2 * w) + ",", 0) ==
                                           0 &&
                                       l.find(dots) != std::string::npos;
                            }),
              1);
    // The text after the tab starts at the tab.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.rfind("ExtTextOutA(600,", 0) == 0 &&
                                       l.find("\"c\"") != std::string::npos;
                            }),
              1);
}

// A nested paragraph (a table cell, say) is built at once from its own format record and
// placed where it stands in the outer line.
TEST(JustificationText, NestedParagraphStandsWhereItStarts) {
    Paragraph p;
    p.host.frame.x = 50;
    const LONG w = p.width('a');
    jt::paragraphFormat(p.w, {.lineWidth = 4000});
    jt::textRun(p.w, u"ab");
    jt::paragraphFormat(p.w, {.lineWidth = 800}, true);
    jt::textRun(p.w, u"xyz");
    jt::paragraphEnd(p.w);
    jt::textRun(p.w, u"cd");
    jt::paragraphEnd(p.w);
    LayoutItem* outer = p.build();
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(p.t.engine.services.errors.empty());
    const ParagraphStore& s = *outer->paragraph;
    ASSERT_EQ(s.nested.size(), 1u);
    LayoutItem* inner = s.nested[0].item;
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, outer);
    EXPECT_EQ(inner->paragraph->characters.back(), 'z');
    EXPECT_EQ(s.characters.back(), 'd');
    EXPECT_EQ(inner->x, 50 + 2 * w);
}

// A character grid of 127/1200 inch at 300 dpi is 31.75 pixels a cell: the cells take 31 or 32
// pixels so that four of them are 127, each character centred in its cell.
TEST(JustificationText, CharacterGridKeepsToTheExactPitch) {
    Paragraph p;
    jt::paragraphFormat(p.w, {.lineWidth = 4000});
    jt::charGrid(p.w, 127);
    jt::textRun(p.w, u"abcdabcd");
    jt::paragraphEnd(p.w);
    LayoutItem* item = p.build();
    ASSERT_NE(item, nullptr);
    const ParagraphStore& s = *item->paragraph;
    ASSERT_EQ(s.count(), 9);       // the font's mark, then the characters
    ASSERT_EQ(s.gaps.size(), 8u);  // one leading gap per character
    std::vector<LONG> cells;
    for (WORD i = 0; i < 8; ++i)
        cells.push_back(s.gaps[i].dx + s.widths[i + 1] + s.letterExtras[i + 1]);
    EXPECT_EQ(cells, (std::vector<LONG>{31, 32, 32, 32, 31, 32, 32, 32}));
    const WORD w = p.width('a');
    EXPECT_EQ(s.gaps[0].dx, (31 - w) / 2);
}
