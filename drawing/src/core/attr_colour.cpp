// Colours, the palette and the colour transfer maps of the attribute set.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/object.h"
#include "core/result.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Palette entries 0 to 15, as red, green, blue. The row number is the palette index, so changing
// the order changes what ColorSetIndex yields for these indexes.
constexpr std::uint8_t kFixed16[16][3] = {
    {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x80, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80}, {0x80, 0x00, 0x00},
    {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00},
    {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}};
// Full-strength hues for entries 32 to 239. Each row grows into 16 neighbouring entries in
// makeDefaultPalette, and 32 + 13 × 16 = 240 is exactly where the browns begin.
constexpr std::uint8_t kHues[13][3] = {{0xFF, 0x00, 0x00}, {0xFF, 0x7F, 0x00}, {0xFF, 0xFF, 0x00},
                                       {0x7F, 0xFF, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0x7F},
                                       {0x00, 0xFF, 0xFF}, {0x00, 0xAA, 0xFF}, {0x00, 0x55, 0xFF},
                                       {0x00, 0x00, 0xFF}, {0x7F, 0x00, 0xFF}, {0xFF, 0x00, 0xFF},
                                       {0xFF, 0x00, 0x7F}};
// Entries 240 to 255, packed as 0xRRGGBB and running from dark to light.
constexpr std::uint32_t kBrowns[16] = {0x33290F, 0x473817, 0x61451C, 0x734F24, 0x875C29, 0x9C632B,
                                       0xB0692B, 0xC77030, 0xCC8747, 0xD48F57, 0xDB9C69, 0xE3A878,
                                       0xE8B38C, 0xF0C49C, 0xF7CFB0, 0xFFE0C7};

// Builds the table at compile time, four bytes per entry. The fourth byte is the transparency; put
// never writes it, so it keeps the zero of the initialiser and every default entry is opaque.
constexpr std::array<std::uint8_t, 1024> makeDefaultPalette() {
    std::array<std::uint8_t, 1024> p{};
    auto put = [&p](int index, int r, int g, int b) {
        p[index * 4] = static_cast<std::uint8_t>(r);
        p[index * 4 + 1] = static_cast<std::uint8_t>(g);
        p[index * 4 + 2] = static_cast<std::uint8_t>(b);
    };
    for (int i = 0; i < 16; ++i) put(i, kFixed16[i][0], kFixed16[i][1], kFixed16[i][2]);
    // Multiplying by 0x11 spreads 16 greys evenly from 0 to 255, since 15 × 17 = 255.
    for (int i = 0; i < 16; ++i) put(16 + i, i * 0x11, i * 0x11, i * 0x11);
    for (int f = 0; f < 13; ++f) {
        int base = 32 + f * 16;
        for (int j = 0; j < 7; ++j) {
            // The scale runs 123, 145 and so on up to 255 at j = 6, so base + 6 holds the pure hue
            // and the six entries before it are darker shades.
            int k = 0x7B + 0x16 * j;
            put(base + j, kHues[f][0] * k / 0xFF, kHues[f][1] * k / 0xFF, kHues[f][2] * k / 0xFF);
        }
        for (int k = 1; k <= 9; ++k) {
            // Moves a channel towards 255 by 22k/255 of the remaining distance; doubling both
            // terms and adding 0xFF rounds to the nearest integer. A channel of 0 becomes 22 at k
            // = 1 and 198 at k = 9, while a channel of 255 stays put, so the tints stop short of
            // white.
            auto tint = [k](int c) { return c + ((0xFF - c) * 0x16 * k * 2 + 0xFF) / (2 * 0xFF); };
            put(base + 6 + k, tint(kHues[f][0]), tint(kHues[f][1]), tint(kHues[f][2]));
        }
    }
    for (int i = 0; i < 16; ++i) {
        put(240 + i, (kBrowns[i] >> 16) & 0xFF, (kBrowns[i] >> 8) & 0xFF, kBrowns[i] & 0xFF);
    }
    return p;
}

constexpr std::array<std::uint8_t, 1024> kDefaultPaletteTable = makeDefaultPalette();

// A map block is three tables of 256 bytes: red at 0, green at 256, blue at 512. A null block
// means identity, which lets callers pass absent maps without a test.
std::uint8_t mapChannel(const std::uint8_t* maps, int channel, std::uint8_t value) {
    return maps ? maps[channel * 256 + value] : value;
}

