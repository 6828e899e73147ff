// The render of intermediate records, drawn with cairo.
#include "cvthost/render.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <tuple>

#include "cvthost/text_state.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "wcvt/contract.h"

namespace cvthost {
namespace {

using Data = std::vector<std::uint8_t>;

// Limits each side of the output image, well inside what cairo accepts, and bounds the pixel
// buffer allocated for it.
constexpr int kMaxImageSide = 16384;
constexpr double kMaxEmPixels = 2.0 * kMaxImageSide;
// The faces text is drawn in, by face class.
const char* const kFamilies[] = {"Liberation Serif", "Liberation Sans", "Liberation Mono",
                                 "DejaVu Sans"};

using namespace wcvt_rec;

// Coordinates are 16.16 fixed point: a stored 98304 is 1.5.
double fix(std::span<const std::uint8_t> d, std::size_t at) {
    return platform::i32At(d, at) / 65536.0;
}
// Transform terms are 32.32 fixed point, so a stored 4294967296 is 1.0.
double fix64(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<double>(platform::i64At(d, at)) / 4294967296.0;
}

// Components run from 0 to 1. The default is black, which is also what a pixel gets when its
// palette index has no entry.
struct Colour {
    double r = 0, g = 0, b = 0;
};

// Components hold bytes, or 16-bit values for the white defaults.
Colour colourAt(const Data& d, std::size_t at) {
    const auto c = [&](std::size_t i) {
        const std::uint16_t v = platform::u16At(d, at + 2 * i);
        // A value above 255 gives its high byte: 0xFFFF becomes 255 and so 1.0, the same as a
        // stored 0x00FF.
        return (v > 0xFF ? v >> 8 : v) / 255.0;
    };
    return {c(0), c(1), c(2)};
}

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Cairo = std::unique_ptr<cairo_t, ContextFree>;

// A cairo surface over the image's own pixels (RGB24 rows are 4 bytes a pixel, unpadded).
Surface pixelSurface(RenderedImage& image) {
    // The surface borrows the buffer, so the pixels must be sized beforehand and neither resized
    // nor freed while it lives.
    return Surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_RGB24, image.width,
        image.height, image.width * 4));
}

// A bitmap being gathered from several records: the box it fills in picture units, its palette,
// and the surface its rows are decoded into. Indices are turned into colours as each row arrives,
// so the palette has to come before the rows.
struct Bitmap {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width = 0, height = 0, bits = 0;
    std::vector<Colour> colours;
    int rows_seen = 0;
    Surface image;
};

// Draws records in the order given, keeping state between them because some drawings span several:
// a polygon and its points, a text record and its stream, a bitmap with its colours and rows. Call
// record for each one, then finish once.
class Renderer {
public:
    Renderer(cairo_t* cr, double left, double top, double scale)
        : m_cr(cr), m_left(left), m_top(top), m_scale(scale) {}

    void record(const StoredRecord& r);
    // A bitmap is drawn when a record of another kind follows it; this draws one that ended the
    // list.
    void finish() { flushBitmap(); }

private:
    double px(double x) const { return (x - m_left) * m_scale; }
    // Picture y grows upward and image y downward, so y is measured from the top: with top 100 and
    // scale 2, y = 90 lands at 20.
    double py(double y) const { return (m_top - y) * m_scale; }

    void applyLine(const Data& d) {
        const Colour c = colourAt(d, wcvt_attr::kLineColour);
        cairo_set_source_rgb(m_cr, c.r, c.g, c.b);
        // Lines never get thinner than one unit of the drawing space, so a pen of width 0 still
        // shows.
        cairo_set_line_width(m_cr,
                             std::max(1.0, std::fabs(fix(d, wcvt_attr::kPenWidthX)) * m_scale));
        // Dash lengths are multiples of the pen width. A pen 4 wide with dash code 2 gives 24 on
        // and 8 off.
        const double unit = std::max(1.0, std::fabs(fix(d, wcvt_attr::kPenWidthX)) * m_scale);
        static const double kDash[] = {6, 2}, kDot[] = {1, 2}, kDashDot[] = {6, 2, 1, 2},
                            kDashDotDot[] = {6, 2, 1, 2, 1, 2};
        const double* pattern = nullptr;
        int count = 0;
        switch (d[wcvt_attr::kDashId]) {
            case 2:
                pattern = kDash;
                count = 2;
                break;
            case 6:
                pattern = kDot;
                count = 2;
                break;
            case 8:
                pattern = kDashDot;
                count = 4;
                break;
            case 9:
                pattern = kDashDotDot;
                count = 6;
                break;
            default:
                break;
        }
        // Six places match the longest pattern. For other codes the count stays 0, which makes
        // cairo draw a solid line and ignore the array.
        double scaled[6];
        for (int i = 0; i < count; ++i) scaled[i] = pattern[i] * unit;
        cairo_set_dash(m_cr, scaled, count, 0);
    }

