/*
 * Gives drawing tests a DC with its own bitmap, white at the start, and turns its pixels into text
 * that can be compared or printed on failure. The constructor builds the bitmap and selects it,
 * grid() reads the surface back, and the destructor undoes the selection before freeing anything.
 * rows() builds expected text in the same form as grid().
 */
#pragma once
// A small memory DC over a 24-bit DIB section, and raster expectations as text grids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

namespace gdi_test {

struct MemoryDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap the DC came with, put back by the destructor.
    HGDIOBJ old = nullptr;
    // Pixel memory that belongs to the bitmap and goes with it; it is not freed separately.
    void* bits = nullptr;

    MemoryDc(int width, int height, int bpp = 24) {
        dc = CreateCompatibleDC(nullptr);
        // BITMAPINFO itself declares a single colour, so the buffer leaves room for the 256
        // entries an 8-bit bitmap needs.
        std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        *h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                              width,
                              height,
                              1,
                              static_cast<WORD>(bpp),
                              BI_RGB,
                              0,
                              0,
                              0,
                              0,
                              0};
        auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
        // Only 1 and 8 bits per pixel get a colour table: black and white, or greys whose index
        // equals their level.
        if (bpp == 1) {
            table[0] = RGBQUAD{0, 0, 0, 0};
            table[1] = RGBQUAD{255, 255, 255, 0};
        } else if (bpp == 8) {
            for (int i = 0; i < 256; ++i) {
                const auto grey = static_cast<BYTE>(i);
                table[i] = RGBQUAD{grey, grey, grey, 0};
            }
        }
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                  &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        // The tests take white to mean untouched, so the whole surface is filled first.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~MemoryDc() {
        // A bitmap still selected cannot be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would free the same handles a second time.
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    // '#' for pixels that are not white, '.' for white.
    std::string grid() const {
        const auto image = platform::gdi::surfaceImage(dc);
        std::string out;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x)
                out += image.at(x, y) == RGB(255, 255, 255) ? '.' : '#';
            out += '\n';
        }
        return out;
    }
};

// Ends each line with a newline, the last included, as grid() does: {"#.", ".."} becomes
// "#.\n..\n".
inline std::string rows(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

}  // namespace gdi_test
