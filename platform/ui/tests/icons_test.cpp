// Icons and bitmaps from a bundle's picture files: an icon is drawn weighed by its alpha at any
// size, a bitmap has its transparency laid over white; missing entries and stale icons refused.
#include "platform/ui/icons.h"

#include <png.h>

#include <fstream>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/gdi/gdi.h"
#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/render.h"
#include "platform/window/system_metrics.h"
#include "ui_fixture.h"

namespace {

// The test picture's pixels are either fully opaque or fully transparent, so drawing them involves
// no rounding and colours can be compared exactly.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 4x4 picture: the left half opaque red, the right half fully transparent.
void writeHalfRed(const std::filesystem::path& file) {
    // Zeroed pixels are black with alpha 0, which is why drawing the colours alone later shows
    // black in the right half.
    std::uint8_t rgba[4 * 4 * 4] = {};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) {
            // Four bytes per pixel, row after row: x = 1, y = 2 starts at byte (2 * 4 + 1) * 4 =
            // 36. Byte 0 is red and byte 3 alpha.
            std::uint8_t* p = &rgba[(y * 4 + x) * 4];
            p[0] = 255;
            p[3] = 255;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng work it out from the width and format. A failed ASSERT leaves
    // only this function, so SetUp would carry on after it.
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgba, 0, nullptr));
}

// A memory device context with its own 24-bit bitmap, painted white so that whatever a drawing
// call leaves alone reads back as kWhite.
struct Surface {
    Surface(int width, int height) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down. The image size may stay 0 because BI_RGB
        // data is uncompressed.
        info.bmiHeader = BITMAPINFOHEADER{
            sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        // A bitmap must not be deleted while it is selected into a device context, so the old one
        // goes back in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

class Icons : public ::testing::Test {
protected:
    void SetUp() override {
        writeHalfRed(m_files.folder() / "half.png");
        std::ofstream(m_files.folder() / "fake.png") << "not a picture";
        // Entries 400 and 500 share one good picture. Entry 401 names a file that exists but is no
        // PNG, and 501 names a file that was never written.
        m_bundle = m_files.load("iconsTest", R"({"icons": {"400": "half.png", "401": "fake.png"},
                                                  "bitmaps": {"500": "half.png", "501": "gone.png"}})");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_bundle
        // without checking it.
        ASSERT_NE(m_bundle, nullptr);
    }
    ui_test::TempBundle m_files;
    HMODULE m_bundle = nullptr;
};

TEST_F(Icons, DrawnByAlphaAtAnySize) {
    const HICON icon = LoadIconA(m_bundle, MAKEINTRESOURCEA(400));
    ASSERT_NE(icon, nullptr);
    Surface surface(16, 16);
    // Drawing the 4x4 icon at 8x8 doubles each pixel: columns 0 to 3 come out red and columns 4 to
    // 7 are transparent.
    ASSERT_TRUE(DrawIconEx(surface.dc, 0, 0, icon, 8, 8, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(surface.dc, 1, 1), kRed);
    EXPECT_EQ(GetPixel(surface.dc, 3, 7), kRed);    // stretched to twice its size
    EXPECT_EQ(GetPixel(surface.dc, 5, 1), kWhite);  // transparent: the surface shows
    EXPECT_EQ(GetPixel(surface.dc, 9, 1), kWhite);  // outside

    // The colours alone: transparent pixels are black; the mask alone darkens where it shows.
    ASSERT_TRUE(DrawIconEx(surface.dc, 8, 8, icon, 0, 0, 0, nullptr, DI_IMAGE));
    // A size of 0 without DI_DEFAULTSIZE means the icon's own 4x4, so from x = 8 the red covers
    // columns 8 and 9 and the black 10 and 11.
    EXPECT_EQ(GetPixel(surface.dc, 8, 8), kRed);
    EXPECT_EQ(GetPixel(surface.dc, 10, 8), RGB(0, 0, 0));
    ASSERT_TRUE(DrawIconEx(surface.dc, 0, 8, icon, 0, 0, 0, nullptr, DI_MASK));
    // The mask is 0 where the icon is opaque and 1 where it is transparent. Combined with the
    // white surface, it blackens columns 0 and 1 and leaves 2 and 3 white.
    EXPECT_EQ(GetPixel(surface.dc, 0, 8), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(surface.dc, 3, 8), kWhite);

    // An icon loaded from a bundle really goes away: the second DestroyIcon and the drawing call
    // both get a stale handle and must fail.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIconEx(surface.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

// The system's warning icon: one shared icon that outlives DestroyIcon, a yellow sign with a
// dark mark on a transparent corner.
TEST_F(Icons, TheWarningIconIsSharedAndDrawn) {
    const HICON warning = LoadIconA(nullptr, IDI_EXCLAMATION);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, IDI_WARNING), warning);
    // Reports success yet frees nothing, as the drawing below still works with the same handle.
    EXPECT_TRUE(DestroyIcon(warning));
    Surface surface(32, 32);
    ASSERT_TRUE(DrawIconEx(surface.dc, 0, 0, warning, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(surface.dc, 1, 1), kWhite);  // outside the sign
    // Yellow is tested by ranges, high red and green with low blue, so the exact shade may change
    // without breaking the test.
    const COLORREF face = GetPixel(surface.dc, 9, 26);
    EXPECT_GT(GetRValue(face), 200);
    EXPECT_GT(GetGValue(face), 150);
    EXPECT_LT(GetBValue(face), 100);
    const COLORREF mark = GetPixel(surface.dc, 16, 15);
    // The three channels add up to at most 765, so a sum below 200 counts as dark.
    EXPECT_LT(GetRValue(mark) + GetGValue(mark) + GetBValue(mark), 200);
    // A bundle's own icon of that number is not the system's; none at all is refused.
    EXPECT_EQ(LoadIconA(m_bundle, IDI_EXCLAMATION), nullptr);
}

TEST_F(Icons, BitmapsLayTransparencyOverWhiteAndCopy) {
    const HBITMAP bitmap = LoadBitmapA(m_bundle, MAKEINTRESOURCEA(500));
    ASSERT_NE(bitmap, nullptr);
    const auto copy = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG));
    ASSERT_NE(copy, nullptr);
    // The copy has to be a bitmap of its own; were it the same handle, the two DeleteObject calls
    // at the end would delete one object twice.
    ASSERT_NE(copy, bitmap);
    for (HBITMAP each : {bitmap, copy}) {
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, each);
        EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
        EXPECT_EQ(GetPixel(dc, 3, 3), kWhite);
        // Deselected before the next round and before deletion, since a bitmap held by a device
        // context cannot be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    DeleteObject(copy);
    DeleteObject(bitmap);
}

