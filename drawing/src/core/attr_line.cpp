// Line attributes: dash styles, line ends, joins and pens with their device outlines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/attributes.h"
#include "core/object.h"
#include "core/transform.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// One free releases the whole dash record, because lineSetStyle places the three length arrays in
// the same block. The query methods read a null dash pointer as a line without a dash style.
void dashFree(DKLINE& line) {
    dkWinMemFree(line.dash);
    line.dash = nullptr;
}

// The page polygon and the device outline are separate blocks that share one point count, so all
// three are reset together; a count left behind would describe points that are gone.
void penPolygonsFree(DKLINE& line) {
    dkWinMemFree(line.pen_polygon);
    dkWinMemFree(line.device_pen);
    line.pen_polygon = nullptr;
    line.device_pen = nullptr;
    line.pen_point_count = 0;
}

// The larger device length of a page length.
DKLONG deviceLength(DKPS* ps, DKLONG length) {
    DKLONG x = 0, y = 0;
    scalarToDevice(ps, length, &x, &y);
    return std::max(x, y);
}

// Gives the multiplier that dashLengthsUpdate applies to the given lengths, so that dashes grow
// with the pen. The size is divided by 64 and rounded up, with 1 as the least: a plain pen of
// width 100 gives (100 + 63) / 64 = 2, and width 0 gives 1. DKF_DASHASIS keeps the lengths
// unscaled.
DKULONG penFactor(DKPS* ps, const DKLINE& line) {
    if (ps->flags & DKF_DASHASIS) return 1;
    switch (line.pen_kind) {
        case DKPEN_PLAIN:
        case DKPEN_SEGMENT:
            return line.pen_width ? (line.pen_width + 63u) / 64u : 1;
        case DKPEN_RECTANGLE:
        case DKPEN_DIAMOND:
        case DKPEN_ELLIPSE:
            if (!line.pen_width && !line.pen_height) return 1;
            // The average of both sizes is rounded up before the division: 100 by 201 averages to
            // 151 and gives a factor of 3.
            return ((line.pen_width + line.pen_height + 1u) / 2u + 63u) / 64u;
        // A polygon pen is measured by its bounding box. The 3 adds one to each extent and rounds
        // the average up: a box from 0 to 64 both ways gives 131 / 2 = 65 and a factor of 2. The
        // 64-bit extents keep coordinates that lie far apart from overflowing. The polygon and its
        // count must be stored before this runs.
        default: {  // DKPEN_POLYGON
            tagWTFMPOINT lo, hi;
            tfmPointsExtent(line.pen_polygon, line.pen_point_count, &lo, &hi);
            std::int64_t w = std::int64_t(hi.x) - lo.x, h = std::int64_t(hi.y) - lo.y;
            return static_cast<DKULONG>(((w + h + 3) / 2 + 63) / 64);
        }
    }
}

// Polygon pens: a polygon of device points around the hot spot.
void outlinePush(std::vector<tagWTFMPOINT>& out, DKLONG x, DKLONG y) { out.push_back({x, y}); }

