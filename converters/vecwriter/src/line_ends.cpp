// Points of polylines and curves, the markers placed at marker positions, and arrow heads.
#include <algorithm>
#include <cstdlib>

#include "records.h"
#include "writers.h"

namespace vecwriter {
namespace {

using fixmath::Fix;
using fixmath::FixPoint;
using fixmath::kFixOne;

constexpr std::size_t kPointSize = wcvt_rec::kPointSize;

// Marker outlines on a unit square around the position, closed.
const FixPoint kSquare[] = {{-kFixOne, -kFixOne},
                            {kFixOne, -kFixOne},
                            {kFixOne, kFixOne},
                            {-kFixOne, kFixOne},
                            {-kFixOne, -kFixOne}};
const FixPoint kDiamond[] = {
    {0, -kFixOne}, {kFixOne, 0}, {0, kFixOne}, {-kFixOne, 0}, {0, -kFixOne}};
const FixPoint kTriangle[] = {
    {0, kFixOne}, {kFixOne, -kFixOne}, {-kFixOne, -kFixOne}, {0, kFixOne}};
const FixPoint kBarH[] = {{-kFixOne, 0}, {kFixOne, 0}};
const FixPoint kBarV[] = {{0, -kFixOne}, {0, kFixOne}};
const FixPoint kSlash[] = {{-kFixOne, -kFixOne}, {kFixOne, kFixOne}};
const FixPoint kBackslash[] = {{-kFixOne, kFixOne}, {kFixOne, -kFixOne}};

Fix saturatingAdd(Fix a, Fix b) {
    return static_cast<Fix>(
        std::clamp<long long>(static_cast<long long>(a) + b, -0x7FFFFFFF, 0x7FFFFFFF));
}

// A polygon record in the look of `look`, its points given in picture units.
void writeOutline(Context& c, const AttributeBlock& look, std::span<const FixPoint> points) {
    AttributeBlock saved = c.block;
    c.block = look;
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.u16(static_cast<std::uint16_t>(points.size()));
    for (const FixPoint& p : points) body.point(p);
    writeRecord(c, c.record.record_class, kSrv2Polyline, 0, body);
    countRecord(c.state);
    c.block = saved;
}

std::vector<FixPoint> placed(std::span<const FixPoint> shape, FixPoint at, Fix size) {
    std::vector<FixPoint> out;
    for (const FixPoint& p : shape)
        out.push_back({saturatingAdd(at.x, fixmath::FixMul(p.x, size)),
                       saturatingAdd(at.y, fixmath::FixMul(p.y, size))});
    return out;
}

void placeMarker(Context& c, FixPoint at) {
    const ExportState& s = c.state;
    const Fix size = std::max<Fix>(s.marker_size, kFixOne);
    switch (s.marker_kind) {
        case 3:
            writeOutline(c, s.marker_look, placed(kBarH, at, size));
            writeOutline(c, s.marker_look, placed(kBarV, at, size));
            return;
        case 4: {
            AttributeBlock saved = c.block;
            c.block = s.marker_look;
            Body body(c);
            SRV2WriteObjectHeader(c, body);
            body.point(at);
            const Fix rx = mapLengthX(s, size), ry = mapLengthY(s, size);
            for (Fix v : {rx, ry, rx, 0, rx, 0}) body.SRV2WriteCoord(v);
            body.u16(1);
            writeRecord(c, c.record.record_class, kSrv2Ellipse, 0, body);
            countRecord(c.state);
            c.block = saved;
            return;
        }
        case 6:
            writeOutline(c, s.marker_look, placed(kDiamond, at, size));
            return;
        case 7:
            writeOutline(c, s.marker_look, placed(kTriangle, at, size));
            return;
        case 8:
            writeOutline(c, s.marker_look, placed(kSlash, at, size));
            writeOutline(c, s.marker_look, placed(kBackslash, at, size));
            return;
        case 9:
            writeOutline(c, s.marker_look, placed(kBarH, at, size));
            writeOutline(c, s.marker_look, placed(kBarV, at, size));
            writeOutline(c, s.marker_look, placed(kSlash, at, size));
            return;
        default:
            writeOutline(c, s.marker_look, placed(kSquare, at, size));
            return;
    }
}

void endSequence(ExportState& s) {
    s.flags &= ~(kSequencePending | kMarkerPoints);
    s.pending_type = kNoType;
    s.pending_count = 0;
}

// Remembers the first and last two points of a line for its arrow heads.
void notePoint(ExportState& s, FixPoint p) {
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

void arrowHead(Context& c, const ArrowEnd& end) {
    const ExportState& s = c.state;
    const Fix dx = static_cast<Fix>(std::clamp<long long>(
        static_cast<long long>(end.from.x) - end.tip.x, -0x7FFFFFFF, 0x7FFFFFFF));
    const Fix dy = static_cast<Fix>(std::clamp<long long>(
        static_cast<long long>(end.from.y) - end.tip.y, -0x7FFFFFFF, 0x7FFFFFFF));
    if (dx == 0 && dy == 0) return;
    const Fix angle = fixmath::FixAtan2(dx, dy);
    const Fix pen = fixmath::FixAbs(fixAt(s.arrow_look, wcvt_attr::kPenWidthX));
    const Fix size = std::max(saturatingAdd(fixmath::FixMul(pen, kFixOne / 2), s.arrow_base),
                              fixmath::FixMul(s.arrow_base, 3 * kFixOne / 4));
    constexpr Fix kSpread = 26214;  // 0.4 radians either side of the line
    const auto corner = [&](Fix a) {
        return FixPoint{saturatingAdd(end.tip.x, fixmath::FixMul(size, fixmath::FixDad(a))),
                        saturatingAdd(end.tip.y, fixmath::FixMul(size, fixmath::FixSin(a)))};
    };
    const FixPoint outline[] = {end.tip, corner(angle - kSpread), corner(angle + kSpread), end.tip};
    writeOutline(c, s.arrow_look, outline);
}

}  // namespace

WcvtCode writePoints(Context& c) {
    ExportState& s = c.state;
    if (s.pending_type != kWcvtPoints || c.record.data_size < 2) return kWcvtWrongState;
    const std::uint16_t n = platform::u16At(recordData(c), wcvt_rec::points::kCount);
    if (c.record.data_size < 2u + kPointSize * n || n > s.pending_count) return kWcvtWrongState;
    const bool markers = (s.flags & kMarkerPoints) != 0;
    Body body(c);
    for (std::uint16_t i = 0; i < n; ++i) {
        const FixPoint p = pointAt(recordData(c), wcvt_rec::points::kPoints + kPointSize * i);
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
        s.arrow_end = {s.last_points[1], s.last_points[0]};
    }
    return kWcvtOk;
}

WcvtCode writePointTriples(Context& c) {
    ExportState& s = c.state;
    if (s.pending_type != kWcvtPointTriples || c.record.data_size < 2) return kWcvtWrongState;
    const std::uint16_t n = platform::u16At(recordData(c), wcvt_rec::points::kCount);
    if (c.record.data_size < 2u + 3 * kPointSize * n || n > s.pending_count) return kWcvtWrongState;
    Body body(c);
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

void setUpArrows(Context& c) {
    using namespace wcvt_attr;
    const std::uint8_t type = c.record.type;
    if (type != kWcvtLine && type != kWcvtPolygon && type != kWcvtCurveTriples) return;
    if (c.block[kLineEndStart] <= 2 && c.block[kLineEndEnd] <= 2) return;
    ExportState& s = c.state;
    s.arrow_look = c.block;
    // The head is drawn as an outline in the line's colour.
    const std::uint32_t flags = (platform::u32At(s.arrow_look, kFlags) & ~kFlagFill) | kFlagOutline;
    platform::putU32(s.arrow_look, kFlags, flags);
    s.arrow_start_kind = c.block[kLineEndStart];
    s.arrow_end_kind = c.block[kLineEndEnd];
    if (type == kWcvtLine) {
        s.arrow_start = {s.last_points[0], s.last_points[1]};
        s.arrow_end = {s.last_points[1], s.last_points[0]};
    }
    s.flags |= kArrowsPending;
}

void drawArrows(Context& c) {
    ExportState& s = c.state;
    s.flags &= ~kArrowsPending;
    if (s.arrow_start_kind > 2) arrowHead(c, s.arrow_start);
    if (s.arrow_end_kind > 2) arrowHead(c, s.arrow_end);
}

}  // namespace vecwriter
