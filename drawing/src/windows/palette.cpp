// CDKWINPALETTE: the library's logical palette of 236 colours (or the caller's) between the
// display's static colours, shared by every caller of the process through one counted instance.
#include "windows/palette.h"

#include <algorithm>
#include <new>
#include <vector>

#include "drawkit/windows.h"
#include "imaging/colour_sets.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace {

// The one instance of the process; callers use it from their user-interface thread.
CDKWINPALETTE* g_shared = nullptr;

// With 236 colours from index 10, the library takes entries 10 to 245 of the fixed table and skips
// ten at each end.
constexpr int kFirstLibraryIndex = 10;
constexpr int kLibraryColours = 236;

}  // namespace

namespace drawkit::win {

// The clamps run in a fixed order, so that the subtraction that cuts `count` cannot wrap below
// zero. With 20 reserved colours `half` is 10: first 0 and count 236 become 10 and 236, ending
// exactly at 246, so nothing is cut; first 200 and count 100 keep 200 and are cut to 46.
void paletteLayout(const PALETTEENTRY* system, int reserved, unsigned first, unsigned count,
                   const unsigned char* entries, int bgr, PALETTEENTRY* out) {
    const unsigned half = static_cast<unsigned>(std::max(0, std::min(reserved, 256)) / 2);
    if (first < half) first = half;
    // A start inside the upper static half leaves no room: the count drops to 0 and `first` goes
    // back to `half`, so all entries keep the system colours.
    if (first >= 256 - half) count = 0;
    if (count == 0) first = half;
    if (first + count > 256 - half) count = 256 - half - first;
    for (unsigned i = 0; i < 256; ++i) {
        PALETTEENTRY e = system[i];
        // PC_NOCOLLAPSE makes GDI give the colour an unused system entry instead of matching it to
        // an existing one.
        e.peFlags = (i < half || i >= 256 - half) ? 0 : PC_NOCOLLAPSE;
        if (i >= first && i < first + count && entries) {
            const unsigned char* c = entries + std::size_t(i - first) * 4;
            e.peRed = bgr ? c[2] : c[0];
            e.peGreen = c[1];
            e.peBlue = bgr ? c[0] : c[2];
        }
        out[i] = e;
    }
}

}  // namespace drawkit::win

// The object owns its GDI palette.
CDKWINPALETTE::~CDKWINPALETTE() {
    if (m_palette) DeleteObject(m_palette);
}

// Success does not imply a palette: with `no_palette` and no entries of the caller's, only the
// colour count is read and `m_palette` is not created. The other methods therefore test
// `m_palette` first.
int CDKWINPALETTE::Initialize(HWND window, int bgr, unsigned short first, unsigned short count,
                              const unsigned char* entries, int no_palette) {
    if (!window) return 0;
    if (entries) no_palette = 0;
    HDC hdc = GetDC(window);
    if (!hdc) {
        m_device_colours = 2;
        return 0;
    }
    m_device_colours = GetDeviceCaps(hdc, SIZEPALETTE);
    if (no_palette) {
        const int depth = GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL);
        // NUMCOLORS is only asked below 8 bits, as GDI reports -1 for deeper devices; from 8 bits
        // up the count is 256.
        m_device_colours = depth < 8 ? GetDeviceCaps(hdc, NUMCOLORS) : 256;
        ReleaseDC(window, hdc);
        return 1;
    }
    // Declared outside the branch because `entries` may point here until paletteLayout has read
    // it.
    unsigned char library[kLibraryColours * 4];
    if (!entries) {
        for (int i = 0; i < kLibraryColours; ++i) {
            const auto& c = drawkit::imaging::kFixedPalette256[std::size_t(kFirstLibraryIndex + i)];
            library[i * 4] = c.r;
            library[i * 4 + 1] = c.g;
            library[i * 4 + 2] = c.b;
            library[i * 4 + 3] = 0;
        }
        entries = library;
        count = kLibraryColours;
        bgr = 0;
    }
    // A repeated call replaces the palette; the pointer is cleared so that a later failure leaves
    // no deleted handle.
    if (m_palette) {
        DeleteObject(m_palette);
        m_palette = nullptr;
    }
    PALETTEENTRY system[256]{};
    GetSystemPaletteEntries(hdc, 0, 256, system);
    // LOGPALETTE already holds one entry, hence 255 more for 256.
    std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    drawkit::win::paletteLayout(system, GetDeviceCaps(hdc, NUMRESERVED), first, count, entries, bgr,
                                logical->palPalEntry);
    m_palette = CreatePalette(logical);
    if (!m_palette) {
        ReleaseDC(window, hdc);
        return 0;
    }
    // The switch ends at SYSPAL_STATIC, so the static colours stay reserved.
    SetSystemPaletteUse(hdc, SYSPAL_NOSTATIC);
    SetSystemPaletteUse(hdc, SYSPAL_STATIC);
    HPALETTE previous = ::SelectPalette(hdc, m_palette, FALSE);
    RealizePalette(hdc);
    ::SelectPalette(hdc, previous, TRUE);
    // Resets the mapping of the palette, so that its next RealizePalette maps it afresh.
    UnrealizeObject(m_palette);
    RealizePalette(hdc);
    ReleaseDC(window, hdc);
    return 1;
}

