// Device contexts, objects, attributes and coordinates.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emf_records.h"
#include "font_object.h"
#include "metafile.h"
#include "platform/gdi/gdi.h"
#include "postscript.h"
#include "state.h"

using namespace platform::gdi;

namespace {

// Creates and deletes device contexts and drawing objects, and reads and changes the state a DC
// draws with. Objects live in the registry under handles, while a DC's state shares ownership of
// those selected into it and counts them in `selected`, which DeleteObject consults. Saved states
// hold counts of their own. Most setters follow one path: take the lock, find the DC, note the
// call, pass it to the recorder if there is one, then change the state and answer the old value.
// Map modes and extents set here decide how logical points become device points.
template <typename T>
void swapSelected(std::shared_ptr<T>& slot, std::shared_ptr<T> next) {
    if (slot) --slot->selected;
    slot = std::move(next);
    if (slot) ++slot->selected;
}

// Selects `object` into `slot` and answers the handle of the object it replaces; a metafile
// being made records the selection.
template <typename T>
HGDIOBJ selectInto(Dc& dc, std::shared_ptr<T>& slot, const std::shared_ptr<Object>& object) {
    // The recorder is given the object before the slot changes, and the value it answers is what
    // goes into the record.
    if (dc.recorder)
        dc.recorder->values(EMR_SELECTOBJECT,
                            {static_cast<std::int32_t>(dc.recorder->select(*object))});
    // Read before the swap, since afterwards the slot names the new object. The slot must not be
    // empty here.
    const std::uint64_t old = slot->id;
    swapSelected(slot, std::static_pointer_cast<T>(object));
    return handleOf<HGDIOBJ>(old);
}

// Adds `delta` to the count of every object a state holds: +1 when a copy of the state is saved,
// -1 when a state is given up. The clip is held by value and needs no count.
void selectAll(DcState& st, int delta) {
    if (st.pen) st.pen->selected += delta;
    if (st.brush) st.brush->selected += delta;
    if (st.bitmap) st.bitmap->selected += delta;
    if (st.palette) st.palette->selected += delta;
    if (st.font) st.font->selected += delta;
}

// Window and viewport extents for the fixed map modes: units per inch against device pixels.
void applyMapMode(Dc& dc, int mode) {
    DcState& st = dc.state;
    // Stays 0 for modes without a fixed scale, which is how the branches below tell them apart.
    int units = 0;
    switch (mode) {
        case MM_LOMETRIC:
            // A tenth of a millimetre is the unit, and an inch has 254 of them. At 96 pixels an
            // inch, 254 logical units then cover 96 pixels.
            units = 254;
            break;
        case MM_HIMETRIC:
            units = 2540;
            break;
        case MM_LOENGLISH:
            units = 100;
            break;
        case MM_HIENGLISH:
            units = 1000;
            break;
        case MM_TWIPS:
            units = 1440;
            break;
        default:
            break;
    }
    st.map_mode = mode;
    if (mode == MM_TEXT) {
        st.window_ext = SIZE{1, 1};
        st.viewport_ext = SIZE{1, 1};
    } else if (units) {
        st.window_ext = SIZE{units, units};
        // The negative height makes y grow upwards, as the metric, English and twips modes define
        // it. The origins are not touched.
        st.viewport_ext = SIZE{dc.profile.logpixels_x, -dc.profile.logpixels_y};
    } else if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
        // Keeps the scale in force, as GDI does when switching to these modes.
    }
}

// Brings the larger of the two scales down to the smaller by shrinking the viewport, keeping each
// axis's sign. With a window of 100 by 100 and a viewport of 200 by 100, the scales are 2 and 1,
// so the viewport becomes 100 by 100.
void adjustIsotropic(DcState& st) {
    if (st.map_mode != MM_ISOTROPIC) return;
    // The divisions need window extents other than zero, which is one reason setPair refuses a
    // zero.
    const double sx = static_cast<double>(st.viewport_ext.cx) / st.window_ext.cx;
    const double sy = static_cast<double>(st.viewport_ext.cy) / st.window_ext.cy;
    const double ax = sx < 0 ? -sx : sx, ay = sy < 0 ? -sy : sy;
    if (ax > ay) {
        st.viewport_ext.cx = static_cast<LONG>((sx < 0 ? -ay : ay) * st.window_ext.cx);
    } else if (ay > ax) {
        st.viewport_ext.cy = static_cast<LONG>((sy < 0 ? -ax : ax) * st.window_ext.cy);
    }
}

}  // namespace

