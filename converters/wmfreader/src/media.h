#pragma once
// The reader's uses of the platform's fonts and picture decoders, in a library of their own that
// the reader loads on first need: most metafiles have neither text to measure nor a picture to
// decode, and fontconfig, FreeType, libpng and libjpeg take longer to load than a whole
// conversion.
#include <cstdint>
#include <span>

#include "platform/fonts/font.h"
#include "platform/pictures/picture.h"

namespace wmfreader {

// Faces opened for one pass, kept open so that the platform's font library starts once.
struct FontSession;

struct MediaEntries {
    FontSession* (*open_fonts)();
    // The em height of the face the platform matches to the request: its cell height less its
    // internal leading. Negative when no face opens.
    double (*em_height)(FontSession* fonts, const platform::fonts::FontRequest& request);
    void (*close_fonts)(FontSession* fonts);
    decltype(&platform::pictures::recognisePicture) recognise_picture;
    decltype(&platform::pictures::decodePicture) decode_picture;
};

inline constexpr char kMediaEntriesName[] = "wmfreaderMediaEntries";

// The entries, from the library beside the reader, loaded on the first call (or from the
// process, when it was linked with them); null when the library cannot be loaded.
const MediaEntries* media();

}  // namespace wmfreader