// One quarter of an ellipse with half axes rx, ry as a flattened Bezier arc, mirrored into the
// four quadrants; the outline runs counter-clockwise from (rx, 0).
void ellipseOutline(DKPS* ps, double rx, double ry, std::vector<tagWTFMPOINT>& out) {
    // The usual control point distance for approximating a quarter circle with one cubic Bezier,
    // scaled below by each half axis.
    constexpr double kKappa = 0.5522847498;
    // Quarter from (rx, 0) to (0, ry).
    double p[4][2] = {{rx, 0}, {rx, ry * kKappa}, {rx * kKappa, ry}, {0, ry}};
    // The lower bound of 1/256 keeps the divisor in the step count above zero, even when
    // ps->tolerance is 0.
    double tolerance = std::max(ps->tolerance / 65536.0, 1.0 / 256.0);
    // The larger second difference of the control points bounds the gap between chord and curve by
    // 0.75 * dd / (n * n), and solving that for n gives the step count. With rx = ry = 100, dd is
    // about 46, so a tolerance of 0.25 leads to the root of 138 and 12 steps.
    double dd =
        std::max(std::hypot(p[0][0] - 2 * p[1][0] + p[2][0], p[0][1] - 2 * p[1][1] + p[2][1]),
                 std::hypot(p[1][0] - 2 * p[2][0] + p[3][0], p[1][1] - 2 * p[2][1] + p[3][1]));
    // The lower limit matters when both half axes are 0: dd is then 0, and the loop would divide
    // by n = 0. The upper limit keeps the finished outline at 1024 points or fewer.
    int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tolerance))), 1, 256);
    std::vector<tagWTFMPOINT> quarter;
    for (int i = 0; i <= n; ++i) {
        double t = double(i) / n, u = 1 - t;
        double x = u * u * u * p[0][0] + 3 * u * u * t * p[1][0] + 3 * u * t * t * p[2][0] +
                   t * t * t * p[3][0];
        double y = u * u * u * p[0][1] + 3 * u * u * t * p[1][1] + 3 * u * t * t * p[2][1] +
                   t * t * t * p[3][1];
        quarter.push_back({roundToLong(x), roundToLong(y)});
    }
    // The four loops run alternately forwards and backwards through the quarter to keep one
    // direction of travel. Each later loop leaves out the axis point it shares with the one
    // before, and the last also leaves out the starting point, so n steps give 4 * n points
    // without repeats at the joints.
    for (const auto& q : quarter) outlinePush(out, q.x, q.y);
    for (std::size_t i = quarter.size() - 1; i-- > 0;)
        outlinePush(out, -quarter[i].x, quarter[i].y);
    for (std::size_t i = 1; i < quarter.size(); ++i) outlinePush(out, -quarter[i].x, -quarter[i].y);
    for (std::size_t i = quarter.size() - 1; i-- > 1;)
        outlinePush(out, quarter[i].x, -quarter[i].y);
}

// Shoelace sum over the closed polygon; the index wraps, so the last point joins the first without
// being repeated in the input. The result is positive for a counter-clockwise outline with y
// pointing up. Working in double avoids integer overflow in the products.
double signedArea(const tagWTFMPOINT* p, DKULONG n) {
    double area = 0;
    for (DKULONG i = 0; i < n; ++i) {
        const tagWTFMPOINT& a = p[i];
        const tagWTFMPOINT& b = p[(i + 1) % n];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return area / 2;
}

// Replaces the device outline with a copy owned by the line. The old block is dropped and the
// count zeroed first, so an empty outline or a failed allocation leaves a null pointer with a
// count of 0, not a stale pair.
int storeDevicePen(DKLINE& line, const std::vector<tagWTFMPOINT>& outline) {
    dkWinMemFree(line.device_pen);
    line.device_pen = nullptr;
    line.pen_point_count = 0;
    if (outline.empty()) return 0;
    auto* pts = static_cast<tagWTFMPOINT*>(
        dkWinMemAllocNoZ(static_cast<DKULONG>(outline.size() * sizeof(tagWTFMPOINT))));
    if (!pts) return DKERR_NOMEMORY;
    std::memcpy(pts, outline.data(), outline.size() * sizeof(tagWTFMPOINT));
    line.device_pen = pts;
    line.pen_point_count = static_cast<DKULONG>(outline.size());
    return 0;
}

// Rebuilds the device outline of a pen of kind 1 to 4 from the device size and hot spot.
int penRebuild(DKPS* ps, DKLINE& line) {
    // Plain pens have no outline, and the outline of a polygon pen is made by penSetShape from its
    // own points. The range test relies on the numeric order of the pen kinds.
    if (line.pen_kind < DKPEN_SEGMENT || line.pen_kind > DKPEN_ELLIPSE) return 0;
    DKLONG w = line.device_pen_width, h = line.device_pen_height;
    // Half sizes of w / 2 and h / 2 make every hot spot cover exactly w by h pixels.
    DKLONG hw = w / 2, hh = h / 2;
    // An even size has no middle pixel, so its low side is one shorter: w = 4 runs from -1 to 2,
    // while w = 5 runs from -2 to 2.
    DKLONG lo_x = -hw + (w % 2 == 0 ? 1 : 0), lo_y = -hh + (h % 2 == 0 ? 1 : 0);
    std::vector<tagWTFMPOINT> out;
    switch (line.pen_kind) {
        case DKPEN_SEGMENT:
            // Hot spot 1 puts the origin on the last pixel and 2 on the first: with w = 4 the
            // segment runs from -3 to 0 or from 0 to 3.
            if (line.hot_spot == 1) {
                out = {{1 - w, 0}, {0, 0}};
            } else if (line.hot_spot == 2) {
                out = {{0, 0}, {w - 1, 0}};
            } else {
                out = {{lo_x, 0}, {hw, 0}};
            }
            break;
        case DKPEN_RECTANGLE: {
            DKLONG top = hh, bottom = lo_y;
            DKLONG left = lo_x, right = hw;
            // The hot spot moves a rectangle only vertically. With h = 4 the rows are -3 to 0 for
            // spot 1, 0 to 3 for spot 2 and -1 to 2 otherwise.
            if (line.hot_spot == 1) {
                top = 0;
                bottom = 1 - h;
            } else if (line.hot_spot == 2) {
                top = h - 1;
                bottom = 0;
            }
            out = {{right, top}, {left, top}, {left, bottom}, {right, bottom}};
            break;
        }
        // The side corners must move with the top and bottom, or the diamond would change shape
        // with its hot spot. With h = 4, top, middle and bottom are 2, 0, -1 when centred, 0, -2,
        // -3 for spot 1 and 3, 1, 0 for spot 2: the same shape, shifted.
        case DKPEN_DIAMOND: {
            DKLONG top = hh, middle = 0, bottom = lo_y;
            if (line.hot_spot == 1) {
                top = 0;
                middle = -hh;
                bottom = 1 - h;
            } else if (line.hot_spot == 2) {
                top = h - 1;
                middle = hh - (h % 2 == 0 ? 1 : 0);
                bottom = 0;
            }
            out = {{0, top}, {lo_x, middle}, {0, bottom}, {hw, middle}};
            break;
        }
        default: {  // DKPEN_ELLIPSE
            double rx = hw, ry = hh;
            if (ps->flags & DKF_ASPECT) {
                if (ps->flags & DKF_ASPECT_Y) {
                    ry = roundToLong(ry * ps->aspect);
                } else {
                    rx = roundToLong(rx * ps->aspect);
                }
            }
            ellipseOutline(ps, rx, ry, out);
            // The shift comes after the outline is complete, because ellipseOutline mirrors one
            // quarter about the axes and so needs the centre at (0, 0).
            DKLONG shift = line.hot_spot == 1 ? -hh : line.hot_spot == 2 ? hh : 0;
            for (auto& p : out) p.y += shift;
            break;
        }
    }
    return storeDevicePen(line, out);
}

}  // namespace

