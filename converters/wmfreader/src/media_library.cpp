// The library of the reader's font and picture uses (see media.h).
#include <memory>
#include <vector>

#include "media.h"
#include "wmfreader/media_export.h"

namespace wmfreader {

struct FontSession {
    std::vector<platform::fonts::Font> open;
};

namespace {

FontSession* openFonts() { return new FontSession; }

double emHeight(FontSession* fonts, const platform::fonts::FontRequest& request) {
    auto opened = platform::fonts::Font::open(request);
    if (!opened) return -1;
    const double em = opened->metrics().height - opened->metrics().internal_leading;
    fonts->open.push_back(std::move(*opened));
    return em;
}

void closeFonts(FontSession* fonts) { delete fonts; }

}  // namespace
}  // namespace wmfreader

extern "C" WMFREADER_MEDIA_EXPORT const wmfreader::MediaEntries* wmfreaderMediaEntries() {
    static constexpr wmfreader::MediaEntries kEntries{
        wmfreader::openFonts, wmfreader::emHeight, wmfreader::closeFonts,
        platform::pictures::recognisePicture, platform::pictures::decodePicture};
    return &kEntries;
}
