#pragma once
// Line ends: arrowhead sizes and shapes (types 10 to 24), their placement at a line end, the
// path record that hands the geometry back instead of drawing it, and the trimming of polylines
// that make room for the heads.
#include <cstdint>
#include <vector>

#include "drawkit/context.h"

namespace drawkit::imaging {

struct ArrowSize {
    int a;  // depth
    int b;  // length
};

// Sizes of a head of `type` for arrowhead size s; `available` (negative: unlimited) shrinks the
// head to fit a short line, never below 5 pixels.
ArrowSize arrowSize(float s, std::int64_t available, int type);

// The head polygon of `type` in its own frame (tip at the origin, x pointing out of the line),
// without the closing point; empty for another type.
std::vector<tagWTFMPOINT> headPolygon(int type, ArrowSize size, float s);

// Turns a head by `degrees`, moves it to the end point and repeats its first point at the end.
std::vector<tagWTFMPOINT> placeHead(std::vector<tagWTFMPOINT> points, float degrees, DKLONG x,
                                    DKLONG y);

inline constexpr int kInitEnd = 8;
inline constexpr int kTermEnd = 16;

// Builds, turns and places one head at an end point of the corrected pen space (non-square
// pixels); in path-record mode stores it, corrected back, in the context's record (at the init or
// term area by `end`), otherwise fills it with the line's attributes.
[[nodiscard]] int arrowhead(DKPS* ps, int type, float degrees, DKLONG x, DKLONG y, ArrowSize size,
                            float s, int end);

// Replaces the context's path record by a new one for `line_points` points and the heads asked
// for (44 points each).
[[nodiscard]] int pathRecordSetUp(DKPS* ps, DKULONG line_points, bool init_head, bool term_head);

// Moves a point `length` along `degrees`; nothing for a length that is not positive.
void moveAlong(double length, float degrees, tagWTFMPOINT& point);

// Removes the points that heads of the given lengths cover.
void trimPolyline(std::int64_t init_length, std::int64_t term_length, bool init_head,
                  bool term_head, std::vector<tagWTFMPOINT>& points);

}  // namespace drawkit::imaging
