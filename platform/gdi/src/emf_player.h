#pragma once
// The enhanced-metafile player's parts: a record checked against its size, the fit of the
// picture's own mapping and frame onto the DC, and the player, which keeps the picture's objects
// and world transform and plays record by record (player.cpp; its figures in emf_figures.cpp, its
// pens, bitmaps and text in emf_objects.cpp).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "dib.h"
#include "emf_left_out.h"
#include "emf_records.h"
#include "emf_world.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/font_wide.h"
#include "platform/gdi/gdi.h"

namespace platform::gdi::emf_play {

// A rectangle of device or reference pixels, kept unrounded.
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

// A record's 16-bit points: two int16 each from byte `offset`.
inline std::vector<POINT> points16(const Record& r, std::uint32_t offset, std::uint32_t count) {
    std::vector<POINT> out;
    const std::uint8_t* at = count <= (1u << 24) ? r.bytes(offset, 4 * count) : nullptr;
    if (!at) return out;
    for (std::uint32_t i = 0; i < count; ++i)
        out.push_back(POINT{static_cast<std::int16_t>(at[4 * i] | (at[4 * i + 1] << 8)),
                            static_cast<std::int16_t>(at[4 * i + 2] | (at[4 * i + 3] << 8))});
    return out;
}

inline float floatAt(const Record& r, std::size_t offset) {
    return std::bit_cast<float>(r.u32(offset));
}

// The XFORM of a record, six floats from byte `offset`.
inline Xform xformAt(const Record& r, std::size_t offset) {
    return {floatAt(r, offset),      floatAt(r, offset + 4),  floatAt(r, offset + 8),
            floatAt(r, offset + 12), floatAt(r, offset + 16), floatAt(r, offset + 20)};
}

// What a pen the picture made draws with, kept so that a world transform can widen it.
struct PenLook {
    DWORD style = PS_SOLID;  // with an extended pen's end cap, join and type
    int width = 0;           // logical units; 0 for a cosmetic pen of one pixel
    COLORREF colour = 0;
    bool extended = false;          // made by ExtCreatePen
    std::vector<DWORD> user_style;  // an extended geometric pen's, in logical units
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
    std::map<HGDIOBJ, PenLook> m_pens;
    std::map<HGDIOBJ, LOGFONTW> m_fonts;
    // Pens and fonts made for a world transform, by their picture object and the transform's
    // size and turn; and back to the picture's object from each.
    std::map<std::pair<HGDIOBJ, std::int64_t>, HGDIOBJ> m_derived;
    std::map<HGDIOBJ, HGDIOBJ> m_base;
    bool m_in_path = false;
    LeftOut m_left_out;
};

}  // namespace platform::gdi::emf_play
