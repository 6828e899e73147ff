#pragma once
// The reader's uses of the platform's fonts and picture decoders, in a library of their own that
// the reader loads on first need: most metafiles have neither text to measure nor a picture to
// decode, and fontconfig, FreeType, libpng and libjpeg take longer to load than a whole
// conversion.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/fonts/font.h"
#include "platform/pictures/picture.h"

namespace wmfreader {

// Faces opened for one pass, kept open so that the platform's font library starts once.
struct FontSession;

// An enhanced metafile played into a bitmap at its reference device's resolution (lowered until
// the bitmap fits the limits), and the picture's size at 96 dots an inch.
struct RenderedPicture {
    platform::pictures::Dib24 bitmap;
    std::uint32_t width;
    std::uint32_t height;
};

// True when the first bytes are an enhanced metafile's header record: type 1 and the signature
// " EMF" at byte 40.
inline bool isEnhancedMetafile(std::span<const std::uint8_t> head) {
    static constexpr std::uint8_t kType[4] = {1, 0, 0, 0};
    static constexpr std::uint8_t kSignature[4] = {' ', 'E', 'M', 'F'};
    return head.size() >= 44 && std::equal(kType, kType + 4, head.begin()) &&
           std::equal(kSignature, kSignature + 4, head.begin() + 40);
}

struct MediaEntries {
    FontSession* (*open_fonts)();
    // The em height of the face the platform matches to the request: its cell height less its
    // internal leading. Negative when no face opens.
    double (*em_height)(FontSession* fonts, const platform::fonts::FontRequest& request);
    void (*close_fonts)(FontSession* fonts);
    decltype(&platform::pictures::recognisePicture) recognise_picture;
    decltype(&platform::pictures::decodePicture) decode_picture;
    // Nothing when the metafile cannot be read or its size at 96 dots an inch exceeds the limits.
    std::optional<RenderedPicture> (*render_enhanced)(
        std::span<const std::uint8_t> bytes, const platform::pictures::PictureLimits& limits);
};

inline constexpr char kMediaEntriesName[] = "wmfreaderMediaEntries";

// The entries, from the library beside the reader, loaded on the first call (or from the
// process, when it was linked with them); null when the library cannot be loaded.
const MediaEntries* media();

}  // namespace wmfreader
