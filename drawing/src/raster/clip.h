#pragma once

#include <cstdint>
#include <optional>

#include "core/memrgb_spans.h"
#include "drawkit/context.h"
#include "raster/raster_types.h"
#include "raster/scan_convert.h"

// Software clipping: the tessellation of the clip region into bands of spans, the tests and
// walkers that the software primitives draw through, and the clip stack.
namespace drawkit {

// How the primitives of one figure reach the device: through the clip walkers, or straight
// through when the figure lies wholly inside the clip.
struct ClipWalk {
    int (*span)(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y, DKSPANPROC fn) = nullptr;
    int (*vspan)(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x, DKSPANPROC fn) = nullptr;
    int (*rect)(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKRECTPROC fn) = nullptr;
    // The walkers pass everything straight through: callers may call the device directly.
    bool straight = false;
    // The figure is narrow: its rows are short.
    bool narrow = false;
};

// Hands the bands of one figure's scan conversion to the device through the walkers: a one-row
// band span by span, a taller band as rectangles. Unclipped rows go to a device that takes whole
// rows at once, set up once for the figure. band() returns the first failure.
class BandWalker final : public BandSink {
public:
    BandWalker(DKPS* ps, const ClipWalk& walk, DKSPANPROC span, DKRECTPROC rect);

    [[nodiscard]] int band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
                           std::uint32_t count) override;

private:
    DKPS* m_ps;
    ClipWalk m_walk;
    DKSPANPROC m_span;
    DKRECTPROC m_rect;
    std::optional<MemRows> m_rows;
};

// Rectangle clip: 0 outside, 1 unclipped, -1 partly clipped with the rectangle reduced to the
// clip bounds.
[[nodiscard]] int clipRect(DKPS* ps, RasterRect& rect);
// Chooses the walkers for a figure with the given bounds and reduces the bounds to the clip and
// to the device's drawing limits; false when nothing of it can be visible.
bool clipPrepare(DKPS* ps, RasterRect& bounds, ClipWalk& walk);
// Line clip against the context: 1 when there is no tessellation (outputs = inputs), else as
// dkClipLine.
[[nodiscard]] int clipLineContext(DKPS* ps, RasterPoint p1, RasterPoint p2, RasterPoint& o1,
                                  RasterPoint& o2);
// 1 when the point is inside the clip (always without a tessellation).
int clipPointInside(DKPS* ps, DKLONG x, DKLONG y);

// Cell-aware line clip of a tessellation (the exported dkClipLine).
// written: whether the outputs were set (a segment outside the window leaves them untouched).
[[nodiscard]] int clipLineTess(tagWDKCLIPTESL* tess, RasterPoint p1, RasterPoint p2,
                               RasterPoint& o1, RasterPoint& o2, bool* written = nullptr);

void tessellationFree(tagWDKCLIPTESL* tess);

}  // namespace drawkit
