#pragma once

#include <cstdint>

#include "drawkit/context.h"
#include "raster/raster_types.h"

// One list of bands laid out along a distance: (pixel count, band index) pairs; the last count is
// 0x7FFF so that it covers every farther pixel.
struct DKGRADIENTRUNS {
    std::uint16_t count;
    std::uint16_t band[260];
    std::uint16_t length[260];
};

// Gradient forms (DKGRADIENT::form).
inline constexpr std::uint8_t DKGRADFORM_LINEAR = 1;
inline constexpr std::uint8_t DKGRADFORM_RADIAL = 3;
inline constexpr std::uint8_t DKGRADFORM_RECTANGULAR = 10;

// Gradient option bits (DKGRADIENT::option). The caller sets the weights and reference bits; the
// symmetric bit comes from the kind.
inline constexpr std::uint8_t DKGRADOPT_SYMMETRIC = 0x01;
inline constexpr std::uint8_t DKGRADOPT_WEIGHTS = 0x40;    // band counts are weights
inline constexpr std::uint8_t DKGRADOPT_REFERENCE = 0x80;  // laid out over the reference rectangle
inline constexpr std::uint8_t DKGRADOPT_CALLER = DKGRADOPT_WEIGHTS | DKGRADOPT_REFERENCE;

// The gradient of a fill slot: its colours, band table and, while a primitive is filled, its
// lay-out over the primitive's reference rectangle.
struct DKGRADIENT {
    std::uint16_t given_counts[127];  // the caller's band counts
    std::uint16_t band_counts[127];   // after scaling, empty segments dropped
    std::uint16_t colours[128][4];    // the caller's list
    std::uint8_t colour_bytes[128][4];
    DKGRADIENTRUNS lists[4];  // linear: 0, 1; radial: 1; rectangular: left, right, up, down
    float angle;
    std::int32_t cosine;  // 65536 · cos, rounded
    std::int32_t sine;    // −65536 · sin, rounded
    std::uint16_t colour_count;
    std::uint16_t segment_count;
    std::uint16_t centre_x;  // the caller's
    std::uint16_t centre_y;
    std::uint16_t effective_x;
    std::uint16_t effective_y;
    std::int16_t int_angle;
    std::uint16_t band_total;
    std::uint8_t kind;
    std::uint8_t form;    // DKGRADFORM_*
    std::uint8_t option;  // DKGRADOPT_*
    std::uint8_t in_use;
    std::uint8_t table[256][4];
    tagWDKRECT reference;
    std::int32_t cx;
    std::int32_t cy;
    tagWTFMPOINT corners[4];  // rectangular form: top-left, top-right, bottom-right, bottom-left
    // Drawing state while laid out.
    DKSPANPROC plain_span;
    std::int32_t last_band;
    // Row buffer of band indexes (one byte per pixel of the span being drawn), or null when the
    // bands are drawn as runs of the plain span; owned by the gradient's scope.
    std::uint8_t* row_buffer;
    DKULONG row_capacity;
    std::uint8_t row_in_use;
    std::int64_t span_x1;
    // Mask of the fill (1 bit per pixel, rows from mask_y, first bit at mask_x), or null.
    const std::uint8_t* mask;
    DKULONG mask_bytes;
    DKULONG mask_rows;
    DKLONG mask_x;
    DKLONG mask_y;
};

namespace drawkit {

// Lays the current fill's gradient out over a primitive's device bounds for the duration of a
// fill, and restores the colour state afterwards.
class GradientScope {
public:
    GradientScope(DKPS* ps, const RasterRect& bounds);
    ~GradientScope();
    GradientScope(const GradientScope&) = delete;
    GradientScope& operator=(const GradientScope&) = delete;

    // True when the bands go to the device as rows of band indexes, which can carry a mask.
    bool rowBuffered() const;
    // Hands the fill a mask for the scope's duration: rows from y, first bit at x.
    void setMask(const std::uint8_t* mask, DKULONG byte_width, DKULONG rows, DKLONG x, DKLONG y);

private:
    DKPS* m_ps;
    DKGRADIENT* m_gradient = nullptr;
    DKCOLOUR m_saved_fore{};
    const std::uint8_t* m_saved_palette = nullptr;
    std::uint8_t m_saved_enhance = 0;
    std::uint8_t* m_saved_dix = nullptr;
    std::uint8_t* m_saved_combined = nullptr;
    std::uint8_t* m_saved_ddx = nullptr;
    std::uint8_t m_saved_colour16 = 0;
};

// The band span of the current fill's gradient form.
DKSPANPROC gradientBandSpan(DKPS* ps);

// Spreads n bands over d pixels: mode 0 to both sides of the centre, mode 1 to one side.
void spreadBands(int n, std::int64_t d, int mode, DKGRADIENTRUNS& out);
// Band of the position at the given distance from the centre along a run list.
int bandAt(const DKGRADIENTRUNS& runs, std::int64_t distance);

// Band table computation: fills counts (segments after dropping empty ones) and the table.
// Returns 0, DKERR_BADARG, or 1 when the gradient has no colour change (it becomes solid).
[[nodiscard]] int computeBands(DKGRADIENT& g, const std::uint16_t* band_counts, int segments,
                               bool weights, int max_bands);
// Reduces an angle to a whole number of degrees in [0, 360).
int reduceAngle(float angle);

}  // namespace drawkit
