#pragma once
// Draws intermediate records into a PNG file, so that a conversion can be looked at and
// compared with other renderers. The picture's frame fills the image.
#include <string>
#include <vector>

#include "cvthost/record_file.h"
#include "platform/base/expected.h"

namespace cvthost {

struct RenderSize {
    int width = 0;   // 0: from the frame's aspect and `longest`
    int height = 0;
    int longest = 800;
    // Frame the drawn content instead of the picture's frame, as renderers that scan the
    // drawing for its extent do.
    bool fit_drawing = false;
};

platform::Expected<bool, std::string> renderRecords(const std::vector<StoredRecord>& records, const RenderSize& size,
                                                    const std::string& png_file);

// Drops the font caches rendering fills, for a program about to end (and leak checkers).
void releaseRenderCaches();

}  // namespace cvthost
