// Plays enhanced-metafile records onto a DC. The bytes come from outside, so every record is
// checked against its size and the metafile's end before a field is read.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dib.h"
#include "emf_records.h"
#include "emf_world.h"
#include "platform/base/byte_io.h"
#include "platform/base/font_record.h"
#include "platform/gdi/font_wide.h"
#include "platform/gdi/gdi.h"
#include "state.h"

using namespace platform::gdi;

namespace {

constexpr std::uint32_t kMaxHandles = 4096;
struct RectF {
    double left, top, right, bottom;
};

class Record {
public:
    Record(const std::uint8_t* data, std::uint32_t size) : m_data(data), m_size(size) {}
    std::uint32_t type() const { return u32(0); }
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    // The 32-bit parameter i (after type and size); 0 and marks the record bad when absent.
    std::int32_t arg(std::size_t i) const { return static_cast<std::int32_t>(u32(8 + 4 * i)); }
    std::uint32_t u32(std::size_t offset) const {
        if (offset + 4 > m_size) {
            m_bad = true;
            return 0;
        }
        return platform::u32At({m_data, m_size}, offset);
    }
    // Bytes [offset, offset + length) of the record, or null when they are not all there.
    const std::uint8_t* bytes(std::uint32_t offset, std::uint32_t length) const {
        if (offset > m_size || length > m_size - offset) {
            m_bad = true;
            return nullptr;
        }
        return m_data + offset;
    }
    std::vector<POINT> points(std::size_t first_arg, std::uint32_t count) const {
        std::vector<POINT> out;
        if (count > (m_size / 8)) {
            m_bad = true;
            return out;
        }
        for (std::uint32_t i = 0; i < count && !m_bad; ++i)
            out.push_back(POINT{arg(first_arg + 2 * i), arg(first_arg + 2 * i + 1)});
        return out;
    }
    bool bad() const { return m_bad; }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_size;
    mutable bool m_bad = false;
};

// The mapping a metafile's records set up (their logical units to the reference device's
// pixels), and the fit of its picture frame to the caller's rectangle on the DC: the DC is given
// the two composed, so that the picture lands in the rectangle whatever mapping it sets itself.
class FrameFit {
public:
    // `frame`: the picture frame in reference pixels; `target`: the caller's rectangle in device
    // pixels; `millimetres` and `pixels`: the reference device, for the metric mapping modes.
    FrameFit(HDC hdc, const RectF& frame, const RectF& target, SIZEL millimetres, SIZEL pixels)
        : m_hdc(hdc), m_millimetres(millimetres), m_pixels(pixels) {
        const double fw = frame.right - frame.left, fh = frame.bottom - frame.top;
        m_kx = fw != 0 ? (target.right - target.left) / fw : 1;
        m_ky = fh != 0 ? (target.bottom - target.top) / fh : 1;
        m_ox = target.left - frame.left * m_kx;
        m_oy = target.top - frame.top * m_ky;
        apply();
    }
    void mapMode(int mode) {
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
        m_map.mode = mode;
        apply();
    }
    void windowOrg(int x, int y) { m_map.window_org = {x, y}, apply(); }
    void viewportOrg(int x, int y) { m_map.viewport_org = {x, y}, apply(); }
    void windowExt(int x, int y) {
        if (x == 0 || y == 0 || !scalable()) return;
        m_map.window_ext = {x, y};
        apply();
    }
    void viewportExt(int x, int y) {
        if (x == 0 || y == 0 || !scalable()) return;
        m_map.viewport_ext = {x, y};
        apply();
    }
    // The scale records: each extent times its numerator over its denominator.
    void scaleWindowExt(int xn, int xd, int yn, int yd) {
        const auto [x, y] = scaled(m_map.window_ext, xn, xd, yn, yd);
        windowExt(x, y);
    }
    void scaleViewportExt(int xn, int xd, int yn, int yd) {
        const auto [x, y] = scaled(m_map.viewport_ext, xn, xd, yn, yd);
        viewportExt(x, y);
    }
    // A rectangle in the reference device's pixels (as clip regions are recorded) on the DC's
    // device.
    RECT deviceBox(std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) const {
        const auto at = [](double v, double k, double o) {
            return static_cast<LONG>(
                std::clamp(std::round(v * k + o), -double(1 << 30), double(1 << 30)));
        };
        return RECT{at(left, m_kx, m_ox), at(top, m_ky, m_oy), at(right, m_kx, m_ox),
                    at(bottom, m_ky, m_oy)};
    }
    // The picture's world transform, saved and restored with the DC's state.
    const Xform& world() const { return m_map.world; }
    void setWorld(const Xform& world) { m_map.world = world; }
    // The sense in which arcs run from their start to their end, also kept with the DC's state.
    bool clockwise() const { return m_map.clockwise; }
    void setClockwise(bool clockwise) { m_map.clockwise = clockwise; }
    // Whether the DC's y grows downwards on the device, as the picture's y does.
    bool yDown() const { return factor(false) * m_ky > 0; }
    void save() { m_saved.push_back(m_map); }
    // RestoreDC's argument: -n drops the n latest saves, n keeps the first n - 1.
    void restore(int which) {
        const std::size_t depth = m_saved.size();
        std::size_t keep = depth;
        if (which < 0 && static_cast<std::size_t>(-static_cast<std::int64_t>(which)) <= depth)
            keep = depth - static_cast<std::size_t>(-static_cast<std::int64_t>(which));
        else if (which > 0 && static_cast<std::size_t>(which) <= depth)
            keep = static_cast<std::size_t>(which) - 1;
        if (keep == depth) return;
        m_map = m_saved[keep];
        m_saved.resize(keep);
        apply();
    }

private:
    struct Mapping {
        int mode = MM_TEXT;
        POINT window_org{0, 0}, viewport_org{0, 0};
        SIZE window_ext{1, 1}, viewport_ext{1, 1};
        Xform world;
        bool clockwise = false;
    };
    bool scalable() const { return m_map.mode == MM_ISOTROPIC || m_map.mode == MM_ANISOTROPIC; }
    static std::pair<int, int> scaled(SIZE ext, int xn, int xd, int yn, int yd) {
        if (xd == 0 || yd == 0) return {0, 0};
        const auto times = [](int v, int n, int d) {
            return static_cast<int>(
                std::clamp(std::int64_t{v} * n / d, -std::int64_t{1} << 30, std::int64_t{1} << 30));
        };
        return {times(ext.cx, xn, xd), times(ext.cy, yn, yd)};
    }
    // Logical units to reference pixels along one axis, as a factor.
    double factor(bool x) const {
        const Mapping& m = m_map;
        if (scalable()) {
            const double sx = double(m.viewport_ext.cx) / m.window_ext.cx;
            const double sy = double(m.viewport_ext.cy) / m.window_ext.cy;
            if (m.mode == MM_ANISOTROPIC) return x ? sx : sy;
            // Isotropic: both axes take the smaller scale, each keeping its direction.
            const double k = std::min(std::fabs(sx), std::fabs(sy));
            return std::copysign(k, x ? sx : sy);
        }
        if (m.mode == MM_TEXT) return 1;
        // The metric modes: units per millimetre, y upwards.
        double per_mm = 0;
        switch (m.mode) {
            case MM_LOMETRIC:
                per_mm = 10;
                break;
            case MM_HIMETRIC:
                per_mm = 100;
                break;
            case MM_LOENGLISH:
                per_mm = 100 / 25.4;
                break;
            case MM_HIENGLISH:
                per_mm = 1000 / 25.4;
                break;
            default:  // MM_TWIPS
                per_mm = 1440 / 25.4;
                break;
        }
        const double mm = x ? m_millimetres.cx : m_millimetres.cy;
        const double px = x ? m_pixels.cx : m_pixels.cy;
        if (mm <= 0 || px <= 0) return x ? 1 : -1;
        return (x ? 1 : -1) * px / (mm * per_mm);
    }
    // One axis as an origin and a pair of extents whose ratio is `scale`.
    static void axis(double scale, int& window_ext, int& viewport_ext) {
        int shift = 16;
        while (shift > 0 && std::fabs(scale) * double(1 << shift) >= double(1 << 30)) --shift;
        window_ext = 1 << shift;
        const double v =
            std::clamp(std::round(scale * window_ext), -double(1 << 30), double(1 << 30));
        viewport_ext = v != 0 ? static_cast<int>(v) : (scale < 0 ? -1 : 1);
    }
    void apply() {
        const double ax = factor(true) * m_kx, ay = factor(false) * m_ky;
        int wx = 1, wy = 1, vx = 1, vy = 1;
        axis(ax, wx, vx);
        axis(ay, wy, vy);
        const auto clampInt = [](double v) {
            return static_cast<int>(std::clamp(std::round(v), -double(1 << 30), double(1 << 30)));
        };
        SetMapMode(m_hdc, MM_ANISOTROPIC);
        SetWindowOrgEx(m_hdc, m_map.window_org.x, m_map.window_org.y, nullptr);
        SetWindowExtEx(m_hdc, wx, wy, nullptr);
        SetViewportExtEx(m_hdc, vx, vy, nullptr);
        SetViewportOrgEx(m_hdc, clampInt(m_map.viewport_org.x * m_kx + m_ox),
                         clampInt(m_map.viewport_org.y * m_ky + m_oy), nullptr);
    }

