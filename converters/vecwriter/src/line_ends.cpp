// Points of polylines and curves, the line end shapes, the markers placed at marker positions,
// and arrow heads.
#include "line_ends.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "records.h"
#include "writers.h"

namespace vecwriter {

using fixmath::Fix;
using fixmath::FixPoint;
using fixmath::IntToFix;
using fixmath::kFixOne;

// Shapes are stored by table position, each made of outlines in order round their corners. The two
// bars share one size turned a quarter: 100.0 by 10.0 across, 10.0 by 100.0 upright.
std::vector<LineEndShape> SRV2BuildLineEnds() {
    constexpr Fix kHalf = IntToFix(50);  // half the square's side
    constexpr Fix kBar = IntToFix(10);   // the thickness of bars and spokes
    // Half the arrow's base: with its corners at x = -25.0 the triangle is near enough
    // equilateral inside the circle of radius 50.0.
    constexpr Fix kArrowHalfBase = 2825403;
    // Repeats the first corner at the end, because writeOutline writes just the points it is
    // given. The square's four corners become five points. The list must not be empty, since
    // front() is read.
    const auto closed = [](std::vector<FixPoint> points) {
        points.push_back(points.front());
        return points;
    };
    std::vector<LineEndShape> shapes(kLineEndShapes);
    shapes[kLineEndSquare].outlines = {
        closed({{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}})};
    shapes[kLineEndBarAcross].outlines = {
        closed({{-kHalf, -kBar / 2}, {kHalf, -kBar / 2}, {kHalf, kBar / 2}, {-kHalf, kBar / 2}})};
    shapes[kLineEndBarUpright].outlines = {
        closed({{-kBar / 2, -kHalf}, {kBar / 2, -kHalf}, {kBar / 2, kHalf}, {-kBar / 2, kHalf}})};
    shapes[kLineEndArrow].outlines = {
        closed({{kHalf, 0}, {-kHalf / 2, kArrowHalfBase}, {-kHalf / 2, -kArrowHalfBase}})};
    // A circle of radius 50.0 through sixteen points.
    std::vector<FixPoint> dot;
    // Steps of an eighth of pi: i = 4 is a quarter turn, near (0, 50.0), and i = 15 stops one step
    // short of the start, so closing the outline adds a seventeenth point.
    for (int i = 0; i < 16; ++i) {
        const Fix angle = static_cast<Fix>(std::int64_t{fixmath::kFixPi} * i / 8);
        dot.push_back({fixmath::FixMul(kHalf, fixmath::FixDad(angle)),
                       fixmath::FixMul(kHalf, fixmath::FixSin(angle))});
    }
    shapes[kLineEndDot].outlines = {closed(std::move(dot))};
    shapes[kLineEndBarbed].outlines = {closed(
        {{kHalf, 0}, {-kHalf, kArrowHalfBase}, {-kHalf + 2 * kBar, 0}, {-kHalf, -kArrowHalfBase}})};
    shapes[kLineEndDiamond].outlines = {closed({{kHalf, 0}, {0, kHalf}, {-kHalf, 0}, {0, -kHalf}})};
    shapes[kLineEndWide].outlines = {closed({{kHalf, 0}, {-kHalf, kHalf}, {-kHalf, -kHalf}})};
    // Two diagonal bars, each with its corners cut to stay inside the square; the first runs from
    // (-40.0, -50.0) to (50.0, 40.0) and back along its other side. As separate outlines they
    // become two records per marker or head.
    shapes[kLineEndCross].outlines = {closed({{-kHalf + kBar, -kHalf},
                                              {kHalf, kHalf - kBar},
                                              {kHalf - kBar, kHalf},
                                              {-kHalf, -kHalf + kBar}}),
                                      closed({{kHalf - kBar, -kHalf},
                                              {kHalf, -kHalf + kBar},
                                              {-kHalf + kBar, kHalf},
                                              {-kHalf, kHalf - kBar}})};
    shapes[kLineEndStar].outlines = {closed({{kHalf, 0},
                                             {kBar, kBar},
                                             {0, kHalf},
                                             {-kBar, kBar},
                                             {-kHalf, 0},
                                             {-kBar, -kBar},
                                             {0, -kHalf},
                                             {kBar, -kBar}})};
    shapes[kLineEndNarrow].outlines = {closed({{kHalf, 0}, {-kHalf, kBar}, {-kHalf, -kBar}})};
    return shapes;
}

namespace {

constexpr std::size_t kPointSize = wcvt_rec::kPointSize;

// The range is symmetric, so 0x80000000 is not produced and a result can be negated without
// overflow.
Fix saturated(std::int64_t v) {
    return static_cast<Fix>(std::clamp<std::int64_t>(v, -0x7FFFFFFF, 0x7FFFFFFF));
}

Fix saturatingAdd(Fix a, Fix b) { return saturated(static_cast<std::int64_t>(a) + b); }

// A table coordinate for a shape of the given size (the length that the square's half side
// stands for).
Fix sized(Fix v, Fix size) { return saturated(static_cast<std::int64_t>(v) * size / IntToFix(50)); }

// The reference points into the state, so it holds only as long as line_ends is not changed or the
// state destroyed.
const std::vector<LineEndShape>& lineEnds(ExportState& s) {
    if (s.line_ends.empty()) s.line_ends = SRV2BuildLineEnds();
    return s.line_ends;
}

// A polygon record in the look of `look`; its points are in output units when `mapped`, else in
// picture units.
void writeOutline(Context& c, const AttributeBlock& look, std::span<const FixPoint> points,
                  bool mapped) {
    // SRV2WriteObjectHeader takes its flags and transform from c.block, so the look is swapped in
    // for this record. The rest of the current record's handling still needs its own block, hence
    // the restore at the end.
    AttributeBlock saved = c.block;
    c.block = look;
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.u16(static_cast<std::uint16_t>(points.size()));
    // Marker points are already mapped; sending them through body.point would apply the picture
    // scale twice. Both calls extend the bounding box when it is collected.
    for (const FixPoint& p : points) {
        if (mapped)
            body.outputPoint(p);
        else
            body.point(p);
    }
    writeRecord(c, c.record.record_class, kSrv2Polyline, 0, body);
    // Every outline is a record of its own, so the cross adds two to the open container's count.
    countRecord(c.state);
    c.block = saved;
}

// The marker's size is in output units, so its outline is laid out around the position mapped
// to output units.
void writeMarkerShape(Context& c, const LineEndShape& shape, FixPoint at, Fix size) {
    // Only the centre goes through the picture scale. With a size of 2.0 the square's corner at
    // (50.0, 50.0) lands 2.0 right of and 2.0 above the mapped centre, whatever the scale.
    const FixPoint centre = mapPoint(c.state, at);
    for (const auto& outline : shape.outlines) {
        std::vector<FixPoint> points;
        for (const FixPoint& p : outline)
            points.push_back({saturatingAdd(centre.x, sized(p.x, size)),
                              saturatingAdd(centre.y, sized(p.y, size))});
        writeOutline(c, c.state.marker_look, points, true);
    }
}

void placeMarker(Context& c, FixPoint at) {
    ExportState& s = c.state;
    // A zero or negative size becomes 1.0, so the outline neither collapses to a point nor turns
    // over.
    const Fix size = std::max<Fix>(s.marker_size, kFixOne);
    const std::vector<LineEndShape>& shapes = lineEnds(s);
    // Marker kinds match table positions only from 6 to 9. Kinds 2 and 3 are built from the bars,
    // 4 is an ellipse, and the rest, 5 included, fall back to the square.
    switch (s.marker_kind) {
        case 2:
            writeMarkerShape(c, shapes[kLineEndBarAcross], at, size);
            return;
        case 3:
            writeMarkerShape(c, shapes[kLineEndBarAcross], at, size);
            writeMarkerShape(c, shapes[kLineEndBarUpright], at, size);
            return;
        // Written as an ellipse record instead of the sixteen-point dot. The position is in
        // picture units and goes through body.point to be mapped, while the size is in output
        // units already and goes straight to SRV2WriteCoord.
        case 4: {
            AttributeBlock saved = c.block;
            c.block = s.marker_look;
            Body body(c);
            SRV2WriteObjectHeader(c, body);
            body.point(at);
            for (Fix v : {size, size, size, 0, size, 0}) body.SRV2WriteCoord(v);
            body.u16(1);
            writeRecord(c, c.record.record_class, kSrv2Ellipse, 0, body);
            countRecord(c.state);
            c.block = saved;
            return;
        }
        case 6:
        case 7:
        case 8:
        case 9:
            writeMarkerShape(c, shapes[s.marker_kind], at, size);
            return;
        default:
            writeMarkerShape(c, shapes[kLineEndSquare], at, size);
            return;
    }
}

// Once the type is kNoType, further point records are refused until a new sequence is announced.
// Clearing kMarkerPoints keeps the next line's points from being drawn as markers. kArrowsPending
// is left set, as the heads are drawn after the points.
void endSequence(ExportState& s) {
    s.flags &= ~(kSequencePending | kMarkerPoints);
    s.pending_type = kNoType;
    s.pending_count = 0;
}

// Remembers the first and last two points of a line for its arrow heads.
void notePoint(ExportState& s, FixPoint p) {
    // For points A, B, C this leaves arrow_start as tip A from B, and last_points as B, C. The
    // state keeps them between calls, so a line may be spread over several records.
    if (s.line_points_seen < 2) {
        if (s.line_points_seen == 0)
            s.arrow_start.tip = p;
        else
            s.arrow_start.from = p;
    }
    s.last_points[0] = s.last_points[1];
    s.last_points[1] = p;
    ++s.line_points_seen;
}

// The arrow head of the end's kind, its tip on the end point, turned to point away from the
// line; the heads of kinds beyond the table are plain arrows.
void arrowHead(Context& c, const ArrowEnd& end, std::uint8_t kind) {
    ExportState& s = c.state;
    const Fix dx = saturated(static_cast<std::int64_t>(end.tip.x) - end.from.x);
    const Fix dy = saturated(static_cast<std::int64_t>(end.tip.y) - end.from.y);
    // Coinciding points give no direction to turn the head to, so none is drawn.
    if (dx == 0 && dy == 0) return;
    // The angle runs from the neighbouring point towards the tip, which turns the shape's +x side
    // outwards. Note that dx is passed first, the reverse of std::atan2.
    const Fix angle = fixmath::FixAtan2(dx, dy);
    const Fix cos_a = fixmath::FixDad(angle), sin_a = fixmath::FixSin(angle);
    const Fix pen = fixmath::FixAbs(fixAt(s.arrow_look, wcvt_attr::kPenWidthX));
    // The head grows with the pen: a pen of 4.0 and a base of 10.0 give 2.0 + 10.0 = 12.0. This
    // stands for half the square's side, so the head is 24.0 long, in picture units.
    const Fix size = std::max(saturatingAdd(fixmath::FixMul(pen, kFixOne / 2), s.arrow_base),
                              fixmath::FixMul(s.arrow_base, 3 * kFixOne / 4));
    const LineEndShape& shape = lineEnds(s)[kind < kLineEndShapes ? kind : kLineEndArrow];
    for (const auto& outline : shape.outlines) {
        std::vector<FixPoint> points;
        // Moving the tip to the origin before turning makes it land exactly on end.tip at any size
        // or angle. At size 12.0 the arrow's base corners, at x = -25.0, end up 75.0 * 12 / 50 =
        // 18.0 behind the tip.
        for (const FixPoint& p : outline) {
            // From the tip, sized, then turned.
            const Fix x = sized(p.x - IntToFix(50), size), y = sized(p.y, size);
            points.push_back(
                {saturatingAdd(end.tip.x,
                               saturated(static_cast<std::int64_t>(fixmath::FixMul(x, cos_a)) -
                                         fixmath::FixMul(y, sin_a))),
                 saturatingAdd(end.tip.y,
                               saturated(static_cast<std::int64_t>(fixmath::FixMul(x, sin_a)) +
                                         fixmath::FixMul(y, cos_a)))});
        }
        writeOutline(c, s.arrow_look, points, false);
    }
}

}  // namespace

// Takes one record of a polyline's or marker set's points. pending_count holds how many are still
// to come, so a sequence may arrive in several records, and the one that brings it to zero closes
// it.
WcvtCode writePoints(Context& c) {
    ExportState& s = c.state;
    if (s.pending_type != kWcvtPoints || c.record.data_size < 2) return kWcvtWrongState;
    const std::uint16_t n = platform::u16At(recordData(c), wcvt_rec::points::kCount);
    // Checked before any point is read or written: the data must hold all n points, and n may not
    // exceed what is pending, which also keeps the subtraction below from wrapping.
    if (c.record.data_size < 2u + kPointSize * n || n > s.pending_count) return kWcvtWrongState;
    const bool markers = (s.flags & kMarkerPoints) != 0;
    Body body(c);
    for (std::uint16_t i = 0; i < n; ++i) {
        const FixPoint p = pointAt(recordData(c), wcvt_rec::points::kPoints + kPointSize * i);
        // Markers are complete records that placeMarker writes itself, so the body stays empty and
        // the write after the loop does nothing. Line points are gathered and written as bare
        // bytes, without a record header.
        if (markers) {
            placeMarker(c, p);
        } else {
            body.point(p);
            notePoint(s, p);
        }
    }
    c.out.bytes(body.bytes());
    s.pending_count -= n;
    if (s.pending_count == 0) {
        endSequence(s);
        // The last point is the tip and the one before it gives the direction, the reverse of
        // their order in last_points.
        s.arrow_end = {s.last_points[1], s.last_points[0]};
    }
    return kWcvtOk;
}

// Works as writePoints does for lines, but n and pending_count count triples: n = 2 means six
// points. Markers are not handled here.
WcvtCode writePointTriples(Context& c) {
    ExportState& s = c.state;
    if (s.pending_type != kWcvtPointTriples || c.record.data_size < 2) return kWcvtWrongState;
    const std::uint16_t n = platform::u16At(recordData(c), wcvt_rec::points::kCount);
    if (c.record.data_size < 2u + 3 * kPointSize * n || n > s.pending_count) return kWcvtWrongState;
    Body body(c);
    // The index is 32 bits wide because 3 * n can reach 196605.
    for (std::uint32_t i = 0; i < 3u * n; ++i) {
        const FixPoint p = pointAt(recordData(c), wcvt_rec::points::kPoints + kPointSize * i);
        body.point(p);
        notePoint(s, p);
    }
    c.out.bytes(body.bytes());
    s.pending_count -= n;
    if (s.pending_count == 0) {
        endSequence(s);
        s.arrow_end = {s.last_points[1], s.last_points[0]};
    }
    return kWcvtOk;
}

// Prepares the heads while the line's attribute block is at hand; drawArrows uses them later.
// Kinds up to 2 have no head, and if both ends are such, nothing is set pending.
void setUpArrows(Context& c) {
    using namespace wcvt_attr;
    const std::uint8_t type = c.record.type;
    if (type != kWcvtLine && type != kWcvtPolygon && type != kWcvtCurveTriples) return;
    if (c.block[kLineEndStart] <= 2 && c.block[kLineEndEnd] <= 2) return;
    ExportState& s = c.state;
    // A copy is needed because c.block belongs to the current record only, and a polygon's or
    // curve's points come in later ones.
    s.arrow_look = c.block;
    // The head is drawn as an outline in the line's colour.
    const std::uint32_t flags = (platform::u32At(s.arrow_look, kFlags) & ~kFlagFill) | kFlagOutline;
    platform::putU32(s.arrow_look, kFlags, flags);
    s.arrow_start_kind = c.block[kLineEndStart];
    s.arrow_end_kind = c.block[kLineEndEnd];
    // A plain line must already have both its points in last_points. For A to B the start is tip A
    // from B and the end tip B from A. For the other types notePoint and the end of the sequence
    // fill these in.
    if (type == kWcvtLine) {
        s.arrow_start = {s.last_points[0], s.last_points[1]};
        s.arrow_end = {s.last_points[1], s.last_points[0]};
    }
    s.flags |= kArrowsPending;
}

// Must run after the line's last point is written: only then is arrow_end known, and the heads are
// records of their own that would otherwise land in the middle of the point data.
void drawArrows(Context& c) {
    ExportState& s = c.state;
    s.flags &= ~kArrowsPending;
    if (s.arrow_start_kind > 2) arrowHead(c, s.arrow_start, s.arrow_start_kind);
    if (s.arrow_end_kind > 2) arrowHead(c, s.arrow_end, s.arrow_end_kind);
}

}  // namespace vecwriter
