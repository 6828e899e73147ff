// Picture fills in vector output: the picture fitted to the figure's bounds the way the drawing
// library fits it to a figure's device box, drawn as scaled copies of the picture clipped to the
// figure instead of as a bitmap of the box's pixels.
#include <algorithm>
#include <cmath>

#include "device/publisher.h"

namespace spoolhost {
namespace {

// Picture fill kinds (the rest contain the picture in the box).
constexpr unsigned char kFitWidth = 5;
constexpr unsigned char kFitHeight = 6;
constexpr unsigned char kStretch = 7;
constexpr unsigned char kRepeatDown = 9;
constexpr unsigned char kRepeatAcross = 10;
constexpr unsigned char kCover = 11;

// More copies than a page of 1/1200-inch units can show in one row and column at one unit each.
constexpr double kMostCopies = 65536;

bool anchorTop(unsigned char a) { return a >= 1 && a <= 3; }
bool anchorBottom(unsigned char a) { return a >= 7 && a <= 9; }
bool anchorLeft(unsigned char a) { return a == 1 || a == 4 || a == 7; }
bool anchorRight(unsigned char a) { return a == 3 || a == 6 || a == 9; }

// Where one repeated cell starts and how large it is, and where the picture lies in it.
struct Tiling {
    double origin_x = 0;
    double origin_y = 0;
    double cell_width = 0;
    double cell_height = 0;
    CPublisher::PictureRect picture;  // relative to the cell's origin
};

// The size along the repeating axis of a picture repeated down (or across) the box: its own
// size, the box's, a part of the picture (`part` of its rows) stretched over the box, or the box
// divided by the factor. `along` is the picture's size on that axis, `box_along` the box's.
double repeatedSize(float factor, double along, double box_along, double& part) {
    part = along;
    if (std::fabs(factor) <= 1e-6) return along;
    if (std::fabs(factor - 1) <= 1e-6) return box_along;
    if (factor > 0 && factor < 1) {
        part = std::max(1.0, std::trunc(along * factor));
        return box_along;
    }
    if (factor > 1.000001) return box_along / factor;
    return along;
}

// One axis of a picture repeated along the box (`box_along` long from `box_start`), filling from
// the box's start or, `from_end`, from its end: the cells' origin and size on that axis, and the
// picture's place and size in a cell, of which only `part` rows (or columns) fill the cell, the
// first ones or, from the end, the last ones.
void repeatAlong(float factor, double along, double box_along, bool from_end, double box_start,
                 double& origin, double& cell, double& picture_at, double& picture_size) {
    if (from_end) origin = box_start + box_along;
    double part = along;
    cell = std::max(1.0, repeatedSize(factor, along, box_along, part));
    picture_size = cell * along / part;
    if (from_end) picture_at = cell - picture_size;
}

Tiling tilingOf(unsigned char kind, unsigned char anchor, float factor, double w, double h,
                const CPublisher::PictureRect& box) {
    const double W = box.width, H = box.height;
    Tiling t{box.x, box.y, W, H, {}};  // the picture fills the cell unless sized below
    switch (kind) {
        case kStretch:
            break;
        case kFitWidth:
            t.cell_height = std::max(1.0, h * W / w);
            if (!anchorTop(anchor)) t.origin_y = box.y + H;
            break;
        case kFitHeight:
            t.cell_width = std::max(1.0, w * H / h);
            if (anchorRight(anchor)) t.origin_x = box.x + W;
            break;
        case kCover:
            if (H / h <= W / w) {
                t.cell_height = std::max(1.0, h * W / w);
                t.origin_y = anchorTop(anchor)      ? box.y
                             : anchorBottom(anchor) ? box.y + H
                                                    : box.y + H / 2 - t.cell_height / 2;
            } else {
                t.cell_width = std::max(1.0, w * H / h);
                t.origin_x = anchorLeft(anchor)    ? box.x
                             : anchorRight(anchor) ? box.x + W
                                                   : box.x + W / 2 - t.cell_width / 2;
            }
            break;
        case kRepeatDown:
            // The picture fills from the top, or from the bottom up.
            repeatAlong(factor, h, H, !anchorTop(anchor), box.y, t.origin_y, t.cell_height,
                        t.picture.y, t.picture.height);
            break;
        case kRepeatAcross:
            repeatAlong(factor, w, W, anchorRight(anchor), box.x, t.origin_x, t.cell_width,
                        t.picture.x, t.picture.width);
            break;
        default: {
            // Contained: the whole picture inside the box, keeping its shape; the rest of the
            // box is left as it is.
            const double scale = std::min(W / w, H / h);
            t.picture.width = std::max(1.0, w * scale);
            t.picture.height = std::max(1.0, h * scale);
            t.picture.x = anchorLeft(anchor)    ? 0
                          : anchorRight(anchor) ? W - t.picture.width
                                                : W / 2 - t.picture.width / 2;
            t.picture.y = anchorTop(anchor)      ? 0
                          : anchorBottom(anchor) ? H - t.picture.height
                                                 : H / 2 - t.picture.height / 2;
            break;
        }
    }
    t.picture.width = t.picture.width == 0 ? t.cell_width : t.picture.width;
    t.picture.height = t.picture.height == 0 ? t.cell_height : t.picture.height;
    return t;
}

// The cells of size `cell` from `origin` on, repeated both ways, that reach into [low, high).
bool cellRange(double origin, double cell, double low, double high, double& first, double& last) {
    first = std::floor((low - origin) / cell);
    last = std::ceil((high - origin) / cell) - 1;
    return last >= first && last - first < kMostCopies;
}

}  // namespace

std::vector<CPublisher::PictureRect> CPublisher::PictureCopies(unsigned char kind,
                                                               unsigned char anchor, float factor,
                                                               double picture_width,
                                                               double picture_height,
                                                               const PictureRect& box) {
    std::vector<PictureRect> copies;
    if (!(picture_width > 0 && picture_height > 0 && box.width > 0 && box.height > 0))
        return copies;
    const Tiling t = tilingOf(kind, anchor, factor, picture_width, picture_height, box);
    double first_column = 0, last_column = 0, first_row = 0, last_row = 0;
    if (!cellRange(t.origin_x, t.cell_width, box.x, box.x + box.width, first_column, last_column) ||
        !cellRange(t.origin_y, t.cell_height, box.y, box.y + box.height, first_row, last_row) ||
        (last_column - first_column + 1) * (last_row - first_row + 1) > kMostCopies)
        return copies;
    for (double row = first_row; row <= last_row; ++row)
        for (double column = first_column; column <= last_column; ++column)
            copies.push_back({t.origin_x + column * t.cell_width + t.picture.x,
                              t.origin_y + row * t.cell_height + t.picture.y, t.picture.width,
                              t.picture.height});
    return copies;
}

void CPublisher::notePathPoint(DKLONG x, DKLONG y) {
    if (!m_path_bounds) {
        m_path_bounds = tagWDKRECT{x, y, x, y};
        return;
    }
    m_path_bounds->xmin = std::min(m_path_bounds->xmin, x);
    m_path_bounds->ymin = std::min(m_path_bounds->ymin, y);
    m_path_bounds->xmax = std::max(m_path_bounds->xmax, x);
    m_path_bounds->ymax = std::max(m_path_bounds->ymax, y);
}

void CPublisher::endPaintedPath() {
    const std::optional<tagWTFMPOINT> point = m_current;
    NewPath();
    if (point) MoveTo(point->x, point->y);
}

void CPublisher::clipToPath(DKPS*, bool) {}
void CPublisher::concatTransform(const CTFMMATRIX&) {}

bool CPublisher::drawPictureCopies(const PlacedImage&, const std::vector<PictureRect>&) {
    return false;
}

bool CPublisher::publishPictureFill(DKPS* context) {
    if (context == nullptr || (context->flags & DKF_BITMAPFILL) == 0 ||
        context->bitmap_fill == nullptr || context->bitmap_fill->data == nullptr ||
        context->fill_slot == nullptr)
        return false;
    const DKBITMAPFILL& fill = *context->bitmap_fill;
    const DKBITMAPFILLDATA& data = *fill.data;
    const bool non_zero = (context->fill_slot->fore.fill_rule & 1) != 0;
    std::vector<BYTE> storage;
    PlacedImage picture;
    std::vector<PictureRect> copies;
    if (m_path_bounds && pictureFillImage(context, storage, picture)) {
        const tagWDKRECT& b = *m_path_bounds;
        const PictureRect box{static_cast<double>(b.xmin), static_cast<double>(b.ymin),
                              static_cast<double>(b.xmax) - b.xmin,
                              static_cast<double>(b.ymax) - b.ymin};
        copies = PictureCopies(data.fill_kind, fill.reference_mode, data.factor, data.width,
                               data.height, box);
    }
    if (!copies.empty()) {
        SaveState();
        clipToPath(context, non_zero);
        const bool drawn = drawPictureCopies(picture, copies);
        RestoreState();
        if (drawn) return true;
    }
    // As the raster printer does when the picture cannot be fitted: the fallback colour.
    DKCOLOUR colour = context->fill_slot->fore;
    const bool wide = context->attrs != nullptr && context->attrs->colour16 != 0;
    const auto component = [&](int shift) {
        const auto v = static_cast<std::uint16_t>((data.fallback >> shift) & 0xFF);
        return static_cast<std::uint16_t>(wide ? v * 257 : v);
    };
    colour.raw_red = component(0);
    colour.raw_green = component(8);
    colour.raw_blue = component(16);
    colour.gradient = nullptr;
    setFillColour(context, colour);
    Fill(context);
    return true;
}

}  // namespace spoolhost