// Works out the device lengths afresh from the given ones, so repeated calls don't pile up
// rounding errors. It reads the pen kind, the page and device sizes and any polygon, so callers
// must store those first. Without a dash record there is nothing to do.
void dashLengthsUpdate(DKPS* ps, unsigned char slot) {
    DKLINE& line = lineRecord(ps->attrs, slot);
    DKDASH* dash = line.dash;
    if (!dash) return;
    DKULONG factor = penFactor(ps, line);
    bool thin = line.device_pen_width == 1 && line.device_pen_height == 1;
    DKULONG total = 0;
    for (unsigned i = 0; i < dash->count; ++i) {
        // The product of a 16-bit length and the factor can exceed 32 bits, so it is formed in 64
        // bits and capped before the transform.
        std::int64_t length = std::int64_t(dash->given[i]) * factor;
        std::int64_t device =
            deviceLength(ps, static_cast<DKLONG>(std::min<std::int64_t>(length, 0x7FFFFFFF)));
        // A minimum length keeps entries from vanishing at small scales: one pixel for a 1 by 1
        // pen, two for others. Entries with an even index then gain a pixel unless the pen is one
        // pixel wide, so with a device length of 3 and a wider pen the first entry becomes 4 and
        // the second stays 3.
        device = std::max<std::int64_t>(device, thin ? 1 : 2);
        if (i % 2 == 0 && line.device_pen_width != 1) ++device;
        auto stored = static_cast<std::uint16_t>(std::min<std::int64_t>(device, 0xFFFF));
        dash->device[i] = stored;
        dash->projected[i] = stored;
        // Sums the capped values, so that the total matches the arrays; LineSetStyleOffset uses it
        // as the length of one period.
        total += stored;
    }
    dash->total = total;
}

