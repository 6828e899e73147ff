// Whole attribute sets: the state mask, realisation on the device, reset, defaults, push and pop.
#include <cstring>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/object.h"
#include "core/result.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Manages whole attribute sets of a context: a linked stack of levels headed by ps->attrs, with
// the fill and line groups of the top level in use. Setters mark a group dirty, stateUpdate
// condenses the current slots into ps->state, and attrsRealise hands a dirty group to the device
// and clears its dirty bits. Push copies the top level and gives the copy its own data; pop frees
// it and returns to the level below. Cached pointers in ps refer into the top level, so
// attrsSelectCurrent has to follow a change of level or slot. The CDKBASE methods take the lock
// and check m_valid first.
bool patternTransparent(const DKCOLOURSLOT& cs) {
    return cs.fore.transparent || cs.back.transparent;
}

DKULONG patternBits(const DKCOLOURSLOT& cs, DKULONG pat8, DKULONG pat, DKULONG tran) {
    if (!cs.pattern) return 0;
    // Exactly 8 by 8 selects pat8; an 8 by 16 pattern, for example, gets the general bit.
    DKULONG bits = cs.pattern->width == 8 && cs.pattern->rows == 8 ? pat8 : pat;
    if (patternTransparent(cs)) bits |= tran;
    return bits;
}

bool slotExists(const DKPS* ps, unsigned char slot) {
    // Even slots (0 and 2) always exist; odd ones (1 and 3) need DKF_DUAL.
    return !(slot & 1) || (ps->flags & DKF_DUAL);
}

}  // namespace

// Rebuilds the mask from the records instead of patching single bits, so it can run after any
// change. It reads through ps->attrs, not the cached slot pointers.
void stateUpdate(DKPS* ps) {
    const DKATTRS* attrs = ps->attrs;
    const DKCOLOURSLOT& fill = attrs->colours[attrs->fill_slot];
    const DKCOLOURSLOT& line_slot = attrs->colours[attrs->line_slot];
    // Line slots are numbered 2 and 3 but their records start at 0, hence the subtraction.
    const DKLINE& line = attrs->lines[attrs->line_slot - 2];
    // These two bits do not come from the attribute set, so they are carried over; the rest start
    // at zero.
    DKULONG s = ps->state & (DKS_CLIPREGION | DKS_REGIONFILL);
    s |= patternBits(fill, DKS_FILLPAT8, DKS_FILLPAT, DKS_FILLPATTRAN);
    if (fill.texture) s |= DKS_FILLTEXTURE | (fill.texture->mask ? DKS_FILLTEXTUREMASK : 0);
    if (fill.fore.gradient) s |= DKS_FILLGRADIENT;
    if (fill.fore.fill_rule == 1) s |= DKS_FILLRULE;
    s |= patternBits(line_slot, DKS_LINEPAT8, DKS_LINEPAT, DKS_LINEPATTRAN);
    if (line_slot.texture) {
        s |= DKS_LINETEXTURE | (line_slot.texture->mask ? DKS_LINETEXTUREMASK : 0);
    }
    if (line.dash) s |= DKS_DASHED;
    // Wide and shaped exclude each other by pen kind. A plain pen 1 device unit wide is neither,
    // so it gets no cap, join or hot spot bits; at width 2 it becomes wide.
    bool wide = line.pen_kind == DKPEN_PLAIN && line.device_pen_width >= 2;
    bool shaped =
        line.pen_kind != DKPEN_PLAIN && (line.device_pen_width > 1 || line.device_pen_height > 1);
    if (wide) s |= DKS_WIDE;
    auto arrow = [](std::uint8_t t) { return t >= DKEND_ARROW_FIRST && t <= DKEND_ARROW_LAST; };
    if (arrow(line.start_type) || arrow(line.end_type)) s |= DKS_ARROWS;
    if (wide) {
        // The ends are tested separately, so a square start with a round end sets both cap bits.
        if (line.start_type == DKEND_SQUARE || line.end_type == DKEND_SQUARE) s |= DKS_SQUARECAP;
        if (line.start_type == DKEND_ROUND || line.end_type == DKEND_ROUND) s |= DKS_ROUNDCAP;
        static constexpr DKULONG kJoins[4] = {DKS_JOINNONE, DKS_JOINBEVEL, DKS_JOINMITER,
                                              DKS_JOINROUND};
        static_assert(DKJOIN_NONE == 0 && DKJOIN_BEVEL == 1 && DKJOIN_MITER == 2 &&
                      DKJOIN_ROUND == 3);
        // The mask keeps the index inside the four entries, and the assertion ties the table order
        // to the join constants: join 2 gives DKS_JOINMITER.
        s |= kJoins[line.join & 3];
    }
    if (line.hot_spot != 0 && (wide || shaped)) s |= DKS_HOTSPOT;
    if (shaped) s |= DKS_SHAPEDPEN;
    ps->state = s;
}

