// BeginPaint and EndPaint on a window's update area.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/window/test_window.h"
#include "platform/window/window.h"

namespace {

// Invalidates part of a window, paints through BeginPaint and EndPaint, and checks the erase
// request, the reported rectangle and the clipping. The window procedure and the test share two
// globals: the test sets the answer and clears the count before each case, and the procedure
// counts the requests that BeginPaint causes.
int g_erase_requests = 0;
LRESULT g_erase_answer = 0;

// A nonzero answer to WM_ERASEBKGND says the background was erased; zero leaves that to the
// painter, which BeginPaint reports in fErase.
LRESULT eraseCounter(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ERASEBKGND) {
        ++g_erase_requests;
        return g_erase_answer;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

TEST(PaintWindow, BeginPaintTakesTheAreaAndClipsToIt) {
    window_testing::TestWindow window(40, 30);
    const HWND hwnd = window.hwnd();
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(eraseCounter));
    // Starts with an empty update area, so only the rectangle each case invalidates is reported.
    ValidateRect(hwnd, nullptr);

    struct Case {
        const char* name;
        BOOL erase;
        LRESULT answer;
        int requests;
        BOOL still_to_erase;
    };
    const Case cases[] = {
        {"no erase asked", FALSE, 0, 0, FALSE},
        {"window erased", TRUE, 1, 1, FALSE},
        {"window left it", TRUE, 0, 1, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_erase_requests = 0;
        g_erase_answer = c.answer;
        // Right and bottom are exclusive: (14, 15) is the last pixel inside and (15, 16) is
        // already outside.
        const RECT part{5, 6, 15, 16};
        InvalidateRect(hwnd, &part, c.erase);
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(hwnd, &paint);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(g_erase_requests, c.requests);
        EXPECT_EQ(paint.fErase, c.still_to_erase);
        EXPECT_EQ(std::vector<LONG>({paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                                     paint.rcPaint.bottom}),
                  (std::vector<LONG>{5, 6, 15, 16}));
        // BeginPaint has emptied the update area itself, before EndPaint is called.
        EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));

        // Covers the whole client area on purpose, so that only the clip can keep the rest white.
        const RECT all{0, 0, 40, 30};
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FillRect(dc, &all, black);
        DeleteObject(black);
        EXPECT_EQ(GetPixel(dc, 5, 6), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 15, 16), CLR_INVALID);  // outside the clip
        EXPECT_TRUE(EndPaint(hwnd, &paint));
        // A DC from GetDC is not clipped to the painted part, so it can read the pixel outside.
        HDC look = GetDC(hwnd);
        EXPECT_EQ(GetPixel(look, 14, 15), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(look, 15, 16), RGB(255, 255, 255));
        // Back to white, or the next case would find this one's black pixels.
        FillRect(look, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(hwnd, look);
    }
    PAINTSTRUCT paint{};
    EXPECT_EQ(BeginPaint(nullptr, &paint), nullptr);
}

}  // namespace