    HDC m_hdc;
    SIZEL m_millimetres, m_pixels;
    double m_kx = 1, m_ky = 1, m_ox = 0, m_oy = 0;
    Mapping m_map;
    std::vector<Mapping> m_saved;
};

// The records a player leaves out, by kind, with why: each kind is named in the log once a
// playing, since the picture is otherwise printed short with no trace.
class LeftOut {
public:
    void note(DWORD type, const std::string& why) {
        if (!m_named.insert(type).second) return;
        std::fprintf(stderr,
                     "flarion: enhanced metafile: %s records are not played (%s); left out\n",
                     recordName(type).c_str(), why.c_str());
    }
    // A record played only in part: what of it is left out, and why.
    void part(DWORD type, const std::string& what) {
        if (!m_partly.insert(type).second) return;
        std::fprintf(stderr, "flarion: enhanced metafile: %s records: %s\n",
                     recordName(type).c_str(), what.c_str());
    }

private:
    static std::string recordName(DWORD type);
    std::set<DWORD> m_named, m_partly;
};

std::string LeftOut::recordName(DWORD type) {
    static const std::map<DWORD, const char*> kNames = {
        {EMR_POLYBEZIER, "EMR_POLYBEZIER"},
        {EMR_SETMAPPERFLAGS, "EMR_SETMAPPERFLAGS"},
        {EMR_SETCOLORADJUSTMENT, "EMR_SETCOLORADJUSTMENT"},
        {EMR_SETMETARGN, "EMR_SETMETARGN"},
        {EMR_SELECTPALETTE, "EMR_SELECTPALETTE"},
        {EMR_CREATEPALETTE, "EMR_CREATEPALETTE"},
        {EMR_SETPALETTEENTRIES, "EMR_SETPALETTEENTRIES"},
        {EMR_RESIZEPALETTE, "EMR_RESIZEPALETTE"},
        {EMR_REALIZEPALETTE, "EMR_REALIZEPALETTE"},
        {EMR_EXTFLOODFILL, "EMR_EXTFLOODFILL"},
        {EMR_SETMITERLIMIT, "EMR_SETMITERLIMIT"},
        {EMR_FLATTENPATH, "EMR_FLATTENPATH"},
        {EMR_WIDENPATH, "EMR_WIDENPATH"},
        {EMR_FRAMERGN, "EMR_FRAMERGN"},
        {EMR_INVERTRGN, "EMR_INVERTRGN"},
        {EMR_BITBLT, "EMR_BITBLT"},
        {EMR_STRETCHBLT, "EMR_STRETCHBLT"},
        {EMR_MASKBLT, "EMR_MASKBLT"},
        {EMR_PLGBLT, "EMR_PLGBLT"},
        {EMR_SETDIBITSTODEVICE, "EMR_SETDIBITSTODEVICE"},
        {EMR_STRETCHDIBITS, "EMR_STRETCHDIBITS"},
        {EMR_CREATEBRUSHINDIRECT, "EMR_CREATEBRUSHINDIRECT"},
        {EMR_CREATEMONOBRUSH, "EMR_CREATEMONOBRUSH"},
        {EMR_CREATEDIBPATTERNBRUSHPT, "EMR_CREATEDIBPATTERNBRUSHPT"},
        {EMR_EXTCREATEPEN, "EMR_EXTCREATEPEN"},
        {EMR_EXTTEXTOUTA, "EMR_EXTTEXTOUTA"},
        {EMR_EXTTEXTOUTW, "EMR_EXTTEXTOUTW"},
        {EMR_POLYTEXTOUTA, "EMR_POLYTEXTOUTA"},
        {EMR_POLYTEXTOUTW, "EMR_POLYTEXTOUTW"},
        {EMR_SETICMMODE, "EMR_SETICMMODE"},
        {EMR_CREATECOLORSPACE, "EMR_CREATECOLORSPACE"},
        {EMR_SETCOLORSPACE, "EMR_SETCOLORSPACE"},
        {EMR_DELETECOLORSPACE, "EMR_DELETECOLORSPACE"},
        {EMR_GLSRECORD, "EMR_GLSRECORD"},
        {EMR_GLSBOUNDEDRECORD, "EMR_GLSBOUNDEDRECORD"},
        {EMR_PIXELFORMAT, "EMR_PIXELFORMAT"},
        {EMR_DRAWESCAPE, "EMR_DRAWESCAPE"},
        {EMR_EXTESCAPE, "EMR_EXTESCAPE"},
        {EMR_SMALLTEXTOUT, "EMR_SMALLTEXTOUT"},
        {EMR_FORCEUFIMAPPING, "EMR_FORCEUFIMAPPING"},
        {EMR_NAMEDESCAPE, "EMR_NAMEDESCAPE"},
        {EMR_COLORCORRECTPALETTE, "EMR_COLORCORRECTPALETTE"},
        {EMR_SETICMPROFILEA, "EMR_SETICMPROFILEA"},
        {EMR_SETICMPROFILEW, "EMR_SETICMPROFILEW"},
        {EMR_ALPHABLEND, "EMR_ALPHABLEND"},
        {EMR_SETLAYOUT, "EMR_SETLAYOUT"},
        {EMR_TRANSPARENTBLT, "EMR_TRANSPARENTBLT"},
        {EMR_GRADIENTFILL, "EMR_GRADIENTFILL"},
        {EMR_SETLINKEDUFIS, "EMR_SETLINKEDUFIS"},
        {EMR_SETTEXTJUSTIFICATION, "EMR_SETTEXTJUSTIFICATION"},
        {EMR_COLORMATCHTOTARGETW, "EMR_COLORMATCHTOTARGETW"},
        {EMR_CREATECOLORSPACEW, "EMR_CREATECOLORSPACEW"},
        {EMR_INTERSECTCLIPRECT, "EMR_INTERSECTCLIPRECT"},
        {EMR_EXCLUDECLIPRECT, "EMR_EXCLUDECLIPRECT"},
        {EMR_SETWORLDTRANSFORM, "EMR_SETWORLDTRANSFORM"},
        {EMR_MODIFYWORLDTRANSFORM, "EMR_MODIFYWORLDTRANSFORM"},
    };
    const auto found = kNames.find(type);
    return found != kNames.end() ? found->second : "type " + std::to_string(type);
}

// A record's 16-bit points: two int16 each from byte `offset`.
std::vector<POINT> points16(const Record& r, std::uint32_t offset, std::uint32_t count) {
    std::vector<POINT> out;
    const std::uint8_t* at = count <= (1u << 24) ? r.bytes(offset, 4 * count) : nullptr;
    if (!at) return out;
    for (std::uint32_t i = 0; i < count; ++i)
        out.push_back(POINT{static_cast<std::int16_t>(at[4 * i] | (at[4 * i + 1] << 8)),
                            static_cast<std::int16_t>(at[4 * i + 2] | (at[4 * i + 3] << 8))});
    return out;
}

float floatAt(const Record& r, std::size_t offset) { return std::bit_cast<float>(r.u32(offset)); }

// The XFORM of a record, six floats from byte `offset`.
Xform xformAt(const Record& r, std::size_t offset) {
    return {floatAt(r, offset),      floatAt(r, offset + 4),  floatAt(r, offset + 8),
            floatAt(r, offset + 12), floatAt(r, offset + 16), floatAt(r, offset + 20)};
}

// What a pen the picture made draws with, kept so that a world transform can widen it.
struct PenSpec {
    int style = PS_SOLID;
    int width = 0;  // logical units; 0 for a cosmetic pen of one pixel
    COLORREF colour = 0;
};

class Player {
public:
    Player(HDC hdc, std::uint32_t handles, FrameFit& fit)
        : m_hdc(hdc), m_fit(fit), m_objects(handles, nullptr) {}
    ~Player() {
        for (HGDIOBJ o : m_objects)
            if (o) DeleteObject(o);
        for (const auto& [key, o] : m_derived) DeleteObject(o);
    }
    bool play(const Record& r);

private:
    HGDIOBJ object(std::uint32_t index) const {
        if (index & kStockObjectFlag)
            return GetStockObject(static_cast<int>(index & ~kStockObjectFlag));
        return index < m_objects.size() ? m_objects[index] : nullptr;
    }
    bool store(std::uint32_t index, HGDIOBJ o) {
        if (index == 0 || index >= m_objects.size() || !o) {
            if (o) DeleteObject(o);
            return false;
        }
        if (m_objects[index]) forget(m_objects[index]);
        m_objects[index] = o;
        return true;
    }
    void forget(HGDIOBJ o);