// Must run whenever ps->attrs or one of its slot numbers changes, otherwise these pointers keep
// referring to the former slot or to a level about to be freed.
void attrsSelectCurrent(DKPS* ps) {
    DKATTRS* attrs = ps->attrs;
    ps->fill_slot = &attrs->colours[attrs->fill_slot];
    ps->line_slot = &attrs->colours[attrs->line_slot];
    ps->bitmap_fill = &attrs->bitmap_fills[attrs->fill_slot];
    ps->line = &attrs->lines[attrs->line_slot - 2];
    // The active slot stays the group the device last had selected.
    ps->active_slot = attrs->realised == 0x80 ? ps->line_slot : ps->fill_slot;
    ps->active_fore = &ps->active_slot->fore;
}

// Brings one group or both up to date on the device. The force value is only passed on to the
// device; it does not bypass the early returns, so a caller that wants a certain selection has to
// set the dirty bits first.
void attrsRealise(DKPS* ps, unsigned short group, int force) {
    DKATTRS* attrs = ps->attrs;
    auto select = [ps, force](unsigned short g) {
        if (ps->dev.select) ps->dev.select(ps, g, force);
    };
    if (group == DKGROUP_BOTH) {
        if (ps->fill_dirty == 0 && ps->line_dirty == 0) return;
        // The active pointers are set before the device is called, so its select function already
        // sees the new slot.
        ps->active_slot = ps->fill_slot;
        ps->active_fore = &ps->fill_slot->fore;
        select(DKGROUP_BOTH);
        ps->fill_dirty = 0;
        ps->line_dirty = 0;
        // Clearing the top bit makes the value match neither 0x81 nor 0x80, so the next request
        // for a single group selects it again even when nothing is dirty.
        attrs->realised &= 0x7F;
        return;
    }
    bool fill = group == DKGROUP_FILL;
    std::uint16_t& dirty = fill ? ps->fill_dirty : ps->line_dirty;
    // 0x81 records that the fill group was selected last, 0x80 the line group. After a line
    // selection, a fill request therefore goes to the device even if the fill is unchanged.
    std::uint8_t state = fill ? 0x81 : 0x80;
    if (dirty == 0 && attrs->realised == state) return;
    ps->active_slot = fill ? ps->fill_slot : ps->line_slot;
    ps->active_fore = &ps->active_slot->fore;
    select(group);
    attrs->realised = state;
    dirty = 0;
}

// A hook replaces the freeing, but the slot is marked dirty either way.
void gradientRemove(DKPS* ps, unsigned char slot) {
    bool hooked = callHookVoid<DKINFUNC_COLORSETGRADIENT>(ps, slot, 0, nullptr, 0, nullptr, 0.0f, 0,
                                                          0, 0, nullptr);
    if (!hooked) gradientFree(ps, ps->attrs, slot);
    markDirty(ps, slot, kDirtyGradient);
}

// Works on the set passed in, which need not be the current one. Dither buffers are not released
// here; push and pop free them separately afterwards.
void attrsFreeOwned(DKPS* ps, DKATTRS* attrs) {
    for (unsigned char slot = 0; slot < DKSLOT_COUNT; ++slot) {
        DKCOLOURSLOT& cs = attrs->colours[slot];
        patternFree(&cs);
        textureSlotClear(ps, &cs);
        // Gradients and bitmap fills belong to fill slots, while patterns and textures exist for
        // line slots too.
        if (slot < DKSLOT_LINE) {
            gradientFree(ps, attrs, slot);
            bitmapFillClear(ps, &attrs->bitmap_fills[slot]);
        }
    }
    for (DKLINE& line : attrs->lines) lineFreeOwned(line);
    // The effective palette may be the same block as the palette, so it is compared and freed
    // first; the other order would compare against a released pointer, and no comparison would
    // free one block twice. The built-in palette is shared and not freed.
    if (attrs->effective_palette != attrs->palette) dkWinMemFree(attrs->effective_palette);
    if (attrs->palette != defaultPalette()) dkWinMemFree(attrs->palette);
    attrs->palette = attrs->effective_palette = defaultPalette();
    dkWinMemFree(attrs->dix_maps);
    dkWinMemFree(attrs->combined_maps);
    attrs->dix_maps = attrs->combined_maps = nullptr;
}

