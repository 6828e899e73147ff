// The light style's bitmaps: the transparent colour is left out; disabled images are faded.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "skinhub/skinhub.h"
#include "skinkit/visual_style.h"

using namespace VtrTheming;

namespace {

// 2 x 2: top-left magenta (transparent), the rest blue (0x00RRGGBB pixels of a 32-bit DIB).
HBITMAP makeBitmap() {
    // The negative height makes the DIB top-down, so pixels[0] is the top-left pixel. With a
    // positive height the magenta pixel would land at the bottom left and the checks below would
    // look in the wrong quarter.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const std::uint32_t pixels[4] = {0x00FF00FF, 0x000000FF, 0x000000FF, 0x000000FF};
    std::copy(std::begin(pixels), std::end(pixels), static_cast<std::uint32_t*>(bits));
    return bitmap;
}

// Both areas are drawn over green on one 8 x 4 surface, so a pixel that is left out shows as pure
// green and a faded one as a mixture of green and blue.
TEST(LightStyle, BitmapsLeaveTheTransparentColourOutAndFadeWhenDisabled) {
    IVisualStyle* style = GetVisualStyleManager()->GetCurrentVisualStyle();
    ASSERT_NE(style, nullptr);
    const HBITMAP bitmap = makeBitmap();
    platform::gdi::DeviceProfile profile = platform::gdi::display24();
    profile.horz_res = 8;
    profile.vert_res = 4;
    const HDC dc = platform::gdi::createDeviceDC(profile);
    const RECT green_area{0, 0, 8, 4};
    const HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &green_area, green);

    // Each source pixel covers 2 x 2 target pixels: (1, 1) comes from the magenta source pixel (0,
    // 0), and (3, 3) from the blue source pixel (1, 1).
    const RECT enabled{0, 0, 4, 4};  // stretched twice over
    style->DrawVisualBitmap(dc, kClassPicture, kPartPicture, kStateEnabled, &enabled, bitmap,
                            RGB(255, 0, 255), nullptr);
    const RECT disabled{4, 0, 8, 4};
    style->DrawVisualBitmap(dc, kClassPicture, kPartPicture, kStateDisabled, &disabled, bitmap,
                            RGB(255, 0, 255), nullptr);
    const auto image = platform::gdi::surfaceImage(dc);
    EXPECT_EQ(image.at(1, 1), RGB(0, 255, 0));  // transparent quarter
    EXPECT_EQ(image.at(3, 3), RGB(0, 0, 255));
    // The disabled copy starts at x = 4, so (5, 1) is again the magenta quarter and (7, 3) the
    // blue one.
    EXPECT_EQ(image.at(5, 1), RGB(0, 255, 0));
    const COLORREF faded = image.at(7, 3);
    EXPECT_GT(GetGValue(faded), 100);  // mostly the green behind
    EXPECT_GT(GetBValue(faded), 50);   // with some of the blue image
    DeleteObject(green);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

// The switches sit in one static manager that the tests of this program share, so they are reset
// before the style is used again.
TEST(LightStyle, SwitchesTakeTheManagerOrItsStyleAway) {
    skinhub::setStyleAvailable(false);
    ASSERT_NE(GetVisualStyleManager(), nullptr);
    EXPECT_EQ(GetVisualStyleManager()->GetCurrentVisualStyle(), nullptr);
    skinhub::setManagerAvailable(false);
    EXPECT_EQ(GetVisualStyleManager(), nullptr);
    skinhub::resetSwitches();
    ASSERT_NE(GetVisualStyleManager(), nullptr);
    IVisualStyle* style = GetVisualStyleManager()->GetCurrentVisualStyle();
    ASSERT_NE(style, nullptr);
    COLORREF colour = 0;
    EXPECT_EQ(style->GetVisualColor(kClassCommon, kPartDialogBackground, kStateNormal, &colour),
              S_OK);
    // A negative HRESULT means failure; the class, part and state 7, 7, 7 must be refused.
    EXPECT_LT(style->GetVisualColor(7, 7, 7, &colour), 0);
}

}  // namespace
