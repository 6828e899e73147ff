#pragma once
// Draws intermediate records into an image, so that a conversion can be looked at (as a PNG
// file) and compared with other renderers. The picture's frame fills the image.
#include <cstdint>
#include <string>
#include <vector>

#include "cvthost/record_file.h"
#include "cvthost/render_export.h"
#include "platform/base/expected.h"

namespace cvthost {

struct RenderSize {
    int width = 0;  // 0: from the frame's aspect and `longest`
    int height = 0;
    int longest = 800;
    // Frame the drawn content instead of the picture's frame, as renderers that scan the
    // drawing for its extent do.
    bool fit_drawing = false;
};

// An image the records were drawn into: pixels 0x00RRGGBB (cairo's RGB24), row by row.
struct RenderedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

CVTHOST_RENDER_EXPORT platform::Expected<RenderedImage, std::string> renderImage(
    const std::vector<StoredRecord>& records, const RenderSize& size);

// The bytes of a PNG file of the image.
CVTHOST_RENDER_EXPORT platform::Expected<std::vector<std::uint8_t>, std::string> encodePng(
    const RenderedImage& image);

// Loads the font configuration and the faces of text ahead of the first render, for programs
// that count what each render allocates (fuzzers).
CVTHOST_RENDER_EXPORT void prepareRenderCaches();

// Drops the font caches rendering fills, for a program about to end (and leak checkers).
CVTHOST_RENDER_EXPORT void releaseRenderCaches();

// The functions above, for a program that loads the render library by its path only when it
// renders: the library brings cairo, fontconfig and X11's libraries, which take longer to load
// than a whole conversion.
struct RenderEntries {
    decltype(&renderImage) render_image;
    decltype(&encodePng) encode_png;
    decltype(&releaseRenderCaches) release_caches;
};
inline constexpr char kRenderEntriesName[] = "cvthostRenderEntries";

}  // namespace cvthost

extern "C" CVTHOST_RENDER_EXPORT const cvthost::RenderEntries* cvthostRenderEntries();
