// Plays enhanced-metafile records onto a DC. The bytes come from outside, so every record is
// checked against its size and the metafile's end before a field is read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dib.h"
#include "emf_records.h"
#include "platform/base/byte_io.h"
#include "platform/base/font_record.h"
#include "platform/gdi/font_wide.h"
#include "platform/gdi/gdi.h"
#include "state.h"

using namespace platform::gdi;

namespace {

constexpr std::uint32_t kMaxHandles = 4096;
constexpr std::size_t kTableRoom = 256 * 4;  // the largest colour table

// The bitmap info header's own size lies within the bytes the record gives it, so that the
// colour table, read behind it, lies within those bytes plus kTableRoom.
bool headerFits(const std::uint8_t* bmi, std::uint32_t cb_bmi) {
    return platform::u32At({bmi, cb_bmi}, 0) <= cb_bmi;
}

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
    };
    bool scalable() const { return m_map.mode == MM_ISOTROPIC || m_map.mode == MM_ANISOTROPIC; }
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

class Player {
public:
    Player(HDC hdc, std::uint32_t handles, FrameFit& fit)
        : m_hdc(hdc), m_fit(fit), m_objects(handles, nullptr) {}
    ~Player() {
        for (HGDIOBJ o : m_objects)
            if (o) DeleteObject(o);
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
        if (m_objects[index]) DeleteObject(m_objects[index]);
        m_objects[index] = o;
        return true;
    }
    bool dibBrush(const Record& r, bool mono);
    bool stretchDibits(const Record& r);
    bool clipRegion(const Record& r);
    bool createFont(const Record& r);
    bool text(const Record& r);

    HDC m_hdc;
    FrameFit& m_fit;
    std::vector<HGDIOBJ> m_objects;
};

bool Player::dibBrush(const Record& r, bool mono) {
    const std::uint32_t index = static_cast<std::uint32_t>(r.arg(0));
    const UINT usage = static_cast<UINT>(r.arg(1));
    const std::uint32_t off_bmi = static_cast<std::uint32_t>(r.arg(2)),
                        cb_bmi = static_cast<std::uint32_t>(r.arg(3));
    const std::uint32_t off_bits = static_cast<std::uint32_t>(r.arg(4)),
                        cb_bits = static_cast<std::uint32_t>(r.arg(5));
    const std::uint8_t* bmi = r.bytes(off_bmi, cb_bmi);
    const std::uint8_t* bits = r.bytes(off_bits, cb_bits);
    if (!bmi || !bits || cb_bmi < sizeof(BITMAPINFOHEADER) || r.bad()) return false;
    // The info and the bits are put together as one packed DIB, checked for its real sizes.
    if (!headerFits(bmi, cb_bmi)) return false;
    std::vector<std::uint8_t> packed(bmi, bmi + cb_bmi);
    packed.resize(packed.size() + kTableRoom, 0);  // room for a colour table the header claims
    const auto info = readDibInfo(reinterpret_cast<const BITMAPINFO*>(packed.data()), usage);
    if (!info || info->header_bytes > cb_bmi || info->image_bytes() > cb_bits) return false;
    packed.resize(info->header_bytes);
    packed.insert(packed.end(), bits, bits + info->image_bytes());
    if (mono && info->bpp == 1) {
        // A monochrome brush keeps GDI's text and background colour rule.
        const std::int32_t stride = info->stride;
        std::vector<std::uint8_t> rows(
            static_cast<std::size_t>((info->width + 15) / 16 * 2) * info->height, 0);
        const std::size_t row_bytes = static_cast<std::size_t>((info->width + 15) / 16 * 2);
        for (int y = 0; y < info->height; ++y) {
            const int stored = info->top_down ? y : info->height - 1 - y;
            std::memcpy(rows.data() + y * row_bytes,
                        bits + static_cast<std::size_t>(stored) * stride,
                        std::min<std::size_t>(row_bytes, static_cast<std::size_t>(stride)));
        }
        HBITMAP bitmap = CreateBitmap(info->width, info->height, 1, 1, rows.data());
        HBRUSH brush = bitmap ? CreatePatternBrush(bitmap) : nullptr;
        if (bitmap) DeleteObject(bitmap);
        return store(index, brush);
    }
    return store(index, CreateDIBPatternBrushPt(packed.data(), usage));
}