// The upper half of the range counts as transparent, and the range depends on the set's colour16
// flag. The value 128 is transparent in 8-bit mode but opaque in 16-bit mode.
bool isTransparent(const DKATTRS* attrs, unsigned short t) {
    return attrs->colour16 ? t > 32767 : (t & 0xFF) > 127;
}

// In 16-bit mode the high byte is the 8-bit value, so 0x12FF gives 0x12. In 8-bit mode whatever is
// above the low byte is dropped.
std::uint8_t componentByte(const DKATTRS* attrs, unsigned short v) {
    return static_cast<std::uint8_t>(attrs->colour16 ? v >> 8 : v & 0xFF);
}

// Indexes the set without a range check, so the slot must already have been resolved, as the
// CDKBASE methods do with colourSlot.
DKCOLOUR& colourRecord(DKATTRS* attrs, unsigned char slot, int foreground) {
    return foreground ? attrs->colours[slot].fore : attrs->colours[slot].back;
}

}  // namespace

// The address matters as much as the contents: a set whose palette pointer equals this one uses
// the shared constant table, which must be neither written nor freed. Any other pointer is a block
// the set owns.
const std::uint8_t* defaultPalette() { return kDefaultPaletteTable.data(); }

// Derives two things from the set's own maps (dix) and the context's maps (ddx): the combined maps
// and the effective palette. Call it after any change to the palette or to either group of maps.
// Without maps there are no combined maps, and the effective palette is simply the same pointer as
// the palette. In halftone mode the ddx maps are left out.
int mapsRebuild(DKPS* ps, DKATTRS* attrs) {
    const std::uint8_t* ddx = ps->colour_kind == DKCOLOURMODE_HALFTONE ? nullptr : ps->ddx_maps;
    const std::uint8_t* dix = attrs->dix_maps;
    if (!dix && !ddx) {
        dkWinMemFree(attrs->combined_maps);
        attrs->combined_maps = nullptr;
    } else {
        if (!attrs->combined_maps) {
            attrs->combined_maps = static_cast<std::uint8_t*>(dkWinMemAllocNoZ(768));
            if (!attrs->combined_maps) return DKERR_NOMEMORY;
        }
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i) {
                auto v = static_cast<std::uint8_t>(i);
                // The dix map is applied first and the ddx map to its result. If dix takes red 10
                // to 20 and ddx takes 20 to 35, the combined map takes 10 to 35.
                attrs->combined_maps[c * 256 + i] = mapChannel(ddx, c, mapChannel(dix, c, v));
            }
        }
    }
    // Ownership is read from the pointers alone: an effective palette that differs from the
    // palette is a separate block to reuse or free. Code that replaces the palette must therefore
    // move a shared effective pointer along with it before calling this function.
    bool owned = attrs->effective_palette != attrs->palette;
    if (!attrs->combined_maps) {
        if (owned) dkWinMemFree(attrs->effective_palette);
        attrs->effective_palette = attrs->palette;
        return 0;
    }
    auto* effective = owned ? const_cast<std::uint8_t*>(attrs->effective_palette)
                            : static_cast<std::uint8_t*>(dkWinMemAllocNoZ(1024));
    if (!effective) {
        attrs->effective_palette = attrs->palette;
        return DKERR_NOMEMORY;
    }
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            effective[i * 4 + c] = mapChannel(attrs->combined_maps, c, attrs->palette[i * 4 + c]);
        }
        // The transparency byte is no colour channel, so it passes through unmapped.
        effective[i * 4 + 3] = attrs->palette[i * 4 + 3];
    }
    attrs->effective_palette = effective;
    return 0;
}

