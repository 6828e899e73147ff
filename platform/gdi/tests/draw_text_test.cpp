// DrawText: alignment in the rectangle, line breaking, prefixes and measuring; the W forms
// measure by code point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gdi_fixture.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"

using gdi_test::MemoryDc;

namespace {

// The bounds start inside out, so the first inked pixel sets all four sides. Without ink, right
// stays at -1, which is how a caller tells a blank image.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};

// Counts each pixel that is not pure white, pale edge pixels of smoothed letters included, so the
// DC must have been whitened before the text was drawn.
Ink inkOf(HDC dc) {
    const auto image = platform::gdi::surfaceImage(dc);
    Ink ink;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != RGB(255, 255, 255)) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Selects the font for a scope. Declare it after the DC it uses: locals are destroyed in reverse
// order, and the old font has to go back while the DC still exists.
struct GuiFont {
    HDC dc;
    HGDIOBJ old;
    explicit GuiFont(HDC d) : dc(d), old(SelectObject(d, GetStockObject(DEFAULT_GUI_FONT))) {}
    ~GuiFont() { SelectObject(dc, old); }
};

// Measures the font selected at the time of the call, so a GuiFont must already be in place.
int lineHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
}

}  // namespace

TEST(DrawText, InkLiesWhereTheAlignmentPutsIt) {
    struct Case {
        UINT format;
        char where_x;  // l, c, r
        char where_y;  // t, c, b
    };
    const Case cases[] = {
        {DT_SINGLELINE | DT_LEFT | DT_TOP, 'l', 't'},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 'c', 'c'},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 'r', 'b'},
        {DT_SINGLELINE | DT_CENTER | DT_BOTTOM, 'c', 'b'},  // 0x29
        {DT_SINGLELINE | DT_VCENTER, 'l', 'c'},             // 0x24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        MemoryDc m(240, 120);
        PatBlt(m.dc, 0, 0, 240, 120, WHITENESS);
        GuiFont font(m.dc);
        RECT box{20, 10, 220, 110};
        const std::u16string text = u"Pages 1-9";
        ASSERT_GT(DrawTextW(m.dc, text.data(), -1, &box, c.format), 0);
        const Ink ink = inkOf(m.dc);
        ASSERT_GE(ink.right, 0);
        EXPECT_GE(ink.left, box.left);
        EXPECT_LT(ink.right, box.right);
        EXPECT_GE(ink.top, box.top);
        EXPECT_LT(ink.bottom, box.bottom);
        // The ink bounds are inclusive while the box's right and bottom are exclusive; the + 1
        // evens that out. Ink filling 20 to 219 gives (20 + 219 + 1) / 2 = 120, the middle of a
        // box from 20 to 220.
        const int middle_x = (ink.left + ink.right + 1) / 2,
                  middle_y = (ink.top + ink.bottom + 1) / 2;
        if (c.where_x == 'l') {
            EXPECT_LE(ink.left - box.left, 3);
        }
        if (c.where_x == 'r') {
            EXPECT_LE(box.right - 1 - ink.right, 3);
        }
        if (c.where_x == 'c') {
            EXPECT_NEAR(middle_x, (box.left + box.right) / 2, 3);
        }
        // Vertical limits are looser than horizontal ones because a line's height includes room
        // above and below these letters.
        if (c.where_y == 't') {
            EXPECT_LE(ink.top - box.top, lineHeight(m.dc) / 2);
        }
        if (c.where_y == 'b') {
            EXPECT_LE(box.bottom - 1 - ink.bottom, lineHeight(m.dc) / 2);
        }
        if (c.where_y == 'c') {
            EXPECT_NEAR(middle_y, (box.top + box.bottom) / 2, 4);
        }
    }
}

