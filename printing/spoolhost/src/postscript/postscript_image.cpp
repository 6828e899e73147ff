// Placed bitmaps in PostScript output: level-2 colorimage of 8-bit RGB samples in ASCII85, put
// where the drawing library placed the bitmap on the device.
#include <algorithm>
#include <cmath>
#include <vector>

#include "device/embedded_data.h"
#include "platform/gdi/dib_header.h"
#include "postscript/postscript_publisher.h"

namespace spoolhost {
namespace {

// Source bytes per ASCII85 piece: a multiple of four, so that only the last piece ends short.
constexpr std::size_t kPieceBytes = 4000;

// Source bytes per ASCII85 string of a picture kept for several copies: PostScript strings hold
// at most 65535 bytes.
constexpr std::size_t kStringBytes = 15 * kPieceBytes;

// Tiles of a texture fill beyond this many are not drawn (the fill's colour is).
constexpr double kMostTiles = 40000;

// The DIB's pixels as R, G, B bytes, top row first; empty for a layout this does not read or a
// picture of more pixels than any output expands.
std::vector<BYTE> rgbRows(const BITMAPINFO* info, const void* rows) {
    const auto h = platform::gdi::readDibHeader(info, DIB_RGB_COLORS);
    if (!h) return {};
    const int bits = h->bit_count;
    if (h->compression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return {};
    if (h->pixels() > platform::gdi::kDibMostPixels) return {};
    const std::size_t width = static_cast<std::size_t>(h->width);
    const std::size_t height = static_cast<std::size_t>(h->height);
    const std::size_t stride = h->stride();
    const auto* source = static_cast<const BYTE*>(rows);
    std::vector<BYTE> out;
    out.reserve(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        const BYTE* row = source + stride * (h->top_down ? y : height - 1 - y);
        for (std::size_t x = 0; x < width; ++x) {
            if (bits == 24) {
                out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                continue;
            }
            const std::size_t bit = x * bits;
            const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            const COLORREF colour = h->colour(index);
            out.insert(out.end(), {GetRValue(colour), GetGValue(colour), GetBValue(colour)});
        }
    }
    return out;
}

}  // namespace

// The linear part with nine significant digits: a scale of a thousandth and below must not
// round to nothing.
void CPostScriptPublisher::concatTransform(const CTFMMATRIX& change) {
    const bool translated = (change.flags & TFM_NOTRANSLATE) == 0;
    SendPostScript("[%.9g %.9g %.9g %.9g %f %f] concat\n", change.a, change.b, change.c, change.d,
                   translated ? change.tx : 0.0, translated ? change.ty : 0.0);
}

// Back to the page's device space, where the library placed its bitmaps and tiles.
void CPostScriptPublisher::undoTransform() {
    CTFMMATRIX saved;
    auto* device = dynamic_cast<CGraphicsInterface*>(GetDevice());
    if (device != nullptr && device->GetSavedTransform(&saved) != 0) concatTransform(saved);
}

// A mask clips the image to the pixels it shows, drawn in the image's pixels.
void CPostScriptPublisher::placeImage(DKPS* context, const PlacedImage& image) {
    const std::vector<BYTE> samples = rgbRows(image.info, image.rows);
    if (samples.empty()) return;
    const int width = image.info->bmiHeader.biWidth;
    const int height = static_cast<int>(samples.size() / 3 / static_cast<std::size_t>(width));
    SaveState();
    undoTransform();
    SendPostScript("%d %d tr %lu %lu sc\n", image.x, image.y,
                   static_cast<unsigned long>(image.width),
                   static_cast<unsigned long>(image.height));
    bool shows = true;
    if (image.mask != nullptr) {
        SendPostScript("1 %d div 1 %d div sc\n", width, height);
        shows = clipToMask(context, image, false);
        SendPostScript("%d %d sc\n", width, height);
    }
    if (shows) sendImage(samples, width, height);
    RestoreState();
}

void CPostScriptPublisher::sendImage(const std::vector<BYTE>& samples, int width, int height) {
    SendPostScript("%d %d 8 [%d 0 0 %d 0 0] currentfile /ASCII85Decode filter false 3 colorimage\n",
                   width, height, width, height);
    std::vector<BYTE> piece;
    for (std::size_t at = 0; at < samples.size(); at += kPieceBytes) {
        const std::size_t n = std::min(kPieceBytes, samples.size() - at);
        piece.assign(samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.begin() + static_cast<std::ptrdiff_t>(at + n));
        piece.resize(n * 5 / 4 + n / 60 + 8);
        encodeAscii85InPlace(piece.data(), n, piece.size());
        SendText(reinterpret_cast<const char*>(piece.data()));
        SendText("\n");
    }
    SendText("~>\n");
}

// The tile's picture is sent once and drawn at every copy that meets the box.
bool CPostScriptPublisher::fillWithTiles(DKPS* context, const PlacedImage& tile,
                                         const tagWDKRECT& box, bool non_zero) {
    const double across = std::ceil((box.xmax + 1.0 - tile.x) / tile.width);
    const double down = std::ceil((box.ymax + 1.0 - tile.y) / tile.height);
    if (across < 1 || down < 1 || across * down > kMostTiles) return false;
    std::vector<PictureRect> copies;
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column)
            copies.push_back({static_cast<double>(tile.x) + column * double(tile.width),
                              static_cast<double>(tile.y) + row * double(tile.height),
                              static_cast<double>(tile.width), static_cast<double>(tile.height)});
    SaveState();
    clipToPath(context, non_zero);
    undoTransform();
    const bool drawn = drawPictureCopies(tile, copies);
    RestoreState();
    return drawn;
}

void CPostScriptPublisher::clipToPath(DKPS*, bool non_zero) {
    SendPostScript(non_zero ? "clip\n" : "eoclip\n");
}

// The samples go once into an array of strings that each copy's colorimage reads from its start.
bool CPostScriptPublisher::drawPictureCopies(const PlacedImage& picture,
                                             const std::vector<PictureRect>& copies) {
    const std::vector<BYTE> samples = rgbRows(picture.info, picture.rows);
    if (samples.empty()) return false;
    const int width = picture.info->bmiHeader.biWidth;
    const int height = static_cast<int>(samples.size() / 3 / static_cast<std::size_t>(width));
    SendPostScript("3 dict begin /pfd [\n");
    std::vector<BYTE> piece;
    for (std::size_t at = 0; at < samples.size(); at += kPieceBytes) {
        const std::size_t n = std::min(kPieceBytes, samples.size() - at);
        if (at % kStringBytes == 0) SendText("<~");
        piece.assign(samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.begin() + static_cast<std::ptrdiff_t>(at + n));
        piece.resize(n * 5 / 4 + n / 60 + 8);
        encodeAscii85InPlace(piece.data(), n, piece.size());
        SendText(reinterpret_cast<const char*>(piece.data()));
        SendText((at + n) % kStringBytes == 0 || at + n == samples.size() ? "~>\n" : "\n");
    }
    SendPostScript(
        "] def\n/pfc { gs tr sc /pfn 0 def %d %d 8 [%d 0 0 %d 0 0] { pfd pfn get /pfn pfn 1 add "
        "def } false 3 colorimage gr } def\n",
        width, height, width, height);
    for (const PictureRect& copy : copies)
        SendPostScript("%f %f %f %f pfc\n", copy.width, copy.height, copy.x, copy.y);
    SendPostScript("end\n");
    return true;
}

}  // namespace spoolhost