namespace {

// Stores a colour in a record; converts it for the device unless (in 8-bit mode) an opaque
// colour maps to what an opaque record already holds, or when forced.
int colourStore(DKPS* ps, unsigned char slot, int foreground, unsigned short r, unsigned short g,
                unsigned short b, unsigned short t, unsigned char index, bool force) {
    DKATTRS* attrs = ps->attrs;
    DKCOLOUR& rec = colourRecord(attrs, slot, foreground);
    bool transparent = isTransparent(attrs, t);
    // The maps have 256 entries per channel, so 16-bit components are cut to their high byte
    // before the lookup.
    std::uint8_t mr = mapChannel(attrs->combined_maps, 0, componentByte(attrs, r));
    std::uint8_t mg = mapChannel(attrs->combined_maps, 1, componentByte(attrs, g));
    std::uint8_t mb = mapChannel(attrs->combined_maps, 2, componentByte(attrs, b));
    // The comparison is limited to 8-bit mode because the record's mapped bytes cannot tell close
    // 16-bit colours apart: 0x1234 and 0x1280 both reduce to 0x12.
    bool same = !force && !attrs->colour16 && !transparent && !rec.transparent && mr == rec.red &&
                mg == rec.green && mb == rec.blue;
    if (!same) {
        if (!transparent && ps->colour_to_device) {
            // The converter receives the raw components, not the mapped bytes. If it fails, the
            // assignments below are skipped and the slot is not marked dirty.
            int result = ps->colour_to_device(ps, &rec, r, g, b);
            if (result != 0) return result;
        }
        rec.transparent = transparent;
        rec.index = index;
        rec.red = mr;
        rec.green = mg;
        rec.blue = mb;
    }
    // The unmapped input is kept so that coloursReapply can start again from it when the maps
    // change. Starting from the mapped bytes would apply the maps twice.
    rec.raw_red = r;
    rec.raw_green = g;
    rec.raw_blue = b;
    rec.raw_tran = t;
    markDirty(ps, slot, foreground ? kDirtyFore : kDirtyBack);
    return 0;
}

}  // namespace

// A hook that handles the call replaces the whole operation, and its result is returned as it is.
// The slot must already be resolved.
int colorSetRgbt(DKPS* ps, unsigned char slot, int foreground, unsigned short r, unsigned short g,
                 unsigned short b, unsigned short t, unsigned char index) {
    int hooked;
    if (callHook<DKINFUNC_COLORSETRGBT>(ps, hooked, slot, foreground, r, g, b, t, index)) {
        return hooked;
    }
    return colourStore(ps, slot, foreground, r, g, b, t, index, false);
}

// Sends each stored colour through the current maps again, hook included. A failure does not stop
// the loop; the results are merged, so the remaining colours are still brought up to date.
int coloursReapply(DKPS* ps) {
    DKATTRS* attrs = ps->attrs;
    int result = 0;
    for (unsigned char slot = 0; slot < DKSLOT_COUNT; ++slot) {
        // Odd slots are in use only on a dual context, so they are skipped otherwise.
        if ((slot & 1) && !(ps->flags & DKF_DUAL)) continue;
        for (int fg = 1; fg >= 0; --fg) {
            // A copy, not a reference, because the record itself is rewritten while these values
            // serve as arguments.
            const DKCOLOUR rec = colourRecord(attrs, slot, fg);
            int hooked;
            if (callHook<DKINFUNC_COLORSETRGBT>(ps, hooked, slot, fg, rec.raw_red, rec.raw_green,
                                                rec.raw_blue, rec.raw_tran, rec.index)) {
                result = combineResults(result, hooked);
                continue;
            }
            result =
                combineResults(result, colourStore(ps, slot, fg, rec.raw_red, rec.raw_green,
                                                   rec.raw_blue, rec.raw_tran, rec.index, true));
        }
    }
    return result;
}

// Overwrites part of the palette, or returns to the shared default table when entries is null or
// count is 0. The first change gives the set a private copy. Colour records already set are not
// converted again here.
int colorSetPalette(DKPS* ps, unsigned char first, const std::uint8_t* entries,
                    std::uint16_t count) {
    int hooked;
    if (callHook<DKINFUNC_COLORSETPALETTE>(ps, hooked, first, entries, count)) return hooked;
    DKATTRS* attrs = ps->attrs;
    unsigned start = first;
    unsigned n = count;
    // A range that runs past entry 255 is moved down rather than cut. First 250 with count 10
    // writes entries 246 to 255, and a count of 300 writes the first 256 entries from index 0.
    if (start + n > 256) {
        n = std::min(n, 256u);
        start = 256 - n;
    }
    bool is_private = attrs->palette != defaultPalette();
    attrs->transparent_count = 0;
    if (entries && n != 0) {
        auto* palette = const_cast<std::uint8_t*>(attrs->palette);
        if (!is_private) {
            palette = static_cast<std::uint8_t*>(dkWinMemAllocNoZ(1024));
            if (!palette) return DKERR_NOMEMORY;
            // A full replacement overwrites all 1024 bytes below, so only a partial one needs the
            // defaults underneath.
            if (n < 256) std::memcpy(palette, defaultPalette(), 1024);
            // A shared effective pointer has to follow the palette. Left on the default table, it
            // would look like an owned block to mapsRebuild, which would then write to or free the
            // constant table.
            if (attrs->effective_palette == attrs->palette) attrs->effective_palette = palette;
            attrs->palette = palette;
        }
        std::memcpy(palette + start * 4, entries, n * 4);
        // Scans the whole palette, not just the new entries, and records the lowest two
        // transparent indexes at most.
        for (int i = 0; i < 256 && attrs->transparent_count < 2; ++i) {
            if (palette[i * 4 + 3] > 127) {
                attrs->transparent_index[attrs->transparent_count++] = static_cast<std::uint8_t>(i);
            }
        }
    } else if (is_private) {
        // Must come before the free, while the comparison still holds. Otherwise mapsRebuild would
        // take the released block for a separate effective palette and use it again.
        if (attrs->effective_palette == attrs->palette) attrs->effective_palette = defaultPalette();
        dkWinMemFree(attrs->palette);
        attrs->palette = defaultPalette();
    }
    return mapsRebuild(ps, attrs);
}