// Removes palettes, maps, gradients, patterns, bitmap fills, textures, line styles and pen shapes.
// Colours, pen sizes, line ends and joins stay as they are; attrsSetDefault handles those.
void attrsReset(DKPS* ps) {
    // A reset has no result: removals cannot fail, and hooks that replace them answer to no one.
    (void)colorSetPalette(ps, 0, nullptr, 0);
    (void)colorSetDix(ps, nullptr, nullptr, nullptr, 0);
    for (unsigned char fill = 0; fill < 2; ++fill) {
        if (!slotExists(ps, fill)) continue;
        // Fill slot 0 pairs with line slot 2, and 1 with 3.
        unsigned char line = fill + 2;
        gradientRemove(ps, fill);
        (void)patternSet(ps, fill, nullptr, 0, 0, 0, 0);
        (void)patternSet(ps, line, nullptr, 0, 0, 0, 0);
        bitmapFillClear(ps, &ps->attrs->bitmap_fills[fill]);
        textureSlotClear(ps, &ps->attrs->colours[fill]);
        textureSlotClear(ps, &ps->attrs->colours[line]);
        (void)lineSetStyle(ps, line, nullptr, 0, 0, 0);
        (void)penSetShape(ps, line, 0, nullptr, 0);
    }
    stateUpdate(ps);
}

// Resets first, then sets the plain values: opaque black foreground, white background, pen size 0,
// flat ends and bevel joins. Where a hook takes over a setting, the record is left to that hook.
void attrsSetDefault(DKPS* ps) {
    attrsReset(ps);
    if (!callHookVoid<DKINFUNC_COLORSET16FLAG>(ps, 0)) ps->attrs->colour16 = 0;
    for (unsigned char fill = 0; fill < 2; ++fill) {
        if (!slotExists(ps, fill)) continue;
        unsigned char line = fill + 2;
        for (unsigned char slot : {fill, line}) {
            // Defaults have no result: plain colours, sizes and points are always accepted.
            (void)colorSetRgbt(ps, slot, 1, 0, 0, 0, 0, 0);
            (void)colorSetRgbt(ps, slot, 0, 255, 255, 255, 0, 0);
            if (!callHookVoid<DKINFUNC_MIXSET>(ps, slot, static_cast<unsigned char>(0))) {
                ps->attrs->colours[slot].fore.mix = 0;
            }
        }
        if (!callHookVoid<DKINFUNC_FILLRULESET>(ps, fill, static_cast<unsigned char>(0))) {
            ps->attrs->colours[fill].fore.fill_rule = 0;
        }
        (void)penSetSize(ps, line, 0, 0);
        DKLINE& rec = lineRecord(ps->attrs, line);
        if (!callHookVoid<DKINFUNC_PENSETANGLE>(ps, line, 0.0f)) rec.pen_angle = 0.0f;
        // This hook yields an int, unlike its neighbours, so it needs a place for the result even
        // though nothing reads it.
        int ignored;
        if (!callHook<DKINFUNC_PENSETHOTSPOT>(ps, ignored, line, static_cast<unsigned char>(0))) {
            rec.hot_spot = 0;
        }
        if (!callHookVoid<DKINFUNC_LINESETENDS>(ps, line, static_cast<unsigned char>(0),
                                                static_cast<unsigned char>(0))) {
            rec.start_type = rec.end_type = DKEND_FLAT;
        }
        if (!callHookVoid<DKINFUNC_LINESETJOIN>(ps, line, static_cast<unsigned char>(1))) {
            rec.join = DKJOIN_BEVEL;
        }
    }
    (void)refPointSet(ps, 0, 0);
    // 127 covers the seven fill bits 0x01 to 0x40, and 4095 the twelve line bits 0x01 to 0x800, so
    // both groups are realised in full next time.
    ps->fill_dirty = 127;
    ps->line_dirty = 4095;
    stateUpdate(ps);
}