    // Fills and strokes the current path as the record's attribute block asks.
    void paint(const Data& d, bool closed_shape) {
        const std::uint32_t flags = platform::u32At(d, wcvt_attr::kFlags);
        cairo_set_fill_rule(m_cr, (d[wcvt_attr::kFillFlags] & 1) ? CAIRO_FILL_RULE_WINDING
                                                                 : CAIRO_FILL_RULE_EVEN_ODD);
        // Filled before it is stroked, so the outline stays on top. The preserving calls keep the
        // path for the second step.
        if (closed_shape && (flags & wcvt_attr::kFlagFill)) {
            const Colour c = colourAt(d, wcvt_attr::kFillColour1);
            cairo_set_source_rgb(m_cr, c.r, c.g, c.b);
            cairo_fill_preserve(m_cr);
        }
        if (flags & wcvt_attr::kFlagOutline) {
            applyLine(d);
            cairo_stroke_preserve(m_cr);
        }
        // Drops the path even when nothing was painted; otherwise the next shape would be joined
        // to this one.
        cairo_new_path(m_cr);
    }

    void ellipsePath(double cx, double cy, double rx, double ry, double a1, double a2, bool full) {
        // A zero scale would put the cairo context into an error state that stops all later
        // drawing.
        if (rx <= 0 || ry <= 0) return;
        // The ellipse is a unit circle under a stretched transform. The transform is restored
        // before the caller strokes, so the pen keeps an even width; the path already added is not
        // affected.
        cairo_save(m_cr);
        cairo_translate(m_cr, px(cx), py(cy));
        cairo_scale(m_cr, rx * m_scale, ry * m_scale);
        if (full)
            cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
        else
            cairo_arc_negative(m_cr, 0, 0, 1, a1, a2);
        cairo_restore(m_cr);
    }

    void text(const StoredRecord& r);
    void flushBitmap();

    cairo_t* m_cr;
    double m_left, m_top, m_scale;
    // Picture units per inch, used to size text. 96 holds until a begin picture record gives
    // another value.
    double m_resolution_y = 96;
    Data m_polygon;  // the polygon record whose points are coming
    // Points still expected for m_polygon; it is kept across records because one polygon's points
    // may be split over several.
    std::uint32_t m_points_left = 0;
    // While set, polygons add to one shared path instead of being painted one by one.
    bool m_in_set = false;
    // The record that opened the set; its attributes paint the whole set.
    Data m_set;
    // The text record waiting for its stream, which holds the characters.
    Data m_text;
    std::optional<Bitmap> m_bitmap;
};

