// Device bitmaps matched to an indexed printer's colours: 24-bit DIBs quantised onto black and
// white, indexed DIBs converted through their own colour table onto the sixteen colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/colour_sets.h"
#include "win_support.h"

namespace {

using namespace win_test;

// A DIB header with room for a 16-entry colour table.
struct Dib {
    BITMAPINFOHEADER header;
    RGBQUAD colours[16];
};

Dib dibOf(int width, int height, int bits) {
    Dib dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = width;
    dib.header.biHeight = height;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = static_cast<WORD>(bits);
    dib.header.biCompression = BI_RGB;
    return dib;
}

// The colours of a bitmap's pixels, read through a memory DC, top row first.
std::vector<COLORREF> pixelsOf(HDC reference, HBITMAP bitmap, int width, int height) {
    HDC memory = CreateCompatibleDC(reference);
    HGDIOBJ old = SelectObject(memory, bitmap);
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out.push_back(pixelAt(memory, x, y));
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    return out;
}

int bitsPerPixel(HBITMAP bitmap) {
    BITMAP info{};
    return GetObjectA(bitmap, sizeof info, &info) ? info.bmBitsPixel : 0;
}

TEST(WinDitheredBitmap, TrueColourDibOnAMonochromePrinterKeepsBlackAndWhite) {
    Dc dc(smallPrinter(1));
    TestPrinter printer(0);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    ASSERT_EQ(printer.ps()->pixel_format, DKBMF_PAL1);
    // Bottom-up rows of 4 pixels (12 bytes, already aligned): bottom row white, black, white,
    // black; top row black, black, white, white.
    Dib dib = dibOf(4, 2, 24);
    std::vector<std::uint8_t> bits = {255, 255, 255, 0, 0, 0, 255, 255, 255, 0,   0,   0,
                                      0,   0,   0,   0, 0, 0, 255, 255, 255, 255, 255, 255};
    HBITMAP bitmap =
        printer.CreateDitheredDIBitmap(reinterpret_cast<BITMAPINFO*>(&dib), bits.data());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitsPerPixel(bitmap), 1);
    const COLORREF k = RGB(0, 0, 0), w = RGB(255, 255, 255);
    EXPECT_EQ(pixelsOf(dc.get(), bitmap, 4, 2), (std::vector<COLORREF>{k, k, w, w, w, k, w, k}));
    DeleteObject(bitmap);
    EXPECT_EQ(printer.CreateDitheredDIBitmap(nullptr, bits.data()), nullptr);
    EXPECT_EQ(printer.CreateDitheredDIBitmap(reinterpret_cast<BITMAPINFO*>(&dib), nullptr),
              nullptr);
}

TEST(WinDitheredBitmap, IndexedDibOnASixteenColourPrinterTakesItsTableColours) {
    // Sixteen colours on a driver whose bitmaps hold true colour, so the pixels read back exactly.
    Dc dc(smallPrinter(24));
    TestPrinter printer(0);
    ASSERT_EQ(printer.Initialize(dc.get(), 16, 0), 1);
    ASSERT_EQ(printer.ps()->pixel_format, DKBMF_PAL8);
    ASSERT_EQ(printer.ps()->depth_class, drawkit::imaging::kDepthStd16);
    // A 4-bit DIB whose table lists red, blue, white and black in its own order; one row.
    Dib dib = dibOf(4, 1, 4);
    dib.header.biClrUsed = 4;
    dib.colours[0] = RGBQUAD{0, 0, 255, 0};
    dib.colours[1] = RGBQUAD{255, 0, 0, 0};
    dib.colours[2] = RGBQUAD{255, 255, 255, 0};
    dib.colours[3] = RGBQUAD{0, 0, 0, 0};
    std::vector<std::uint8_t> bits = {0x01, 0x23, 0, 0};
    HBITMAP bitmap =
        printer.CreateDitheredDIBitmap(reinterpret_cast<BITMAPINFO*>(&dib), bits.data());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(
        pixelsOf(dc.get(), bitmap, 4, 1),
        (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0)}));
    DeleteObject(bitmap);
}

TEST(WinDitheredBitmap, TrueColourDibOnAPaletteDisplayHoldsIndexesOfTheLibraryColours) {
    gdi::DeviceProfile profile = gdi::paletteDisplay8();
    profile.horz_res = 32;
    profile.vert_res = 32;
    Dc dc(profile);
    Reach<CDKWINDISPLAY> display(0);
    ASSERT_EQ(display.Initialize(dc.get(), nullptr, 1, 0), 1);
    ASSERT_EQ(display.ps()->depth_class, drawkit::imaging::kDepthFixed256);
    // Colours of the library's grid, blue-green-red in the DIB.
    const std::uint8_t rgb[4][3] = {{0, 0, 0}, {128, 128, 128}, {64, 32, 128}, {255, 0, 0}};
    Dib dib = dibOf(4, 1, 24);
    std::vector<std::uint8_t> bits;
    for (const auto& c : rgb) {
        bits.push_back(c[2]);
        bits.push_back(c[1]);
        bits.push_back(c[0]);
    }
    HBITMAP bitmap =
        display.CreateDitheredDIBitmap(reinterpret_cast<BITMAPINFO*>(&dib), bits.data());
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_GT(GetObjectA(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmBitsPixel, 8);
    ASSERT_NE(info.bmBits, nullptr);
    const auto* indexes = static_cast<const std::uint8_t*>(info.bmBits);
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_GE(indexes[x], 10);
        EXPECT_LE(indexes[x], 245);
        const drawkit::imaging::PaletteEntry& e = drawkit::imaging::kFixedPalette256[indexes[x]];
        EXPECT_EQ((std::vector<int>{e.r, e.g, e.b}),
                  (std::vector<int>{rgb[x][0], rgb[x][1], rgb[x][2]}));
    }
    DeleteObject(bitmap);
}

}  // namespace
