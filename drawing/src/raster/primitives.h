#pragma once

#include <cstdint>
#include <vector>

#include "drawkit/context.h"

// Internal operations of the straight-edged primitives, shared by the curve, text and region
// code, and the software device functions that draw them.
namespace drawkit {

[[nodiscard]] int polylineOp(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count);
[[nodiscard]] int pointsOp(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count);
[[nodiscard]] int rectSqrOp(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                            DKLONG y2);
// A single point on behalf of another primitive (a one-node curve or B-spline).
[[nodiscard]] int singlePointOp(DKPS* ps, unsigned short flags, tagWTFMPOINT point);
// Six-point path of a rectangle, starting at the middle of the left edge.
void rectanglePath(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, bool reverse, tagWTFMPOINT out[6]);

[[nodiscard]] int curveOp(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count);
// Device extent of a Bezier path (copied unless flag 0x0001), widened by the pen when outlined.
[[nodiscard]] int curveDeviceExtent(DKPS* ps, unsigned short flags, tagWTFMPOINT* points,
                                    DKULONG count, tagWDKRECT* extent);

// A point buffer kept per thread from figure to figure, so that the figures of a drawing make no
// allocation. Each use site keeps its own; a figure drawn while that buffer is in use (from a
// device hook) borrows a fresh one.
struct KeptPoints {
    std::vector<tagWTFMPOINT> points;
    bool busy = false;
};

class BorrowedPoints {
public:
    explicit BorrowedPoints(KeptPoints& kept);
    ~BorrowedPoints();
    BorrowedPoints(const BorrowedPoints&) = delete;
    BorrowedPoints& operator=(const BorrowedPoints&) = delete;

    std::vector<tagWTFMPOINT>& points() { return m_kept != nullptr ? m_kept->points : m_own; }

private:
    KeptPoints* m_kept;
    std::vector<tagWTFMPOINT> m_own;
};

// Software device functions.
[[nodiscard]] int softwarePolylineSegments(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);
[[nodiscard]] int softwarePoints(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);
[[nodiscard]] int softwareRectangle(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                                    DKLONG y2);
// A rectangle filled row by row through the clip with the fill's (or the outline's) spans.
[[nodiscard]] int softwareRectFill(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, bool fill);
// Restarts the dash pattern of the current line at its style offset.
void dashRestart(DKPS* ps);
// Pen box of the extents: min corner plus its negative half, max corner plus its positive half.
void addPenBox(DKPS* ps, tagWDKRECT& rect);
bool penIsWide(const DKPS* ps);

}  // namespace drawkit
