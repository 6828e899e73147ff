// Plays enhanced-metafile records onto a DC. The bytes come from outside, so every record is
// checked against its size and the metafile's end before a field is read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "emf_player.h"
#include "state.h"

using namespace platform::gdi;
using namespace platform::gdi::emf_play;

namespace platform::gdi::emf_play {

void Player::forget(HGDIOBJ o) {
    // The object may be selected still: put stock objects in first.
    const auto selected = [&](DWORD kind) {
        // The DC may hold a pen that fitPen made from o instead of o itself, so the current object
        // is also traced back through m_base.
        HGDIOBJ current = GetCurrentObject(m_hdc, kind);
        const auto base = m_base.find(current);
        return current == o || (base != m_base.end() && base->second == o);
    };
    if (selected(OBJ_PEN)) SelectObject(m_hdc, GetStockObject(BLACK_PEN));
    if (selected(OBJ_BRUSH)) SelectObject(m_hdc, GetStockObject(WHITE_BRUSH));
    if (selected(OBJ_FONT)) SelectObject(m_hdc, GetStockObject(SYSTEM_FONT));
    // Objects made from o go with it. Both maps lose their entry so that no later lookup finds a
    // deleted handle, and erase supplies the next iterator because the current one becomes
    // invalid.
    for (auto it = m_derived.begin(); it != m_derived.end();) {
        if (it->first.first == o) {
            m_base.erase(it->second);
            DeleteObject(it->second);
            it = m_derived.erase(it);
        } else {
            ++it;
        }
    }
    m_pens.erase(o);
    m_fonts.erase(o);
    DeleteObject(o);
}

// Rounding takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The clamp comes
// before the cast because converting a double outside LONG's range is undefined: 3e9 is held at
// 1073741824.
POINT Player::at(double x, double y) const {
    const PointF p = world().apply(x, y);
    const auto clamped = [](double v) {
        return static_cast<LONG>(std::clamp(std::round(v), -double(1 << 30), double(1 << 30)));
    };
    return POINT{clamped(p.x), clamped(p.y)};
}

std::vector<POINT> Player::mapped(const std::vector<POINT>& points) const {
    std::vector<POINT> out;
    out.reserve(points.size());
    for (const POINT& p : points) out.push_back(at(p));
    return out;
}

// Takes fractional points, so curves computed in doubles are rounded once, after the transform,
// and not before it.
std::vector<POINT> Player::mapped(const std::vector<PointF>& points) const {
    std::vector<POINT> out;
    out.reserve(points.size());
    for (const PointF& p : points) out.push_back(at(p.x, p.y));
    return out;
}

void Player::setWorld(const Xform& world) {
    if (!world.usable()) return;  // a transform that flattens the picture is refused
    m_fit.setWorld(world);
    // Pen widths follow the scale of the transform, so the selected pen has to be matched to the
    // new one.
    fitPen();
}

// Enters a made object in both directions: m_derived finds it again by base and key, m_base leads
// from it to its base, and forget relies on both. When making it failed, the base is used and
// nothing is cached.
HGDIOBJ Player::derived(HGDIOBJ base, std::int64_t key, HGDIOBJ made) {
    if (!made) return base;
    m_derived[{base, key}] = made;
    m_base[made] = base;
    return made;
}

namespace {

// A geometric pen of the picture drawn `width` device-scaled units wide, its user dash lengths
// scaled as the picture is.
HPEN scaledPen(const PenLook& look, int width, double scale) {
    // A plain pen needs just style, width and colour; user dash lengths can be passed through
    // ExtCreatePen alone.
    if (!look.extended) return CreatePen(static_cast<int>(look.style), width, look.colour);
    std::vector<DWORD> user;
    for (const DWORD n : look.user_style)
        user.push_back(static_cast<DWORD>(std::clamp(std::round(n * scale), 0.0, double(1 << 24))));
    std::uint64_t period = 0;
    for (const DWORD n : user) period += n;
    // Short dashes can round away: 2 and 1 at scale 0.2 become 0.4 and 0.2, both 0. A single entry
    // of 1 then stands in, as a pattern without length cannot be walked.
    if (!user.empty() && period == 0) user.assign(1, 1);
    const LOGBRUSH brush{BS_SOLID, look.colour, 0};
    return ExtCreatePen(look.style, static_cast<DWORD>(width), &brush,
                        static_cast<DWORD>(user.size()), user.empty() ? nullptr : user.data());
}

}  // namespace

void Player::fitPen() {
    HGDIOBJ current = GetCurrentObject(m_hdc, OBJ_PEN);
    // Scaling starts from the picture's own pen. Starting from the pen now selected, which may be
    // widened already, would compound the scale with each change of transform.
    const auto known = m_base.find(current);
    HGDIOBJ base = known != m_base.end() ? known->second : current;
    // The base stays the choice for pens of width 0, pens missing from m_pens and transforms that
    // do not scale, so an earlier fitted pen is dropped again.
    HGDIOBJ want = base;
    const auto look = m_pens.find(base);
    // A geometric pen's width is a length of the picture, and grows with it.
    if (look != m_pens.end() && look->second.width > 0 && !world().linearIdentity()) {
        const double scaled = look->second.width * world().scale();
        // Width 3 at scale 2.5 gives 7.5 and rounds to 8; width 1 at scale 0.2 is held at 1, so a
        // geometric pen does not shrink to width 0.
        const int width = static_cast<int>(std::clamp(std::round(scaled), 1.0, double(1 << 24)));
        // Made pens are kept by base and width, so a picture that switches between a few
        // transforms does not create a new pen each time.
        const auto found = m_derived.find({base, width});
        want = found != m_derived.end()
                   ? found->second
                   : derived(base, width, scaledPen(look->second, width, world().scale()));
    }
    if (want != current) SelectObject(m_hdc, want);
}

// Plays one record, and returns false when a field could not be read or polyPoly refused it. A
// record type without a case is noted and still counts as played.
bool Player::play(const Record& r) {
    const HDC dc = m_hdc;
    const DWORD type = r.type();
    switch (type) {
        case EMR_HEADER:
        case EMR_EOF:
        case EMR_GDICOMMENT:  // notes for the program that wrote the picture: nothing to draw
            break;
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO: {
            // The count stands at byte 24, after the 8-byte type and size and the 16-byte bounds;
            // the points follow from byte 28, as the 16-bit case spells out.
            const auto p = r.points(5, r.u32(24));
            // Nothing is drawn from a record that failed to read, since its points may be
            // incomplete.
            if (!r.bad()) poly(type, p);
            break;
        }
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16: {
            const auto p = points16(r, 28, r.u32(24));
            if (!r.bad()) poly(type, p);
            break;
        }
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE:
            if (!polyPoly(r, true)) return false;
            break;
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYLINE16:
            if (!polyPoly(r, false)) return false;
            break;
        case EMR_SETWINDOWEXTEX:
            // Mapping records go to m_fit and not straight to the DC, because the picture's own
            // mapping has to be combined with the fit into the caller's rectangle.
            m_fit.windowExt(r.arg(0), r.arg(1));
            break;
        case EMR_SETWINDOWORGEX:
            m_fit.windowOrg(r.arg(0), r.arg(1));
            break;
        case EMR_SETVIEWPORTEXTEX:
            m_fit.viewportExt(r.arg(0), r.arg(1));
            break;
        case EMR_SETVIEWPORTORGEX:
            m_fit.viewportOrg(r.arg(0), r.arg(1));
            break;
        case EMR_SCALEVIEWPORTEXTEX:
            m_fit.scaleViewportExt(r.arg(0), r.arg(1), r.arg(2), r.arg(3));
            break;
        case EMR_SCALEWINDOWEXTEX:
            m_fit.scaleWindowExt(r.arg(0), r.arg(1), r.arg(2), r.arg(3));
            break;
        case EMR_SETWORLDTRANSFORM: {
            const Xform x = xformAt(r, 8);
            if (!r.bad()) setWorld(x);
            break;
        }
        case EMR_MODIFYWORLDTRANSFORM: {
            const Xform x = xformAt(r, 8);
            const std::uint32_t mode = r.u32(32);
            // A transform read from a short record must not take effect, as it would displace the
            // drawing that follows.
            if (r.bad()) break;
            // The order matters. If the world doubles and x adds 10, left multiplication applies x
            // first and takes 1 to (1 + 10) * 2 = 22, while right multiplication takes it to 1 * 2
            // + 10 = 12. An unknown mode leaves the world as it was.
            if (mode == MWT_IDENTITY)
                setWorld(Xform{});
            else if (mode == MWT_LEFTMULTIPLY)
                setWorld(x.then(world()));
            else if (mode == MWT_RIGHTMULTIPLY)
                setWorld(world().then(x));
            else if (mode == MWT_SET)
                setWorld(x);
            break;
        }
        case EMR_SETBRUSHORGEX:
            SetBrushOrgEx(dc, r.arg(0), r.arg(1), nullptr);
            break;
        case EMR_SETPIXELV: {
            const POINT p = at(r.arg(0), r.arg(1));
            SetPixelV(dc, p.x, p.y, static_cast<COLORREF>(r.arg(2)));
            break;
        }
        case EMR_SETMAPMODE:
            m_fit.mapMode(r.arg(0));
            break;
        case EMR_SETBKMODE:
            SetBkMode(dc, r.arg(0));
            break;
        case EMR_SETPOLYFILLMODE:
            SetPolyFillMode(dc, r.arg(0));
            break;
        case EMR_SETROP2:
            SetROP2(dc, r.arg(0));
            break;
        case EMR_SETSTRETCHBLTMODE:
            SetStretchBltMode(dc, r.arg(0));
            break;
        case EMR_SETTEXTALIGN:
            SetTextAlign(dc, static_cast<UINT>(r.arg(0)));
            break;
        case EMR_SETTEXTCOLOR:
            SetTextColor(dc, static_cast<COLORREF>(r.arg(0)));
            break;
        case EMR_SETBKCOLOR:
            SetBkColor(dc, static_cast<COLORREF>(r.arg(0)));
            break;
        case EMR_OFFSETCLIPRGN: {
            // An offset is a distance, so the image of the origin is subtracted to cancel any
            // translation: with scale 2 and shift 100, an offset of 5 gives 110 - 100 = 10.
            const PointF o = world().apply(r.arg(0), r.arg(1)), zero = world().apply(0, 0);
            OffsetClipRgn(dc, static_cast<int>(std::lround(o.x - zero.x)),
                          static_cast<int>(std::lround(o.y - zero.y)));
            break;
        }
        case EMR_MOVETOEX: {
            const POINT p = at(r.arg(0), r.arg(1));
            MoveToEx(dc, p.x, p.y, nullptr);
            break;
        }
        case EMR_LINETO: {
            const POINT p = at(r.arg(0), r.arg(1));
            LineTo(dc, p.x, p.y);
            break;
        }
        case EMR_EXCLUDECLIPRECT:
        case EMR_INTERSECTCLIPRECT:
            clipRect(r);
            break;
        case EMR_SAVEDC:
            // The fit keeps its own saved states beside the DC's. Saving and restoring it only
            // when the DC succeeded keeps the two stacks at the same depth.
            if (SaveDC(dc) != 0) m_fit.save();
            break;
        case EMR_RESTOREDC:
            if (RestoreDC(dc, r.arg(0))) {
                m_fit.restore(r.arg(0));
                // Runs after both restores, since it compares the pen the DC now holds with the
                // transform now in force.
                fitPen();
            }
            break;
        case EMR_SELECTOBJECT: {
            HGDIOBJ o = object(static_cast<std::uint32_t>(r.arg(0)));
            // An index that yields no object keeps the current selection. The fit comes after the
            // selection because fitPen starts from the DC's current pen.
            if (o) SelectObject(dc, o);
            if (m_pens.count(o) != 0) fitPen();
            break;
        }
        case EMR_CREATEPEN: {
            // arg(3) is passed over: it is the y half of the LOGPEN width point, which carries no
            // meaning.
            const int style = r.arg(1), width = r.arg(2);
            const auto colour = static_cast<COLORREF>(r.arg(4));
            HPEN pen = CreatePen(style, width, colour);
            // The look is remembered only for a pen the object table took. A negative width is
            // stored as 0, which fitPen leaves unscaled.
            if (pen && store(static_cast<std::uint32_t>(r.arg(0)), pen))
                m_pens[pen] =
                    PenLook{static_cast<DWORD>(style), std::max(width, 0), colour, false, {}};
            break;
        }
        case EMR_EXTCREATEPEN:
            extCreatePen(r);
            break;
        case EMR_CREATEBRUSHINDIRECT: {
            // The hatch value goes through an unsigned 32-bit type first, so that a high bit is
            // not sign-extended into a 64-bit lbHatch.
            const LOGBRUSH lb{static_cast<UINT>(r.arg(1)), static_cast<COLORREF>(r.arg(2)),
                              static_cast<std::uintptr_t>(static_cast<std::uint32_t>(r.arg(3)))};
            // For the pattern styles lbHatch is a handle or a pointer, and a number out of a
            // metafile is neither, so just the styles that need no such value are made here.
            if (lb.lbStyle == BS_SOLID || lb.lbStyle == BS_NULL || lb.lbStyle == BS_HATCHED)
                store(static_cast<std::uint32_t>(r.arg(0)), CreateBrushIndirect(&lb));
            else
                m_left_out.note(type, "brush style " + std::to_string(lb.lbStyle) +
                                          " is made by the pattern brush records only");
            break;
        }
        case EMR_CREATEMONOBRUSH:
            dibBrush(r, true);
            break;
        case EMR_CREATEDIBPATTERNBRUSHPT:
            dibBrush(r, false);
            break;
        case EMR_DELETEOBJECT: {
            const std::uint32_t index = static_cast<std::uint32_t>(r.arg(0));
            // The index comes from the record and is checked first. Emptying the slot makes a
            // second delete of the same index do nothing.
            if (index < m_objects.size() && m_objects[index]) {
                forget(m_objects[index]);
                m_objects[index] = nullptr;
            }
            break;
        }
        case EMR_ELLIPSE:
        case EMR_RECTANGLE:
        case EMR_ROUNDRECT:
            box(r);
            break;
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
            arc(r);
            break;
        case EMR_ARCTO:
            arcTo(r);
            break;
        case EMR_ANGLEARC:
            angleArc(r);
            break;
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16:
            polyDraw(r, type == EMR_POLYDRAW);
            break;
        case EMR_SETARCDIRECTION:
            m_fit.setClockwise(r.arg(0) == 2);  // AD_CLOCKWISE
            break;
        case EMR_BEGINPATH:
            // The flag is set only once a path is really open, but EMR_ENDPATH and EMR_ABORTPATH
            // clear it whatever the DC call returns.
            if (BeginPath(dc)) m_in_path = true;
            break;
        case EMR_ENDPATH:
            EndPath(dc);
            m_in_path = false;
            break;
        case EMR_CLOSEFIGURE:
            CloseFigure(dc);
            break;
        case EMR_FILLPATH:
            FillPath(dc);
            break;
        case EMR_STROKEANDFILLPATH:
            StrokeAndFillPath(dc);
            break;
        case EMR_STROKEPATH:
            StrokePath(dc);
            break;
        case EMR_SELECTCLIPPATH:
            SelectClipPath(dc, r.arg(0));
            break;
        case EMR_ABORTPATH:
            AbortPath(dc);
            m_in_path = false;
            break;
        case EMR_EXTSELECTCLIPRGN:
            clipRegion(r);
            break;
        case EMR_FILLRGN:
        case EMR_PAINTRGN:
            paintRegion(r);
            break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
            blit(r);
            break;
        case EMR_STRETCHDIBITS:
            stretchDibits(r);
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            createFont(r);
            break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
            text(r, type == EMR_EXTTEXTOUTW);
            break;
        default:
            m_left_out.note(type);
            break;
    }
    return !r.bad();
}

// The picture frame (hundredths of a millimetre) in the reference device's pixels; a header
// without a reference device is taken as 96 dpi.
RectF pictureFrame(const Record& header) {
    const auto at = [&](std::size_t offset) { return double(header.i32(offset)); };
    // Pixels per hundredth of a millimetre: 1000 pixels over 250 mm give 1000 / 25000 = 0.04, so a
    // frame edge at 5000 lands on pixel 200. The fallback maps 2540, one inch, to 96.
    const auto scale = [](double pixels, double millimetres) {
        return pixels > 0 && millimetres > 0 ? pixels / (millimetres * 100) : 96.0 / 2540;
    };
    // Each axis has its own factor, as the reference device's pixels need not be square, and falls
    // back on its own.
    const double kx =
        scale(at(offsetof(EmfHeader, szlDevice)), at(offsetof(EmfHeader, szlMillimeters)));
    const double ky =
        scale(at(offsetof(EmfHeader, szlDevice) + 4), at(offsetof(EmfHeader, szlMillimeters) + 4));
    const std::size_t frame = offsetof(EmfHeader, rclFrame);
    return RectF{at(frame) * kx, at(frame + 4) * ky, at(frame + 8) * kx, at(frame + 12) * ky};
}

// The caller's rectangle in the DC's device pixels.
RectF deviceRect(HDC hdc, const RECT& rect) {
    // The corners go through the DC's mapping and are not sorted afterwards, so a mapping that
    // flips an axis yields a rectangle whose left exceeds its right, or top its bottom.
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    LPtoDP(hdc, corners, 2);
    return RectF{double(corners[0].x), double(corners[0].y), double(corners[1].x),
                 double(corners[1].y)};
}

}  // namespace platform::gdi::emf_play

