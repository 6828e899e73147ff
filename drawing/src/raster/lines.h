#pragma once

#include <cstdint>
#include <memory>

#include "drawkit/context.h"
#include "raster/raster_types.h"

// Thin lines: the Bresenham hairline, the dash iterator and the dashed hairline.
namespace drawkit {

// Major-axis walk of the segment S-E: pixel k (0 at S) and its minor offset follow Bresenham
// with the decision value 2·minor·(k + 1) − (2·n + 1)·major.
struct LineWalk {
    RasterPoint s{};
    RasterPoint e{};
    std::int64_t major = 0;
    std::int64_t minor = 0;
    int step_major = 1;
    int step_minor = 1;
    bool y_major = false;

    static LineWalk of(RasterPoint s, RasterPoint e);
    std::int64_t minorAt(std::int64_t k) const;
    // Major step of a point of the line (its major coordinate's distance from S).
    std::int64_t stepOf(RasterPoint p) const;
};

// Steps k0..k1 of a line that are worth walking after clipping to the context's clip and to the
// device's drawing limits. clip_result: 1 straight to the device, -1 through the clip walkers;
// false when nothing is visible.
bool lineVisibleSteps(DKPS* ps, const LineWalk& walk, std::int64_t& k0, std::int64_t& k1,
                      int& clip_result);

// Dash pattern projected onto the major axis of one line.
class DashIterator {
public:
    // False when the pattern cannot advance along this line (every projected length 0): the
    // line is then drawn solid.
    // `scale` converts device dash lengths into pixels along the line's major axis on devices
    // with non-square pixels (1 elsewhere).
    bool start(const DKDASH& dash, const LineWalk& walk, std::int64_t first_step, double scale);
    bool on() const { return m_on; }
    void advance();
    // Moves the pattern by a number of pixels without walking them.
    void skip(std::uint64_t steps);
    // Phase to store back for the next line.
    std::uint16_t phaseForRecord() const;

private:
    const DKDASH* m_dash = nullptr;
    std::uint32_t m_lengths[64] = {};
    const std::uint32_t* m_projected = nullptr;
    std::uint32_t m_count = 0;
    std::uint64_t m_total = 0;
    std::uint32_t m_element = 0;
    std::uint64_t m_position = 0;
    std::uint64_t m_phase = 0;
    double m_factor = 1.0;
    bool m_on = true;
    std::unique_ptr<std::uint32_t[]> m_heap;  // lengths past the 64 kept inline
    void normalise();
    void seek(std::uint64_t phase);

public:
    DashIterator() = default;
    DashIterator(const DashIterator&) = delete;
    DashIterator& operator=(const DashIterator&) = delete;
};

// Dash lengths are counted in pixels of the finer axis; on a device with non-square pixels a line
// that runs along the coarser axis covers fewer of its pixels for the same length. `corrected`:
// the line lies in the corrected pen space, whose pixels are all of the coarser size.
double dashScale(const DKPS* ps, bool y_major, bool corrected);

[[nodiscard]] int hairline(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int dashedHairline(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);

}  // namespace drawkit
