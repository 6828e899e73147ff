/*
 * Turns figures into calls on the path, paint and clip primitives of a derived publisher, and
 * keeps a record of the path being built. The note functions add each step to that record with the
 * inverse transform the device holds at that moment, so the path can be replayed as a clip after
 * the transform has changed. Transforms go out as changes measured from that saved inverse, so it
 * must be updated whenever a change is sent. A polyline with arrow ends gets its arrowheads first,
 * then a line shortened to meet them.
 */
#include "device/publisher.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "device/graphics_interface.h"
#include "drawkit/geometry.h"
#include "drawkit/matrix.h"

namespace spoolhost {

namespace {

constexpr std::uint8_t kArrowEnd = DKEND_ARROW_FIRST;
// Distance from the tip to the notch, in pen widths. ArrowSize adds one more width to reach the
// back corners, so a pen of 10 gives a notch at 35 and a length of 45.
constexpr float kArrowBodyPerWidth = 3.5f;
// Measured to each side of the axis, so a pen of 10 makes a head 30 across at its back.
constexpr float kArrowHalfWidthPerWidth = 1.5f;
constexpr DKLONG kShortestArrow = 5;

// Rounding of the arrow geometry: the value plus one half, truncated.
DKLONG roundHalfUp(double value) { return static_cast<DKLONG>(value + 0.5); }

DKLONG segmentLength(const tagWTFMPOINT& a, const tagWTFMPOINT& b) {
    // Widening to double before subtracting keeps far-apart coordinates from overflowing an
    // integer difference.
    return roundHalfUp(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
}

// The test is strict and uses the unrounded distance, so a point exactly `distance` away does not
// count as near and TrimPolyline keeps it.
bool nearer(const tagWTFMPOINT& a, const tagWTFMPOINT& b, DKLONG distance) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y) < double(distance);
}

// Moves `end` toward `toward` by `distance` units.
void pullBack(tagWTFMPOINT& end, const tagWTFMPOINT& toward, DKLONG distance) {
    const double dx = double(toward.x) - end.x;
    const double dy = double(toward.y) - end.y;
    const double length = std::hypot(dx, dy);
    // Coinciding points give no direction, and the division below would be by zero, so the end
    // stays put.
    if (length == 0.0) return;
    // For example, an end at (0, 0) pulled 10 toward (30, 40) has length 50 and moves by 6 and 8.
    end.x += static_cast<DKLONG>(std::lround(dx / length * distance));
    end.y += static_cast<DKLONG>(std::lround(dy / length * distance));
}

// The fill slot's rule: bit 0 of its fill mode set is non-zero winding.
bool fillsNonZero(const DKPS* context) {
    // Without a context or fill slot the answer is false, which selects the other fill rule.
    return context != nullptr && context->fill_slot != nullptr &&
           (context->fill_slot->fore.fill_rule & 1) != 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CPublisher, CPrintSettingsProvider)

int CPublisher::Open() { return 1; }
int CPublisher::Close() { return 1; }

int CPublisher::SetDevice(CDKBASE* device) {
    m_device = device;
    // Null when the device is not a CGraphicsInterface. The call still returns 1 then, so code
    // using m_graphics has to test it separately.
    m_graphics = dynamic_cast<CGraphicsInterface*>(device);
    return device != nullptr ? 1 : 0;
}

CDKBASE* CPublisher::GetDevice() { return m_device; }

int CPublisher::Rectangle(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    MoveTo(x1, y1);
    LineTo(x2, y1);
    LineTo(x2, y2);
    LineTo(x1, y2);
    return ClosePath();
}

const DKLINE* CPublisher::LineOf(const DKPS* context, unsigned char slot) {
    if (context == nullptr || context->attrs == nullptr) return nullptr;
    // Any slot below DKSLOT_LINE2 gets the first line record, a fill slot included. The pointer
    // leads into the context's own attributes and is valid only as long as they are.
    return &context->attrs->lines[slot >= DKSLOT_LINE2 ? 1 : 0];
}

bool CPublisher::MovesNothing(const CTFMMATRIX& m) {
    if ((m.flags & TFM_IDENTITY) != 0) return true;
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
    // With TFM_NOTRANSLATE set, tx and ty are ignored whatever they hold.
    const bool translated = (m.flags & TFM_NOTRANSLATE) == 0 && (!near(m.tx, 0) || !near(m.ty, 0));
    return near(m.a, 1) && near(m.b, 0) && near(m.c, 0) && near(m.d, 1) && !translated;
}

unsigned short CPublisher::VisibleParts(const DKPS* context, unsigned short flags) {
    const auto invisible = [](const DKCOLOURSLOT* slot) {
        // A pattern with an opaque background still shows under a transparent foreground, so such
        // a slot keeps its flag. So does a null slot.
        return slot != nullptr && slot->fore.transparent != 0 &&
               (slot->pattern == nullptr || slot->back.transparent != 0);
    };
    if (context == nullptr) return flags;
    if (invisible(context->fill_slot)) flags &= static_cast<unsigned short>(~DKPRIM_FILL);
    if (invisible(context->line_slot)) flags &= static_cast<unsigned short>(~DKPRIM_OUTLINE);
    return flags;
}

int CPublisher::ClipToPath(DKPS* context) {
    // The clip has to be taken before NewPath, which discards the path it is made from.
    clipToPath(context, fillsNonZero(context));
    return NewPath();
}

RecordedPath CPublisher::PathAsClip(const DKPS* context) const {
    RecordedPath path = m_path;
    path.non_zero = fillsNonZero(context);
    return path;
}

// The inverse kept carries the flags its own values have, so that a later change is measured
// from it.
int CPublisher::changeTransform(const CTFMMATRIX& wanted,
                                const std::function<void(const CTFMMATRIX&)>& apply) {
    // The inverse is worked out before anything is sent, so a singular transform fails with the
    // output and the device unchanged.
    const std::optional<CTFMMATRIX> inverse = roundedInverse(wanted);
    if (!inverse) return DKERR_SINGULAR;
    CTFMMATRIX change = wanted;
    CTFMMATRIX saved;
    // Following `wanted` by the saved inverse cancels what is already in effect. With a scale of 2
    // in effect the device holds 0.5, so wanting 6 sends 3 and then saves one sixth. With nothing
    // saved, `wanted` goes out whole.
    if (m_graphics != nullptr && m_graphics->GetSavedTransform(&saved) != 0)
        change.Concat(&wanted, &saved);
    // Nothing is sent, so the saved inverse must stay as it is: it still describes the output.
    // Tiny differences therefore add up against it and are sent once they pass the tolerance.
    if (MovesNothing(change)) return 0;
    if (!roundedInverse(change)) return DKERR_SINGULAR;
    apply(change);
    if (m_graphics != nullptr) m_graphics->SetSavedTransform(*inverse);
    return 0;
}

// Each part of the path goes back under its own transform: the change from the one in effect
// is concatenated, and the device keeps the part's as the one in effect.
int CPublisher::ClipToRecordedPath(DKPS* context, const RecordedPath& path) {
    NewPath();
    // One past the last index matches no step, so the first step always sets up its transform.
    std::size_t in_effect = path.transforms.size();
    for (const RecordedPath::Step& step : path.steps) {
        if (step.transform != in_effect && m_graphics != nullptr) {
            const CTFMMATRIX& saved = path.transforms[step.transform];
            CTFMMATRIX current = identityTransform();
            m_graphics->GetSavedTransform(&current);
            // The saved transform is the inverse of one the publisher put into effect, to a
            // float's precision.
            const auto world = roundedInverse(saved);
            if (!world) return DKERR_SINGULAR;
            CTFMMATRIX change;
            // The step's own transform followed by the inverse now in effect leaves just the
            // difference between them, as in changeTransform.
            change.Concat(&*world, &current);
            if (!MovesNothing(change)) concatTransform(change);
            m_graphics->SetSavedTransform(saved);
            in_effect = step.transform;
        }
        const tagWTFMPOINT* p = step.points;
        switch (step.kind) {
            case RecordedPath::Kind::kMove:
                MoveTo(p[0].x, p[0].y);
                break;
            case RecordedPath::Kind::kLine:
                LineTo(p[0].x, p[0].y);
                break;
            case RecordedPath::Kind::kCurve:
                CurveTo(p[0], p[1], p[2]);
                break;
            case RecordedPath::Kind::kClose:
                ClosePath();
                break;
        }
    }
    clipToPath(context, path.non_zero);
    return NewPath();
}

void CPublisher::noteStep(RecordedPath::Kind kind, std::initializer_list<tagWTFMPOINT> points) {
    RecordedPath::Step step;
    step.kind = kind;
    std::copy(points.begin(), points.end(), step.points);
    for (const tagWTFMPOINT& p : points) notePathPoint(p.x, p.y);
    CTFMMATRIX saved = identityTransform();
    if (m_graphics != nullptr) m_graphics->GetSavedTransform(&saved);
    // Only the last entry is compared, so a run of steps under one transform shares an entry,
    // while going from A to B and back to A stores three. Steps refer to entries by index, so
    // entries must not be reordered or removed singly.
    if (m_path.transforms.empty() || !transformsEqual(m_path.transforms.back(), saved))
        m_path.transforms.push_back(saved);
    step.transform = m_path.transforms.size() - 1;
    m_path.steps.push_back(step);
}

void CPublisher::noteMove(tagWTFMPOINT to) {
    noteStep(RecordedPath::Kind::kMove, {to});
    m_current = m_subpath_start = to;
}

void CPublisher::noteLine(tagWTFMPOINT to) {
    noteStep(RecordedPath::Kind::kLine, {to});
    // Must be tested before m_current is set, or a line with no current point would never record
    // where its subpath starts.
    if (!m_current) m_subpath_start = to;
    m_current = to;
}

void CPublisher::noteCurve(tagWTFMPOINT control1, tagWTFMPOINT control2, tagWTFMPOINT end) {
    noteStep(RecordedPath::Kind::kCurve, {control1, control2, end});
    if (!m_current) m_subpath_start = control1;
    m_current = end;
}

void CPublisher::noteClose() {
    noteStep(RecordedPath::Kind::kClose, {});
    // Closing with no current point must not create one from a stale m_subpath_start.
    if (m_current) m_current = m_subpath_start;
}

void CPublisher::forgetPath() {
    // m_subpath_start needs no reset: with m_current empty, noteClose does not read it, and the
    // next move, line or curve sets it.
    m_path_bounds.reset();
    m_current.reset();
    m_path.clear();
}

int CPublisher::LineRect(DKPS* context, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int vertical) {
    return publishLineRect(context, x1, y1, x2, y2, vertical);
}

int CPublisher::RoundRectangle(DKPS* context, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                               DKLONG y2, DKULONG rx, DKULONG ry) {
    return publishRoundRectangle(context, flags, x1, y1, x2, y2, rx, ry);
}

int CPublisher::PutBitmap(DKPS* context, const tagWDKBITMAP* bitmap, const unsigned char* mask) {
    return publishBitmap(context, bitmap, mask);
}

void CPublisher::ArrowSize(float pen_width, DKLONG limit, DKLONG* notch_depth,
                           DKLONG* arrow_length) {
    const float body = kArrowBodyPerWidth * pen_width;
    const float total = body + pen_width;
    const DKLONG full = roundHalfUp(total);
    DKLONG length = full;
    DKLONG notch = roundHalfUp(body);
    // A negative limit means none. The notch shrinks in proportion: for a pen of 10, a limit of 20
    // gives length 20 and notch 35 * 20 / 45, rounded to 16. A limit of 2 is raised to 5, with a
    // notch of 4. The division is sound because a limit below `full` implies a positive total.
    if (limit >= 0 && limit < full) {
        length = std::max(limit, kShortestArrow);
        notch = roundHalfUp(double(body) * length / total);
    }
    if (notch_depth != nullptr) *notch_depth = notch;
    if (arrow_length != nullptr) *arrow_length = length;
}

void CPublisher::TrimPolyline(DKLONG start_trim, DKLONG end_trim, bool start_arrow, bool end_arrow,
                              tagWTFMPOINT* points, DKULONG* count) {
    if (points == nullptr || count == nullptr || *count < 2) return;
    // Only the run of near points next to each arrowed end goes; the two end points stay, so
    // a polyline whose points all lie that near becomes its first and last point.
    std::vector<tagWTFMPOINT> kept(points, points + *count);
    if (start_arrow) {
        const tagWTFMPOINT first = kept.front();
        // The search stops at the first point far enough away, so a later point that loops back
        // near the start is kept. With points at 0, 3, 8 and 20 on a line and a trim of 5, only 3
        // goes.
        auto from = std::find_if(kept.begin() + 1, kept.end() - 1, [&](const tagWTFMPOINT& p) {
            return !nearer(first, p, start_trim);
        });
        kept.erase(kept.begin() + 1, from);
    }
    if (end_arrow) {
        const tagWTFMPOINT last = kept.back();
        auto to = std::find_if(kept.rbegin() + 1, kept.rend() - 1,
                               [&](const tagWTFMPOINT& p) { return !nearer(last, p, end_trim); });
        // The base of a reverse iterator is the element after the one it refers to, so the far
        // point found is kept and the erasure runs from its successor up to, but not including,
        // the last point.
        kept.erase(to.base(), kept.end() - 1);
    }
    std::copy(kept.begin(), kept.end(), points);
    *count = static_cast<DKULONG>(kept.size());
}

void CPublisher::arrowhead(DKPS* context, tagWTFMPOINT tip, float angle_degrees,
                           DKLONG arrow_length, DKLONG notch_depth, float pen_width) {
    const DKLONG half = roundHalfUp(kArrowHalfWidthPerWidth * pen_width);
    // Drawn with the tip at the origin and the head pointing along positive x, so that rotating
    // about the origin leaves the tip in place.
    tagWTFMPOINT outline[3] = {{-arrow_length, half}, {-notch_depth, 0}, {-arrow_length, -half}};
    tfmPointsRotate(angle_degrees, outline, 3);
    const bool recording = (context->flags & DKF_RGNOPEN) != 0;
    if (!recording) NewPath();
    MoveTo(tip.x, tip.y);
    for (const tagWTFMPOINT& p : outline) LineTo(tip.x + p.x, tip.y + p.y);
    ClosePath();
    // While a path is being recorded the outline simply joins it: NewPath would discard what came
    // before, and filling is not done here.
    if (recording) return;
    FillArrowhead(context);
}

int CPublisher::publishPolyline(DKPS* context, unsigned short flags, tagWTFMPOINT* given,
                                DKULONG count, const ArrowStyle& style) {
    if (context == nullptr || given == nullptr || count == 0) return 0;
    // The caller's points stay as they were.
    std::vector<tagWTFMPOINT> points(given, given + count);
    const DKLINE* line = context->line;
    const bool start_arrow = line != nullptr && line->start_type == kArrowEnd;
    const bool end_arrow = line != nullptr && line->end_type == kArrowEnd;
    // Both ends must differ, since a polyline that returns to its start gets no arrowheads even
    // without DKPRIM_CLOSED.
    const bool arrows =
        (flags & DKPRIM_OUTLINE) != 0 && (flags & DKPRIM_CLOSED) == 0 && points.size() >= 2 &&
        (points.front().x != points.back().x || points.front().y != points.back().y) &&
        (start_arrow || end_arrow);
    bool draw_line = true;
    if (arrows) {
        const float width = float(line->pen_width) * style.width_factor;
        DKLONG start_notch = 0, start_length = 0, end_notch = 0, end_length = 0;
        DKLONG start_cut = 0, end_cut = 0;
        if (line->line_end_flag != 0) {
            const DKLONG first = segmentLength(points[0], points[1]);
            const DKLONG last = segmentLength(points[points.size() - 2], points.back());
            // Two arrows on a single segment each get half of it, so they do not overlap. A
            // segment of 60 with a width of 10 limits each to 30, giving notches at 23 and cuts of
            // 22, and leaves a line from 22 to 38.
            const bool both_on_one = points.size() == 2 && start_arrow && end_arrow;
            ArrowSize(width, both_on_one ? first / 2 : first, &start_notch, &start_length);
            ArrowSize(width, both_on_one ? last / 2 : last, &end_notch, &end_length);
            // Stopping one unit short of the notch depth makes the line reach slightly into the
            // head, leaving no gap between them.
            start_cut = std::min(start_notch - 1, first);
            end_cut = std::min(end_notch - 1, last);
        } else {
            ArrowSize(width, -1, &start_notch, &start_length);
            end_notch = start_notch;
            end_length = start_length;
            if (points.size() > 2) {
                DKULONG n = static_cast<DKULONG>(points.size());
                // Full-size heads may cover several short segments. Dropping the points beneath
                // them lets each head take its direction from a point beyond it, where one
                // remains.
                TrimPolyline(start_length, end_length, start_arrow, end_arrow, points.data(), &n);
                points.resize(n);
            }
            start_cut = start_notch - 1;
            end_cut = end_notch - 1;
        }
        const DKLONG whole = segmentLength(points.front(), points.back());
        tagWTFMPOINT& head = points.front();
        tagWTFMPOINT& tail = points.back();
        // Copies, not references: with two points, each neighbour is the other end, and pulling
        // back the head would otherwise alter the tail's angle and length.
        const tagWTFMPOINT after_head = points[1];
        const tagWTFMPOINT before_tail = points[points.size() - 2];
        if (start_arrow) {
            // The angle runs from the tip into the line, so half a turn is added to make the head
            // point outward.
            const float angle = dkPointsToAngle(head.x, head.y, after_head.x, after_head.y, 1, 1);
            arrowhead(context, head, angle + 180.0f, start_length, start_notch, width);
            if (start_cut < segmentLength(head, after_head)) pullBack(head, after_head, start_cut);
        }
        if (end_arrow) {
            const float angle = dkPointsToAngle(tail.x, tail.y, before_tail.x, before_tail.y, 1, 1);
            arrowhead(context, tail, angle + 180.0f, end_length, end_notch, width);
            if (end_cut < segmentLength(before_tail, tail)) pullBack(tail, before_tail, end_cut);
        }
        const DKLONG cuts = (start_arrow ? start_cut : 0) + (end_arrow ? end_cut : 0);
        // `whole` was measured before the ends moved. With a width of 10 and unshortened heads the
        // cuts total 68, so a two-point line of 50 is left as two arrowheads.
        if (points.size() == 2 && whole < cuts) draw_line = false;
    }
    if (!draw_line) return 0;
    const bool recording = (context->flags & DKF_RGNOPEN) != 0;
    if (!recording) NewPath();
    // The count is passed by pointer and may change, so the loop below goes by n and not by
    // points.size().
    DKULONG n = static_cast<DKULONG>(points.size());
    dkPolylineCompress(points.data(), &n);
    MoveTo(points[0].x, points[0].y);
    for (DKULONG i = 1; i < n; ++i) LineTo(points[i].x, points[i].y);
    if ((flags & DKPRIM_CLOSED) != 0) ClosePath();
    Paint(context, flags);
    return 0;
}

}  // namespace spoolhost
