// Enhanced-metafile bytes from outside, loaded and played onto a small raster.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

namespace {

// The font library stays open for the whole run, as in a program that shows text: metafiles
// that make and delete fonts then do not start and stop it for every input.
void keepFontsOpen() {
    static const bool kept = [] {
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32A(dc, "x", 1, &size);
        DeleteDC(dc);
        return true;
    }();
    (void)kept;
}

}  // namespace

// Fontconfig keeps its patterns behind offset-encoded pointers that the leak checker cannot
// follow: what it holds is reported as lost while it is still in use. Leaks of our own code
// still show.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    keepFontsOpen();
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
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
    return 0;
}