void Renderer::record(const StoredRecord& r) {
    const Data& d = r.data;
    const std::size_t n = d.size();
    // Drawn before the new record is handled, so that whatever comes next lies on top of the
    // bitmap.
    if (m_bitmap && r.type != kWcvtColourTable && r.type != kWcvtColourEntries &&
        r.type != kWcvtBitmapData)
        flushBitmap();
    switch (r.type) {
        case kWcvtBeginPicture:
            if (n >= begin_picture::kResolutionY + 4)
                m_resolution_y = std::max(1.0, fix(d, begin_picture::kResolutionY));
            break;
        case kWcvtBeginPolygonSet:
            if (n >= wcvt_attr::kSize) {
                m_in_set = true;
                m_set = d;
            }
            break;
        case kWcvtEndPolygonSet:
            // Painting all the polygons as one path lets an inner one cut a hole in an outer one
            // under the even-odd rule.
            if (m_in_set) paint(m_set, true);
            m_in_set = false;
            break;
        case kWcvtPolygon:
            if (n >= kPointListSize) {
                m_polygon = d;
                m_points_left = platform::u16At(d, kCount);
                // Inside a set the path must survive, as it already holds the earlier polygons.
                if (!m_in_set) cairo_new_path(m_cr);
                // Leaves no current point, so the first cairo_line_to starts a new outline instead
                // of drawing a line from the previous polygon.
                cairo_new_sub_path(m_cr);
            }
            break;
        case kWcvtPoints: {
            if (m_polygon.empty() || n < 2) break;
            const std::uint16_t count = platform::u16At(d, points::kCount);
            // Stops at the stored count, at the end of the data or at the polygon's total,
            // whichever comes first, so a count too large for its record reads nothing beyond it.
            for (std::uint16_t i = 0;
                 i < count && points::kPoints + kPointSize * (i + 1u) <= n && m_points_left > 0;
                 ++i, --m_points_left) {
                const std::size_t at = points::kPoints + kPointSize * i;
                cairo_line_to(m_cr, px(fix(d, at)), py(fix(d, at + 4)));
            }
            // A polygon of 300 points sent as 200 and 100 is painted after the second record.
            // Clearing m_polygon then makes stray points records do nothing.
            if (m_points_left == 0) {
                const bool closed = (platform::u32At(m_polygon, wcvt_attr::kFlags) & 1) != 0;
                if (closed) cairo_close_path(m_cr);
                if (!m_in_set) paint(m_polygon, closed);
                m_polygon.clear();
            }
            break;
        }
        case kWcvtLine:
            if (n >= line::kSize) {
                cairo_move_to(m_cr, px(fix(d, line::kFrom)), py(fix(d, line::kFrom + 4)));
                cairo_line_to(m_cr, px(fix(d, line::kTo)), py(fix(d, line::kTo + 4)));
                paint(d, false);
            }
            break;
        case kWcvtRectangle:
            if (n >= rectangle::kSize) {
                const double x1 = px(fix(d, kBox + kX1)), y1 = py(fix(d, kBox + kY1)),
                             x2 = px(fix(d, kBox + kX2)), y2 = py(fix(d, kBox + kY2));
                // The corners may come in either order, and y is flipped as well, so the least
                // corner and positive sizes are worked out here.
                cairo_rectangle(m_cr, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1),
                                std::fabs(y2 - y1));
                paint(d, true);
            }
            break;
        case kWcvtEllipse:
            if (n >= ellipse::kSize) {
                ellipsePath(fix(d, ellipse::kCentre), fix(d, ellipse::kCentre + 4),
                            fix(d, ellipse::kRadiusX), fix(d, ellipse::kRadiusY), 0, 0, true);
                paint(d, true);
            }
            break;
        case kWcvtArc:
            if (n >= arc::kSize) {
                const double cx = fix(d, arc::kCentre), cy = fix(d, arc::kCentre + 4),
                             rx = fix(d, arc::kRadiusX), ry = fix(d, arc::kRadiusY);
                // Checked before the angles below, which divide by both radii.
                if (rx <= 0 || ry <= 0) break;
                // Angles on the image, where y grows downward; the arc runs counter-clockwise as
                // seen.
                const auto angle = [&](std::size_t at) {
                    // Dividing by the radii maps the ellipse to the unit circle that ellipsePath
                    // draws. With centre (0, 0), radii 2 and 1, the point (2, 0) gives 0 and (0,
                    // 1) gives -90 degrees, which is straight up on the image.
                    return std::atan2((py(fix(d, at + 4)) - py(cy)) / ry,
                                      (px(fix(d, at)) - px(cx)) / rx);
                };
                const double a1 = angle(arc::kStart), a2 = angle(arc::kEnd);
                const std::uint32_t flags = platform::u32At(d, wcvt_attr::kFlags);
                // Flag bit 0 closes the arc. With kind 0 it closes through the centre as a pie
                // slice, and with other kinds by a straight chord.
                const bool pie = platform::u16At(d, arc::kKind) == 0 && (flags & 1);
                // cairo joins the current point to the start of an arc, so moving to the centre
                // first draws the slice's first side.
                if (pie) cairo_move_to(m_cr, px(cx), py(cy));
                ellipsePath(cx, cy, rx, ry, a1, a2, false);
                if (flags & 1) cairo_close_path(m_cr);
                paint(d, (flags & 1) != 0);
            }
            break;
        case kWcvtText:
            m_text = d;
            break;
        case kWcvtTextStream:
            // A stream with no text record before it has no origin or alignment and is skipped.
            if (!m_text.empty()) text(r);
            m_text.clear();
            break;
        case kWcvtBitmap:
            if (n >= bitmap::kSize) {
                Bitmap b;
                b.x1 = fix(d, kBox + kX1);
                b.y1 = fix(d, kBox + kY1);
                b.x2 = fix(d, kBox + kX2);
                b.y2 = fix(d, kBox + kY2);
                b.width = platform::u16At(d, bitmap::kWidth);
                b.height = platform::u16At(d, bitmap::kHeight);
                b.bits = d[bitmap::kBits];
                // Rows hold palette indices of 1 to 8 bits or 24-bit colours; other depths are
                // not drawn.
                const bool known_depth =
                    b.bits == 1 || b.bits == 2 || b.bits == 4 || b.bits == 8 || b.bits == 24;
                // The product is taken in 64 bits, since 65535 by 65535 does not fit an int. The
                // limit is 67108864 pixels.
                if (known_depth && b.width > 0 && b.height > 0 &&
                    static_cast<std::int64_t>(b.width) * b.height <= (64 << 20)) {
                    b.image.reset(
                        cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.width, b.height));
                    // cairo takes at most 32767 pixels a side and may lack the memory: then there
                    // are no rows to fill.
                    if (cairo_surface_status(b.image.get()) == CAIRO_STATUS_SUCCESS)
                        m_bitmap = std::move(b);
                }
            }
            break;
        case kWcvtColourEntries:
            // Entries are appended, so a palette may be spread over several records; a partial
            // entry at the end is left out.
            if (m_bitmap && n >= colours::kEntries)
                for (std::size_t at = colours::kEntries; at + colours::kEntrySize <= n;
                     at += colours::kEntrySize)
                    m_bitmap->colours.push_back(colourAt(d, at));
            break;
        case kWcvtBitmapData:
            // Rows beyond the declared height are ignored, which keeps the row address below
            // inside the surface.
            if (m_bitmap && m_bitmap->rows_seen < m_bitmap->height) {
                Bitmap& b = *m_bitmap;
                // cairo needs a flush before its pixels are touched directly and mark_dirty
                // afterwards, or it may work from stale data.
                cairo_surface_flush(b.image.get());
                // Rows arrive from the bottom up: in a bitmap 10 high, the first goes to row 9 and
                // the last to row 0.
                auto* row = reinterpret_cast<std::uint32_t*>(
                    cairo_image_surface_get_data(b.image.get()) +
                    static_cast<std::size_t>(cairo_image_surface_get_stride(b.image.get())) *
                        (b.height - 1 - b.rows_seen));
                for (int x = 0; x < b.width; ++x) {
                    Colour c;
                    if (b.bits == 24) {
                        // A short row ends early and leaves its remaining pixels as they were in
                        // the new surface.
                        if (3u * x + 2 >= n) break;
                        c = {d[3 * x] / 255.0, d[3 * x + 1] / 255.0, d[3 * x + 2] / 255.0};
                    } else {
                        const std::size_t bit = static_cast<std::size_t>(x) * b.bits;
                        if (bit / 8 >= n) break;
                        // Indices are packed from the high bits down. At 4 bits, pixel 3 starts at
                        // bit 12: byte 1, shifted by 8 - 4 - 4 = 0, masked with 15, which is the
                        // low half.
                        const unsigned index =
                            (d[bit / 8] >> (8 - b.bits - bit % 8)) & ((1u << b.bits) - 1);
                        if (index < b.colours.size()) c = b.colours[index];
                    }
                    row[x] = 0xFF000000u | static_cast<std::uint32_t>(c.r * 255) << 16 |
                             static_cast<std::uint32_t>(c.g * 255) << 8 |
                             static_cast<std::uint32_t>(c.b * 255);
                }
                cairo_surface_mark_dirty(b.image.get());
                ++b.rows_seen;
            }
            break;
        default:
            break;
    }
}