    // The picture's coordinates through its world transform, as the DC takes them.
    const Xform& world() const { return m_fit.world(); }
    POINT at(double x, double y) const;
    POINT at(POINT p) const { return at(p.x, p.y); }
    std::vector<POINT> mapped(const std::vector<POINT>& points) const;
    std::vector<POINT> mapped(const std::vector<PointF>& points) const;
    void setWorld(const Xform& world);
    // Selects the world-transformed form of the pen the picture last selected.
    void fitPen();
    HGDIOBJ derived(HGDIOBJ base, std::int64_t key, HGDIOBJ made);

    void poly(DWORD type, const std::vector<POINT>& points);
    bool polyPoly(const Record& r, bool wide);
    bool box(const Record& r);
    bool arc(const Record& r);
    bool arcTo(const Record& r);
    bool angleArc(const Record& r);
    bool polyDraw(const Record& r, bool wide);
    bool clipRect(const Record& r);
    void figure(const std::vector<PointF>& outline, bool closed);
    bool extCreatePen(const Record& r);
    bool dibBrush(const Record& r, bool mono);
    std::optional<PackedDib> dib(const Record& r, std::uint32_t off_bmi, std::uint32_t cb_bmi,
                                 std::uint32_t off_bits, std::uint32_t cb_bits, UINT usage);
    bool blit(const Record& r);
    bool stretchDibits(const Record& r);
    bool drawDib(DWORD type, const PackedDib& d, int x, int y, int w, int h, int sx, int sy, int sw,
                 int sh, UINT usage, DWORD rop);
    bool clipRegion(const Record& r);
    bool paintRegion(const Record& r);
    bool createFont(const Record& r);
    bool text(const Record& r, bool wide);