// A hook that handles the call replaces all of this, and its result is returned. Otherwise the old
// style goes first, so null dashes or fewer than two entries mean a solid line and count as
// success. The dashes must not point into the line's current record, which is freed before they
// are copied.
int lineSetStyle(DKPS* ps, unsigned char slot, const std::uint16_t* dashes, std::uint16_t count,
                 std::uint8_t option1, std::uint8_t option2) {
    int hooked;
    if (callHook<DKINFUNC_LINESETSTYLE>(ps, hooked, slot, dashes, count, option1, option2)) {
        return hooked;
    }
    DKLINE& line = lineRecord(ps->attrs, slot);
    dashFree(line);
    int result = 0;
    if (dashes && count >= 2) {
        // One block holds the record and, behind it, three arrays of count values; four entries
        // need 24 bytes after the record.
        DKULONG bytes = static_cast<DKULONG>(sizeof(DKDASH) + 3u * count * sizeof(std::uint16_t));
        auto* dash = static_cast<DKDASH*>(dkWinMemAlloc(bytes));
        if (!dash) {
            result = DKERR_NOMEMORY;
        } else {
            auto* values = reinterpret_cast<std::uint16_t*>(dash + 1);
            dash->projected = values;
            dash->device = values + count;
            dash->given = values + 2 * count;
            dash->count = count;
            dash->option1 = option1;
            dash->option2 = option2;
            std::memcpy(dash->given, dashes, count * sizeof(std::uint16_t));
            line.dash = dash;
            // The record must be attached to the line before this call, which finds it through the
            // slot.
            dashLengthsUpdate(ps, slot);
        }
    }
    // Also reached when the allocation failed, since the former style is gone by then.
    markDirty(ps, slot, kDirtyStyle);
    return result;
}

int penSetSize(DKPS* ps, unsigned char slot, unsigned short width, unsigned short height) {
    int hooked;
    if (callHook<DKINFUNC_PENSETSIZE>(ps, hooked, slot, width, height)) return hooked;
    DKLINE& line = lineRecord(ps->attrs, slot);
    line.pen_width = width;
    line.pen_height = height;
    // A page size of 0, or one that maps to less than 2, becomes a single pixel. Larger results
    // gain one pixel, so 5 becomes 6, and are capped to fit the 16-bit field.
    auto measure = [ps](unsigned short size) -> std::uint16_t {
        if (size == 0) return 1;
        DKLONG m = deviceLength(ps, size);
        return m >= 2 ? static_cast<std::uint16_t>(m < 0xFFFF ? m + 1 : 0xFFFF) : 1;
    };
    std::uint16_t dw = measure(width), dh = measure(height);
    float scale = ps->arrow_scale != 0.0f ? ps->arrow_scale : 1.0f;
    // Half the device width is added to the scaled unit, with a one pixel pen counted as two: a
    // width of 1 adds 1.0 and a width of 6 adds 3.0. This stands before the early return, so the
    // arrow size follows pen_unit and arrow_scale even if the device size stays the same.
    line.arrow_size = ps->pen_unit * scale + (dw == 1 ? 2 : dw) / 2.0f;
    if (dw == line.device_pen_width && dh == line.device_pen_height) return 0;
    line.device_pen_width = dw;
    line.device_pen_height = dh;
    dashLengthsUpdate(ps, slot);
    int result = penRebuild(ps, line);
    markDirty(ps, slot, kDirtyPenSize);
    return result;
}

