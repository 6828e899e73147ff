/*
 * Keeps a set of pixel boxes in a pixman region that each constructor initialises and the
 * destructor finalises, so every method in between can rely on a valid m_region. The setters that
 * replace the contents finalise the old region and initialise a new one, while the others work on
 * the region in place. The coordinates of single rectangles and shifts are clamped before pixman
 * sees them. The const_casts are there because queries and source operands are passed through
 * non-const pointers although they are only read.
 */
#include "region.h"

#include <algorithm>
#include <utility>

namespace platform::gdi {

RegionData::RegionData() { pixman_region32_init(&m_region); }

RegionData::RegionData(int left, int top, int right, int bottom) : RegionData() {
    setRect(left, top, right, bottom);
}

// Delegates to the default constructor first, because pixman's copy needs a destination that is
// already initialised.
RegionData::RegionData(const RegionData& other) : RegionData() {
    pixman_region32_copy(&m_region, const_cast<pixman_region32_t*>(other.raw()));
}

RegionData& RegionData::operator=(const RegionData& other) {
    if (this != &other)
        pixman_region32_copy(&m_region, const_cast<pixman_region32_t*>(other.raw()));
    return *this;
}

RegionData::~RegionData() { pixman_region32_fini(&m_region); }

namespace {
// GDI keeps region coordinates to 27 bits; so do we, which keeps pixman's sums in range.
constexpr int kLimit = 1 << 27;
int clampCoordinate(int v) { return std::clamp(v, -kLimit, kLimit); }
}  // namespace

// Corners may come in any order: (10, 5, 2, 9) covers columns 2 to 9 and rows 5 to 8. Clamping
// comes before the subtraction, so a width is at most 2^28 and fits an int. A rectangle without
// width or height gives the empty region.
void RegionData::setRect(int left, int top, int right, int bottom) {
    pixman_region32_fini(&m_region);
    left = clampCoordinate(left);
    top = clampCoordinate(top);
    right = clampCoordinate(right);
    bottom = clampCoordinate(bottom);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left == right || top == bottom) {
        pixman_region32_init(&m_region);
    } else {
        pixman_region32_init_rect(&m_region, left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top));
    }
}

// The boxes may overlap and come in any order; pixman sorts and merges them into its own bands.
void RegionData::setBoxes(const std::vector<pixman_box32_t>& boxes) {
    pixman_region32_fini(&m_region);
    if (boxes.empty()) {
        pixman_region32_init(&m_region);
    } else {
        pixman_region32_init_rects(&m_region, boxes.data(), static_cast<int>(boxes.size()));
    }
}

// Works on a temporary and assigns it at the end, so a or b may be this very region. An unknown
// mode or a failed pixman call returns false and leaves the region as it was; an empty result
// still returns true.
bool RegionData::combine(const RegionData& a, const RegionData& b, int mode) {
    auto* pa = const_cast<pixman_region32_t*>(a.raw());
    auto* pb = const_cast<pixman_region32_t*>(b.raw());
    RegionData out;
    pixman_bool_t ok = 1;
    switch (mode) {
        case RGN_AND:
            ok = pixman_region32_intersect(out.raw(), pa, pb);
            break;
        case RGN_OR:
            ok = pixman_region32_union(out.raw(), pa, pb);
            break;
        case RGN_DIFF:
            ok = pixman_region32_subtract(out.raw(), pa, pb);
            break;
        // Exclusive or is built from both differences: [0, 10) with [5, 15) leaves [0, 5) and [10,
        // 15).
        case RGN_XOR: {
            RegionData ab, ba;
            ok = pixman_region32_subtract(ab.raw(), pa, pb) &&
                 pixman_region32_subtract(ba.raw(), pb, pa) &&
                 pixman_region32_union(out.raw(), ab.raw(), ba.raw());
            break;
        }
        case RGN_COPY:
            ok = pixman_region32_copy(out.raw(), pa);
            break;
        default:
            return false;
    }
    if (!ok) return false;
    *this = out;
    return true;
}

void RegionData::offset(int dx, int dy) {
    pixman_region32_translate(&m_region, clampCoordinate(dx), clampCoordinate(dy));
}

void RegionData::intersectRect(int left, int top, int right, int bottom) {
    left = clampCoordinate(left);
    top = clampCoordinate(top);
    right = clampCoordinate(right);
    bottom = clampCoordinate(bottom);
    // Unlike setRect, reversed corners are not swapped here but count as an empty rectangle, which
    // clears the region.
    if (right <= left || bottom <= top) {
        pixman_region32_clear(&m_region);
        return;
    }
    pixman_region32_intersect_rect(&m_region, &m_region, left, top,
                                   static_cast<unsigned>(right - left),
                                   static_cast<unsigned>(bottom - top));
}

bool RegionData::empty() const {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&m_region));
}

bool RegionData::contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&m_region), x, y,
                                          nullptr) != 0;
}

bool RegionData::equals(const RegionData& other) const {
    return pixman_region32_equal(const_cast<pixman_region32_t*>(&m_region),
                                 const_cast<pixman_region32_t*>(other.raw())) != 0;
}

// An empty region reports all zeros, whatever extents pixman holds for it.
RECT RegionData::box() const {
    if (empty()) return RECT{0, 0, 0, 0};
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&m_region));
    return RECT{b->x1, b->y1, b->x2, b->y2};
}

// Counts the boxes of pixman's decomposition, so an L shape, which needs two, is COMPLEXREGION.
int RegionData::complexity() const {
    if (empty()) return NULLREGION;
    return pixman_region32_n_rects(const_cast<pixman_region32_t*>(&m_region)) == 1 ? SIMPLEREGION
                                                                                   : COMPLEXREGION;
}

// Copies the boxes out, because pixman's array belongs to the region and may go when it changes.
std::vector<pixman_box32_t> RegionData::boxes() const {
    int n = 0;
    const pixman_box32_t* b =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(&m_region), &n);
    return std::vector<pixman_box32_t>(b, b + n);
}

}  // namespace platform::gdi
