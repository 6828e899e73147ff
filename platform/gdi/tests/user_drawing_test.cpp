// Edges, focus rectangles and frame controls in the system's colours.
#include "platform/gdi/user_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/window/system_metrics.h"

namespace {

// Draws edges, focus rectangles and frame controls on small off-screen bitmaps and reads the
// pixels back. The canvas starts white, a test calls the drawing function on its DC, and the
// result is compared either as a grid of colour letters or pixel by pixel. The letters are looked
// up with GetSysColor at the time of reading, so they follow the current system colours. Those
// colours are shared beyond a single canvas, so the test that changes one resets the tables at its
// end.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    // Must stay declared after dc and bitmap: members initialise in declaration order, and
    // SelectObject needs both.
    HGDIOBJ old;
    Canvas(int w, int h)
        : bitmap(CreateCompatibleBitmap(GetDC(nullptr), w, h)), old(SelectObject(dc, bitmap)) {
        const RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // One letter a pixel: the system colour it has (W window, F face, L light, S shadow, D dark
    // shadow, H highlight), '?' for others.
    std::vector<std::string> grid(int w, int h) const {
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                char letter = '?';
                // The first match wins: if two of these system colours are equal, the earlier
                // letter shows.
                for (const auto& [index, name] : {std::pair{COLOR_3DDKSHADOW, 'D'},
                                                  {COLOR_3DSHADOW, 'S'},
                                                  {COLOR_3DFACE, 'F'},
                                                  {COLOR_3DHILIGHT, 'H'}}) {
                    if (c == GetSysColor(index)) {
                        letter = name;
                        break;
                    }
                }
                row += letter;
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST(UserDrawing, EdgesDrawTheirRingsOutsideIn) {
    Canvas canvas(6, 6);
    RECT r{0, 0, 6, 6};
    // BF_ADJUST moves r in past both one-pixel rings, so 0 becomes 2 and 6 becomes 4; BF_MIDDLE
    // fills that 2 by 2 centre with the face colour.
    ASSERT_TRUE(DrawEdge(canvas.dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST));
    // Classic colours: the light grey of the face is also the light colour, white the highlight.
    EXPECT_EQ(canvas.grid(6, 6), (std::vector<std::string>{
                                     "SSSSSH",
                                     "SDDDFH",
                                     "SDFFFH",
                                     "SDFFFH",
                                     "SFFFFH",
                                     "HHHHHH",
                                 }));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{2, 2, 4, 4}));

    Canvas raised(4, 4);
    RECT top_only{0, 0, 4, 4};
    DrawEdge(raised.dc, &top_only, EDGE_RAISED, BF_TOP);
    // The outer line covers x 0 to 2 and leaves the corner at x 3 white. The second row reads H
    // whether painted in the highlight or left as paper.
    EXPECT_EQ(raised.grid(4, 2), (std::vector<std::string>{"FFFH", "HHHH"}));  // white paper: H
}

TEST(UserDrawing, FocusRectangleTwiceLeavesNothing) {
    Canvas canvas(5, 4);
    const RECT r{0, 0, 5, 4};
    DrawFocusRect(canvas.dc, &r);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 2, 2), RGB(255, 255, 255));  // inside: untouched
    // The dots are drawn by XOR, so the same rectangle drawn again restores each pixel.
    DrawFocusRect(canvas.dc, &r);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(canvas.dc, x, y), RGB(255, 255, 255));
}

TEST(UserDrawing, FrameControlsFollowStateAndColours) {
    struct Case {
        const char* name;
        UINT type;
        UINT state;
        bool has_mark;
    };
    const Case cases[] = {
        {"check box", DFC_BUTTON, DFCS_BUTTONCHECK, false},
        {"checked", DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED, true},
        {"radio checked", DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED, true},
        {"arrow", DFC_SCROLL, DFCS_SCROLLDOWN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(13, 13);
        RECT r{0, 0, 13, 13};
        ASSERT_TRUE(DrawFrameControl(canvas.dc, &r, c.type, c.state));
        // Counts black pixels with x and y from 3 to 9, a 7 by 7 window that leaves out the
        // control's border.
        int marks = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x)
                marks +=
                    GetPixel(canvas.dc, x, y) == RGB(0, 0, 0) && x > 2 && x < 10 && y > 2 && y < 10;
        EXPECT_EQ(marks > 0, c.has_mark) << marks;
    }
    Canvas canvas(4, 4);
    RECT r{0, 0, 4, 4};
    EXPECT_FALSE(DrawFrameControl(canvas.dc, &r, 99, 0));

    // High contrast: the edges take the changed colours.
    const INT element = COLOR_3DSHADOW;
    const COLORREF colour = RGB(0, 255, 0);
    SetSysColors(1, &element, &colour);
    RECT edge{0, 0, 4, 4};
    DrawEdge(canvas.dc, &edge, EDGE_SUNKEN, BF_RECT);
    // The top left corner belongs to the outer sunken ring, the S of the first test, so it shows
    // the new shadow colour.
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(0, 255, 0));
    // The check above is an EXPECT, which does not return on failure, so this reset still runs.
    platform::window::resetSystemTables();
}

}  // namespace
