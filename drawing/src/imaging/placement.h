#pragma once
// Geometry of placing a source bitmap on the device: the four device corners of its destination
// rectangle decide, for every device pixel of their bounding box, which source pixel lands there.
#include <cstdint>
#include <optional>
#include <vector>

#include "drawkit/types.h"

namespace drawkit::imaging {

enum class PlacementCase {
    kSameSize,    // axis-aligned, one source pixel to one device pixel
    kScaled,      // axis-aligned, not mirrored, another size
    kMirrorTurn,  // mirrored or turned by quarter turns
    kAnyAngle,
};

// For each device pixel of the bounding box: the source pixel it shows, or none.
class PlacementMap {
public:
    // Corners: 0 at (x2, y1), 1 at (x1, y1), 2 at (x1, y2), 3 at (x2, y2) of the page rectangle,
    // after the transform. Nothing when the corners are degenerate.
    static std::optional<PlacementMap> make(const tagWTFMPOINT corners[4], std::uint32_t width,
                                            std::uint32_t height);

    PlacementCase placementCase() const { return m_case; }
    const tagWDKRECT& box() const { return m_box; }
    std::uint32_t boxWidth() const {
        return static_cast<std::uint32_t>(m_box.xmax - m_box.xmin + 1);
    }
    std::uint32_t boxHeight() const {
        return static_cast<std::uint32_t>(m_box.ymax - m_box.ymin + 1);
    }
    bool turned() const { return m_turned; }

    // Source pixel of box pixel (column i, row j), false when it falls outside the source.
    bool source(std::uint32_t i, std::uint32_t j, std::uint32_t& sx, std::uint32_t& sy) const;
    // The source column of each box column when every box row shows a single source row
    // (axis-aligned and not turned), boxWidth() of them; null otherwise.
    const std::uint32_t* columnSources() const {
        return m_case != PlacementCase::kAnyAngle && !m_turned ? m_xs.data() : nullptr;
    }

private:
    PlacementCase m_case = PlacementCase::kSameSize;
    tagWDKRECT m_box{};
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_turned = false;
    // Axis-aligned cases: source x and y along the box axis that carries each (x along the
    // columns and y along the rows, the other way round when turned).
    std::vector<std::uint32_t> m_xs;
    std::vector<std::uint32_t> m_ys;
    // Any angle: inverse mapping from box pixel centres to source positions.
    double m_inverse[6] = {};
};

}  // namespace drawkit::imaging
