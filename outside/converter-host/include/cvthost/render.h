#pragma once
// Draws intermediate records into an image, so that a conversion can be looked at (as a PNG
// file) and compared with other renderers. The picture's frame fills the image.
#include <cstdint>
#include <string>
#include <vector>

#include "cvthost/record_file.h"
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

platform::Expected<RenderedImage, std::string> renderImage(const std::vector<StoredRecord>& records,
                                                           const RenderSize& size);

// The bytes of a PNG file of the image.
platform::Expected<std::vector<std::uint8_t>, std::string> encodePng(const RenderedImage& image);

// Loads the font configuration and the faces of text ahead of the first render, for programs
// that count what each render allocates (fuzzers).
void prepareRenderCaches();

// Drops the font caches rendering fills, for a program about to end (and leak checkers).
void releaseRenderCaches();

}  // namespace cvthost