TEST_F(Icons, PushButtonsDrawTheirPictureCentredInsteadOfTheText) {
    ui_test::RecordingParent owner;
    const HWND button = ui_test::makeControl(owner.hwnd(), "Button", BS_PUSHBUTTON, 7, "Browse");
    ASSERT_NE(button, nullptr);
    const HICON icon = LoadIconA(m_bundle, MAKEINTRESOURCEA(400));
    const HBITMAP bitmap = LoadBitmapA(m_bundle, MAKEINTRESOURCEA(500));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(bitmap, nullptr);
    const auto handle = [](HANDLE h) { return reinterpret_cast<LPARAM>(h); };
    // BM_SETIMAGE answers with the picture it replaces, which is 0 the first time.
    EXPECT_EQ(SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, handle(icon)), 0);
    EXPECT_EQ(SendMessageA(button, BM_GETIMAGE, IMAGE_ICON, 0), handle(icon));
    // The button holds an icon, so asking for a bitmap gives 0 rather than a handle of the wrong
    // kind.
    EXPECT_EQ(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendMessageA(button, BM_SETIMAGE, 5, handle(bitmap)), 0);  // no such type

    // The 80x20 face holds the 4x4 picture at (38, 8): its left half red, the right half
    // showing the face for the icon's transparency and white for the bitmap's.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    auto image = platform::ui::renderWindowImage(button);
    ASSERT_TRUE(image.has_value());
    // Centring gives (80 - 4) / 2 = 38 and (20 - 4) / 2 = 8, so the red columns are 38 and 39 and
    // the transparent ones 40 and 41.
    EXPECT_EQ(image->at(38, 8), kRed);
    EXPECT_EQ(image->at(39, 11), kRed);
    EXPECT_EQ(image->at(40, 9), face);
    EXPECT_EQ(image->at(37, 9), face);
    // The loops stay 2 pixels inside the top and bottom and 4 inside the sides, which leaves the
    // button's border out of the comparison.
    for (int y = 2; y < 18; ++y) {  // no label beside the picture
        for (int x = 4; x < 76; ++x) {
            if (x >= 38 && x < 42 && y >= 8 && y < 12) continue;
            ASSERT_EQ(image->at(x, y), face) << x << "," << y;
        }
    }

    // Icon and bitmap share one slot: setting the bitmap hands back the icon that was there.
    EXPECT_EQ(SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, handle(bitmap)), handle(icon));
    EXPECT_EQ(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0), handle(bitmap));
    image = platform::ui::renderWindowImage(button);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->at(38, 8), kRed);
    EXPECT_EQ(image->at(40, 9), kWhite);

    EXPECT_EQ(SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, 0), handle(bitmap));
    image = platform::ui::renderWindowImage(button);
    ASSERT_TRUE(image.has_value());
    EXPECT_NE(image->at(38, 8), kRed);  // the text is back
    // The button does not own its pictures, so the test frees both, after the window that draws
    // them is gone.
    DestroyWindow(button);
    DeleteObject(bitmap);
    DestroyIcon(icon);
}