namespace {

template <class T>
int duplicate(T*& pointer, DKULONG bytes) {
    if (!pointer) return 0;
    auto* copy = static_cast<T*>(dkWinMemAllocNoZ(bytes));
    if (!copy) {
        // On entry the pointer still refers to the lower level's block. Clearing it on failure
        // keeps the later clean-up from freeing data that level owns.
        pointer = nullptr;
        return DKERR_NOMEMORY;
    }
    std::memcpy(static_cast<void*>(copy), pointer, bytes);
    pointer = copy;
    return 0;
}

// Gives a freshly copied level its own owned data; the pointers still refer to the level below.
int attrsMakeOwned(DKPS* ps, DKATTRS* level) {
    const DKATTRS* below = level->link;
    int result = 0;
    result = combineResults(result, duplicate(level->dix_maps, 768));
    result = combineResults(result, duplicate(level->combined_maps, 768));
    if (level->palette != defaultPalette()) {
        std::uint8_t* palette = const_cast<std::uint8_t*>(level->palette);
        result = combineResults(result, duplicate(palette, 1024));
        // A failed copy falls back to the built-in palette, which the clean-up recognises and does
        // not free.
        level->palette = palette ? palette : defaultPalette();
    }
    level->effective_palette = level->palette;
    // The comparison uses the lower level, because this level's palette pointer may already have
    // been replaced. If the two were one block there, they stay one block here.
    if (below->effective_palette != below->palette) {
        std::uint8_t* effective = const_cast<std::uint8_t*>(below->effective_palette);
        result = combineResults(result, duplicate(effective, 1024));
        level->effective_palette = effective ? effective : level->palette;
    }
    for (unsigned char slot = 0; slot < DKSLOT_COUNT; ++slot) {
        DKCOLOURSLOT& cs = level->colours[slot];
        if (cs.pattern) {
            // Header and rows share one block: 4 row bytes and 8 rows add 32 bytes to the header.
            DKULONG bytes = static_cast<DKULONG>(sizeof(DKPATTERN)) +
                            DKULONG(cs.pattern->row_bytes) * cs.pattern->rows;
            result = combineResults(result, duplicate(cs.pattern, bytes));
            // The copied bits pointer still aims into the old block, so it is moved to the data
            // behind the new header.
            if (cs.pattern) cs.pattern->bits = reinterpret_cast<std::uint8_t*>(cs.pattern + 1);
        }
        result = combineResults(result, textureSlotCopy(ps, &cs));
        // These are pointers copied from the level below, so they are cleared rather than shared.
        cs.fore.dither_brush = cs.back.dither_brush = nullptr;
    }
    for (DKBITMAPFILL& fill : level->bitmap_fills)
        result = combineResults(result, bitmapFillCopy(ps, &fill));
    result = combineResults(result, gradientCopy(ps, level));
    for (DKLINE& line : level->lines) {
        if (line.dash) {
            // Three arrays of 16-bit values follow the header. With a count of 4 they take 24
            // bytes, and projected, device and given start at values 0, 4 and 8.
            DKULONG bytes = static_cast<DKULONG>(sizeof(DKDASH) + 3u * line.dash->count * 2u);
            result = combineResults(result, duplicate(line.dash, bytes));
            if (line.dash) {
                auto* values = reinterpret_cast<std::uint16_t*>(line.dash + 1);
                line.dash->projected = values;
                line.dash->device = values + line.dash->count;
                line.dash->given = values + 2 * line.dash->count;
            }
        }
        DKULONG points = line.pen_point_count * static_cast<DKULONG>(sizeof(tagWTFMPOINT));
        result = combineResults(result, duplicate(line.pen_polygon, points));
        result = combineResults(result, duplicate(line.device_pen, points));
    }
    if (ps->dither_brushes) result = combineResults(result, ditherBuffersCreate(ps, level));
    return result == 0 ? 0 : DKERR_NOMEMORY;
}

void attrsSetCurStep(DKPS* ps, unsigned char fill, unsigned char line) {
    if (callHookVoid<DKINFUNC_ATTRSSETCUR>(ps, fill, line)) return;
    if (!(ps->flags & DKF_DUAL)) return;
    DKATTRS* attrs = ps->attrs;
    if (fill <= 1 && fill != attrs->fill_slot) {
        attrs->fill_slot = fill;
        ps->fill_dirty = 127;
    }
    if ((line == 2 || line == 3) && line != attrs->line_slot) {
        attrs->line_slot = line;
        ps->line_dirty = 4095;
    }
    attrsSelectCurrent(ps);
    stateUpdate(ps);
}

}  // namespace

