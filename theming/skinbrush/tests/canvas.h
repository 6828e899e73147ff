#pragma once
// A memory DC with a top-down DIB section for the drawing tests, journaling its calls.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

namespace skinbrush_test {

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;

    // A device DC of the given depth (memory DCs report the screen's depth, and the functions
    // choose their path by the target's depth).
    Canvas(int w, int h, int bpp) : width(w), height(h) {
        platform::gdi::DeviceProfile profile = platform::gdi::display24();
        profile.bits_per_pixel = bpp;
        profile.horz_res = w;
        profile.vert_res = h;
        dc = platform::gdi::createDeviceDC(profile);
        platform::gdi::setJournal(dc, true);
    }
    ~Canvas() { DeleteDC(dc); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    COLORREF at(int x, int y) const { return platform::gdi::surfaceImage(dc).at(x, y); }
    std::vector<std::string> calls() const { return platform::gdi::journal(dc); }
    // The journal lines that start with `name`.
    std::vector<std::string> callsOf(const std::string& name) const {
        std::vector<std::string> out;
        for (const std::string& line : calls())
            if (line.rfind(name + "(", 0) == 0) out.push_back(line);
        return out;
    }
};

// A 32-bit top-down DIB section with the given pixels (0xAARRGGBB, premultiplied), row by row.
inline HBITMAP makeDib32(int w, int h, const std::vector<std::uint32_t>& pixels) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr)
        std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
    return bitmap;
}

// The pixels of a 32-bit bitmap, top row first.
inline std::vector<std::uint32_t> dibPixels(HBITMAP bitmap, int w, int h) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    GetBitmapBits(bitmap, static_cast<LONG>(out.size() * 4), out.data());
    return out;
}

}  // namespace skinbrush_test