int penSetShape(DKPS* ps, unsigned char slot, std::uint8_t kind, const tagWTFMPOINT* points,
                DKULONG count) {
    int hooked;
    if (callHook<DKINFUNC_PENSETSHAPE>(ps, hooked, slot, kind, points, count)) return hooked;
    DKLINE& line = lineRecord(ps->attrs, slot);
    if (kind > DKPEN_POLYGON) kind = DKPEN_PLAIN;
    // Both old polygons go before the new points are read, so points must not refer to this line's
    // own polygon.
    penPolygonsFree(line);
    int result = 0;
    if (kind == DKPEN_POLYGON) {
        std::vector<tagWTFMPOINT> poly;
        if (points) poly.assign(points, points + count);
        // A closing point equal to the first is dropped, because polygons are kept open here and
        // signedArea closes them by itself.
        if (poly.size() >= 2 && poly.back().x == poly.front().x &&
            poly.back().y == poly.front().y) {
            poly.pop_back();
        }
        // Too few points for a polygon fall back to a rectangle, which is built below from the
        // current device size.
        if (poly.size() < 2) {
            kind = DKPEN_RECTANGLE;
        } else {
            // Gives user polygons the same counter-clockwise direction as the built-in outlines.
            if (signedArea(poly.data(), static_cast<DKULONG>(poly.size())) < 0) {
                std::reverse(poly.begin(), poly.end());
            }
            auto n = static_cast<DKULONG>(poly.size());
            auto* page = static_cast<tagWTFMPOINT*>(dkWinMemAllocNoZ(n * sizeof(tagWTFMPOINT)));
            if (!page) {
                kind = DKPEN_PLAIN;
                result = DKERR_NOMEMORY;
            } else {
                std::memcpy(page, poly.data(), n * sizeof(tagWTFMPOINT));
                // The transform overwrites its input, so it works on a copy; the page points are
                // kept for PenQueryShape and penFactor.
                std::vector<tagWTFMPOINT> device(poly);
                ps->tfm->composite.TransformPoints(device.data(), n, device.data(), 0);
                result = storeDevicePen(line, device);
                line.pen_polygon = page;
                // Set after storeDevicePen, which resets the count to 0 before it allocates.
                line.pen_point_count = n;
            }
        }
    }
    // The kind has to be stored before the next two calls, as both choose their branch by it.
    line.pen_kind = kind;
    if (kind >= DKPEN_SEGMENT && kind <= DKPEN_ELLIPSE) result = penRebuild(ps, line);
    dashLengthsUpdate(ps, slot);
    markDirty(ps, slot, kDirtyPenShape);
    return result;
}

void lineFreeOwned(DKLINE& line) {
    dashFree(line);
    penPolygonsFree(line);
}

}  // namespace drawkit

using drawkit::Guard;

int CDKBASE::LineSetStyle(const unsigned short* dashes, unsigned short count, unsigned char option1,
                          unsigned char option2, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    return drawkit::lineSetStyle(m_ps, drawkit::lineSlot(m_ps, slot), dashes, count, option1,
                                 option2);
}

// Moves the offset relative to its present value and wraps it into one dash period. With a total
// of 10, an offset of 3 moved by -5 gives -2, which becomes 8.
int CDKBASE::LineSetStyleOffset(DKLONG offset, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    DKDASH* dash = drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot)).dash;
    if (!dash || dash->total == 0) return DKERR_BADSTATE;
    std::int64_t v = (std::int64_t(dash->style_offset) + offset) % dash->total;
    if (v < 0) v += dash->total;
    dash->style_offset = static_cast<std::uint16_t>(v);
    return 0;
}

// Returns the lengths as they were given, not the device lengths. The array is a fresh copy that
// belongs to the caller, and null output pointers are skipped. If the copy can't be allocated, the
// array is null while the count and options are still filled in.
int CDKBASE::LineQueryStyle(unsigned short** dashes, unsigned short* count, unsigned char* option1,
                            unsigned char* option2, unsigned char slot) {
    Guard guard(m_lock);
    const DKDASH* dash = nullptr;
    if (m_valid == DKOK)
        dash = drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot)).dash;
    int result = m_valid == DKOK ? 0 : DKERR_NOTINIT;
    unsigned short* copy = nullptr;
    if (dash && dashes) {
        copy = static_cast<unsigned short*>(dkWinMemAllocNoZ(dash->count * 2u));
        if (copy) {
            std::memcpy(copy, dash->given, dash->count * 2u);
        } else {
            result = DKERR_NOMEMORY;
        }
    }
    if (dashes) *dashes = copy;
    if (count) *count = dash ? dash->count : 0;
    if (option1) *option1 = dash ? dash->option1 : 0;
    if (option2) *option2 = dash ? dash->option2 : 0;
    return result;
}

int CDKBASE::LineQueryIsStyle(unsigned char slot) {
    if (m_valid != DKOK) return 0;
    return drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot)).dash != nullptr;
}

unsigned char CDKBASE::LineQueryStyleIndex(unsigned char slot) {
    if (m_valid != DKOK) return 0;
    const DKDASH* dash = drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot)).dash;
    // srv2LineSetStyle keeps its style number in option2. A style set through LineSetStyle reports
    // whatever option2 was passed there.
    return dash ? dash->option2 : 0;
}