int attrsPush(DKPS* ps) {
    int hooked;
    if (callHook<DKINFUNC_ATTRSPUSH>(ps, hooked)) return hooked;
    auto* level = static_cast<DKATTRS*>(dkWinMemAllocNoZ(sizeof(DKATTRS)));
    if (!level) return DKERR_NOMEMORY;
    // A shallow copy: for the moment both levels hold the same owned pointers, until
    // attrsMakeOwned replaces them.
    std::memcpy(static_cast<void*>(level), ps->attrs, sizeof(DKATTRS));
    level->link = ps->attrs;
    ps->attrs = level;
    attrsSelectCurrent(ps);
    if (attrsMakeOwned(ps, level) != 0) {
        // The old level becomes current again before the partial copy is freed, so the context
        // does not refer to released memory.
        ps->attrs = level->link;
        attrsSelectCurrent(ps);
        attrsFreeOwned(ps, level);
        ditherBuffersFree(ps, level);
        dkWinMemFree(level);
        return DKERR_NOMEMORY;
    }
    return 0;
}

int attrsPop(DKPS* ps) {
    int hooked;
    if (callHook<DKINFUNC_ATTRSPOP>(ps, hooked)) return hooked;
    DKATTRS* level = ps->attrs;
    DKATTRS* saved = level->link;
    // The bottom level has no link and cannot be popped.
    if (!saved) return DKERR_STACKEMPTY;
    // Switches slots while the upper level is still in place, so a hook for this step is told of
    // the change too.
    attrsSetCurStep(ps, saved->fill_slot, saved->line_slot);
    std::uint8_t kind = ps->colour_kind;
    // The colour kind reads as halftone only while the owned data is freed, and is restored before
    // the dither buffers go.
    ps->colour_kind = DKCOLOURMODE_HALFTONE;
    attrsFreeOwned(ps, level);
    ps->colour_kind = kind;
    ditherBuffersFree(ps, level);
    ps->attrs = saved;
    dkWinMemFree(level);
    attrsSelectCurrent(ps);
    // The restored level may differ in any attribute from what the device holds, so both groups
    // are marked fully dirty.
    ps->fill_dirty = 127;
    ps->line_dirty = 4095;
    stateUpdate(ps);
    return 0;
}

}  // namespace drawkit

using drawkit::Guard;

int CDKBASE::AttrsPush() {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::attrsPush(m_ps) : DKERR_NOTINIT;
}

int CDKBASE::AttrsPop() {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::attrsPop(m_ps) : DKERR_NOTINIT;
}

void CDKBASE::AttrsReset() {
    Guard guard(m_lock);
    if (m_valid == DKOK) drawkit::attrsReset(m_ps);
}

void CDKBASE::AttrsSetDefault() {
    Guard guard(m_lock);
    if (m_valid == DKOK) drawkit::attrsSetDefault(m_ps);
}

void CDKBASE::AttrsSetCur(unsigned char fill, unsigned char line) {
    Guard guard(m_lock);
    if (m_valid == DKOK) drawkit::attrsSetCurStep(m_ps, fill, line);
}

void CDKBASE::AttrsQueryCur(unsigned char* fill, unsigned char* line) {
    Guard guard(m_lock);
    bool valid = m_valid == DKOK;
    // Either pointer may be null. An invalid object reports slots 0 and 2, the first fill and line
    // slots.
    if (fill) *fill = valid ? m_ps->attrs->fill_slot : 0;
    if (line) *line = valid ? m_ps->attrs->line_slot : 2;
}

void CDKBASE::AttrsFlush(int force) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    if (force) {
        // Setting every bit first is what makes the forced calls get past the early return in
        // attrsRealise.
        m_ps->fill_dirty = 127;
        m_ps->line_dirty = 4095;
        m_ps->tfm_dirty = 255;
        m_ps->span_changed = 3;
        // Lines go first and the fill last, leaving the fill group as the active one on the
        // device.
        drawkit::attrsRealise(m_ps, DKGROUP_OUTLINE, force);
        drawkit::attrsRealise(m_ps, DKGROUP_FILL, force);
        return;
    }
    // Without force a clean group is skipped here, even if the other group was selected last.
    if (m_ps->line_dirty & 0xFFF) drawkit::attrsRealise(m_ps, DKGROUP_OUTLINE, 0);
    if (m_ps->fill_dirty & 0x7F) drawkit::attrsRealise(m_ps, DKGROUP_FILL, 0);
}
