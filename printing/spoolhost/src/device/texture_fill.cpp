// Texture fills in vector output: the fill slot's device texture, tiled over the figure from the
// top left corner of its box on the device, where the drawing library starts its tiles.
#include <algorithm>
#include <vector>

#include "device/publisher.h"

namespace spoolhost {
namespace {

constexpr double kFixedOne = 65536.0;

// One tile's side on the device: the picture's, times the device scale the library keeps for
// a texture it did not resample (16.16 fixed point; 0 when it did).
double tileSide(DKULONG pixels, DKULONG scale) {
    return scale != 0 ? pixels * (scale / kFixedOne) : static_cast<double>(pixels);
}

}  // namespace

bool CPublisher::publishTextureFill(DKPS* context) {
    CDKBASE* device = GetDevice();
    if (context == nullptr || device == nullptr || context->fill_slot == nullptr ||
        context->fill_slot->texture == nullptr || !m_path_bounds)
        return false;
    const tagWDKBITMAP& texture = *context->fill_slot->texture;
    std::vector<BYTE> storage;
    PlacedImage tile;
    if (!bitmapImage(context, texture, storage, tile)) return false;
    // The figure's box on the device: its path's bounds through the drawing transform.
    const tagWDKRECT& b = *m_path_bounds;
    tagWTFMPOINT corners[4] = {
        {b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmin, b.ymax}, {b.xmax, b.ymax}};
    device->PointsTransform(corners, 4, 1);
    tagWDKRECT box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const tagWTFMPOINT& p : corners) {
        box.xmin = std::min(box.xmin, p.x);
        box.ymin = std::min(box.ymin, p.y);
        box.xmax = std::max(box.xmax, p.x);
        box.ymax = std::max(box.ymax, p.y);
    }
    const double width = tileSide(texture.width, texture.dest_width);
    const double height = tileSide(texture.height, texture.dest_height);
    if (width < 1 || height < 1) return false;
    tile.x = box.xmin;
    tile.y = box.ymin;
    tile.width = static_cast<DKULONG>(width + 0.5);
    tile.height = static_cast<DKULONG>(height + 0.5);
    const bool non_zero = (context->fill_slot->fore.fill_rule & 1) != 0;
    return fillWithTiles(context, tile, box, non_zero);
}

}  // namespace spoolhost