TEST_F(Icons, IconStaticsShowTheirIconInTheCorner) {
    ui_test::RecordingParent owner;
    const HWND picture = ui_test::makeControl(owner.hwnd(), "Static", SS_ICON, 8, "");
    ASSERT_NE(picture, nullptr);
    const HICON icon = LoadIconA(m_bundle, MAKEINTRESOURCEA(400));
    ASSERT_NE(icon, nullptr);
    const auto handle = [](HICON h) { return reinterpret_cast<LRESULT>(h); };
    // STM_SETICON carries the icon in wParam, while STM_SETIMAGE below takes the type there and
    // the handle in lParam.
    EXPECT_EQ(SendMessageA(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(SendMessageA(picture, STM_GETICON, 0, 0), handle(icon));
    EXPECT_EQ(SendMessageA(picture, STM_GETIMAGE, IMAGE_ICON, 0), handle(icon));
    EXPECT_EQ(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendMessageA(picture, STM_SETIMAGE, 5, handle(icon)), 0);  // no such type

    // The 4x4 icon's left half is red, its right half lets the static's background through.
    auto image = platform::ui::renderWindowImage(picture);
    ASSERT_TRUE(image.has_value());
    // The icon covers only the top left 4x4 pixels, so the opposite corner gives the plain
    // background to compare with.
    const COLORREF background = image->at(image->width - 1, image->height - 1);
    EXPECT_NE(background, kRed);
    EXPECT_EQ(image->at(0, 0), kRed);
    EXPECT_EQ(image->at(1, 3), kRed);
    EXPECT_EQ(image->at(2, 1), background);
    EXPECT_EQ(image->at(5, 5), background);

    // Another icon replaces it; clearing it leaves the background alone.
    EXPECT_EQ(SendMessageA(picture, STM_SETIMAGE, IMAGE_ICON, handle(icon)), handle(icon));
    // The old icon is returned, not destroyed, and remains the test's to free.
    EXPECT_EQ(SendMessageA(picture, STM_SETICON, 0, 0), handle(icon));
    image = platform::ui::renderWindowImage(picture);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->at(0, 0), background);
    DestroyWindow(picture);
    DestroyIcon(icon);
}

TEST_F(Icons, MissingAndUnreadableEntriesAreRefused) {
    const HMODULE bundle = m_bundle;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas may capture nothing. Those calling LoadIconA or
        // LoadBitmapA must spell out HANDLE, because their own result type would not convert to
        // this pointer type.
        HANDLE (*load)(HMODULE);
        DWORD error;
    };
    // A missing entry and an entry whose file is missing give the same error; a file that exists
    // but cannot be decoded gives another. The unknown type is tried on the good entry 400, so
    // only the type can be at fault.
    const Case cases[] = {
        {"no such icon", [](HMODULE b) -> HANDLE { return LoadIconA(b, MAKEINTRESOURCEA(9)); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"icon file is no picture",
         [](HMODULE b) { return LoadImageA(b, MAKEINTRESOURCEA(401), IMAGE_ICON, 0, 0, 0); },
         ERROR_INVALID_DATA},
        {"bitmap file missing",
         [](HMODULE b) -> HANDLE { return LoadBitmapA(b, MAKEINTRESOURCEA(501)); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown image type",
         [](HMODULE b) { return LoadImageA(b, MAKEINTRESOURCEA(400), 7, 0, 0, 0); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an error left by the case before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(c.load(bundle), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