// Realizes as a foreground palette (FALSE) and then puts the DC's previous palette back. Returns 1
// when RealizePalette reported a nonzero result.
int CDKWINPALETTE::QueryNewPalette(HWND window) {
    if (!m_palette || !window) return 0;
    HDC hdc = GetDC(window);
    if (!hdc) return 0;
    HPALETTE previous = ::SelectPalette(hdc, m_palette, FALSE);
    const UINT mapped = RealizePalette(hdc);
    ::SelectPalette(hdc, previous, TRUE);
    RealizePalette(hdc);
    // Colours moved in the system palette: what the window shows must be painted again.
    if (mapped) InvalidateRect(window, nullptr, TRUE);
    ReleaseDC(window, hdc);
    return mapped ? 1 : 0;
}

int CDKWINPALETTE::PaletteChanged(HWND window, unsigned int changing) {
    if (!m_palette || !window) return 0;
    // The window that caused the change is skipped; answering its own realization could set off an
    // endless round of changes.
    if (reinterpret_cast<std::uintptr_t>(window) == changing) return 0;
    HDC hdc = GetDC(window);
    if (!hdc) return 0;
    // TRUE selects it as a background palette, so this window does not take entries from the
    // active one.
    HPALETTE previous = ::SelectPalette(hdc, m_palette, TRUE);
    const UINT mapped = RealizePalette(hdc);
    ::SelectPalette(hdc, previous, TRUE);
    RealizePalette(hdc);
    if (mapped) UpdateColors(hdc);
    ReleaseDC(window, hdc);
    return mapped ? 1 : 0;
}

// Only selects; realizing is left to the caller. Without a palette this is a successful no-op.
int CDKWINPALETTE::SelectPalette(HDC hdc) {
    if (!hdc) return 0;
    if (m_palette) ::SelectPalette(hdc, m_palette, FALSE);
    return 1;
}

// Selecting the stock palette takes ours out of the DC, which must happen before the palette is
// deleted.
int CDKWINPALETTE::UnSelectPalette(HDC hdc) {
    if (!hdc) return 0;
    if (m_palette)
        ::SelectPalette(hdc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    return 1;
}

// The last reference clears the shared pointer before deletion, so that the next
// dkWinPaletteCreate builds a new instance.
void CDKWINPALETTE::Release() {
    if (m_references > 1) {
        --m_references;
        return;
    }
    if (g_shared == this) g_shared = nullptr;
    delete this;
}

// `window` and `no_palette` count only while there is no shared instance; later callers get the
// existing one as it was set up.
int dkWinPaletteCreate(CDKWINPALETTE** out, HWND window, int no_palette) {
    if (!out) return 0;
    *out = nullptr;
    if (!g_shared) {
        auto* palette = new (std::nothrow) CDKWINPALETTE;
        if (!palette) return 0;
        if (!palette->Initialize(window, 0, 0, 0, nullptr, no_palette)) {
            delete palette;
            return 0;
        }
        g_shared = palette;
    }
    // Each successful call adds one reference, to be given back with one Release.
    ++g_shared->m_references;
    *out = g_shared;
    return 1;
}
