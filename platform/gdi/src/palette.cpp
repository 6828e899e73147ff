// Logical palettes and the system palette of palette devices (the device surface's colour
// table, whose indexes 0..9 and 246..255 hold the static colours).
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "state.h"

using namespace platform::gdi;

namespace {

bool isPaletteDevice(const Dc& dc) {
    return dc.kind == DcKind::Device && dc.profile.size_palette > 0 && dc.device_surface &&
           dc.device_surface->bitsPerPixel() == 8;
}

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) return nullptr;
    Lock lock(registry().mutex);
    auto p = std::make_shared<Palette>();
    const PALETTEENTRY* entries = palette->palPalEntry;
    p->entries.assign(entries, entries + palette->palNumEntries);
    return handleOf<HPALETTE>(addObject(p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    auto p = findAs<Palette>(palette, Kind::Palette);
    if (!dc || !p) return nullptr;
    note(*dc, "SelectPalette", palette, background);
    const std::uint64_t old = dc->state.palette->id;
    --dc->state.palette->selected;
    dc->state.palette = p;
    ++p->selected;
    dc->realised.clear();
    return handleOf<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return static_cast<UINT>(-1);
    note(*dc, "RealizePalette");
    const auto& entries = dc->state.palette->entries;
    if (!isPaletteDevice(*dc)) return 0;
    // Entries that may not collapse take free system slots in order; the others map onto an
    // equal colour when there is one, else also take a slot. Static slots stay as they are
    // unless SYSPAL_NOSTATIC gave them up.
    auto& table = dc->device_surface->colourTable();
    const int reserved = dc->system_palette_use == SYSPAL_STATIC ? dc->profile.num_reserved / 2 : 0;
    const int first_free = reserved, last_free = 255 - reserved;
    std::vector<std::uint32_t> map(entries.size(), 0);
    int next = first_free;
    UINT mapped = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PALETTEENTRY e = entries[i];
        if (e.peFlags & PC_EXPLICIT) {
            map[i] = (static_cast<std::uint32_t>(e.peRed) |
                      (static_cast<std::uint32_t>(e.peGreen) << 8)) &
                     0xFFu;
            continue;
        }
        if (!(e.peFlags & PC_NOCOLLAPSE)) {
            const auto found = std::find_if(table.begin(), table.end(), [&](const RGBQUAD& q) {
                return q.rgbRed == e.peRed && q.rgbGreen == e.peGreen && q.rgbBlue == e.peBlue;
            });
            if (found != table.end()) {
                map[i] = static_cast<std::uint32_t>(found - table.begin());
                continue;
            }
        }
        if (next > last_free) {
            map[i] = nearestIndex(table, RGB(e.peRed, e.peGreen, e.peBlue));
            continue;
        }
        table[next] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
        map[i] = static_cast<std::uint32_t>(next++);
        ++mapped;
    }
    dc->realised = std::move(map);
    return mapped;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
    Lock lock(registry().mutex);
    auto p = findAs<Palette>(palette, Kind::Palette);
    if (!p) return 0;
    if (!out) return static_cast<UINT>(p->entries.size());
    if (start >= p->entries.size()) return 0;
    const UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
    std::copy_n(p->entries.begin() + start, n, out);
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* in) {
    Lock lock(registry().mutex);
    auto p = findAs<Palette>(palette, Kind::Palette);
    if (!p || !in || start >= p->entries.size()) return 0;
    const UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
    std::copy_n(in, n, p->entries.begin() + start);
    return n;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* out) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !isPaletteDevice(*dc)) return 0;
    const auto& table = dc->device_surface->colourTable();
    if (!out) return static_cast<UINT>(table.size());
    if (start >= table.size()) return 0;
    const UINT n = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    for (UINT i = 0; i < n; ++i) {
        const RGBQUAD q = table[start + i];
        out[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return n;
}

UINT SetSystemPaletteUse(HDC hdc, UINT use) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !isPaletteDevice(*dc) || use < SYSPAL_STATIC || use > SYSPAL_NOSTATIC256)
        return SYSPAL_ERROR;
    note(*dc, "SetSystemPaletteUse", use);
    const UINT old = dc->system_palette_use;
    dc->system_palette_use = use;
    if (use == SYSPAL_STATIC) {
        // The static colours come back into their slots.
        auto& table = dc->device_surface->colourTable();
        const auto& statics = staticColours();
        for (int i = 0; i < 10; ++i) {
            table[i] = RGBQUAD{statics[i].peBlue, statics[i].peGreen, statics[i].peRed, 0};
            table[246 + i] =
                RGBQUAD{statics[10 + i].peBlue, statics[10 + i].peGreen, statics[10 + i].peRed, 0};
        }
    }
    return old;
}

UINT GetSystemPaletteUse(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc && isPaletteDevice(*dc) ? dc->system_palette_use : SYSPAL_ERROR;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    Lock lock(registry().mutex);
    auto p = findAs<Palette>(palette, Kind::Palette);
    if (!p) return CLR_INVALID;
    std::vector<RGBQUAD> table;
    for (const auto& e : p->entries) table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    return nearestIndex(table, colour & 0xFFFFFFu);
}
