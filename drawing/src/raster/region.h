#pragma once

#include <cstdint>

#include "drawkit/context.h"
#include "raster/raster_types.h"
#include "raster/scan_convert.h"

// Region records and their recording. A region is a set of polygons in device coordinates; the
// header block carries the counts and starts arrays, the points are a block of their own.
namespace drawkit {

// Empty region with room for the given numbers of polygons and points; null when out of memory.
tagWDKREGION* regionCreate(DKULONG polygon_capacity, DKULONG point_capacity);
void regionDelete(tagWDKREGION* region);
// Exact-size copy; null source gives null and 0.
[[nodiscard]] int regionCopy(const tagWDKREGION* source, tagWDKREGION** copy);
// Bounds over all points, stored and marked valid.
void regionComputeBounds(tagWDKREGION* region);
std::uint64_t regionPointTotal(const tagWDKREGION* region);

// Adds a figure to a region being recorded. open_figures: a text path, whose figures stay open.
[[nodiscard]] int regionRecord(tagWDKREGION* region, const tagWTFMPOINT* points, DKULONG count,
                               bool open_figures);
// Ends recording of the context's region: null when none was recorded or it stayed empty.
// close_last: an open last polygon is closed by appending its first point.
tagWDKREGION* regionEndRecording(DKPS* ps, bool close_last);

// The polyline entry of the device table while a region or text path is recorded.
[[nodiscard]] int recordPolylineEntry(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);
// The line entry while recording: a two-point polyline.
[[nodiscard]] int recordLineEntry(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);

// Scan conversion of a region with the fill rule of the attribute state.
[[nodiscard]] int regionScan(DKPS* ps, const tagWDKREGION* region, BandSink& sink,
                             const RasterRect* rows = nullptr);
PolygonSet polygonsOf(const tagWDKREGION* region);
RasterRect boundsOf(tagWDKREGION* region);

// Region drawing dispatcher (RgnDraw, RgnDrawThis and the polygon filler).
[[nodiscard]] int regionDispatch(DKPS* ps, unsigned short flags, tagWDKREGION* region);
// Fills one polygon of device points through the dispatcher.
[[nodiscard]] int fillPolygon(DKPS* ps, unsigned short flags, const tagWTFMPOINT* points,
                              DKULONG count);
// Software region fill of the device table: scan conversion through the clip walkers.
[[nodiscard]] int softwareRegionFill(DKPS* ps, const tagWDKREGION* region);
// Default region function: fill, then outline.
[[nodiscard]] int softwareRegionDraw(DKPS* ps, const tagWDKREGION* region);
// Mask of a region over its bounds, or over the part of them inside `within` when that is given
// (a fill needs no mask beyond what it paints); `area`, when given, receives the rectangle the
// mask covers. Null mask and byte width 0 for a plain rectangle.
[[nodiscard]] int regionToMask(DKPS* ps, const tagWDKREGION* region, DKULONG* byte_width,
                               std::uint8_t** mask, const RasterRect* within = nullptr,
                               RasterRect* area = nullptr);

// True when the slot draws nothing: a transparent foreground without a pattern, or with a
// transparent background.
bool slotInvisible(const DKCOLOURSLOT* slot);
// Drops the fill and outline bits whose colour slot is invisible.
unsigned short dropInvisible(const DKPS* ps, unsigned short flags);
// Moves the current point (page coordinates) and its device point.
void moveCurrent(DKPS* ps, DKLONG x, DKLONG y);

}  // namespace drawkit
