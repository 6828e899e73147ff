// DrawText with any UTF-16 text (lone surrogates, line feeds, prefixes, tabs) and any format
// flags in any rectangle: a height and a rectangle within reason, never a crash or a hang.
//
// Input: 4 bytes of format flags, 1 byte each of rectangle width and height, 1 byte of tab
// length, then the text as little-endian UTF-16 units (at most 512).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"

namespace {

constexpr std::size_t kHeader = 7;
constexpr std::size_t kMaxUnits = 512;

// One DC for every input, made before the first (the font caches live as long as it does).
HDC surface() {
    static HDC dc = [] {
        const HDC made = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader =
            BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 96, -48, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        SelectObject(made, CreateDIBSection(made, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        SelectObject(made, GetStockObject(DEFAULT_GUI_FONT));
        return made;
    }();
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const UINT format = static_cast<UINT>(data[0]) | (static_cast<UINT>(data[1]) << 8) |
                        (static_cast<UINT>(data[2]) << 16) | (static_cast<UINT>(data[3]) << 24);
    const int width = data[4] - 16;  // some rectangles are inside out
    const int height = data[5] - 16;
    std::vector<WCHAR> text;
    for (std::size_t i = kHeader; i + 1 < size && text.size() < kMaxUnits; i += 2)
        text.push_back(static_cast<WCHAR>(data[i] | (data[i + 1] << 8)));
    const HDC dc = surface();

    RECT box{4, 4, 4 + width, 4 + height};
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), data[6] & 0x1F, data[6] >> 5, 0, 0};
    const int drawn = DrawTextExW(dc, text.data(), static_cast<int>(text.size()), &box,
                                  format & ~DT_CALCRECT, &params);
    // Placed text answers its offset from the top; only an inside-out box puts that above it.
    if ((height >= 0 && drawn < 0) || params.uiLengthDrawn > text.size()) std::abort();

    RECT measure{0, 0, width, 0};
    const int measured =
        DrawTextW(dc, text.data(), static_cast<int>(text.size()), &measure, format | DT_CALCRECT);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // At most one line per unit and one for the text after the last line feed.
    if (measured < 0 || measured > (static_cast<int>(text.size()) + 1) * tm.tmHeight ||
        measure.bottom != measured)
        std::abort();
    return 0;
}