HDC CreateCompatibleDC(HDC hdc) {
    Lock lock(registry().mutex);
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Memory;
    if (hdc) {
        Dc* ref = findDc(hdc);
        // A metafile DC cannot serve as the model for a memory DC, so it is refused just like an
        // unknown handle.
        if (!ref || ref->kind == DcKind::Metafile) return nullptr;
        dc->profile = ref->profile;
    } else {
        // With no reference DC the registered screen's profile is used, or display24's when no
        // screen is registered.
        dc->profile = registry().screen.value_or(display24());
    }
    return addDc(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || dc->is_screen || dc->window) return FALSE;  // these go back through ReleaseDC
    removeDc(*dc);
    return TRUE;
}

// Made and destroyed here, where DCs are made and deleted: a DC owns the metafile it records
// and the PostScript printer's document, which know the DC, not the other way round.
platform::gdi::Dc::Dc() = default;
platform::gdi::Dc::~Dc() = default;

void platform::gdi::removeDc(Dc& dc) {
    // Saved states hold their objects too: a DC that goes with states saved frees them all.
    selectAll(dc.state, -1);
    for (DcState& saved : dc.saved) selectAll(saved, -1);
    // This must come last: the counts above are reached through the DC, and `dc` must not be used
    // once its entry is gone.
    registry().dcs.erase(dc.id);
}

int GetDeviceCaps(HDC hdc, int index) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return 0;
    const DeviceProfile& p = dc->profile;
    switch (index) {
        case TECHNOLOGY:
            // A DC that records a metafile reports itself as one, though its other values come
            // from the profile it carries.
            return dc->kind == DcKind::Metafile ? DT_METAFILE : p.technology;
        case HORZSIZE:
            // Pixels to millimetres at 25.4 to the inch, with both sides scaled by ten to stay in
            // integers. 1024 pixels at 96 an inch give 260096 / 960, rounded down to 270.
            return p.horz_res * 254 / (p.logpixels_x * 10);
        case VERTSIZE:
            return p.vert_res * 254 / (p.logpixels_y * 10);
        case HORZRES:
            return p.horz_res;
        case VERTRES:
            return p.vert_res;
        case BITSPIXEL:
            return p.bits_per_pixel;
        case PLANES:
            return p.planes;
        case NUMCOLORS:
            return p.num_colours;
        case RASTERCAPS: {
            int caps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB;
            if (p.stretch_blt) caps |= RC_STRETCHBLT;
            if (p.size_palette > 0) caps |= RC_PALETTE;
            return caps;
        }
        case ASPECTX:
        case ASPECTY:
            return 36;
        case ASPECTXY:
            // The diagonal of a pixel whose sides are 36: 36 times the square root of 2 is about
            // 50.9.
            return 51;
        case LOGPIXELSX:
            return p.logpixels_x;
        case LOGPIXELSY:
            return p.logpixels_y;
        case SIZEPALETTE:
            return p.size_palette;
        case NUMRESERVED:
            return p.num_reserved;
        case COLORRES:
            return p.size_palette > 0 ? 18 : 24;
        case PHYSICALWIDTH:
            // Page size, offsets and scaling describe a sheet of paper, so everything but a raster
            // printer answers 0.
            return p.technology == DT_RASPRINTER ? p.physical_width : 0;
        case PHYSICALHEIGHT:
            return p.technology == DT_RASPRINTER ? p.physical_height : 0;
        case PHYSICALOFFSETX:
            return p.technology == DT_RASPRINTER ? p.physical_offset_x : 0;
        case PHYSICALOFFSETY:
            return p.technology == DT_RASPRINTER ? p.physical_offset_y : 0;
        case SCALINGFACTORX:
            return p.technology == DT_RASPRINTER ? p.scaling_factor_x : 0;
        case SCALINGFACTORY:
            return p.technology == DT_RASPRINTER ? p.scaling_factor_y : 0;
        default:
            return 0;
    }
}

