// Enhanced-metafile bytes from outside, loaded and played onto a small raster.
#include <cstddef>
#include <cstdint>

#include "../gdi_fonts_open.h"
#include "platform/gdi/gdi.h"

// Loads the input as an enhanced metafile and plays it into a 64 by 64, 24-bit bitmap in a memory
// DC, all of them made and released within the call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz_support::keepFontsOpen();
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!emf) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, 64, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT frame{0, 0, 64, 64};
    PlayEnhMetaFile(dc, emf, &frame);
    // A bitmap cannot be deleted while a DC still holds it, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
    return 0;
}