namespace {

// New maps from up to three given maps: one map serves all channels when g or b is missing;
// option 1 composes them after the existing maps.
int mapsSet(std::uint8_t** maps, const std::uint8_t* r, const std::uint8_t* g,
            const std::uint8_t* b, std::uint8_t option) {
    // Green and blue count only when both are given; with either one missing, the red map serves
    // all three channels.
    const std::uint8_t* given[3] = {r, g && b ? g : r, g && b ? b : r};
    // The result is built aside because composing reads the existing maps, which the final copy
    // then overwrites.
    std::uint8_t fresh[768];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            std::uint8_t old =
                *maps && option == 1 ? (*maps)[c * 256 + i] : static_cast<std::uint8_t>(i);
            // When composing, the old output is the index into the new map: old 10 to 20 and given
            // 20 to 40 make 10 to 40. With no existing maps, option 1 acts as a plain replacement.
            fresh[c * 256 + i] = option == 1 && *maps ? given[c][old] : given[c][i];
        }
    }
    if (!*maps) {
        *maps = static_cast<std::uint8_t*>(dkWinMemAllocNoZ(768));
        if (!*maps) return DKERR_NOMEMORY;
    }
    std::memcpy(*maps, fresh, sizeof fresh);
    return 0;
}

}  // namespace

// Sets or, with a null r, removes the maps of the attribute set, then refreshes what depends on
// them. Removing maps that do not exist returns early without any recalculation.
int colorSetDix(DKPS* ps, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                std::uint8_t option) {
    int hooked;
    if (callHook<DKINFUNC_COLORSETDIX>(ps, hooked, r, g, b, option)) return hooked;
    DKATTRS* attrs = ps->attrs;
    int result = 0;
    if (r) {
        result = mapsSet(&attrs->dix_maps, r, g, b, option);
        if (result != 0) return result;
    } else {
        if (!attrs->dix_maps) return 0;
        dkWinMemFree(attrs->dix_maps);
        attrs->dix_maps = nullptr;
    }
    // Device bitmaps carry the serial they were made under, so raising it tells older ones from
    // those made with the new maps.
    ++ps->colour_serial;
    // This has to come first, since coloursReapply reads the combined maps built here.
    result = mapsRebuild(ps, attrs);
    result = combineResults(result, coloursReapply(ps));
    result = combineResults(result, gradientReapply(ps));
    return result;
}

// One slot can serve fills and lines at once, so both tests are made. The state update runs even
// when the slot is current for neither.
void markDirty(DKPS* ps, unsigned char slot, std::uint16_t bits) {
    const DKATTRS* attrs = ps->attrs;
    if (slot == attrs->fill_slot) ps->fill_dirty |= bits;
    if (slot == attrs->line_slot) ps->line_dirty |= bits;
    stateUpdate(ps);
}

}  // namespace drawkit

using drawkit::Guard;

// Like the other setters, takes the lock before testing validity, then resolves the caller's slot
// number before handing it on.
int CDKBASE::ColorSetRgbt(unsigned short r, unsigned short g, unsigned short b, unsigned short t,
                          int foreground, unsigned char slot, unsigned char index) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    return drawkit::colorSetRgbt(m_ps, drawkit::colourSlot(m_ps, slot), foreground, r, g, b, t,
                                 index);
}

