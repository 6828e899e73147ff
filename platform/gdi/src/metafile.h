#pragma once
// Recording of enhanced-metafile records on a metafile DC. Calls on such a DC keep the DC's
// state as on any DC and append their record; drawing calls draw nothing.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace platform::gdi {

struct Object;
struct DibInfo;
class RegionData;

class MetaRecorder {
public:
    MetaRecorder(RECT frame, int ref_width_px, int ref_height_px, int ref_width_mm,
                 int ref_height_mm);

    // One record of the given type whose parameters are the 32-bit values given.
    void values(DWORD type, std::initializer_list<std::int32_t> args);
    // A record of raw parameter bytes (padded to 4 bytes).
    void raw(DWORD type, const std::vector<std::uint8_t>& params);
    // Poly records: bounds, count, points (and, for PolyPolygon, the counts).
    void points(DWORD type, const POINT* pts, int count);
    void polyPolygon(const POINT* pts, const INT* counts, int polygons);
    // The metafile's object index of a pen or brush, creating it in the metafile first;
    // stock objects are referred to as 0x80000000 | number.
    std::uint32_t select(const Object& object);
    void forget(const Object& object);
    void patBlt(int x, int y, int w, int h, DWORD rop);
    void stretchDibits(int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                       const BITMAPINFO* info, const DibInfo& dib, const void* bits, UINT usage,
                       DWORD rop);
    void clipRegion(const RegionData* region, int mode);
    // A run of UTF-16 text at the logical reference point with one advance (logical units) a
    // unit; `bounds` in device pixels.
    void text(int x, int y, UINT options, const RECT* rect, const std::u16string& units,
              const std::vector<std::int32_t>& advances, RECTL bounds);

    // The finished metafile: header, the records, EOF.
    std::vector<std::uint8_t> finish();

private:
    std::vector<std::uint8_t> m_records;
    std::uint32_t m_count = 0;
    RECT m_frame;
    int m_ref_px[2];
    int m_ref_mm[2];
    std::map<std::uint64_t, std::uint32_t> m_objects;  // object id -> index
    std::uint32_t m_next_index = 1;
    std::vector<std::uint32_t> m_free;
};

}  // namespace platform::gdi