    HDC m_hdc;
    FrameFit& m_fit;
    std::vector<HGDIOBJ> m_objects;
    std::map<HGDIOBJ, PenSpec> m_pens;
    std::map<HGDIOBJ, LOGFONTW> m_fonts;
    // Pens and fonts made for a world transform, by their picture object and the transform's
    // size and turn; and back to the picture's object from each.
    std::map<std::pair<HGDIOBJ, std::int64_t>, HGDIOBJ> m_derived;
    std::map<HGDIOBJ, HGDIOBJ> m_base;
    bool m_in_path = false;
    LeftOut m_left_out;
};

void Player::forget(HGDIOBJ o) {
    // The object may be selected still: put stock objects in first.
    const auto selected = [&](DWORD kind) {
        HGDIOBJ current = GetCurrentObject(m_hdc, kind);
        const auto base = m_base.find(current);
        return current == o || (base != m_base.end() && base->second == o);
    };
    if (selected(OBJ_PEN)) SelectObject(m_hdc, GetStockObject(BLACK_PEN));
    if (selected(OBJ_BRUSH)) SelectObject(m_hdc, GetStockObject(WHITE_BRUSH));
    if (selected(OBJ_FONT)) SelectObject(m_hdc, GetStockObject(SYSTEM_FONT));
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

std::vector<POINT> Player::mapped(const std::vector<PointF>& points) const {
    std::vector<POINT> out;
    out.reserve(points.size());
    for (const PointF& p : points) out.push_back(at(p.x, p.y));
    return out;
}

void Player::setWorld(const Xform& world) {
    if (!world.usable()) return;  // a transform that flattens the picture is refused
    m_fit.setWorld(world);
    fitPen();
}

HGDIOBJ Player::derived(HGDIOBJ base, std::int64_t key, HGDIOBJ made) {
    if (!made) return base;
    m_derived[{base, key}] = made;
    m_base[made] = base;
    return made;
}

void Player::fitPen() {
    HGDIOBJ current = GetCurrentObject(m_hdc, OBJ_PEN);
    const auto known = m_base.find(current);
    HGDIOBJ base = known != m_base.end() ? known->second : current;
    HGDIOBJ want = base;
    const auto spec = m_pens.find(base);
    // A geometric pen's width is a length of the picture, and grows with it.
    if (spec != m_pens.end() && spec->second.width > 0 && !world().linearIdentity()) {
        const double scaled = spec->second.width * world().scale();
        const int width = static_cast<int>(std::clamp(std::round(scaled), 1.0, double(1 << 24)));
        const auto found = m_derived.find({base, width});
        want =
            found != m_derived.end()
                ? found->second
                : derived(base, width, CreatePen(spec->second.style, width, spec->second.colour));
    }
    if (want != current) SelectObject(m_hdc, want);
}

void Player::poly(DWORD type, const std::vector<POINT>& points) {
    if (points.empty()) return;
    const auto p = mapped(points);
    const auto n = static_cast<int>(p.size());
    switch (type) {
        case EMR_POLYGON:
        case EMR_POLYGON16:
            Polygon(m_hdc, p.data(), n);
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            Polyline(m_hdc, p.data(), n);
            break;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            PolyBezier(m_hdc, p.data(), static_cast<DWORD>(n));
            break;
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
            PolyBezierTo(m_hdc, p.data(), static_cast<DWORD>(n));
            break;
        default:  // the line-to records
            PolylineTo(m_hdc, p.data(), static_cast<DWORD>(n));
            break;
    }
}

// The poly-polygon and poly-polyline records, of 32-bit (`wide`) or 16-bit points: bounds, the
// number of figures, the number of points, each figure's count, then the points.
bool Player::polyPoly(const Record& r, bool wide) {
    const std::uint32_t figures = r.u32(24), total = r.u32(28);
    if (r.bad() || figures > (1u << 16) || !r.bytes(32, 4 * figures)) return false;
    std::vector<INT> counts;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < figures; ++i) {
        counts.push_back(static_cast<INT>(r.u32(32 + 4 * i)));
        sum += static_cast<std::uint32_t>(counts.back());
    }
    if (sum != total) return false;
    const std::uint32_t first = 32 + 4 * figures;
    const auto raw = wide ? r.points(first / 4 - 2, total) : points16(r, first, total);
    if (r.bad() || raw.size() != total) return false;
    const auto p = mapped(raw);
    const DWORD type = r.type();
    if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16) {
        PolyPolygon(m_hdc, p.data(), counts.data(), static_cast<int>(figures));
        return true;
    }
    std::size_t at = 0;
    for (const INT count : counts) {
        Polyline(m_hdc, p.data() + at, count);
        at += static_cast<std::size_t>(count);
    }
    return true;
}

// An outline of world coordinates, closed (filled with the brush) or open, as one figure: on its
// own, or into the picture's path when one is open.
void Player::figure(const std::vector<PointF>& outline, bool closed) {
    const auto p = mapped(outline);
    if (p.size() < 2) return;
    if (closed)
        Polygon(m_hdc, p.data(), static_cast<int>(p.size()));
    else
        Polyline(m_hdc, p.data(), static_cast<int>(p.size()));
}

