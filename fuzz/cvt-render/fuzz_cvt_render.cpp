#include <cstdint>
#include <cstdlib>

#include "cvthost/record_file.h"
#include "cvthost/render.h"

namespace {

// cairo and fontconfig keep their font caches for the life of the process. They are loaded
// before the first input, so that what an input allocates is its own, and dropped at exit, so
// that the leak checker sees only what a render really lost.
void keepFontCachesOutOfTheCount() {
    static const bool registered = [] {
        cvthost::prepareRenderCaches();
        return std::atexit([] { cvthost::releaseRenderCaches(); }) == 0;
    }();
    (void)registered;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    keepFontCachesOutOfTheCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    keepFontCachesOutOfTheCount();
    const auto records = cvthost::readRecordFile({data, size});
    if (!records) return 0;
    // A small image keeps each run quick; the length's parity picks the framing, so both the
    // picture's frame and the drawn extent are reached.
    cvthost::RenderSize image_size;
    image_size.longest = 64;
    image_size.fit_drawing = size % 2 == 1;
    const auto image = cvthost::renderImage(*records, image_size);
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) * image->height)
        std::abort();
    return 0;
}