int SaveDC(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return 0;
    note(*dc, "SaveDC");
    if (dc->recorder) dc->recorder->values(EMR_SAVEDC, {});
    // The saved copy holds the same objects as the live state, so each is counted once more. An
    // object selected only in a saved state therefore still cannot be deleted.
    selectAll(dc->state, +1);
    dc->saved.push_back(dc->state);
    // The new depth doubles as the level to hand to RestoreDC. Levels start at 1, which leaves 0
    // for failure.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "RestoreDC", saved);
    const int depth = static_cast<int>(dc->saved.size());
    // A negative argument counts back from the newest state. At depth 3, -1 means level 3 and -3
    // means level 1, while a positive argument is the level itself.
    const int level = saved < 0 ? depth + saved + 1 : saved;
    if (level < 1 || level > depth) return FALSE;
    // The record holds the level in its relative form whichever form the caller used: level 1 at
    // depth 3 is written as -3.
    if (dc->recorder) dc->recorder->values(EMR_RESTOREDC, {level - depth - 1});
    // Only the outgoing state gives up its counts. The saved one was counted by SaveDC, and those
    // counts pass to the live state with it.
    selectAll(dc->state, -1);
    dc->state = dc->saved[level - 1];
    dc->saved.resize(level - 1);
    return TRUE;
}

int GetGraphicsMode(HDC hdc) {
    Lock lock(registry().mutex);
    return findDc(hdc) ? GM_COMPATIBLE : 0;
}