void CDKBASE::LineSetEnds(unsigned char start, unsigned char end, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    slot = drawkit::lineSlot(m_ps, slot);
    if (drawkit::callHookVoid<DKINFUNC_LINESETENDS>(m_ps, slot, start, end)) return;
    // Accepts 0 to 2 and 10 to 24 and turns other values into 0, so 12 is kept and 5 becomes 0.
    // The hook above receives the unfiltered values.
    auto valid = [](unsigned char t) { return t <= 2 || (t >= 10 && t <= 24) ? t : 0; };
    DKLINE& line = drawkit::lineRecord(m_ps->attrs, slot);
    line.start_type = valid(start);
    line.end_type = valid(end);
    drawkit::markDirty(m_ps, slot, drawkit::kDirtyEnds);
}

unsigned char CDKBASE::LineQueryInitEnd(unsigned char slot) {
    if (m_valid != DKOK) return 0;
    return drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot)).start_type;
}

unsigned char CDKBASE::LineQueryTermEnd(unsigned char slot) {
    if (m_valid != DKOK) return 0;
    return drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot)).end_type;
}

void CDKBASE::LineSetJoin(unsigned char join, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    slot = drawkit::lineSlot(m_ps, slot);
    if (drawkit::callHookVoid<DKINFUNC_LINESETJOIN>(m_ps, slot, join)) return;
    drawkit::lineRecord(m_ps->attrs, slot).join = join <= DKJOIN_ROUND ? join : DKJOIN_BEVEL;
    drawkit::markDirty(m_ps, slot, drawkit::kDirtyJoin);
}

unsigned char CDKBASE::LineQueryJoin(unsigned char slot) {
    if (m_valid != DKOK) return 2;
    return drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot)).join;
}

void CDKBASE::LineSetArrowScale(float scale) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    if (drawkit::callHookVoid<DKINFUNC_LINESETARROWSCALE>(m_ps, scale)) return;
    // penSetSize works this factor into a line's arrow_size, where a scale of 0 counts as 1.
    m_ps->arrow_scale = scale;
}

int CDKBASE::PenSetSize(unsigned short width, unsigned short height, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    return drawkit::penSetSize(m_ps, drawkit::lineSlot(m_ps, slot), width, height);
}

void CDKBASE::PenQuerySize(unsigned short* width, unsigned short* height, unsigned char slot) {
    Guard guard(m_lock);
    const DKLINE* line = nullptr;
    if (m_valid == DKOK) line = &drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot));
    if (width) *width = line ? line->pen_width : 0;
    if (height) *height = line ? line->pen_height : 0;
}

int CDKBASE::PenSetShape(unsigned char kind, const tagWTFMPOINT* points, DKULONG count,
                         unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    return drawkit::penSetShape(m_ps, drawkit::lineSlot(m_ps, slot), kind, points, count);
}

int CDKBASE::PenQueryShape(unsigned char* kind, tagWTFMPOINT** points, DKULONG* count,
                           unsigned char slot) {
    Guard guard(m_lock);
    // The outputs are cleared first, so the early returns leave them defined. Points come back as
    // penSetShape stored them: without a closing point and possibly in reverse order.
    if (points) *points = nullptr;
    if (count) *count = 0;
    if (m_valid != DKOK) {
        if (kind) *kind = 0;
        return DKERR_NOTINIT;
    }
    const DKLINE& line = drawkit::lineRecord(m_ps->attrs, drawkit::lineSlot(m_ps, slot));
    if (kind) *kind = line.pen_kind;
    if (line.pen_kind != DKPEN_POLYGON) return 0;
    if (!line.pen_polygon || line.pen_point_count == 0) return DKERR_FAILED;
    if (points) {
        DKULONG bytes = line.pen_point_count * static_cast<DKULONG>(sizeof(tagWTFMPOINT));
        auto* copy = static_cast<tagWTFMPOINT*>(dkWinMemAllocNoZ(bytes));
        if (!copy) return DKERR_NOMEMORY;
        std::memcpy(copy, line.pen_polygon, bytes);
        *points = copy;
    }
    if (count) *count = line.pen_point_count;
    return 0;
}