// Rectangles, ellipses and rounded rectangles: their boxes through an upright world transform,
// outlines through a turned one.
bool Player::box(const Record& r) {
    const BoxF b{double(r.arg(0)), double(r.arg(1)), double(r.arg(2)), double(r.arg(3))};
    const DWORD type = r.type();
    const int cw = type == EMR_ROUNDRECT ? r.arg(4) : 0, ch = type == EMR_ROUNDRECT ? r.arg(5) : 0;
    if (r.bad()) return false;
    if (!world().turned()) {
        const POINT a = at(b.left, b.top), z = at(b.right, b.bottom);
        if (type == EMR_RECTANGLE) return Rectangle(m_hdc, a.x, a.y, z.x, z.y) != 0;
        if (type == EMR_ELLIPSE) return Ellipse(m_hdc, a.x, a.y, z.x, z.y) != 0;
        const auto corner = [](double v, double k) {
            return static_cast<int>(std::clamp(std::round(std::fabs(v * k)), 0.0, double(1 << 30)));
        };
        return RoundRect(m_hdc, a.x, a.y, z.x, z.y, corner(cw, world().m11),
                         corner(ch, world().m22)) != 0;
    }
    if (type == EMR_RECTANGLE)
        figure({{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}, true);
    else if (type == EMR_ELLIPSE)
        figure(arcOutline(b, {b.right, (b.top + b.bottom) / 2}, {b.right, (b.top + b.bottom) / 2},
                          false),
               true);
    else
        figure(roundedOutline(b, cw, ch), true);
    return true;
}

bool Player::arc(const Record& r) {
    const BoxF b{double(r.arg(0)), double(r.arg(1)), double(r.arg(2)), double(r.arg(3))};
    const PointF from{double(r.arg(4)), double(r.arg(5))}, to{double(r.arg(6)), double(r.arg(7))};
    if (r.bad()) return false;
    const DWORD type = r.type();
    if (!world().turned()) {
        auto* call = type == EMR_ARC ? Arc : type == EMR_CHORD ? Chord : Pie;
        const POINT a = at(b.left, b.top), z = at(b.right, b.bottom);
        POINT s = at(from.x, from.y), e = at(to.x, to.y);
        // The DC's arcs run counter-clockwise; a mirror turns the sense, as a clockwise arc
        // runs the other way: the same arc runs counter-clockwise from the end to the start.
        if ((world().determinant() < 0) != m_fit.clockwise()) std::swap(s, e);
        return call(m_hdc, a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y) != 0;
    }
    std::vector<PointF> outline = arcOutline(b, from, to, m_fit.clockwise());
    if (type == EMR_PIE) outline.push_back({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    figure(outline, type != EMR_ARC);
    return true;
}

// EMR_ARCTO: a line from the current position to the arc's start, the arc, and the current
// position at its end.
bool Player::arcTo(const Record& r) {
    const BoxF b{double(r.arg(0)), double(r.arg(1)), double(r.arg(2)), double(r.arg(3))};
    const PointF from{double(r.arg(4)), double(r.arg(5))}, to{double(r.arg(6)), double(r.arg(7))};
    if (r.bad()) return false;
    const auto p = mapped(arcOutline(b, from, to, m_fit.clockwise()));
    PolylineTo(m_hdc, p.data(), static_cast<DWORD>(p.size()));
    return true;
}

// EMR_ANGLEARC: a centre, a radius, and a start and sweep in degrees (counter-clockwise where
// positive, whatever the arc direction), drawn as ArcTo draws.
bool Player::angleArc(const Record& r) {
    const double x = r.arg(0), y = r.arg(1), radius = r.u32(16);
    const double start = floatAt(r, 20), sweep = floatAt(r, 24);
    if (r.bad() || !std::isfinite(start) || !std::isfinite(sweep) || radius > (1u << 30))
        return false;
    // A sweep past a whole turn only goes round again.
    const double turns = std::clamp(sweep, -360.0, 360.0);
    const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(turns) / 360 * 192)));
    std::vector<PointF> points;
    for (int i = 0; i <= steps; ++i) {
        const double a = (start + turns * i / steps) * M_PI / 180;
        points.push_back({x + radius * std::cos(a), y - radius * std::sin(a)});
    }
    const auto p = mapped(points);
    PolylineTo(m_hdc, p.data(), static_cast<DWORD>(p.size()));
    return true;
}

// EMR_POLYDRAW and EMR_POLYDRAW16: bounds, a count, the points, then a type byte for each:
// move to, line to, or the first of three bezier points, each of which may close its figure.
bool Player::polyDraw(const Record& r, bool wide) {
    constexpr std::uint8_t kClose = 1, kLineTo = 2, kBezierTo = 4, kMoveTo = 6;
    const std::uint32_t n = r.u32(24);
    const auto raw = wide ? r.points(5, n) : points16(r, 28, n);
    const std::uint8_t* types =
        r.bad() || raw.size() != n ? nullptr : r.bytes(28 + (wide ? 8 : 4) * n, n);
    if (!types) return false;
    const auto p = mapped(raw);
    POINT start{};
    GetCurrentPositionEx(m_hdc, &start);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t kind = types[i] & ~kClose;
        if (kind == kMoveTo) {
            MoveToEx(m_hdc, p[i].x, p[i].y, nullptr);
            start = p[i];
        } else if (kind == kLineTo) {
            LineTo(m_hdc, p[i].x, p[i].y);
        } else if (kind == kBezierTo && i + 2 < n) {
            PolyBezierTo(m_hdc, p.data() + i, 3);
            i += 2;
        } else {
            return false;
        }
        if ((types[i] & kClose) == 0) continue;
        if (m_in_path)
            CloseFigure(m_hdc);
        else
            LineTo(m_hdc, start.x, start.y);
    }
    return true;
}

// Clip rectangles are in the picture's coordinates: a turned one clips to its outline, through a
// path when none of the picture's own is open.
bool Player::clipRect(const Record& r) {
    const double left = r.arg(0), top = r.arg(1), right = r.arg(2), bottom = r.arg(3);
    if (r.bad()) return false;
    const bool exclude = r.type() == EMR_EXCLUDECLIPRECT;
    if (!world().turned()) {
        const POINT a = at(left, top), z = at(right, bottom);
        const int l = std::min(a.x, z.x), t = std::min(a.y, z.y), rr = std::max(a.x, z.x),
                  b = std::max(a.y, z.y);
        return (exclude ? ExcludeClipRect : IntersectClipRect)(m_hdc, l, t, rr, b) != RGN_ERROR;
    }
    if (m_in_path) {
        m_left_out.part(r.type(), "a turned clip rectangle inside an open path is left out");
        return true;
    }
    const auto p =
        mapped(std::vector<PointF>{{left, top}, {right, top}, {right, bottom}, {left, bottom}});
    BeginPath(m_hdc);
    Polygon(m_hdc, p.data(), 4);
    EndPath(m_hdc);
    SelectClipPath(m_hdc, exclude ? RGN_DIFF : RGN_AND);
    return true;
}

// EMR_EXTCREATEPEN: the pen's style word (dash style, end cap, join, type), width, brush
// style and colour, and the lengths of a user style. What the layer's pens draw is kept: the
// dash styles, the width of a geometric pen (a cosmetic one draws one pixel wide) and the
// brush's colour; what they cannot, the log names.
bool Player::extCreatePen(const Record& r) {
    const std::uint32_t index = r.u32(8);
    const std::uint32_t style = r.u32(28), width = r.u32(32), brush = r.u32(36);
    const COLORREF colour = r.u32(40);
    if (r.bad()) return false;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    std::uint32_t dash = style & PS_STYLE_MASK;
    const DWORD type = r.type();
    if (dash == PS_USERSTYLE || dash == PS_ALTERNATE) {
        m_left_out.part(type, "user and alternate dash styles draw as dots");
        dash = PS_DOT;
    }
    if (dash > PS_INSIDEFRAME) dash = PS_SOLID;
    if (geometric && width > 1 && (style & (PS_ENDCAP_MASK | PS_JOIN_MASK)) != 0)
        m_left_out.part(type, "flat and square ends and mitred and bevelled joins draw round");
    if (brush == BS_NULL) dash = PS_NULL;
    if (brush != BS_SOLID && brush != BS_NULL)
        m_left_out.part(type, "a pen's hatch or pattern brush draws in its colour alone");
    const int drawn_width =
        geometric ? static_cast<int>(std::min<std::uint32_t>(width, 1u << 24)) : 0;
    HPEN pen = CreatePen(static_cast<int>(dash), drawn_width,
                         brush == BS_SOLID || brush == BS_HATCHED ? colour : RGB(0, 0, 0));
    if (!pen || !store(index, pen)) return false;
    m_pens[pen] = PenSpec{static_cast<int>(dash), drawn_width, colour};
    return true;
}