namespace {

// Upper limit for the object table, whose size is asked for by the header: a count of 5000 is cut
// to 4096.
constexpr std::uint32_t kMaxHandles = 4096;

}  // namespace

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* frame) {
    // Held for the whole playback, while the drawing calls made by the player lock the same mutex
    // again on this thread, so it has to be recursive.
    Lock lock(registry().mutex);
    if (!findDc(hdc) || !frame) return FALSE;
    auto it = registry().metafiles.find(idOf(metafile));
    if (it == registry().metafiles.end()) return FALSE;
    const std::vector<std::uint8_t> bytes = it->second;  // playing may not change it under us
    // The header fields below are read at fixed offsets, so the bytes must hold a whole EmfHeader.
    if (bytes.size() < sizeof(EmfHeader)) return FALSE;
    const Record header(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // nHandles is a 16-bit field read here as 32 bits; the mask removes the reserved word behind
    // it.
    const std::uint32_t handles =
        std::min<std::uint32_t>(header.u32(offsetof(EmfHeader, nHandles)) & 0xFFFF, kMaxHandles);
    const int saved = SaveDC(hdc);
    BOOL ok = TRUE;
    {
        // Declared before the player that works with it, so it is destroyed after the player.
        FrameFit fit(hdc, pictureFrame(header), deviceRect(hdc, *frame),
                     SIZEL{header.i32(offsetof(EmfHeader, szlMillimeters)),
                           header.i32(offsetof(EmfHeader, szlMillimeters) + 4)},
                     SIZEL{header.i32(offsetof(EmfHeader, szlDevice)),
                           header.i32(offsetof(EmfHeader, szlDevice) + 4)});
        Player player(hdc, std::max<std::uint32_t>(handles, 1), fit);
        std::size_t at = 0;
        while (at + 8 <= bytes.size()) {
            const Record head(bytes.data() + at, 8);
            const std::uint32_t size = head.u32(4);
            // A size below 8 could not cover the type and size fields, and 0 would keep the loop
            // on the same record for ever. Subtracting avoids an overflowing sum: at offset 88 of
            // 100 bytes, a size of 16 exceeds the 12 left and playback stops.
            if (size < 8 || size % 4 || size > bytes.size() - at) {
                ok = FALSE;
                break;
            }
            const Record r(bytes.data() + at, size);
            // A record that fails spoils the result but does not end playback, because its checked
            // size still leads to the next one.
            if (!player.play(r)) ok = FALSE;
            if (r.type() == EMR_EOF) break;
            at += size;
        }
        // The player's objects go once the DC no longer holds them.
        RestoreDC(hdc, saved);
    }
    return ok;
}