DWORD GetObjectType(HGDIOBJ object) {
    Lock lock(registry().mutex);
    // DCs, finished metafiles and drawing objects are kept in separate tables, so the handle is
    // tried against each in turn.
    if (Dc* dc = findDc(reinterpret_cast<HDC>(object))) {
        if (dc->kind == DcKind::Metafile) return OBJ_ENHMETADC;
        return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    if (registry().metafiles.count(idOf(object))) return OBJ_ENHMETAFILE;
    auto o = findObject(object);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Pen:
            return OBJ_PEN;
        case Kind::Brush:
            return OBJ_BRUSH;
        case Kind::Bitmap:
            return OBJ_BITMAP;
        case Kind::Region:
            return OBJ_REGION;
        case Kind::Palette:
            return OBJ_PAL;
        case Kind::Font:
            return OBJ_FONT;
    }
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    Lock lock(registry().mutex);
    if (index < 0 || index > DC_PEN) return nullptr;
    auto o = stockObject(index);
    // An index inside the range may still have no object, hence the second test.
    return o ? handleOf<HGDIOBJ>(o->id) : nullptr;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    auto o = findObject(object);
    if (!dc || !o) return nullptr;
    note(*dc, "SelectObject", object);
    DcState& st = dc->state;
    switch (o->kind) {
        case Kind::Pen:
            return selectInto(*dc, st.pen, o);
        case Kind::Brush:
            return selectInto(*dc, st.brush, o);
        case Kind::Bitmap: {
            // Only memory DCs take a bitmap. The slot is therefore expected to be filled here, as
            // its id is read below without a test.
            if (dc->kind != DcKind::Memory) return nullptr;
            auto bitmap = std::static_pointer_cast<Bitmap>(o);
            // A bitmap can be selected into one memory DC at a time.
            if (bitmap != st.bitmap && bitmap->selected > 0 && bitmap->stock < 0) return nullptr;
            const std::uint64_t old = st.bitmap->id;
            swapSelected(st.bitmap, bitmap);
            return handleOf<HGDIOBJ>(old);
        }
        case Kind::Region: {
            // ExtSelectClipRgn takes the registry lock again while it is held here, so this relies
            // on the lock being re-entrant. The result is a complexity code dressed as a handle,
            // not the previous region, and RGN_ERROR comes out as null.
            const int result = ExtSelectClipRgn(hdc, static_cast<HRGN>(object), RGN_COPY);
            return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(result));
        }
        case Kind::Palette:
            return nullptr;  // palettes go through SelectPalette
        case Kind::Font:
            return selectInto(*dc, st.font, o);
    }
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return nullptr;
    const DcState& st = dc->state;
    switch (type) {
        case OBJ_PEN:
            return handleOf<HGDIOBJ>(st.pen->id);
        case OBJ_BRUSH:
            return handleOf<HGDIOBJ>(st.brush->id);
        case OBJ_PAL:
            return handleOf<HGDIOBJ>(st.palette->id);
        case OBJ_FONT:
            return handleOf<HGDIOBJ>(st.font->id);
        case OBJ_BITMAP:
            // The bitmap is the one slot tested for being empty. The other four are read directly,
            // so every DC must have a pen, brush, palette and font at all times.
            return st.bitmap ? handleOf<HGDIOBJ>(st.bitmap->id) : nullptr;
        default:
            return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    Lock lock(registry().mutex);
    auto o = findObject(object);
    if (!o) return FALSE;
    // Deleting a stock object reports success but leaves it in place, since it is shared by
    // everyone who asks for it.
    if (o->stock >= 0) return TRUE;
    // The count includes selections held by saved states, so popping those or deleting the DC may
    // be needed first.
    if (o->selected > 0) return FALSE;
    // Any DC may be recording and may know this object, so every recorder is told before the
    // object leaves the registry.
    for (auto& [id, dc] : registry().dcs)
        if (dc->recorder) dc->recorder->forget(*o);
    registry().objects.erase(o->id);
    return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    Lock lock(registry().mutex);
    auto pen = std::make_shared<Pen>();
    pen->style = static_cast<UINT>(style);
    // A width of zero or less becomes 1, the thinnest line.
    pen->width = width < 1 ? 1 : width;
    pen->colour = colour;
    return handleOf<HPEN>(addObject(pen));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return nullptr;
    // Only the x part of the width is used; LOGPEN's y part has no meaning.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count,
                  const DWORD* styles) {
    constexpr DWORD kMaxUserStyles = 16;
    if (!brush) return nullptr;
    // The style word packs four fields. They are split here so that each can be checked alone, and
    // the first test below refuses any bit outside them.
    const DWORD dash = style & PS_STYLE_MASK, cap = style & PS_ENDCAP_MASK,
                join = style & PS_JOIN_MASK, type = style & PS_TYPE_MASK;
    const bool geometric = type == PS_GEOMETRIC;
    if ((style & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)) != 0 ||
        (type != PS_COSMETIC && !geometric) || dash > PS_ALTERNATE || cap > PS_ENDCAP_FLAT ||
        join > PS_JOIN_MITER)
        return nullptr;
    // A cosmetic pen is always one unit wide and of a solid colour.
    if (!geometric && (width != 1 || brush->lbStyle != BS_SOLID)) return nullptr;
    // The alternate dash is for cosmetic pens only. The width limit protects the cast to int
    // further down.
    if (geometric && (dash == PS_ALTERNATE || width > static_cast<DWORD>(INT32_MAX)))
        return nullptr;
    std::vector<DWORD> user;
    if (dash == PS_USERSTYLE) {
        if (style_count == 0 || style_count > kMaxUserStyles || !styles) return nullptr;
        user.assign(styles, styles + style_count);
        // Sixteen 32-bit lengths can exceed 32 bits, so the sum is kept in 64. A sum of zero is
        // refused, as such a pattern would never advance along a line.
        std::uint64_t period = 0;
        for (const DWORD n : user) period += n;
        if (period == 0) return nullptr;
    } else if (style_count != 0 || styles) {
        // Dash lengths go with PS_USERSTYLE alone; given with any other style they make the call
        // fail.
        return nullptr;
    }
    Lock lock(registry().mutex);
    auto pen = std::make_shared<Pen>();
    // A null brush makes a pen that draws nothing, so the dash style is replaced by PS_NULL while
    // the type, cap and join bits stay.
    pen->style = brush->lbStyle == BS_NULL ? (style & ~PS_STYLE_MASK) | PS_NULL : style;
    pen->width = geometric ? std::max(1, static_cast<int>(width)) : 1;
    pen->colour = brush->lbColor;
    pen->user_style = std::move(user);
    return handleOf<HPEN>(addObject(pen));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    Lock lock(registry().mutex);
    auto brush = std::make_shared<Brush>();
    brush->colour = colour;
    return handleOf<HBRUSH>(addObject(brush));
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "SetBrushOrgEx", x, y);
    if (old) *old = dc->state.brush_org;
    dc->state.brush_org = POINT{x, y};
    if (dc->recorder) dc->recorder->values(EMR_SETBRUSHORGEX, {x, y});
    return TRUE;
}

