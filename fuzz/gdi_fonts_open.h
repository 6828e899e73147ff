#pragma once
// What the metafile players' fuzz targets share: metafiles make, use and delete fonts, and the
// font library must neither start and stop for every input nor be taken for a leak.
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

namespace fuzz_support {

// The font library stays open for the whole run, as in a program that shows text: metafiles
// that make and delete fonts then do not start and stop it for every input.
inline void keepFontsOpen() {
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

}  // namespace fuzz_support

// Fontconfig keeps its patterns behind offset-encoded pointers that the leak checker cannot
// follow: what it holds is reported as lost while it is still in use. Leaks of our own code
// still show. (Included by one source of each fuzz target.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
