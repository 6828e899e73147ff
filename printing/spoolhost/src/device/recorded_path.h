#pragma once
// A path as a publisher drew it, kept so that a clip made of it can be put on again where it lay
// after the graphics state that held it is gone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawkit/matrix.h"
#include "drawkit/types.h"

namespace spoolhost {

struct RecordedPath {
    enum class Kind : std::uint8_t { kMove, kLine, kCurve, kClose };
    struct Step {
        Kind kind = Kind::kMove;
        // A move's or line's point first; a curve's two control points, then its end.
        tagWTFMPOINT points[3] = {};
        std::size_t transform = 0;  // of `transforms`
    };
    // Each step in the units it was drawn in, under one of `transforms`: the drawing device's
    // saved transform of the time (the inverse of the one in effect; the identity for none).
    std::vector<Step> steps;
    std::vector<CTFMMATRIX> transforms;
    bool non_zero = false;  // the fill rule that a clip of it takes

    bool empty() const { return steps.empty(); }
    void clear() {
        steps.clear();
        transforms.clear();
    }
};

}  // namespace spoolhost
