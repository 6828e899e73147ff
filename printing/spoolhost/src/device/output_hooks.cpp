#include "device/output_hooks.h"

#include <array>
#include <cstddef>
#include <memory>
#include <tuple>

#include "device/graphics_interface.h"
#include "device/publisher.h"
#include "drawkit/base.h"
#include "drawkit/geometry.h"
#include "drawkit/hook_types.h"
#include "drawkit/memory.h"

namespace spoolhost {

namespace {

// The only line end that the publishers draw as an arrowhead.
constexpr std::uint8_t kArrowEnd = DKEND_ARROW_FIRST;

struct LibraryBuffer {
    void operator()(tagWTFMPOINT* block) const { dkWinMemFree(block); }
};
using PointBuffer = std::unique_ptr<tagWTFMPOINT, LibraryBuffer>;

bool hasArrow(const DKPS* ps) {
    return ps->line != nullptr &&
           (ps->line->start_type == kArrowEnd || ps->line->end_type == kArrowEnd);
}

void markLine(DKPS* ps, std::uint8_t mark) {
    if (ps->line != nullptr) ps->line->line_end_flag = mark;
}

bool pathRecorded(const DKPS* ps) { return (ps->flags & DKF_RGNOPEN) != 0; }

int firstFailure(int first, int second) { return first != 0 ? first : second; }

// The publisher of the device that owns the context: each device carries its own.
CPublisher* publisherOf(DKPS* ps) {
    auto* device = dynamic_cast<CGraphicsInterface*>(static_cast<CDKBASE*>(dkQueryClassPtr(ps)));
    return device != nullptr ? device->Publisher() : nullptr;
}

// The hooks replace the library's current-point bookkeeping, so they keep the point themselves:
// an arrowed LineTo starts from it.
int moveToHook(DKPS* ps, DKLONG x, DKLONG y) {
    ps->current = {x, y};
    CPublisher* publisher = publisherOf(ps);
    if (publisher == nullptr) return 0;
    publisher->Transform(ps);
    publisher->MoveTo(x, y);
    return 0;
}

int lineToHook(DKPS* ps, DKLONG x, DKLONG y) {
    const tagWTFMPOINT from = ps->current;
    ps->current = {x, y};
    CPublisher* publisher = publisherOf(ps);
    if (publisher == nullptr) return 0;
    if (hasArrow(ps)) {
        markLine(ps, 1);
        tagWTFMPOINT line[2] = {from, {x, y}};
        return publisher->Polyline(ps, DKPRIM_OUTLINE | DKPRIM_INPLACE, line, 2);
    }
    if (pathRecorded(ps)) {
        publisher->LineTo(x, y);
        return 0;
    }
    // Stroked with the line's own colour and style, as a polyline would be.
    if (const int singular = publisher->Transform(ps)) return singular;
    publisher->LineTo(x, y);
    publisher->Paint(ps, DKPRIM_OUTLINE);
    return 0;
}

// Each point is a zero-length stroked segment.
int pointsHook(DKPS* ps, unsigned short /*flags*/, tagWTFMPOINT* points, DKULONG count) {
    CPublisher* publisher = publisherOf(ps);
    if (publisher == nullptr || points == nullptr) return 0;
    if (const int singular = publisher->Transform(ps)) return singular;
    for (DKULONG i = 0; i < count; ++i) {
        publisher->NewPath();
        moveToHook(ps, points[i].x, points[i].y);
        publisher->LineTo(points[i].x, points[i].y);
        publisher->Stroke();
    }
    return 0;
}

int polylineHook(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    CPublisher* publisher = publisherOf(ps);
    if (publisher == nullptr) return 0;
    if (const int singular = publisher->Transform(ps)) return singular;
    markLine(ps, 1);
    return publisher->Polyline(ps, flags, points, count);
}

// Nodes of three points: in-control, anchor, out-control.
int curveHook(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    CPublisher* publisher = publisherOf(ps);
    if (publisher == nullptr) return 0;
    if (count < 6 || count % 3 != 0) {
        if (count != 3 || points == nullptr) return DKERR_BADARG;
        tagWTFMPOINT dot[2] = {points[1], points[1]};
        return publisher->Polyline(ps, flags, dot, 2);
    }
    if (const int singular = publisher->Transform(ps)) return singular;
    if ((flags & DKPRIM_OUTLINE) != 0 && (flags & DKPRIM_CLOSED) == 0 && hasArrow(ps)) {
        tagWTFMPOINT* flat = nullptr;
        DKULONG flat_count = 0;
        const int flattened =
            dkCurveToPolyline(flags, points, count, ps->tolerance, &flat, &flat_count);
        PointBuffer owner(flat);
        markLine(ps, 0);
        if (flat == nullptr) return flattened != 0 ? flattened : DKERR_FAILED;
        return firstFailure(flattened, publisher->Polyline(ps, flags, flat, flat_count));
    }
    if (!pathRecorded(ps)) publisher->NewPath();
    publisher->MoveTo(points[1].x, points[1].y);
    for (DKULONG node = 3; node < count; node += 3)
        publisher->CurveTo(points[node - 1], points[node], points[node + 1]);
    if ((flags & (DKPRIM_CLOSED | DKPRIM_FILL)) != 0)
        publisher->CurveTo(points[count - 1], points[0], points[1]);
    publisher->Paint(ps, flags);
    return 0;
}

int rectangleHook(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    CPublisher* publisher = publisherOf(ps);
    if (publisher == nullptr) return 0;
    if (const int singular = publisher->Transform(ps)) return singular;
    // While a region is recorded each rectangle adds to its path.
    if (!pathRecorded(ps)) publisher->NewPath();
    const int result = publisher->Rectangle(ps, x1, y1, x2, y2);
    publisher->Paint(ps, flags);
    return result;
}

int arcHook(DKPS* ps, unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry,
            float start, float end, float rotation, unsigned short kind) {
    if (rx == 0 || ry == 0) return DKERR_BADARG;
    const unsigned short given_flags = flags;
    if (end == start) {
        flags |= DKPRIM_CLOSED;
        start = 0.0f;
        end = 360.0f;
    }
    tagWTFMPOINT* nodes = nullptr;
    DKULONG node_count = 0;
    if (dkArcToCurve(flags, cx, cy, rx, ry, start, end, rotation, kind, 1, nullptr, &nodes,
                     &node_count) != 0 ||
        nodes == nullptr) {
        dkWinMemFree(nodes);
        return DKERR_FAILED;
    }
    PointBuffer owner(nodes);
    auto* device = static_cast<CDKBASE*>(dkQueryClassPtr(ps));
    const int result =
        device->Curve(static_cast<unsigned short>((flags & DKPRIM_CLOSED) | 1), nodes, node_count);
    CPublisher* publisher = publisherOf(ps);
    if (publisher == nullptr || result == DKERR_SINGULAR) return result;
    // The nodes already run through the centre of a pie and along the chord of a chord.
    if ((flags & DKPRIM_CLOSED) != 0) publisher->ClosePath();
    publisher->Paint(ps, given_flags);
    return result;
}

int pathOpenHook(DKPS* ps) {
    if (CPublisher* publisher = publisherOf(ps)) publisher->NewPath();
    ps->flags |= DKF_RGNOPEN;
    return 0;
}

int pathCloseHook(DKPS* ps, unsigned short flags) {
    CPublisher* publisher = publisherOf(ps);
    if (publisher != nullptr && (flags & DKPRIM_CLOSED) != 0) publisher->ClosePath();
    ps->flags &= ~DKF_RGNOPEN;
    if (publisher != nullptr) publisher->Paint(ps, flags);
    return 0;
}

// Rules, rounded rectangles and placed bitmaps go to the publisher; one it does not draw (or
// none to take it) is drawn by the library itself: the same call again with the hooks bypassed.
class HooksBypassed {
public:
    explicit HooksBypassed(DKPS* ps) : m_ps(ps), m_before(ps->flags & DKF_NOHOOKS) {
        ps->flags |= DKF_NOHOOKS;
    }
    ~HooksBypassed() { m_ps->flags = (m_ps->flags & ~DKF_NOHOOKS) | m_before; }
    HooksBypassed(const HooksBypassed&) = delete;
    HooksBypassed& operator=(const HooksBypassed&) = delete;

private:
    DKPS* m_ps;
    DKULONG m_before;
};

template <class Draw>
int unlessPublished(DKPS* ps, int published, Draw library_draws) {
    if (published != kPublisherNotHandled) return published;
    HooksBypassed bypassed(ps);
    return library_draws(*static_cast<CDKBASE*>(dkQueryClassPtr(ps)));
}

int lineRectHook(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int vertical) {
    CPublisher* publisher = publisherOf(ps);
    return unlessPublished(
        ps,
        publisher != nullptr ? publisher->LineRect(ps, x1, y1, x2, y2, vertical)
                             : kPublisherNotHandled,
        [&](CDKBASE& device) { return device.LineRect(x1, y1, x2, y2, vertical); });
}
int roundRectHook(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2,
                  DKULONG rx, DKULONG ry) {
    CPublisher* publisher = publisherOf(ps);
    return unlessPublished(
        ps,
        publisher != nullptr ? publisher->RoundRectangle(ps, flags, x1, y1, x2, y2, rx, ry)
                             : kPublisherNotHandled,
        [&](CDKBASE& device) { return device.RectRnd(flags, x1, y1, x2, y2, rx, ry); });
}
int bitmapPutHook(DKPS* ps, const void* bitmap, const unsigned char* mask) {
    CPublisher* publisher = publisherOf(ps);
    return unlessPublished(
        ps,
        publisher != nullptr && bitmap != nullptr
            ? publisher->PutBitmap(ps, static_cast<const tagWDKBITMAP*>(bitmap), mask)
            : kPublisherNotHandled,
        [&](CDKBASE& device) { return device.BitmapPut(bitmap, mask); });
}

// The region clip in force (set by RgnSetClip, kept by ClipPush and ClipPop) is a clip of the
// publisher as well. Setting the clip replaces the clip in force, where an output can only
// narrow its clip within a graphics state; so the clip in force is put on the publisher in a
// graphics state of its own that lies on top of every other, and comes off before anything
// else is saved or restored: a push, a pop, a viewport change, a new clip. It then goes on
// again, drawn from its recorded path, in a state saved with no path (which PostScript would
// bring back with it), and the current point goes back where the drawing calls left it. The
// transform in effect is saved and restored with the state.
CGraphicsInterface* graphicsOf(DKPS* ps) {
    return dynamic_cast<CGraphicsInterface*>(static_cast<CDKBASE*>(dkQueryClassPtr(ps)));
}

void takeOffRegionClip(CGraphicsInterface& graphics, CPublisher& publisher) {
    if (!graphics.RegionClipPublished()) return;
    graphics.SetRegionClipPublished(false);
    graphics.PopSavedTransform();
    publisher.RestoreState();
}

void putOnRegionClip(DKPS* ps, CGraphicsInterface& graphics, CPublisher& publisher) {
    const RecordedPath* clip = graphics.ClipInForce();
    if (graphics.RegionClipPublished() || clip == nullptr) return;
    publisher.NewPath();
    publisher.SaveState();
    graphics.PushSavedTransform();
    graphics.SetRegionClipPublished(true);
    publisher.ClipToRecordedPath(ps, *clip);
    moveToHook(ps, ps->current.x, ps->current.y);
}

// The library keeps its own clip as well (the call again with the hooks bypassed), so that its
// state stays whole. A region recorded through the path hooks is the publisher's path, and
// becomes the clip of the clip level on top; with no region recorded, the level has none, as
// in the library.
int rgnSetClipHook(DKPS* ps) {
    CGraphicsInterface* graphics = graphicsOf(ps);
    CPublisher* publisher = publisherOf(ps);
    const bool recorded = pathRecorded(ps);
    ps->flags &= ~DKF_RGNOPEN;
    if (graphics != nullptr && publisher != nullptr) {
        graphics->SetLevelClip(recorded ? publisher->PathAsClip(ps) : RecordedPath{});
        takeOffRegionClip(*graphics, *publisher);
        putOnRegionClip(ps, *graphics, *publisher);
    }
    HooksBypassed bypassed(ps);
    return static_cast<CDKBASE*>(dkQueryClassPtr(ps))->RgnSetClip();
}

// The viewports in force are a clip of the publisher as well: each enabled viewport's rectangle,
// taken back from page or extent units to the figures' own, all within one saved graphics state,
// so that a change or a viewport turned off restores it. A viewport clip under a clip pushed
// after it stays until that clip is popped.
bool viewportsOn(const DKPS* ps) { return (ps->tfm->viewport_off & 7u) != 7u; }

void unpublishViewports(CGraphicsInterface& graphics, CPublisher& publisher) {
    graphics.PopViewportClip();
    graphics.PopSavedTransform();
    publisher.RestoreState();
}

void publishViewports(DKPS* ps) {
    auto* graphics = dynamic_cast<CGraphicsInterface*>(static_cast<CDKBASE*>(dkQueryClassPtr(ps)));
    CPublisher* publisher = publisherOf(ps);
    if (graphics == nullptr || publisher == nullptr || pathRecorded(ps)) return;
    if (graphics->ViewportClipPublished()) {
        if (!graphics->ViewportClipOnTop()) return;
        unpublishViewports(*graphics, *publisher);
    }
    if (!viewportsOn(ps)) return;
    publisher->SaveState();
    graphics->PushSavedTransform();
    graphics->PushViewportClip();
    // Under a transform without area the viewports leave no room at all.
    if (publisher->Transform(ps) != 0) {
        publisher->NewPath();
        publisher->ClipToPath(ps);
        return;
    }
    for (unsigned char index = 0; index < 3; ++index) {
        if ((ps->tfm->viewport_off & (1u << index)) != 0) continue;
        const tagWDKRECT& v = ps->tfm->viewports[index];
        tagWTFMPOINT corners[4] = {
            {v.xmin, v.ymin}, {v.xmax, v.ymin}, {v.xmax, v.ymax}, {v.xmin, v.ymax}};
        if (index > 0 && graphics->PointsConvert(index, 0, corners, 4, corners, 1) != 0) continue;
        publisher->NewPath();
        publisher->MoveTo(corners[0].x, corners[0].y);
        for (int i = 1; i < 4; ++i) publisher->LineTo(corners[i].x, corners[i].y);
        publisher->ClosePath();
        publisher->ClipToPath(ps);
    }
}

// The region clip in force lies over the viewports' state: it comes off while they change.
// Viewports published under a clip pushed after them stay as they are until it is popped.
void viewportsChanged(DKPS* ps) {
    CGraphicsInterface* graphics = graphicsOf(ps);
    CPublisher* publisher = publisherOf(ps);
    if (graphics == nullptr || publisher == nullptr || pathRecorded(ps)) return;
    const bool published = graphics->ViewportClipPublished();
    if ((published && !graphics->ViewportClipOnTop()) || (!published && !viewportsOn(ps))) return;
    takeOffRegionClip(*graphics, *publisher);
    publishViewports(ps);
    putOnRegionClip(ps, *graphics, *publisher);
}

int viewPortSetHook(DKPS* ps, unsigned char index, int enable, const tagWDKRECT* rect) {
    int result = 0;
    {
        HooksBypassed bypassed(ps);
        result = static_cast<CDKBASE*>(dkQueryClassPtr(ps))->ViewPortSet(index, enable, rect);
    }
    if (result == 0) viewportsChanged(ps);
    return result;
}

// A popped transform level brings back the viewports it was pushed with.
int tfmPopHook(DKPS* ps) {
    const std::uint16_t off_before = ps->tfm->viewport_off;
    const tagWDKRECT clip_before = ps->tfm->clip_extent;
    int result = 0;
    {
        HooksBypassed bypassed(ps);
        result = static_cast<CDKBASE*>(dkQueryClassPtr(ps))->TfmPop();
    }
    const tagWDKRECT& clip = ps->tfm->clip_extent;
    const bool same = ps->tfm->viewport_off == off_before && clip.xmin == clip_before.xmin &&
                      clip.ymin == clip_before.ymin && clip.xmax == clip_before.xmax &&
                      clip.ymax == clip_before.ymax;
    if (result == 0 && !same) viewportsChanged(ps);
    return result;
}

// Pushing the clip saves the publisher's graphics state, and the transform in effect with it,
// so that popping it restores both; the region clip in force goes on again over either.
int clipPushHook(DKPS* ps) {
    auto* device = static_cast<CDKBASE*>(dkQueryClassPtr(ps));
    int result = 0;
    {
        HooksBypassed bypassed(ps);
        result = device->ClipPush();
    }
    CGraphicsInterface* graphics = graphicsOf(ps);
    CPublisher* publisher = publisherOf(ps);
    if (result == 0 && graphics != nullptr && publisher != nullptr) {
        takeOffRegionClip(*graphics, *publisher);
        publisher->SaveState();
        graphics->PushSavedTransform();
        graphics->PushPublishedClip();
        putOnRegionClip(ps, *graphics, *publisher);
    }
    return result;
}
int clipPopHook(DKPS* ps) {
    auto* device = static_cast<CDKBASE*>(dkQueryClassPtr(ps));
    int result = 0;
    {
        HooksBypassed bypassed(ps);
        result = device->ClipPop();
    }
    CGraphicsInterface* graphics = graphicsOf(ps);
    CPublisher* publisher = publisherOf(ps);
    // Only a clip pushed through the publisher is popped from it.
    if (graphics == nullptr || publisher == nullptr || !graphics->PublishedClipPushed())
        return result;
    takeOffRegionClip(*graphics, *publisher);
    // A viewport clip published after the push comes off with it, and goes on again after; one
    // left under the popped clip follows the viewports now.
    const bool viewports = graphics->ViewportClipPublished();
    if (viewports && graphics->ViewportClipOnTop()) unpublishViewports(*graphics, *publisher);
    graphics->PopPublishedClip();
    graphics->PopSavedTransform();
    publisher->RestoreState();
    if (viewports) publishViewports(ps);
    putOnRegionClip(ps, *graphics, *publisher);
    return result;
}

// A hook at its id, typed as the library calls that id: a function of another parameter list
// does not compile there.
template <DKINFUNC Id>
struct HookAt {
    static constexpr DKINFUNC id = Id;
    drawkit::HookType<Id> function;
};

// The hooks, in the order the library receives them.
constexpr std::tuple kOutputHooks{
    HookAt<DKINFUNC_MOVETO>{moveToHook},
    HookAt<DKINFUNC_LINETO>{lineToHook},
    HookAt<DKINFUNC_POINTS>{pointsHook},
    HookAt<DKINFUNC_POLYLINE>{polylineHook},
    HookAt<DKINFUNC_CURVE>{curveHook},
    HookAt<DKINFUNC_LINERECT>{lineRectHook},
    HookAt<DKINFUNC_RECTSQR>{rectangleHook},
    HookAt<DKINFUNC_RECTRND>{roundRectHook},
    HookAt<DKINFUNC_ARC>{arcHook},
    HookAt<DKINFUNC_RGNOPEN>{pathOpenHook},
    HookAt<DKINFUNC_RGNDRAW>{pathCloseHook},
    HookAt<DKINFUNC_BITMAPPUT>{bitmapPutHook},
    HookAt<DKINFUNC_RGNSETCLIP>{rgnSetClipHook},
    HookAt<DKINFUNC_CLIPPUSH>{clipPushHook},
    HookAt<DKINFUNC_CLIPPOP>{clipPopHook},
    HookAt<DKINFUNC_VIEW_PORT_SET>{viewPortSetHook},
    HookAt<DKINFUNC_TFMPOP>{tfmPopHook},
};

constexpr auto kOutputHookIds =
    std::apply([](auto... hook) { return std::array{static_cast<int>(hook.id)...}; }, kOutputHooks);

// Every id a hook of the library's, and none twice: a null slot means "the library draws it
// itself", so a hook must never land in another's slot or in none.
constexpr bool idsDistinctAndKnown() {
    for (std::size_t i = 0; i < kOutputHookIds.size(); ++i) {
        if (kOutputHookIds[i] < 1 || kOutputHookIds[i] > DKINFUNC_COUNT) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kOutputHookIds[j] == kOutputHookIds[i]) return false;
    }
    return true;
}
static_assert(kOutputHookIds.size() == kOutputHookCount, "one table entry for each output hook");
static_assert(idsDistinctAndKnown(), "each output hook at an id of its own");

}  // namespace

OutputHookTable outputHooks() {
    OutputHookTable table{};
    std::size_t at = 0;
    std::apply(
        [&](auto... hook) {
            // The library stores hooks untyped: the one place a hook loses its type.
            ((table.functions[at] = reinterpret_cast<void*>(hook.function), table.ids[at] = hook.id,
              ++at),
             ...);
        },
        kOutputHooks);
    return table;
}

}  // namespace spoolhost