bool Player::dibBrush(const Record& r, bool mono) {
    const std::uint32_t index = static_cast<std::uint32_t>(r.arg(0));
    const UINT usage = static_cast<UINT>(r.arg(1));
    const auto d =
        dib(r, static_cast<std::uint32_t>(r.arg(2)), static_cast<std::uint32_t>(r.arg(3)),
            static_cast<std::uint32_t>(r.arg(4)), static_cast<std::uint32_t>(r.arg(5)), usage);
    if (!d) return false;
    const BITMAPINFOHEADER& h = d->info()->bmiHeader;
    if (mono && h.biBitCount == 1) {
        // A monochrome brush keeps GDI's text and background colour rule.
        const int width = h.biWidth, height = std::abs(h.biHeight);
        const std::size_t stride = static_cast<std::size_t>((width + 31) / 32 * 4);
        const std::size_t row_bytes = static_cast<std::size_t>((width + 15) / 16 * 2);
        std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const int stored = h.biHeight < 0 ? y : height - 1 - y;
            std::memcpy(rows.data() + static_cast<std::size_t>(y) * row_bytes,
                        d->bits() + static_cast<std::size_t>(stored) * stride, row_bytes);
        }
        HBITMAP bitmap = CreateBitmap(width, height, 1, 1, rows.data());
        HBRUSH brush = bitmap ? CreatePatternBrush(bitmap) : nullptr;
        if (bitmap) DeleteObject(bitmap);
        return store(index, brush);
    }
    return store(index, CreateDIBPatternBrushPt(d->packed().data(), usage));
}

// The bitmap of a record, its header and rows where the record places them; none, named in the
// log, when it cannot be drawn.
std::optional<PackedDib> Player::dib(const Record& r, std::uint32_t off_bmi, std::uint32_t cb_bmi,
                                     std::uint32_t off_bits, std::uint32_t cb_bits, UINT usage) {
    const std::uint8_t* bmi = r.bytes(off_bmi, cb_bmi);
    const std::uint8_t* bits = r.bytes(off_bits, cb_bits);
    if (!bmi || !bits || r.bad()) {
        m_left_out.note(r.type(), "a bitmap that does not lie inside its record");
        return std::nullopt;
    }
    auto d = readDib({bmi, cb_bmi}, {bits, cb_bits}, usage);
    if (!d) {
        m_left_out.note(r.type(), "a bitmap of " + d.error());
        return std::nullopt;
    }
    return std::move(*d);
}

// A bitmap onto the box (x, y, w, h) of the picture: its corners through an upright world
// transform; a turned one would need the bitmap's pixels turned, which no call here does.
bool Player::drawDib(DWORD type, const PackedDib& d, int x, int y, int w, int h, int sx, int sy,
                     int sw, int sh, UINT usage, DWORD rop) {
    if (world().turned()) {
        m_left_out.note(type, "a bitmap under a turned world transform");
        return true;
    }
    const POINT a = at(x, y), z = at(double(x) + w, double(y) + h);
    StretchDIBits(m_hdc, a.x, a.y, z.x - a.x, z.y - a.y, sx, sy, sw, sh, d.bits(), d.info(), usage,
                  rop);
    return true;
}

// EMR_BITBLT and EMR_STRETCHBLT: the destination box and raster operation, the source's corner
// (counted from its top row), its transform, background colour and bitmap; a blit without a
// bitmap paints with the brush alone. EMR_STRETCHBLT ends with the source's size.
bool Player::blit(const Record& r) {
    const int x = r.arg(4), y = r.arg(5), w = r.arg(6), h = r.arg(7);
    const DWORD rop = static_cast<DWORD>(r.arg(8));
    const int sx = r.arg(9), sy = r.arg(10);
    const UINT usage = static_cast<UINT>(r.arg(18));
    const auto off_bmi = static_cast<std::uint32_t>(r.arg(19)),
               cb_bmi = static_cast<std::uint32_t>(r.arg(20));
    const auto off_bits = static_cast<std::uint32_t>(r.arg(21)),
               cb_bits = static_cast<std::uint32_t>(r.arg(22));
    if (r.bad()) return false;
    if (cb_bmi == 0) {
        if (world().turned() && rop != PATCOPY) {
            m_left_out.part(r.type(),
                            "a brush blit other than a copy of the brush under a turned "
                            "world transform is left out");
            return true;
        }
        if (world().turned()) {
            const auto p = mapped(std::vector<PointF>{{double(x), double(y)},
                                                      {double(x) + w, double(y)},
                                                      {double(x) + w, double(y) + h},
                                                      {double(x), double(y) + h}});
            m_left_out.part(r.type(),
                            "a brush blit under a turned world transform is filled as a polygon");
            HGDIOBJ pen = SelectObject(m_hdc, GetStockObject(NULL_PEN));
            Polygon(m_hdc, p.data(), 4);
            SelectObject(m_hdc, pen);
            return true;
        }
        const POINT a = at(x, y), z = at(double(x) + w, double(y) + h);
        PatBlt(m_hdc, a.x, a.y, z.x - a.x, z.y - a.y, rop);
        return true;
    }
    const bool stretch = r.type() == EMR_STRETCHBLT;
    const int sw = stretch ? r.arg(23) : w, sh = stretch ? r.arg(24) : h;
    if (r.bad()) return false;
    const auto d = dib(r, off_bmi, cb_bmi, off_bits, cb_bits, usage);
    if (!d) return false;
    // The source's rows count from the top; a bottom-up bitmap's calls count from its bottom.
    const BITMAPINFOHEADER& head = d->info()->bmiHeader;
    const int rows = std::abs(head.biHeight);
    const int from_bottom = head.biHeight > 0 ? rows - sy - sh : sy;
    return drawDib(r.type(), *d, x, y, w, h, sx, from_bottom, sw, sh, usage, rop);
}

bool Player::stretchDibits(const Record& r) {
    const int x = r.arg(4), y = r.arg(5), sx = r.arg(6), sy = r.arg(7), sw = r.arg(8),
              sh = r.arg(9);
    const UINT usage = static_cast<UINT>(r.arg(14));
    const DWORD rop = static_cast<DWORD>(r.arg(15));
    const int w = r.arg(16), h = r.arg(17);
    if (r.bad()) return false;
    const auto d =
        dib(r, static_cast<std::uint32_t>(r.arg(10)), static_cast<std::uint32_t>(r.arg(11)),
            static_cast<std::uint32_t>(r.arg(12)), static_cast<std::uint32_t>(r.arg(13)), usage);
    if (!d) return false;
    return drawDib(r.type(), *d, x, y, w, h, sx, sy, sw, sh, usage, rop);
}

