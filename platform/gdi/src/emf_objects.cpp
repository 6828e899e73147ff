// The enhanced-metafile player's objects and pictures: pens, brushes, bitmaps, fonts and text,
// through the picture's world transform.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "emf_player.h"

namespace platform::gdi::emf_play {

// EMR_EXTCREATEPEN: the pen's style word (dash style, end cap, join, type), width, brush
// style and colour, and the lengths of a user style, made with ExtCreatePen. A hatch or
// pattern brush draws in its colour, which the log names.
bool Player::extCreatePen(const Record& r) {
    constexpr std::uint32_t kMaxUserStyles = 16;
    const std::uint32_t index = r.u32(8);
    const std::uint32_t style = r.u32(28), width = r.u32(32), brush = r.u32(36);
    const COLORREF colour = r.u32(40);
    const std::uint32_t count = r.u32(48);
    if (r.bad()) return false;
    const DWORD type = r.type();
    std::vector<DWORD> user;
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
        if (count == 0 || count > kMaxUserStyles) {
            m_left_out.note(type, "a user dash style of no or more than 16 lengths");
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) user.push_back(r.u32(52 + 4 * i));
        if (r.bad()) return false;
    }
    if (brush != BS_SOLID && brush != BS_NULL)
        m_left_out.part(type, "a pen's hatch or pattern brush draws in its colour alone");
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // What the drawing layer does not know draws as its default: a solid line, round ends and
    // joins; the null brush is the null dash style, and the drawing layer's cosmetic pens are
    // solid-brushed, one pixel wide.
    DWORD dash = style & PS_STYLE_MASK, cap = style & PS_ENDCAP_MASK, join = style & PS_JOIN_MASK;
    if (dash > PS_ALTERNATE || (geometric && dash == PS_ALTERNATE)) dash = PS_SOLID;
    if (cap > PS_ENDCAP_FLAT) cap = PS_ENDCAP_ROUND;
    if (join > PS_JOIN_MITER) join = PS_JOIN_ROUND;
    if (brush == BS_NULL) dash = PS_NULL;
    if (dash != PS_USERSTYLE) user.clear();
    const DWORD drawn_style = dash | cap | join | (geometric ? PS_GEOMETRIC : PS_COSMETIC);
    const LOGBRUSH look{BS_SOLID, brush == BS_SOLID || brush == BS_HATCHED ? colour : RGB(0, 0, 0),
                        0};
    const DWORD drawn_width = geometric ? std::min<std::uint32_t>(width, 1u << 24) : 1;
    HPEN pen = ExtCreatePen(drawn_style, drawn_width, &look, static_cast<DWORD>(user.size()),
                            user.empty() ? nullptr : user.data());
    if (!pen) {
        m_left_out.note(type, "a user dash style of lengths that add up to nothing");
        return false;
    }
    if (!store(index, pen)) return false;
    m_pens[pen] = PenLook{drawn_style, geometric ? static_cast<int>(drawn_width) : 0, look.lbColor,
                          true, std::move(user)};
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

}  // namespace platform::gdi::emf_play