void Renderer::flushBitmap() {
    if (!m_bitmap) return;
    // Taken out of the member first, so the early return below cannot leave a bitmap pending.
    Bitmap b = std::move(*m_bitmap);
    m_bitmap.reset();
    const double x = std::min(px(b.x1), px(b.x2)), y = std::min(py(b.y1), py(b.y2));
    const double w = std::fabs(px(b.x2) - px(b.x1)), h = std::fabs(py(b.y2) - py(b.y1));
    // A box with no area would give a zero scale, which cairo treats as an error.
    if (w <= 0 || h <= 0) return;
    cairo_save(m_cr);
    cairo_rectangle(m_cr, x, y, w, h);
    cairo_clip(m_cr);
    cairo_translate(m_cr, x, y);
    // From here on one unit is one bitmap pixel: a bitmap 100 wide in a box 50 wide is scaled by
    // 0.5.
    cairo_scale(m_cr, w / b.width, h / b.height);
    cairo_set_source_surface(m_cr, b.image.get(), 0, 0);
    // Nearest keeps the pixels' hard edges when a small bitmap is enlarged.
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

// The text run of the host's document form: functions with their own sizes, attribute codes and
// characters (plain bytes, or escaped 16-bit codes).
void Renderer::text(const StoredRecord& r) {
    // The record supplies position, alignment and rotation, and the stream supplies characters and
    // font, so both are needed.
    if (!r.stream || m_text.size() < text::kSize) return;
    const Data& s = *r.stream;
    std::u16string characters;
    double height = 0;
    FaceClass face = FaceClass::Roman;
    Colour colour;
    bool bold = false, italic = false;
    // Each branch moves i forward by at least one, so the loop ends on whatever bytes it is given.
    // A code too close to the end for its full length falls to the last branch and is taken as a
    // plain character.
    for (std::size_t i = 0; i < s.size();) {
        const std::uint8_t b = s[i];
        if (b == 0xC0 && i + 3 < s.size()) {
            // The escape is 4 bytes long: the mark, a 16-bit character and one closing byte that
            // is stepped over.
            characters += static_cast<char16_t>(platform::u16At(s, i + 1));
            i += 4;
        } else if ((b == 195 || b == 196) && i + 2 < s.size()) {
            // The run is drawn once, after the loop, so bold or italic seen at any place holds for
            // all of it.
            if (b == 195 && s[i + 1] == 12) bold = true;
            if (b == 195 && s[i + 1] == 8) italic = true;
            i += 3;
        } else if (b >= 0xD0 && i + 4 <= s.size()) {
            const std::uint16_t function = platform::u16At(s, i);
            // The size counts what follows the 4-byte head, so functions not handled here can be
            // stepped over whole.
            const std::size_t size = platform::u16At(s, i + 2);
            if (function == 0x01D1 && i + 4 + 7 <= s.size()) {
                // A later font or colour function replaces an earlier one. Heights come in 3600ths
                // of an inch: 600 is 1/6 inch, which at 96 units an inch and scale 1 gives an em
                // of about 17.8.
                face = static_cast<FaceClass>(platform::u16At(s, i + 5));
                height = platform::u32At(s, i + 7) / 3600.0;
            } else if (function == 0x05D1 && i + 4 + 10 <= s.size()) {
                colour = {s[i + 10] / 255.0, s[i + 11] / 255.0, s[i + 12] / 255.0};
            }
            i += 4 + size;
        } else {
            if (b >= 0x20) characters += static_cast<char16_t>(b);
            ++i;
        }
    }
    if (characters.empty() || height <= 0) return;
    // The height is 90 % of the em, in inches.
    const double font_size = height / 0.9 * m_resolution_y * m_scale;
    // Text whose em would be taller than twice the largest image is never drawn: it could not be
    // seen whole, and from 65536 pixels on FreeType refuses the size and cairo loses the font it
    // was making.
    double em_x = font_size, em_y = font_size;
    // Measured in device pixels, because the context may stretch y on top of m_scale.
    cairo_user_to_device_distance(m_cr, &em_x, &em_y);
    // Written as a negated less-than so that a size that is not a number is refused too.
    if (!(std::max(std::fabs(em_x), std::fabs(em_y)) < kMaxEmPixels)) return;
    // Face values past the table use its last family.
    const auto family = kFamilies[std::min<unsigned>(static_cast<unsigned>(face), 3)];
    cairo_save(m_cr);
    cairo_select_font_face(m_cr, family, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(m_cr, font_size);
    const std::string utf8 = platform::utf16ToUtf8(characters);
    cairo_text_extents_t extents;
    cairo_font_extents_t font;
    cairo_text_extents(m_cr, utf8.c_str(), &extents);
    cairo_font_extents(m_cr, &font);
    // The origin is moved to the text's anchor before rotating, so the text turns around that
    // point and the alignment offsets below follow the turned baseline.
    cairo_translate(m_cr, px(fix(m_text, text::kOrigin)), py(fix(m_text, text::kOrigin + 4)));
    // The angle is used only when this bit is set. Terms a = 0 and b = 1 mean a quarter turn
    // counter-clockwise, negated because image y grows downward.
    if (platform::u16At(m_text, wcvt_attr::kTransform) & 0x10) {
        const double a = fix64(m_text, wcvt_attr::kTransform + 2),
                     b = fix64(m_text, wcvt_attr::kTransform + 10);
        cairo_rotate(m_cr, -std::atan2(b, a));
    }
    double x = 0, y = 0;
    // For an advance of 80, centred text starts at -40 and right-aligned text at -80; other codes
    // start at the anchor.
    if (m_text[text::kHorizontal] == 1) x = -extents.x_advance / 2;
    if (m_text[text::kHorizontal] == 2) x = -extents.x_advance;
    // Vertical code 2 puts the top of the font at the anchor and 3 the bottom; other codes put the
    // baseline there.
    if (m_text[text::kVertical] == 2) y = font.ascent;
    if (m_text[text::kVertical] == 3) y = -font.descent;
    cairo_set_source_rgb(m_cr, colour.r, colour.g, colour.b);
    cairo_move_to(m_cr, x, y);
    cairo_show_text(m_cr, utf8.c_str());
    cairo_restore(m_cr);
}

// Starts inside out, so the first point sets all four sides and empty stays true until then.
struct Extent {
    double left = 1e300, low = 1e300, right = -1e300, high = -1e300;
    void add(double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        low = std::min(low, y);
        high = std::max(high, y);
    }
    bool empty() const { return left > right || low > high; }
};

// The extent of what the records draw: corners of shapes, polygon points, bitmap boxes.
Extent drawnExtent(const std::vector<StoredRecord>& records) {
    Extent e;
    // Points records carry no flags of their own, so the visibility of the polygon before them is
    // remembered.
    bool polygon_visible = false;
    const auto visible = [](const Data& d) {
        return (platform::u32At(d, wcvt_attr::kFlags) &
                (wcvt_attr::kFlagOutline | wcvt_attr::kFlagFill)) != 0;
    };
    for (const StoredRecord& r : records) {
        const Data& d = r.data;
        switch (r.type) {
            case kWcvtLine:
                if (d.size() >= line::kSize && visible(d)) {
                    e.add(fix(d, line::kFrom), fix(d, line::kFrom + 4));
                    e.add(fix(d, line::kTo), fix(d, line::kTo + 4));
                }
                break;
            case kWcvtRectangle:
            case kWcvtEllipse:
            case kWcvtArc:
            case kWcvtBitmap:
                // Bitmaps count whatever their flags say, while the other shapes need an outline
                // or a fill.
                if (d.size() >= kBoxRecordSize && (r.type == kWcvtBitmap || visible(d))) {
                    e.add(fix(d, kBox + kX1), fix(d, kBox + kY1));
                    e.add(fix(d, kBox + kX2), fix(d, kBox + kY2));
                }
                break;
            case kWcvtPolygon:
                polygon_visible = d.size() >= wcvt_attr::kSize && visible(d);
                break;
            case kWcvtPoints:
                if (polygon_visible && d.size() >= 2)
                    for (std::size_t i = 0, n = platform::u16At(d, points::kCount);
                         i < n && points::kPoints + kPointSize * (i + 1) <= d.size(); ++i)
                        e.add(fix(d, points::kPoints + kPointSize * i),
                              fix(d, points::kPoints + kPointSize * i + 4));
                break;
            case kWcvtText:
                // Only the anchor point counts, as the text's width is not known without a font.
                if (d.size() >= text::kOrigin + 8)
                    e.add(fix(d, text::kOrigin), fix(d, text::kOrigin + 4));
                break;
            default:
                break;
        }
    }
    return e;
}

}  // namespace

platform::Expected<RenderedImage, std::string> renderImage(const std::vector<StoredRecord>& records,
                                                           const RenderSize& size) {
    const auto begin = std::find_if(records.begin(), records.end(), [](const StoredRecord& r) {
        return r.type == kWcvtBeginPicture && r.data.size() >= begin_picture::kSize;
    });
    if (begin == records.end()) return platform::Unexpected{std::string("no begin picture record")};
    constexpr std::size_t kFrame = begin_picture::kFrame;
    double left = fix(begin->data, kFrame + kX1), low = fix(begin->data, kFrame + kY1),
           right = fix(begin->data, kFrame + kX2), high = fix(begin->data, kFrame + kY2);
    if (size.fit_drawing) {
        const Extent e = drawnExtent(records);
        // When nothing visible is drawn, the picture's own frame stays in use.
        if (!e.empty()) std::tie(left, low, right, high) = std::tie(e.left, e.low, e.right, e.high);
    }
    // Absolute values, because the frame's corners may be stored in either order.
    const double frame_w = std::fabs(right - left), frame_h = std::fabs(high - low);
    if (frame_w <= 0 || frame_h <= 0)
        return platform::Unexpected{std::string("empty picture frame")};
    int width = size.width, height = size.height;
    if (width <= 0 || height <= 0) {
        // Without a full size, the longer side gets size.longest: a frame 8 by 6 with longest 400
        // gives scale 50 and an image of 400 by 300.
        const double scale = size.longest / std::max(frame_w, frame_h);
        width = std::max(1, static_cast<int>(std::lround(frame_w * scale)));
        height = std::max(1, static_cast<int>(std::lround(frame_h * scale)));
    }
    if (width > kMaxImageSide || height > kMaxImageSide)
        return platform::Unexpected{std::string("image too large")};
    RenderedImage image{width, height, {}};
    // Sized before the surface is made over it and not resized afterwards.
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    const Surface surface = pixelSurface(image);
    Cairo cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Distinct x and y scales when a size is given, so the frame always fills the image.
    cairo_scale(cr.get(), 1.0, (height / frame_h) / (width / frame_w));
    Renderer renderer(cr.get(), std::min(left, right), std::max(low, high), width / frame_w);
    for (const StoredRecord& r : records) renderer.record(r);
    renderer.finish();
    cairo_surface_flush(surface.get());
    return image;
}

platform::Expected<std::vector<std::uint8_t>, std::string> encodePng(const RenderedImage& image) {
    // The surface reads width times height pixels straight from the buffer, so the buffer has to
    // match the stated size.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return platform::Unexpected{std::string("no image")};
    // cairo only reads the pixels to encode them.
    const Surface surface = pixelSurface(const_cast<RenderedImage&>(image));
    std::vector<std::uint8_t> png;
    const auto append = [](void* closure, const unsigned char* data,
                           unsigned int length) -> cairo_status_t {
        // An exception must not pass through cairo's C code, so running out of memory becomes a
        // status that makes the write call fail.
        try {
            auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        } catch (const std::bad_alloc&) {
            return CAIRO_STATUS_NO_MEMORY;
        }
    };
    if (cairo_surface_write_to_png_stream(surface.get(), append, &png) != CAIRO_STATUS_SUCCESS)
        return platform::Unexpected{std::string("cannot encode the PNG image")};
    return png;
}

void prepareRenderCaches() {
    FcInit();
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    Cairo cr(cairo_create(surface.get()));
    // Measuring a letter makes cairo load the regular face of each family now instead of during
    // the first render.
    for (const char* family : kFamilies) {
        cairo_select_font_face(cr.get(), family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_text_extents_t extents;
        cairo_text_extents(cr.get(), "A", &extents);
    }
}

void releaseRenderCaches() {
    // No cairo object may be alive at this point. cairo goes first because its font caches hold
    // fontconfig objects, which must be released before fontconfig shuts down.
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace cvthost

// C linkage keeps the name plain, so it can be looked up in a loaded library. The table is static
// and stays valid as long as that library is loaded.
extern "C" const cvthost::RenderEntries* cvthostRenderEntries() {
    static constexpr cvthost::RenderEntries kEntries{cvthost::renderImage, cvthost::encodePng,
                                                     cvthost::releaseRenderCaches};
    return &kEntries;
}