BOOL UnrealizeObject(HGDIOBJ object) {
    Lock lock(registry().mutex);
    // Nothing is reset here; the answer only tells whether the handle names an object.
    return findObject(object) ? TRUE : FALSE;
}

namespace {

// Common path of the simple setters. `apply` stores the new value and answers the old one, which
// becomes the result. Values must be checked by the caller beforehand, because they are recorded
// before `apply` runs. A `record` of 0 means the change is not written to a metafile.
template <typename T, typename Apply>
T setAttribute(HDC hdc, const char* name, T value, T failure, DWORD record, Apply apply) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return failure;
    note(*dc, name, static_cast<std::int64_t>(value));
    if (dc->recorder && record) dc->recorder->values(record, {static_cast<std::int32_t>(value)});
    return apply(dc->state);
}

// Reads something from the state under the lock, or answers `failure` for an unknown DC. `read`
// gets the state as const and its result is returned unchanged.
template <typename T, typename Read>
T getAttribute(HDC hdc, T failure, Read read) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? read(dc->state) : failure;
}

}  // namespace

int SetROP2(HDC hdc, int rop2) {
    // Valid values start at 1, so 0 can only mean failure.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    return setAttribute(hdc, "SetROP2", rop2, 0, EMR_SETROP2,
                        [&](DcState& st) { return std::exchange(st.rop2, rop2); });
}
int GetROP2(HDC hdc) {
    return getAttribute(hdc, 0, [](const DcState& st) { return st.rop2; });
}

int SetPolyFillMode(HDC hdc, int mode) {
    if (mode != ALTERNATE && mode != WINDING) return 0;
    return setAttribute(hdc, "SetPolyFillMode", mode, 0, EMR_SETPOLYFILLMODE,
                        [&](DcState& st) { return std::exchange(st.fill_mode, mode); });
}
int GetPolyFillMode(HDC hdc) {
    return getAttribute(hdc, 0, [](const DcState& st) { return st.fill_mode; });
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    return setAttribute(hdc, "SetTextColor", colour, CLR_INVALID, EMR_SETTEXTCOLOR,
                        [&](DcState& st) { return std::exchange(st.text, colour); });
}
COLORREF GetTextColor(HDC hdc) {
    return getAttribute(hdc, CLR_INVALID, [](const DcState& st) { return st.text; });
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    return setAttribute(hdc, "SetBkColor", colour, CLR_INVALID, EMR_SETBKCOLOR,
                        [&](DcState& st) { return std::exchange(st.background, colour); });
}
COLORREF GetBkColor(HDC hdc) {
    return getAttribute(hdc, CLR_INVALID, [](const DcState& st) { return st.background; });
}

int SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return setAttribute(hdc, "SetBkMode", mode, 0, EMR_SETBKMODE,
                        [&](DcState& st) { return std::exchange(st.bk_mode, mode); });
}
int GetBkMode(HDC hdc) {
    return getAttribute(hdc, 0, [](const DcState& st) { return st.bk_mode; });
}

int SetStretchBltMode(HDC hdc, int mode) {
    if (mode < 1 || mode > 4) return 0;
    return setAttribute(hdc, "SetStretchBltMode", mode, 0, EMR_SETSTRETCHBLTMODE,
                        [&](DcState& st) { return std::exchange(st.stretch_mode, mode); });
}