TEST(DrawText, LinesBreakAtLineFeedsAndSpaces) {
    MemoryDc m(10, 10);
    GuiFont font(m.dc);
    const int h = lineHeight(m.dc);
    SIZE two_words{};
    GetTextExtentPoint32W(m.dc, u"one two", 7, &two_words);
    struct Case {
        const char16_t* text;
        UINT format;
        int width;
        int lines;
    };
    // Two pixels more than "one two" leaves no room for the third word, so it wraps. A carriage
    // return and line feed make one break, and a feed at the end opens an empty third line. Empty
    // text still has the height of one line.
    const Case cases[] = {
        {u"one two three", DT_WORDBREAK, two_words.cx + 2, 2},
        {u"one two three", DT_WORDBREAK, 1000, 1},
        {u"one two three", DT_WORDBREAK | DT_SINGLELINE, two_words.cx + 2, 1},
        {u"one\ntwo", 0, 1000, 2},
        {u"one\r\ntwo\n", 0, 1000, 3},
        {u"one\ntwo", DT_SINGLELINE, 1000, 1},
        {u"unbreakable", DT_WORDBREAK, 5, 1},  // a word wider than the box keeps its line
        {u"unbreakable", DT_WORDBREAK | DT_EDITCONTROL, 30, 0},  // broken: more than one line
        {u"", DT_WORDBREAK, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        RECT box{0, 0, c.width, 0};
        // DT_CALCRECT measures without drawing and writes the box's bottom. The box starts at 0,
        // so the bottom equals the returned height.
        const int height = DrawTextW(m.dc, c.text, -1, &box, c.format | DT_CALCRECT);
        EXPECT_EQ(box.bottom, height);
        if (c.lines > 0) {
            EXPECT_EQ(height, c.lines * h);
        } else {
            EXPECT_GT(height, h);
        }
    }
}

TEST(DrawText, PrefixesAndMeasuring) {
    MemoryDc m(10, 10);
    GuiFont font(m.dc);
    // The box starts at x = 0, so its right side after measuring is the width of the text.
    const auto width = [&](const char16_t* text, UINT format) {
        RECT box{0, 0, 0, 0};
        DrawTextW(m.dc, text, -1, &box, format | DT_CALCRECT | DT_SINGLELINE);
        return box.right;
    };
    EXPECT_EQ(width(u"&File", 0), width(u"File", DT_NOPREFIX));
    EXPECT_EQ(width(u"A&&B", 0), width(u"A&B", DT_NOPREFIX));
    EXPECT_GT(width(u"&File", DT_NOPREFIX), width(u"File", DT_NOPREFIX));

    // A cut line ends with dots and fits.
    RECT narrow{0, 0, 40, 20};
    MemoryDc wide(200, 20);
    PatBlt(wide.dc, 0, 0, 200, 20, WHITENESS);
    GuiFont wide_font(wide.dc);
    DrawTextW(wide.dc, u"A rather long caption", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LT(inkOf(wide.dc).right, 40);

    // Margins and the length drawn.
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 4, 10, 0, 0};
    RECT box{0, 0, 0, 0};
    DrawTextExW(m.dc, u"File", 4, &box, DT_CALCRECT | DT_SINGLELINE, &params);
    // The third member of params is a left margin of 10, which is added to the measured width.
    EXPECT_EQ(box.right, width(u"File", 0) + 10);
    EXPECT_EQ(params.uiLengthDrawn, 4u);
    // A cbSize that does not match the structure makes the call fail and return 0.
    params.cbSize = 3;
    EXPECT_EQ(DrawTextExW(m.dc, u"File", 4, &box, 0, &params), 0);
}

TEST(DrawText, WideFormsMeasureByCodePoint) {
    MemoryDc m(10, 10);
    GuiFont font(m.dc);
    // The euro sign is byte 0x80 in the font's code page and U+20AC as UTF-16.
    SIZE narrow{}, wide{};
    // The \x80 escape ends at the x, which is no hexadecimal digit, so this is three bytes,
    // matching the three UTF-16 units of the wide call.
    GetTextExtentPoint32A(m.dc, "\x80x\xE9", 3, &narrow);
    GetTextExtentPoint32W(m.dc, u"\u20ACx\u00E9", 3, &wide);
    EXPECT_EQ(narrow.cx, wide.cx);
    EXPECT_GT(wide.cx, 0);
    // A surrogate pair is one character; its units share one extent.
    INT extents[3] = {};
    INT fit = 0;
    SIZE size{};
    // The limit of 1000 is wide enough for the whole text, so fit counts its three units: the
    // letter and both halves of the pair.
    ASSERT_TRUE(GetTextExtentExPointW(m.dc, u"a\U0001F600", 3, 1000, &fit, extents, &size));
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(extents[1], extents[2]);
    EXPECT_EQ(extents[2], size.cx);
    // Lone surrogates measure as a replacement character rather than failing.
    EXPECT_TRUE(GetTextExtentPoint32W(m.dc, u"\xD800x", 2, &size));
}
