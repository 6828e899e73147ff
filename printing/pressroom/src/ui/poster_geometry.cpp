/*
 * Keeps a poster's size and its scale in percent of the document page in step, within limits, and
 * counts the sheets it covers. Init sets the page, the ranges and the starting values and must
 * come first, since Solve does nothing before it. Solve takes a requested size or scale, has
 * Compute derive the other values, and stores a result that respects the limits. Setting a number
 * of sheets turns the count into a scale and goes through Solve, while reading it divides the
 * stored poster size by the sheet size.
 */
#include "ui/poster_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pressroom {
namespace {

// Ranges read from settings can come out empty; they then hold only their minimum.
void collapse(double& minimum, double& maximum) {
    // The minimum wins. This must run before the ranges are used, because std::clamp is undefined
    // when its lower bound exceeds the upper.
    if (minimum > maximum) maximum = minimum;
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Whole sheets of `sheet` that `length` takes, rounded up; a sheet of no size takes one.
std::int64_t sheetsFor(double length, double sheet) {
    // Both lengths are rounded before the division, so a tiny excess costs no extra sheet: with a
    // sheet of 500, a length of 1000.3 takes (1000 + 499) / 500 = 2 sheets, and 1001 takes 3.
    const std::int64_t whole = RoundPosterValue(length);
    const std::int64_t size = RoundPosterValue(sheet);
    if (size <= 0 || whole <= 0) return 1;
    return (whole + size - 1) / size;
}

std::int64_t hundredsRoundedUp(double scale) {
    const std::int64_t whole = RoundPosterValue(scale);
    // A scale of 250 gives 349 / 100 = 3, and anything up to 100 gives 1.
    return std::max<std::int64_t>(1, (whole + 99) / 100);
}

}  // namespace

std::int64_t RoundPosterValue(double value) {
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // The clamp also brings infinities into the 32-bit range. Halves go upward, so 2.5 becomes 3
    // and -2.5 becomes -2.
    return static_cast<std::int64_t>(std::floor(std::clamp(value, low, high) + 0.5));
}

void PosterGeometry::Init(INT page_width, INT page_height, double min_length, double scale_x,
                          double scale_y, BOOL keep_proportions, const tagFORM& form) {
    // A page side of zero or less is replaced, as both sides serve as divisors from here on.
    m_page_width = BaseFromTwelveHundredths(page_width > 0 ? page_width : kNoDocumentPageSize);
    m_page_height = BaseFromTwelveHundredths(page_height > 0 ? page_height : kNoDocumentPageSize);
    const double shortest = std::isfinite(min_length) && min_length >= 1 ? min_length : 1;
    m_min_width = m_min_height = std::min(shortest, kPosterMaximumLength);
    m_max_width = m_max_height = kPosterMaximumLength;
    m_keep_proportions = keep_proportions ? 1 : 0;

    // The length limits narrow the scale limits. On a page 200 wide, a minimum width of 50 asks
    // for at least 25 percent, which counts only if it exceeds kPosterMinimumScale.
    m_min_scale_x = std::max(kPosterMinimumScale, m_min_width / m_page_width * 100);
    m_min_scale_y = std::max(kPosterMinimumScale, m_min_height / m_page_height * 100);
    m_max_scale_x = std::min(kPosterMaximumScale, m_max_width / m_page_width * 100);
    m_max_scale_y = std::min(kPosterMaximumScale, m_max_height / m_page_height * 100);
    collapse(m_min_scale_x, m_max_scale_x);
    collapse(m_min_scale_y, m_max_scale_y);
    // A scale that is NaN or infinite becomes 100 first, since the clamp alone would let NaN
    // through.
    m_scale_x = std::clamp(finiteOr(scale_x, 100), m_min_scale_x, m_max_scale_x);
    m_scale_y = std::clamp(finiteOr(scale_y, 100), m_min_scale_y, m_max_scale_y);

    // Now the narrowed scales limit the lengths in turn, so that the two sets of ranges agree: on
    // the same page a maximum of 400 percent allows a width of at most 800.
    m_min_width = std::max(m_min_width, m_page_width * m_min_scale_x / 100);
    m_max_width = std::min(m_max_width, m_page_width * m_max_scale_x / 100);
    m_min_height = std::max(m_min_height, m_page_height * m_min_scale_y / 100);
    m_max_height = std::min(m_max_height, m_page_height * m_max_scale_y / 100);
    collapse(m_min_width, m_max_width);
    collapse(m_min_height, m_max_height);
    m_poster_width = std::clamp(m_page_width * m_scale_x / 100, m_min_width, m_max_width);
    m_poster_height = std::clamp(m_page_height * m_scale_y / 100, m_min_height, m_max_height);
    SetSheet(form);
    // Set last, once every field that Solve reads has a value.
    m_valid = 1;
}

// Changes only the paper, with landscape swapping its sides. The poster keeps its size, so the
// sheet counts may change while the scale does not.
void PosterGeometry::SetSheet(const tagFORM& form) {
    const bool landscape = form.orientation == 2;
    m_sheet_width = BaseFromTwelveHundredths(std::max(0, landscape ? form.height : form.width));
    m_sheet_height = BaseFromTwelveHundredths(std::max(0, landscape ? form.width : form.height));
}

// The first argument above 1, in the order width, height, scale_x, leads; otherwise scale_y does.
// On a page of 200 by 300 with proportions kept, a width of 400 gives both scales as 200 and a
// height of 600.
PosterGeometry::Values PosterGeometry::Compute(double width, double height, double scale_x,
                                               double scale_y) const {
    Values v{width, height, scale_x, scale_y};
    bool horizontal = true;
    if (width > 1) {
        v.scale_x = width / m_page_width * 100;
    } else if (height > 1) {
        v.scale_y = height / m_page_height * 100;
        horizontal = false;
    } else if (scale_x > 1) {
        v.width = m_page_width * scale_x / 100;
    } else {
        v.height = m_page_height * scale_y / 100;
        horizontal = false;
    }
    // The other axis follows the leading one, replacing whatever was passed for it.
    if (m_keep_proportions) {
        if (horizontal) {
            v.scale_y = v.scale_x;
            v.height = m_page_height * v.width / m_page_width;
        } else {
            v.scale_x = v.scale_y;
            v.width = m_page_width * v.height / m_page_height;
        }
    }
    // Values not given arrive as 0 and take the current ones here, so without kept proportions a
    // new width leaves the height alone. The negated test catches NaN as well.
    if (!(v.width >= 1)) v.width = m_poster_width;
    if (!(v.height >= 1)) v.height = m_poster_height;
    if (!(v.scale_x >= 1)) v.scale_x = m_scale_x;
    if (!(v.scale_y >= 1)) v.scale_y = m_scale_y;
    return v;
}

// Each value is limited on its own, so size and scale may no longer correspond exactly; Solve
// resorts to this only when solving from a bound has failed.
void PosterGeometry::ClampToRanges(Values& v) const {
    v.width = std::clamp(v.width, m_min_width, m_max_width);
    v.height = std::clamp(v.height, m_min_height, m_max_height);
    v.scale_x = std::clamp(v.scale_x, m_min_scale_x, m_max_scale_x);
    v.scale_y = std::clamp(v.scale_y, m_min_scale_y, m_max_scale_y);
}

void PosterGeometry::Solve(double width, double height, double scale_x, double scale_y) {
    if (!m_valid) return;
    Values v = Compute(finiteOr(width, 0), finiteOr(height, 0), finiteOr(scale_x, 0),
                       finiteOr(scale_y, 0));
    // A violated bound is solved from once; should that not settle it (ranges that do not
    // agree with each other), the values are clamped.
    std::array<bool, 8> retried{};
    // The loop ends because each of the eight bounds is solved from at most once; meeting the same
    // one again clamps and leaves.
    for (;;) {
        const std::array<bool, 8> violated{v.width<m_min_width, v.width> m_max_width,
                                           v.height<m_min_height, v.height> m_max_height,
                                           v.scale_x<m_min_scale_x, v.scale_x> m_max_scale_x,
                                           v.scale_y<m_min_scale_y, v.scale_y> m_max_scale_y};
        const auto first = std::find(violated.begin(), violated.end(), true);
        if (first == violated.end()) break;
        const auto index = static_cast<std::size_t>(first - violated.begin());
        if (retried[index]) {
            ClampToRanges(v);
            break;
        }
        retried[index] = true;
        const std::array<double, 8> bounds{m_min_width,   m_max_width,   m_min_height,
                                           m_max_height,  m_min_scale_x, m_max_scale_x,
                                           m_min_scale_y, m_max_scale_y};
        std::array<double, 4> given{};
        // Bounds come in minimum and maximum pairs, so half the index names the quantity: index 5,
        // the maximum scale_x, goes into given[2]. The others stay 0, which Compute reads as not
        // given.
        given[index / 2] = bounds[index];
        v = Compute(given[0], given[1], given[2], given[3]);
    }
    m_poster_width = v.width;
    m_poster_height = v.height;
    m_scale_x = v.scale_x;
    m_scale_y = v.scale_y;
}

void PosterGeometry::SetSheetsAcross(std::int64_t sheets) {
    const double count = static_cast<double>(std::max<std::int64_t>(1, sheets));
    // The scale is cut to a whole percent so that the poster does not spill onto another sheet.
    // Two sheets of 100 on a page of 300 give 66.67, cut to 66, hence a width of 198. The ranges
    // in Solve may still change the result.
    Solve(0, 0, std::trunc(count * m_sheet_width * 100 / m_page_width), 0);
}

void PosterGeometry::SetSheetsDown(std::int64_t sheets) {
    const double count = static_cast<double>(std::max<std::int64_t>(1, sheets));
    // With the first three arguments 0, the vertical scale leads in Compute.
    Solve(0, 0, 0, std::trunc(count * m_sheet_height * 100 / m_page_height));
}

std::int64_t PosterGeometry::SheetsAcross() const {
    return sheetsFor(m_poster_width, m_sheet_width);
}
std::int64_t PosterGeometry::SheetsDown() const {
    return sheetsFor(m_poster_height, m_sheet_height);
}
// These limits follow from the scale ranges alone, at one sheet per started hundred percent, so
// SetSheet does not affect them.
std::int64_t PosterGeometry::MinSheetsAcross() const { return hundredsRoundedUp(m_min_scale_x); }
std::int64_t PosterGeometry::MaxSheetsAcross() const { return hundredsRoundedUp(m_max_scale_x); }
std::int64_t PosterGeometry::MinSheetsDown() const { return hundredsRoundedUp(m_min_scale_y); }
std::int64_t PosterGeometry::MaxSheetsDown() const { return hundredsRoundedUp(m_max_scale_y); }

}  // namespace pressroom
