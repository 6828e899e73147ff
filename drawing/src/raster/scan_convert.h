#pragma once

#include <cstdint>

#include "raster/raster_types.h"

namespace drawkit {

// EachPolygon: every polygon is filled by the winding rule on its own, and a row holds the spans
// of each polygon as it alone would give them. A polygon without a slanted or upright edge, which
// alone fills the bottom row of the bounds, gives nothing here.
enum class FillRule : std::uint8_t { EvenOdd, Winding, EachPolygon };

// Receives the result of a scan conversion: a run of rows [top, bottom] that share the same spans.
// values holds count/2 inclusive (from, to) pairs in the order the fill rule produced them.
class BandSink {
public:
    virtual int band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
                     std::uint32_t count) = 0;

    // Whether the sink takes a run of equal rows one row at a time as well as in one band: its
    // rows are then handed over as they come, without comparing each with the last.
    bool takesRows() const { return m_takes_rows; }

protected:
    ~BandSink() = default;

    bool m_takes_rows = false;
};

// Polygons as they lie in a region: all points, polygon after polygon.
struct PolygonSet {
    const RasterPoint* points;
    const std::uint32_t* starts;
    const std::uint32_t* counts;
    std::uint32_t polygon_count;
};

// Bresenham scan conversion with closed (inclusive) spans. Only rows inside `rows` (top..bottom,
// inclusive) are produced; rows above it are skipped without stepping through them one by one, so a
// huge figure drawn into a small device costs only what is visible. Returns the sink's results
// combined (core/result.h), DKERR_TOOLARGE or DKERR_NOMEMORY.
[[nodiscard]] int scanConvert(const PolygonSet& polygons, const RasterRect& bounds, FillRule rule,
                              BandSink& sink, const RasterRect* rows = nullptr);

// Bounding rectangle of all points; false when there are none.
bool pointsBounds(const RasterPoint* points, std::uint64_t count, RasterRect& out);

}  // namespace drawkit
