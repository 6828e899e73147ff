#pragma once
// Region data in device pixels over pixman's 32-bit regions: a set of boxes, each covering
// [x1, x2) × [y1, y2), so GDI's "right and bottom edge excluded" is the native meaning.
#include <pixman.h>

#include <vector>

#include "platform/gdi/types.h"

namespace platform::gdi {

class RegionData {
public:
    RegionData();
    RegionData(int left, int top, int right, int bottom);
    RegionData(const RegionData& other);
    RegionData& operator=(const RegionData& other);
    ~RegionData();

    pixman_region32_t* raw() { return &m_region; }
    const pixman_region32_t* raw() const { return &m_region; }

    void setRect(int left, int top, int right, int bottom);
    void setBoxes(const std::vector<pixman_box32_t>& boxes);
    bool combine(const RegionData& a, const RegionData& b, int mode);
    void offset(int dx, int dy);
    void intersectRect(int left, int top, int right, int bottom);
    bool empty() const;
    bool contains(int x, int y) const;
    bool equals(const RegionData& other) const;
    RECT box() const;
    int complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
    std::vector<pixman_box32_t> boxes() const;

private:
    pixman_region32_t m_region;
};

}  // namespace platform::gdi