bool Player::clipRegion(const Record& r) {
    const std::uint32_t cb = static_cast<std::uint32_t>(r.arg(0));
    const int mode = r.arg(1);
    if (cb == 0) return ExtSelectClipRgn(m_hdc, nullptr, mode) != RGN_ERROR;
    const std::uint32_t count = r.u32(16 + 8);
    if (r.bad() || !r.bytes(16 + static_cast<std::uint32_t>(kRgnDataHeader), count * 16) ||
        count > (1u << 24))
        return false;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 16 + kRgnDataHeader + 16 * i;
        const RECT d = m_fit.deviceBox(r.i32(at), r.i32(at + 4), r.i32(at + 8), r.i32(at + 12));
        HRGN box = CreateRectRgn(d.left, d.top, d.right, d.bottom);
        CombineRgn(region, region, box, RGN_OR);
        DeleteObject(box);
    }
    ExtSelectClipRgn(m_hdc, region, mode);
    DeleteObject(region);
    return true;
}

// EMR_FILLRGN (bounds, region size, brush index, region) and EMR_PAINTRGN (bounds, region size,
// region): the region's rectangles in the picture's coordinates, each through the world
// transform, filled with the record's brush or the selected one.
bool Player::paintRegion(const Record& r) {
    const bool fill = r.type() == EMR_FILLRGN;
    const std::uint32_t data = fill ? 32 : 28;
    const std::uint32_t count = r.u32(data + 8);
    HGDIOBJ brush = fill ? object(r.u32(28)) : GetCurrentObject(m_hdc, OBJ_BRUSH);
    if (r.bad() || count > (1u << 20) ||
        !r.bytes(data + static_cast<std::uint32_t>(kRgnDataHeader), count * 16) || !brush)
        return false;
    std::vector<POINT> corners;
    std::vector<INT> counts;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = data + kRgnDataHeader + 16 * i;
        const double l = r.i32(at), t = r.i32(at + 4), rr = r.i32(at + 8), b = r.i32(at + 12);
        for (const POINT& p : mapped(std::vector<PointF>{{l, t}, {rr, t}, {rr, b}, {l, b}}))
            corners.push_back(p);
        counts.push_back(4);
    }
    if (count == 0) return true;
    HRGN region =
        CreatePolyPolygonRgn(corners.data(), counts.data(), static_cast<int>(count), WINDING);
    if (!region) return false;
    FillRgn(m_hdc, region, static_cast<HBRUSH>(brush));
    DeleteObject(region);
    return true;
}

bool Player::createFont(const Record& r) {
    const std::uint8_t* bytes = r.bytes(12, sizeof(LOGFONTW));
    if (!bytes) return false;
    LOGFONTW font{};
    std::memcpy(&font, bytes, sizeof font);
    font.lfFaceName[LF_FACESIZE - 1] = u'\0';
    HFONT made = CreateFontIndirectW(&font);
    if (!made || !store(static_cast<std::uint32_t>(r.arg(0)), made)) return false;
    m_fonts[made] = font;
    return true;
}