int CDKBASE::ColorSetTran(unsigned short t, int foreground, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    slot = drawkit::colourSlot(m_ps, slot);
    int hooked;
    if (drawkit::callHook<DKINFUNC_COLORSETTRAN>(m_ps, hooked, slot, foreground, t)) return hooked;
    DKCOLOUR& rec = drawkit::colourRecord(m_ps->attrs, slot, foreground);
    const bool transparent = drawkit::isTransparent(m_ps->attrs, t);
    // A colour that was set transparent got no device colour; made opaque, it needs one, or it
    // would paint with whatever colour the record held before.
    if (rec.transparent && !transparent && m_ps->colour_to_device) {
        // Uses the components kept from the last colour set, so the caller need not supply them
        // again.
        const int result =
            m_ps->colour_to_device(m_ps, &rec, rec.raw_red, rec.raw_green, rec.raw_blue);
        // On failure the record stays transparent and nothing is marked dirty.
        if (result != 0) return result;
    }
    rec.transparent = transparent;
    drawkit::markDirty(m_ps, slot, foreground ? drawkit::kDirtyFore : drawkit::kDirtyBack);
    return 0;
}

// Reads the plain palette rather than the effective one, because colourStore applies the maps
// itself; a mapped entry would pass through them twice.
int CDKBASE::ColorSetIndex(unsigned char index, int foreground, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    const DKATTRS* attrs = m_ps->attrs;
    const std::uint8_t* entry = attrs->palette + index * 4;
    auto widen = [attrs](std::uint8_t v) {
        // Multiplying by 257 repeats the byte, so 0xFF becomes 0xFFFF and the high byte gives back
        // the original. Transparency keeps its meaning too: 127 becomes 32639, still opaque, and
        // 128 becomes 32896, transparent.
        return static_cast<unsigned short>(attrs->colour16 ? v * 257 : v);
    };
    return drawkit::colorSetRgbt(m_ps, drawkit::colourSlot(m_ps, slot), foreground, widen(entry[0]),
                                 widen(entry[1]), widen(entry[2]), widen(entry[3]), index);
}

void CDKBASE::ColorSet16Flag(int flag) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    if (drawkit::callHookVoid<DKINFUNC_COLORSET16FLAG>(m_ps, flag)) return;
    m_ps->attrs->colour16 = flag != 0;
}

int CDKBASE::ColorQuery16Flag() { return m_valid == DKOK ? m_ps->attrs->colour16 : 0; }

// Reports the components as they were given, before any map, reduced to 8 bits. Null outputs are
// skipped, and an object that is not valid yields zeros.
void CDKBASE::ColorQueryRgbt8(unsigned char* r, unsigned char* g, unsigned char* b,
                              unsigned char* t, int foreground, unsigned char slot) {
    Guard guard(m_lock);
    unsigned char values[4] = {0, 0, 0, 0};
    if (m_valid == DKOK) {
        const DKATTRS* attrs = m_ps->attrs;
        const DKCOLOUR& rec =
            drawkit::colourRecord(m_ps->attrs, drawkit::colourSlot(m_ps, slot), foreground);
        values[0] = drawkit::componentByte(attrs, rec.raw_red);
        values[1] = drawkit::componentByte(attrs, rec.raw_green);
        values[2] = drawkit::componentByte(attrs, rec.raw_blue);
        values[3] = drawkit::componentByte(attrs, rec.raw_tran);
    }
    if (r) *r = values[0];
    if (g) *g = values[1];
    if (b) *b = values[2];
    if (t) *t = values[3];
}

int CDKBASE::ColorQueryIsTran(int foreground, unsigned char slot) {
    if (m_valid != DKOK) return 0;
    return drawkit::colourRecord(m_ps->attrs, drawkit::colourSlot(m_ps, slot), foreground)
        .transparent;
}

DKULONG CDKBASE::ColorQueryNumber() { return m_valid == DKOK ? m_ps->colour_count : 0; }

unsigned char CDKBASE::ColorQueryEnhance() { return m_valid == DKOK ? m_ps->dither_brushes : 0; }

int CDKBASE::ColorSetPalette(unsigned char first, const unsigned char* entries,
                             unsigned short count) {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::colorSetPalette(m_ps, first, entries, count) : DKERR_NOTINIT;
}