bool Player::stretchDibits(const Record& r) {
    const int x = r.arg(4), y = r.arg(5), sx = r.arg(6), sy = r.arg(7), sw = r.arg(8),
              sh = r.arg(9);
    const std::uint32_t off_bmi = static_cast<std::uint32_t>(r.arg(10)),
                        cb_bmi = static_cast<std::uint32_t>(r.arg(11));
    const std::uint32_t off_bits = static_cast<std::uint32_t>(r.arg(12)),
                        cb_bits = static_cast<std::uint32_t>(r.arg(13));
    const UINT usage = static_cast<UINT>(r.arg(14));
    const DWORD rop = static_cast<DWORD>(r.arg(15));
    const int w = r.arg(16), h = r.arg(17);
    const std::uint8_t* bmi = r.bytes(off_bmi, cb_bmi);
    const std::uint8_t* bits = r.bytes(off_bits, cb_bits);
    if (!bmi || !bits || cb_bmi < sizeof(BITMAPINFOHEADER) || r.bad()) return false;
    if (!headerFits(bmi, cb_bmi)) return false;
    std::vector<std::uint8_t> head(bmi, bmi + cb_bmi);
    head.resize(head.size() + kTableRoom, 0);
    const auto info = readDibInfo(reinterpret_cast<const BITMAPINFO*>(head.data()), usage);
    if (!info || info->header_bytes > cb_bmi || info->image_bytes() > cb_bits) return false;
    StretchDIBits(m_hdc, x, y, w, h, sx, sy, sw, sh, bits,
                  reinterpret_cast<const BITMAPINFO*>(head.data()), usage, rop);
    return true;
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

bool Player::createFont(const Record& r) {
    const std::uint8_t* bytes = r.bytes(12, sizeof(LOGFONTW));
    if (!bytes) return false;
    LOGFONTW font{};
    std::memcpy(&font, bytes, sizeof font);
    font.lfFaceName[LF_FACESIZE - 1] = u'\0';
    return store(static_cast<std::uint32_t>(r.arg(0)), CreateFontIndirectW(&font));
}

bool Player::text(const Record& r) {
    const int x = r.arg(7), y = r.arg(8);
    const std::uint32_t count = static_cast<std::uint32_t>(r.arg(9));
    const std::uint32_t string_at = static_cast<std::uint32_t>(r.arg(10));
    const auto options = static_cast<UINT>(r.arg(11));
    const RECT rect{r.arg(12), r.arg(13), r.arg(14), r.arg(15)};
    const std::uint32_t dx_at = static_cast<std::uint32_t>(r.arg(16));
    if (r.bad() || count > (1u << 20)) return false;
    const std::uint8_t* units = r.bytes(string_at, 2 * count);
    const std::uint8_t* advances = dx_at != 0 ? r.bytes(dx_at, 4 * count) : nullptr;
    if (!units || (dx_at != 0 && !advances)) return false;
    std::u16string text(count, u'\0');
    std::vector<INT> dx(advances ? count : 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        text[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
        if (advances) dx[i] = static_cast<INT>(r.u32(dx_at + 4 * i));
    }
    const bool has_rect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    ExtTextOutW(m_hdc, x, y, options, has_rect ? &rect : nullptr, text.data(), count,
                advances ? dx.data() : nullptr);
    return true;
}

bool Player::play(const Record& r) {
    const HDC dc = m_hdc;
    auto poly = [&](auto call) {
        const std::uint32_t n = static_cast<std::uint32_t>(r.arg(4));
        const auto pts = r.points(5, n);
        if (!r.bad() && !pts.empty()) call(pts);
    };
    switch (r.type()) {
        case EMR_HEADER:
        case EMR_EOF:
            break;
        case EMR_POLYGON:
            poly([&](const auto& p) { Polygon(dc, p.data(), static_cast<int>(p.size())); });
            break;
        case EMR_POLYLINE:
            poly([&](const auto& p) { Polyline(dc, p.data(), static_cast<int>(p.size())); });
            break;
        case EMR_POLYBEZIER:
            poly([&](const auto& p) { PolyBezier(dc, p.data(), static_cast<DWORD>(p.size())); });
            break;
        case EMR_POLYBEZIERTO:
            poly([&](const auto& p) { PolyBezierTo(dc, p.data(), static_cast<DWORD>(p.size())); });
            break;
        case EMR_POLYLINETO:
            poly([&](const auto& p) { PolylineTo(dc, p.data(), static_cast<DWORD>(p.size())); });
            break;
        case EMR_POLYPOLYGON: {
            const std::uint32_t polys = static_cast<std::uint32_t>(r.arg(4)),
                                total = static_cast<std::uint32_t>(r.arg(5));
            if (polys > (1u << 16) || r.bad()) return false;
            std::vector<INT> counts;
            std::uint64_t sum = 0;
            for (std::uint32_t i = 0; i < polys; ++i) {
                counts.push_back(r.arg(6 + i));
                sum += static_cast<std::uint32_t>(counts.back());
            }
            if (sum != total) return false;
            const auto pts = r.points(6 + polys, total);
            if (r.bad()) return false;
            PolyPolygon(dc, pts.data(), counts.data(), static_cast<int>(polys));
            break;
        }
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
        case EMR_SETBRUSHORGEX:
            SetBrushOrgEx(dc, r.arg(0), r.arg(1), nullptr);
            break;
        case EMR_SETPIXELV:
            SetPixelV(dc, r.arg(0), r.arg(1), static_cast<COLORREF>(r.arg(2)));
            break;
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
        case EMR_OFFSETCLIPRGN:
            OffsetClipRgn(dc, r.arg(0), r.arg(1));
            break;
        case EMR_MOVETOEX:
            MoveToEx(dc, r.arg(0), r.arg(1), nullptr);
            break;
        case EMR_LINETO:
            LineTo(dc, r.arg(0), r.arg(1));
            break;
        case EMR_EXCLUDECLIPRECT:
            ExcludeClipRect(dc, r.arg(0), r.arg(1), r.arg(2), r.arg(3));
            break;
        case EMR_INTERSECTCLIPRECT:
            IntersectClipRect(dc, r.arg(0), r.arg(1), r.arg(2), r.arg(3));
            break;
        case EMR_SAVEDC:
            if (SaveDC(dc) != 0) m_fit.save();
            break;
        case EMR_RESTOREDC:
            if (RestoreDC(dc, r.arg(0))) m_fit.restore(r.arg(0));
            break;
        case EMR_SELECTOBJECT: {
            HGDIOBJ o = object(static_cast<std::uint32_t>(r.arg(0)));
            if (o) SelectObject(dc, o);
            break;
        }
        case EMR_CREATEPEN:
            store(static_cast<std::uint32_t>(r.arg(0)),
                  CreatePen(r.arg(1), r.arg(2), static_cast<COLORREF>(r.arg(4))));
            break;
        case EMR_CREATEBRUSHINDIRECT: {
            const LOGBRUSH lb{static_cast<UINT>(r.arg(1)), static_cast<COLORREF>(r.arg(2)),
                              static_cast<std::uintptr_t>(static_cast<std::uint32_t>(r.arg(3)))};
            if (lb.lbStyle == BS_SOLID || lb.lbStyle == BS_NULL || lb.lbStyle == BS_HATCHED)
                store(static_cast<std::uint32_t>(r.arg(0)), CreateBrushIndirect(&lb));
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
                // The object may be selected still: put stock objects in first.
                HGDIOBJ o = m_objects[index];
                if (GetCurrentObject(dc, OBJ_PEN) == o) SelectObject(dc, GetStockObject(BLACK_PEN));
                if (GetCurrentObject(dc, OBJ_BRUSH) == o)
                    SelectObject(dc, GetStockObject(WHITE_BRUSH));
                if (GetCurrentObject(dc, OBJ_FONT) == o)
                    SelectObject(dc, GetStockObject(SYSTEM_FONT));
                DeleteObject(o);
                m_objects[index] = nullptr;
            }
            break;
        }
        case EMR_ELLIPSE:
            Ellipse(dc, r.arg(0), r.arg(1), r.arg(2), r.arg(3));
            break;
        case EMR_RECTANGLE:
            Rectangle(dc, r.arg(0), r.arg(1), r.arg(2), r.arg(3));
            break;
        case EMR_ROUNDRECT:
            RoundRect(dc, r.arg(0), r.arg(1), r.arg(2), r.arg(3), r.arg(4), r.arg(5));
            break;
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE: {
            auto* figure = r.type() == EMR_ARC ? Arc : r.type() == EMR_CHORD ? Chord : Pie;
            figure(dc, r.arg(0), r.arg(1), r.arg(2), r.arg(3), r.arg(4), r.arg(5), r.arg(6),
                   r.arg(7));
            break;
        }
        case EMR_BEGINPATH:
            BeginPath(dc);
            break;
        case EMR_ENDPATH:
            EndPath(dc);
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
            break;
        case EMR_EXTSELECTCLIPRGN:
            clipRegion(r);
            break;
        case EMR_BITBLT:
            // Only pattern blits (no source info, cbBmiSrc 0) are recorded here; others are
            // skipped.
            if (r.arg(20) == 0)
                PatBlt(dc, r.arg(4), r.arg(5), r.arg(6), r.arg(7), static_cast<DWORD>(r.arg(8)));
            break;
        case EMR_STRETCHDIBITS:
            stretchDibits(r);
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            createFont(r);
            break;
        case EMR_EXTTEXTOUTW:
            text(r);
            break;
        default:
            break;  // records this player does not know are skipped, as GDI does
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
