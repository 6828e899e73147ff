// Windows-metafile bytes from outside (a placeable header is skipped), loaded and enumerated,
// every record played onto a small raster.
#include <cstddef>
#include <cstdint>

#include "../gdi_fonts_open.h"
#include "platform/gdi/gdi.h"

namespace {

// Drops a placeable header if there is one, loads the rest as a Windows metafile and has
// EnumMetaFile hand its records to playRecord, which draws them into a 64 by 64 bitmap.
constexpr std::size_t kPlaceableHeader = 22;

int playRecord(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) {
    PlayMetaFileRecord(hdc, table, record, static_cast<UINT>(objects));
    // Nonzero keeps the enumeration going; zero would end it after this record.
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz_support::keepFontsOpen();
    if (size >= kPlaceableHeader && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 &&
        data[3] == 0x9A) {
        data += kPlaceableHeader;
        size -= kPlaceableHeader;
    }
    HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(size), data);
    if (!wmf) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, 64, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Viewport extents are ignored in the default MM_TEXT mode, so the mode is set first. If a
    // record then sets a window extent of 640, ten units map to one pixel.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 64, 64, nullptr);
    EnumMetaFile(dc, wmf, playRecord, 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteMetaFile(wmf);
    return 0;
}