void CDKBASE::PenSetAngle(float degrees, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    slot = drawkit::lineSlot(m_ps, slot);
    if (drawkit::callHookVoid<DKINFUNC_PENSETANGLE>(m_ps, slot, degrees)) return;
    drawkit::lineRecord(m_ps->attrs, slot).pen_angle = degrees;
    drawkit::markDirty(m_ps, slot, drawkit::kDirtyPenAngle);
}

int CDKBASE::PenSetHotSpot(unsigned char spot, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    slot = drawkit::lineSlot(m_ps, slot);
    int hooked;
    if (drawkit::callHook<DKINFUNC_PENSETHOTSPOT>(m_ps, hooked, slot, spot)) return hooked;
    if (spot > 2) spot = 0;
    DKLINE& line = drawkit::lineRecord(m_ps->attrs, slot);
    // An unchanged hot spot skips the rebuild and the dirty mark. The comparison comes after
    // out-of-range values have become 0.
    if (line.hot_spot == spot) return 0;
    line.hot_spot = spot;
    int result = drawkit::penRebuild(m_ps, line);
    drawkit::markDirty(m_ps, slot, drawkit::kDirtyPenShape);
    return result;
}

namespace {

// Indexed by style number. The first value in a row is the number of lengths that follow, and
// unused places are zero.
constexpr std::uint16_t kSrv2Dashes[16][9] = {
    {0},
    {2, 218, 73},
    {2, 145, 73},
    {2, 73, 73},
    {2, 64, 16},
    {2, 18, 18},
    {2, 18, 55},
    {6, 18, 55, 18, 55, 18, 127},
    {4, 164, 55, 18, 55},
    {6, 145, 36, 18, 36, 18, 36},
    {6, 91, 55, 91, 55, 18, 55},
    {8, 91, 36, 91, 36, 18, 36, 18, 36},
    {4, 182, 73, 73, 73},
    {6, 182, 36, 55, 36, 55, 36},
    {6, 255, 73, 255, 73, 73, 73},
    {8, 273, 36, 273, 36, 55, 36, 55, 36},
};

unsigned char srv2LineSetStyle(DKPS* ps, unsigned char number, unsigned char slot) {
    // The previous number must be read before lineSetStyle, which frees this record. Numbers
    // outside 1 to 15 make the line solid.
    const DKDASH* dash = drawkit::lineRecord(ps->attrs, slot).dash;
    unsigned char previous = dash ? dash->option2 : 0;
    if (number >= 1 && number <= 15) {
        // The call answers the previous style number, not a result code.
        (void)drawkit::lineSetStyle(ps, slot, &kSrv2Dashes[number][1], kSrv2Dashes[number][0], 0,
                                    number);
    } else {
        (void)drawkit::lineSetStyle(ps, slot, nullptr, 0, 0, 0);
    }
    return previous;
}

}  // namespace

unsigned char CDKBASE::SRV2LineSetStyle(unsigned char number, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return 0;
    return srv2LineSetStyle(m_ps, number, drawkit::lineSlot(m_ps, slot));
}

void CDKBASE::SRV2AttrsSetLine(DKULONG foreground, DKULONG background, unsigned char pattern,
                               unsigned char style, unsigned char start, unsigned char end,
                               unsigned char join, unsigned short pen_width,
                               unsigned short pen_height, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    slot = drawkit::lineSlot(m_ps, slot);
    // Unpacks four bytes starting from the lowest: 0x00332211 passes 0x11, 0x22, 0x33 and 0.
    auto set = [this, slot](DKULONG c, int fg) {
        // The call has no result: packed colours and pen sizes are always accepted.
        (void)drawkit::colorSetRgbt(m_ps, slot, fg, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF,
                                    (c >> 24) & 0xFF, 0);
    };
    set(foreground, 1);
    set(background, 0);
    (void)drawkit::penSetSize(m_ps, slot, pen_width, pen_height);
    // These two methods take the lock and map the slot again, so the lock must allow the same
    // thread to enter twice and lineSlot must leave a mapped slot unchanged.
    LineSetEnds(start, end, slot);
    LineSetJoin(join, slot);
    drawkit::srv2PatternSet(m_ps, pattern, slot);
    srv2LineSetStyle(m_ps, style, slot);
}