int SetMapMode(HDC hdc, int mode) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    // This does not go through setAttribute because applyMapMode needs the DC's profile as well as
    // its state.
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return 0;
    note(*dc, "SetMapMode", mode);
    if (dc->recorder) dc->recorder->values(EMR_SETMAPMODE, {mode});
    const int old = dc->state.map_mode;
    applyMapMode(*dc, mode);
    return old;
}
int GetMapMode(HDC hdc) {
    return getAttribute(hdc, 0, [](const DcState& st) { return st.map_mode; });
}

namespace {

// Sets either an origin or an extent, named by a pointer to the DcState member. `extent` decides
// which of `org` and `ext` is used, the other being null, and whether `old` points to a POINT or a
// SIZE. It must match the arguments, as nothing else checks the cast.
BOOL setPair(HDC hdc, const char* name, DWORD record, int x, int y, bool extent, void* old,
             POINT DcState::*org, SIZE DcState::*ext) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, name, x, y);
    DcState& st = dc->state;
    if (extent) {
        // The old value is written before the checks below, so the caller gets it even when the
        // extents stay as they are.
        if (old) *static_cast<SIZE*>(old) = st.*ext;
        // Extents change only in the scalable modes, and never to zero.
        if (st.map_mode != MM_ISOTROPIC && st.map_mode != MM_ANISOTROPIC) return TRUE;
        if (x == 0 || y == 0) return FALSE;
        if (dc->recorder) dc->recorder->values(record, {x, y});
        st.*ext = SIZE{x, y};
        // In isotropic mode this may shrink the viewport after either extent is set, so a value
        // read back can differ from the one given. The record above keeps the caller's own
        // numbers.
        adjustIsotropic(st);
    } else {
        if (old) *static_cast<POINT*>(old) = st.*org;
        if (dc->recorder) dc->recorder->values(record, {x, y});
        st.*org = POINT{x, y};
    }
    return TRUE;
}

}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
    return setPair(hdc, "SetWindowOrgEx", EMR_SETWINDOWORGEX, x, y, false, old,
                   &DcState::window_org, nullptr);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    return setPair(hdc, "SetViewportOrgEx", EMR_SETVIEWPORTORGEX, x, y, false, old,
                   &DcState::viewport_org, nullptr);
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
    return setPair(hdc, "SetWindowExtEx", EMR_SETWINDOWEXTEX, x, y, true, old, nullptr,
                   &DcState::window_ext);
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
    return setPair(hdc, "SetViewportExtEx", EMR_SETVIEWPORTEXTEX, x, y, true, old, nullptr,
                   &DcState::viewport_ext);
}

BOOL GetWindowOrgEx(HDC hdc, POINT* out) {
    // A null `out` is answered with FALSE rather than written through, and the other getters that
    // fill a structure do the same.
    return getAttribute(hdc, FALSE, [&](const DcState& st) {
        if (out) *out = st.window_org;
        return out ? TRUE : FALSE;
    });
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out) {
    return getAttribute(hdc, FALSE, [&](const DcState& st) {
        if (out) *out = st.viewport_org;
        return out ? TRUE : FALSE;
    });
}
BOOL GetWindowExtEx(HDC hdc, SIZE* out) {
    return getAttribute(hdc, FALSE, [&](const DcState& st) {
        if (out) *out = st.window_ext;
        return out ? TRUE : FALSE;
    });
}
BOOL GetViewportExtEx(HDC hdc, SIZE* out) {
    return getAttribute(hdc, FALSE, [&](const DcState& st) {
        if (out) *out = st.viewport_ext;
        return out ? TRUE : FALSE;
    });
}

BOOL LPtoDP(HDC hdc, POINT* points, int count) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    // A null array is accepted only when there is nothing to convert. Points are converted in
    // place, so the caller's originals are overwritten.
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = dc->toDevice(points[i].x, points[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* points, int count) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || (!points && count > 0)) return FALSE;
    // Each point goes through the mapping in force at the time of the call, so points converted
    // before a change of mode, origin or extent are not comparable with those converted after it.
    for (int i = 0; i < count; ++i) points[i] = dc->toLogical(points[i].x, points[i].y);
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* out) {
    return getAttribute(hdc, FALSE, [&](const DcState& st) {
        if (out) *out = st.position;
        return out ? TRUE : FALSE;
    });
}