// EMR_EXTTEXTOUTA and W: the text record's reference point, characters, options, rectangle and
// advances. Under a world transform the point moves with it, the letters grow with it and turn
// with its x axis; a mirrored transform's letters are not mirrored.
bool Player::text(const Record& r, bool wide) {
    const int x = r.arg(7), y = r.arg(8);
    const std::uint32_t count = static_cast<std::uint32_t>(r.arg(9));
    const std::uint32_t string_at = static_cast<std::uint32_t>(r.arg(10));
    const auto options = static_cast<UINT>(r.arg(11));
    RECT rect{r.arg(12), r.arg(13), r.arg(14), r.arg(15)};
    const std::uint32_t dx_at = static_cast<std::uint32_t>(r.arg(16));
    if (r.bad() || count > (1u << 20)) return false;
    const std::uint8_t* units = r.bytes(string_at, (wide ? 2 : 1) * count);
    const std::uint8_t* advances = dx_at != 0 ? r.bytes(dx_at, 4 * count) : nullptr;
    if (!units || (dx_at != 0 && !advances)) return false;
    const Xform& w = world();
    const double along = std::hypot(w.m11, w.m12), up = std::hypot(w.m21, w.m22);
    std::vector<INT> dx(advances ? count : 0);
    for (std::uint32_t i = 0; i < count && advances; ++i)
        dx[i] = static_cast<INT>(std::lround(static_cast<INT>(r.u32(dx_at + 4 * i)) * along));
    bool has_rect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    if (has_rect && w.turned()) {
        m_left_out.part(r.type(), "a text rectangle under a turned world transform is left out");
        has_rect = false;
    } else if (has_rect) {
        const POINT a = at(rect.left, rect.top), z = at(rect.right, rect.bottom);
        rect = RECT{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
    }
    const UINT drawn_options = has_rect ? options : options & ~(ETO_OPAQUE | ETO_CLIPPED);
    // The letters' size and turn: a font made for them, the picture's own selected back after.
    HGDIOBJ current = GetCurrentObject(m_hdc, OBJ_FONT);
    const auto font = m_fonts.find(current);
    HGDIOBJ drawn = current;
    if (!w.linearIdentity() && font != m_fonts.end()) {
        if (w.determinant() < 0)
            m_left_out.part(r.type(), "text under a mirroring world transform is not mirrored");
        // Tenths of a degree, counter-clockwise as the page shows it.
        const double turn = std::atan2(m_fit.yDown() ? -w.m12 : w.m12, w.m11) * 1800 / M_PI;
        LOGFONTW f = font->second;
        f.lfHeight = static_cast<LONG>(std::lround(f.lfHeight * up));
        f.lfWidth = static_cast<LONG>(std::lround(f.lfWidth * along));
        const auto turned = static_cast<LONG>(std::lround(turn));
        f.lfEscapement += turned;
        f.lfOrientation += turned;
        const std::int64_t key =
            (std::int64_t{f.lfHeight} << 32) ^ (std::int64_t{f.lfWidth} << 16) ^ turned;
        const auto made = m_derived.find({current, key});
        drawn =
            made != m_derived.end() ? made->second : derived(current, key, CreateFontIndirectW(&f));
    }
    if (drawn != current) SelectObject(m_hdc, drawn);
    const POINT p = at(x, y);
    if (wide) {
        std::u16string text(count, u'\0');
        for (std::uint32_t i = 0; i < count; ++i)
            text[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
        ExtTextOutW(m_hdc, p.x, p.y, drawn_options, has_rect ? &rect : nullptr, text.data(), count,
                    advances ? dx.data() : nullptr);
    } else {
        ExtTextOutA(m_hdc, p.x, p.y, drawn_options, has_rect ? &rect : nullptr,
                    reinterpret_cast<const char*>(units), count, advances ? dx.data() : nullptr);
    }
    if (drawn != current) SelectObject(m_hdc, current);
    return true;
}

// Why each kind of record this player knows but does not play is left out.
const char* notPlayedWhy(DWORD type) {
    switch (type) {
        case EMR_SELECTPALETTE:
        case EMR_CREATEPALETTE:
        case EMR_SETPALETTEENTRIES:
        case EMR_RESIZEPALETTE:
        case EMR_REALIZEPALETTE:
        case EMR_COLORCORRECTPALETTE:
            return "the picture's colours are drawn as given, without its palette";
        case EMR_SETICMMODE:
        case EMR_CREATECOLORSPACE:
        case EMR_CREATECOLORSPACEW:
        case EMR_SETCOLORSPACE:
        case EMR_DELETECOLORSPACE:
        case EMR_SETICMPROFILEA:
        case EMR_SETICMPROFILEW:
        case EMR_COLORMATCHTOTARGETW:
        case EMR_SETCOLORADJUSTMENT:
            return "colours are drawn as given, without colour management";
        case EMR_EXTFLOODFILL:
            return "a flood fill reads the page's pixels, which a printer does not keep";
        case EMR_FLATTENPATH:
        case EMR_WIDENPATH:
        case EMR_SETMITERLIMIT:
            return "the layer's paths keep their curves and draw round joins";
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
            return "regions are filled, not framed or inverted, here";
        case EMR_MASKBLT:
        case EMR_PLGBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
        case EMR_SETDIBITSTODEVICE:
            return "this kind of bitmap transfer is not drawn";
        case EMR_GRADIENTFILL:
            return "gradient fills are not drawn";
        case EMR_POLYTEXTOUTA:
        case EMR_POLYTEXTOUTW:
        case EMR_SMALLTEXTOUT:
            return "this form of text is not drawn";
        case EMR_SETMETARGN:
        case EMR_SETLAYOUT:
        case EMR_SETMAPPERFLAGS:
        case EMR_FORCEUFIMAPPING:
        case EMR_SETLINKEDUFIS:
        case EMR_SETTEXTJUSTIFICATION:
            return "this setting is not kept";
        case EMR_GLSRECORD:
        case EMR_GLSBOUNDEDRECORD:
        case EMR_PIXELFORMAT:
        case EMR_DRAWESCAPE:
        case EMR_EXTESCAPE:
        case EMR_NAMEDESCAPE:
            return "device escapes and 3-D records are not sent to the printer";
        default:
            return "a record this player does not know";
    }
}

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
            const auto p = r.points(5, r.u32(24));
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
            if (r.bad()) break;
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
            if (SaveDC(dc) != 0) m_fit.save();
            break;
        case EMR_RESTOREDC:
            if (RestoreDC(dc, r.arg(0))) {
                m_fit.restore(r.arg(0));
                fitPen();
            }
            break;
        case EMR_SELECTOBJECT: {
            HGDIOBJ o = object(static_cast<std::uint32_t>(r.arg(0)));
            if (o) SelectObject(dc, o);
            if (m_pens.count(o) != 0) fitPen();
            break;
        }
        case EMR_CREATEPEN: {
            const int style = r.arg(1), width = r.arg(2);
            const auto colour = static_cast<COLORREF>(r.arg(4));
            HPEN pen = CreatePen(style, width, colour);
            if (pen && store(static_cast<std::uint32_t>(r.arg(0)), pen))
                m_pens[pen] = PenSpec{style, std::max(width, 0), colour};
            break;
        }
        case EMR_EXTCREATEPEN:
            extCreatePen(r);
            break;
        case EMR_CREATEBRUSHINDIRECT: {
            const LOGBRUSH lb{static_cast<UINT>(r.arg(1)), static_cast<COLORREF>(r.arg(2)),
                              static_cast<std::uintptr_t>(static_cast<std::uint32_t>(r.arg(3)))};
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
            m_left_out.note(type, notPlayedWhy(type));
            break;
    }
    return !r.bad();
}

// The picture frame (hundredths of a millimetre) in the reference device's pixels; a header
// without a reference device is taken as 96 dpi.
RectF pictureFrame(const Record& header) {
    const auto at = [&](std::size_t offset) { return double(header.i32(offset)); };
    const auto scale = [](double pixels, double millimetres) {
        return pixels > 0 && millimetres > 0 ? pixels / (millimetres * 100) : 96.0 / 2540;
    };
    const double kx =
        scale(at(offsetof(EmfHeader, szlDevice)), at(offsetof(EmfHeader, szlMillimeters)));
    const double ky =
        scale(at(offsetof(EmfHeader, szlDevice) + 4), at(offsetof(EmfHeader, szlMillimeters) + 4));
    const std::size_t frame = offsetof(EmfHeader, rclFrame);
    return RectF{at(frame) * kx, at(frame + 4) * ky, at(frame + 8) * kx, at(frame + 12) * ky};
}

// The caller's rectangle in the DC's device pixels.
RectF deviceRect(HDC hdc, const RECT& rect) {
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    LPtoDP(hdc, corners, 2);
    return RectF{double(corners[0].x), double(corners[0].y), double(corners[1].x),
                 double(corners[1].y)};
}

}  // namespace

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* frame) {
    Lock lock(registry().mutex);
    if (!findDc(hdc) || !frame) return FALSE;
    auto it = registry().metafiles.find(idOf(metafile));
    if (it == registry().metafiles.end()) return FALSE;
    const std::vector<std::uint8_t> bytes = it->second;  // playing may not change it under us
    if (bytes.size() < sizeof(EmfHeader)) return FALSE;
    const Record header(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::uint32_t handles =
        std::min<std::uint32_t>(header.u32(offsetof(EmfHeader, nHandles)) & 0xFFFF, kMaxHandles);
    const int saved = SaveDC(hdc);
    BOOL ok = TRUE;
    {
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
            if (size < 8 || size % 4 || size > bytes.size() - at) {
                ok = FALSE;
                break;
            }
            const Record r(bytes.data() + at, size);
            if (!player.play(r)) ok = FALSE;
            if (r.type() == EMR_EOF) break;
            at += size;
        }
        // The player's objects go once the DC no longer holds them.
        RestoreDC(hdc, saved);
    }
    return ok;
}