// Copies unmapped entries, with the same shift as colorSetPalette when the range passes the end.
// If *out is null, a block is allocated that the caller frees with dkWinMemFree; otherwise the
// caller's buffer must hold four bytes for each entry copied, at most 1024.
int CDKBASE::ColorQueryPalette(unsigned short count, unsigned char first, unsigned char** out) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (count == 0 || !out) return DKERR_BADARG;
    unsigned start = first, n = count;
    if (start + n > 256) {
        n = std::min(n, 256u);
        start = 256 - n;
    }
    unsigned char* buffer = *out;
    if (!buffer) {
        buffer = static_cast<unsigned char*>(dkWinMemAllocNoZ(n * 4));
        if (!buffer) return DKERR_NOMEMORY;
        *out = buffer;
    }
    std::memcpy(buffer, m_ps->attrs->palette + start * 4, n * 4);
    return 0;
}

// Compares pointers, not contents: a private palette counts even if its colours equal the
// defaults.
int CDKBASE::ColorQueryIsPalette() {
    return m_valid == DKOK && m_ps->attrs->palette != drawkit::defaultPalette();
}

// Grey means equal red, green and blue in each entry; the fourth byte is ignored. A null or empty
// palette answers 0.
int dkPaletteIsGray(const unsigned char* entries, unsigned short count) {
    if (!entries || count == 0) return 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = entries + i * 4;
        if (e[0] != e[1] || e[1] != e[2]) return 0;
    }
    return 1;
}

int CDKBASE::ColorSetDIX(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                         unsigned char option) {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::colorSetDix(m_ps, r, g, b, option) : DKERR_NOTINIT;
}

// These maps belong to the context, not to the attribute set, and mapsRebuild applies them after
// the set's own. A null r removes them.
int CDKBASE::ColorSetDDX(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                         const unsigned char* /*fourth map: not used*/, unsigned char option) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (r) {
        int result = drawkit::mapsSet(&m_ps->ddx_maps, r, g, b, option);
        if (result != 0) return result;
    } else {
        if (!m_ps->ddx_maps) return 0;
        dkWinMemFree(m_ps->ddx_maps);
        m_ps->ddx_maps = nullptr;
    }
    ++m_ps->colour_serial;
    return drawkit::mapsRebuild(m_ps, m_ps->attrs);
}

int CDKBASE::ColorQueryIsDIX() { return m_valid == DKOK && m_ps->attrs->dix_maps != nullptr; }

// Converts the values in place through the set's own maps only; the context's maps are not
// applied. Null pointers are skipped, and without maps the values stay unchanged.
void CDKBASE::ColorTransferDIX(unsigned char* r, unsigned char* g, unsigned char* b) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    const std::uint8_t* maps = m_ps->attrs->dix_maps;
    if (!maps) return;
    if (r) *r = maps[*r];
    if (g) *g = maps[256 + *g];
    if (b) *b = maps[512 + *b];
}

void CDKBASE::MixSet(unsigned char mix, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    slot = drawkit::colourSlot(m_ps, slot);
    if (drawkit::callHookVoid<DKINFUNC_MIXSET>(m_ps, slot, mix)) return;
    // The mix is kept in the foreground record for the whole slot. Values above 2 fall back to 0,
    // whereas a hook sees the value as passed.
    m_ps->attrs->colours[slot].fore.mix = mix <= 2 ? mix : 0;
    drawkit::markDirty(m_ps, slot, drawkit::kDirtyMix);
}

unsigned char CDKBASE::MixQuery(unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return 0;
    return m_ps->attrs->colours[drawkit::colourSlot(m_ps, slot)].fore.mix;
}

// The slot is resolved with fillSlot here, not colourSlot, and FillMethodQuery does the same, so
// both reach the same record. Any method other than 1 is stored as 0.
void CDKBASE::FillMethodSet(unsigned char method, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    slot = drawkit::fillSlot(m_ps, slot);
    if (drawkit::callHookVoid<DKINFUNC_FILLRULESET>(m_ps, slot, method)) return;
    m_ps->attrs->colours[slot].fore.fill_rule = method == 1 ? 1 : 0;
    drawkit::markDirty(m_ps, slot, drawkit::kDirtyRule);
}

unsigned char CDKBASE::FillMethodQuery(unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return 0;
    return m_ps->attrs->colours[drawkit::fillSlot(m_ps, slot)].fore.fill_rule;
}
