// Logical palettes and the system palette of palette devices (the device surface's colour
// table, whose indexes 0..9 and 246..255 hold the static colours).
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "state.h"

using namespace platform::gdi;

namespace {

// Gate for the calls that touch the system colour table: memory DCs and surfaces of other depths
// are turned away. SetSystemPaletteUse writes indexes up to 255, so it counts on the 256 entries
// of an 8-bit surface.
bool isPaletteDevice(const Dc& dc) {
    return dc.kind == DcKind::Device && dc.profile.size_palette > 0 && dc.device_surface &&
           dc.device_surface->bitsPerPixel() == 8;
}

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    // An empty palette is refused, so one made here has at least one entry for nearestIndex to
    // choose from.
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) return nullptr;
    Lock lock(registry().mutex);
    auto p = std::make_shared<Palette>();
    // palPalEntry is declared with one element but runs on past the structure, so the caller must
    // supply palNumEntries entries in one block.
    const PALETTEENTRY* entries = palette->palPalEntry;
    p->entries.assign(entries, entries + palette->palNumEntries);
    return handleOf<HPALETTE>(addObject(p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    auto p = findAs<Palette>(palette, Kind::Palette);
    // Both handles are checked before anything changes; a failed call leaves the old palette
    // selected and its count as it was.
    if (!dc || !p) return nullptr;
    note(*dc, "SelectPalette", palette, background);
    // The id is read first, since the DC lets go of the old palette below. The old count drops
    // before the new one rises, so reselecting the same palette leaves its count unchanged.
    const std::uint64_t old = dc->state.palette->id;
    --dc->state.palette->selected;
    dc->state.palette = p;
    ++p->selected;
    // The map was built from the old palette's entries. Selecting maps nothing; RealizePalette has
    // to fill it again, and reads the background flag set here to decide whose slots it may take.
    dc->realised.clear();
    dc->palette_in_background = background != FALSE;
    return handleOf<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return static_cast<UINT>(-1);
    note(*dc, "RealizePalette");
    const auto& entries = dc->state.palette->entries;
    if (!isPaletteDevice(*dc)) return 0;
    // A palette realised in the foreground takes the free system slots over from the first one;
    // one realised in the background only takes slots no other palette claimed, and otherwise
    // shares the nearest colour. Entries that may collapse use an equal colour when there is
    // one. Static slots stay as they are unless SYSPAL_NOSTATIC gave them up. The result counts
    // the system slots whose colour changed.
    Surface& system = *dc->device_surface;
    auto& table = system.colourTable();
    // Claims live on the surface, so they are shared between the DCs that draw on it. The resize
    // keeps earlier claims and adds new slots as unclaimed.
    auto& claimed = system.claimedSlots();
    claimed.resize(table.size(), false);
    if (!dc->palette_in_background) std::fill(claimed.begin(), claimed.end(), false);
    // Half of the reserved colours lie at each end of the table: with 20 reserved out of 256,
    // reserved is 10 and last_free is 256 - 1 - 10 = 245, so slots 10..245 can be handed out.
    const int reserved = dc->system_palette_use == SYSPAL_STATIC ? dc->profile.num_reserved / 2 : 0;
    const int last_free = static_cast<int>(table.size()) - 1 - reserved;
    int next = reserved;
    // next only moves forward, so one call gives no slot out twice, and once the range is used up
    // the answer stays -1.
    const auto freeSlot = [&]() -> int {
        while (next <= last_free && claimed[static_cast<std::size_t>(next)]) ++next;
        return next <= last_free ? next++ : -1;
    };
    std::vector<std::uint32_t> map(entries.size(), 0);
    UINT mapped = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PALETTEENTRY e = entries[i];
        // An explicit entry names a system slot instead of a colour: red 5 with green 1 gives
        // 0x105, cut to index 5. It neither claims the slot nor changes its colour.
        if (e.peFlags & PC_EXPLICIT) {
            map[i] = (static_cast<std::uint32_t>(e.peRed) |
                      (static_cast<std::uint32_t>(e.peGreen) << 8)) &
                     0xFFu;
            continue;
        }
        const RGBQUAD want{e.peBlue, e.peGreen, e.peRed, 0};
        if (!(e.peFlags & PC_NOCOLLAPSE)) {
            // The search covers the static slots and those filled earlier in this loop, so if the
            // first of two equal entries takes slot 10, the second maps to 10 as well.
            const auto found = std::find_if(table.begin(), table.end(), [&](const RGBQUAD& q) {
                return q.rgbRed == want.rgbRed && q.rgbGreen == want.rgbGreen &&
                       q.rgbBlue == want.rgbBlue;
            });
            if (found != table.end()) {
                map[i] = static_cast<std::uint32_t>(found - table.begin());
                continue;
            }
        }
        const int slot = freeSlot();
        if (slot < 0) {
            map[i] = nearestIndex(table, RGB(e.peRed, e.peGreen, e.peBlue));
            continue;
        }
        RGBQUAD& q = table[static_cast<std::size_t>(slot)];
        // Compared before the slot is overwritten, as afterwards the two would be equal and no
        // change would be counted.
        if (q.rgbRed != want.rgbRed || q.rgbGreen != want.rgbGreen || q.rgbBlue != want.rgbBlue)
            ++mapped;
        q = want;
        claimed[static_cast<std::size_t>(slot)] = true;
        map[i] = static_cast<std::uint32_t>(slot);
    }
    dc->realised = std::move(map);
    return mapped;
}

BOOL UpdateColors(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "UpdateColors");
    return TRUE;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
    Lock lock(registry().mutex);
    auto p = findAs<Palette>(palette, Kind::Palette);
    if (!p) return 0;
    if (!out) return static_cast<UINT>(p->entries.size());
    if (start >= p->entries.size()) return 0;
    // The start check above keeps this unsigned subtraction from wrapping. With 16 entries, start
    // 10 and count 20, n is min(20, 6) = 6.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
    std::copy_n(p->entries.begin() + start, n, out);
    return n;
}

// Changes the palette object alone: a DC that has realised it keeps its old map and system colours
// until RealizePalette runs again.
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
        // The first ten statics go to 0..9 and the other ten to 246..255, so i = 9 writes slots 9
        // and 255.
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
    // The mask drops the COLORREF's top byte, which may hold a palette flag. The index returned
    // counts within this logical palette, not the system table.
    return nearestIndex(table, colour & 0xFFFFFFu);
}
