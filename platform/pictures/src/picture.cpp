/*
 * Turns the bytes of a picture into a bitmap by matching their signature and passing them to the
 * decoder for that format. The decoders come as a table of function pointers from a separate
 * module, which is loaded when the first recognised picture arrives. Bytes that match no signature
 * are refused before that, so they never cause a load. If the module can't be had, recognised
 * pictures come back as Unsupported.
 */
#include "platform/pictures/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "decoders.h"
#include "platform/base/library.h"
#include "platform/base/paths.h"

namespace platform::pictures {
namespace {

// The codec module, loaded once for the process and never unloaded; null when it cannot be.
const Decoders* codecs() {
    // The initialiser of a function's static runs once, even with several threads calling. A
    // failed load is remembered too: later calls get null without trying again.
    static const Decoders* const loaded = []() -> const Decoders* {
        const auto folder = moduleFolder(reinterpret_cast<const void*>(&codecs));
        auto library = Library::open(folder / kCodecModuleFile, Library::Binding::Lazy);
        if (!library) return nullptr;
        auto* entry = reinterpret_cast<DecodersFunction*>(library->symbol(kDecodersSymbol));
        if (entry == nullptr) return nullptr;
        // The table and the functions it points to live inside the module, while library is a
        // local of this lambda, so the module must stay mapped after it ends.
        library->keepLoaded();
        return entry();
    }();
    return loaded;
}

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 3> kJpegStart{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 6> kGif87{'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> kGif89{'G', 'I', 'F', '8', '9', 'a'};
// The number 42 as 16 bits, low byte first here and high byte first below. BigTIFF has 43 in its
// place and does not match.
constexpr std::array<std::uint8_t, 4> kTiffLittle{'I', 'I', 42, 0};
constexpr std::array<std::uint8_t, 4> kTiffBig{'M', 'M', 0, 42};

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
    // The size is tested first, so a head shorter than the signature is a mismatch and is not read
    // past its end.
    return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

std::optional<PictureFormat> recognisePicture(std::span<const std::uint8_t> head) {
    if (startsWith(head, kPngSignature)) return PictureFormat::Png;
    if (startsWith(head, kJpegStart)) return PictureFormat::Jpeg;
    if (startsWith(head, kGif87) || startsWith(head, kGif89)) return PictureFormat::Gif;
    if (startsWith(head, kTiffLittle) || startsWith(head, kTiffBig)) return PictureFormat::Tiff;
    return std::nullopt;
}

Expected<Dib24, PictureError> decodePicture(std::span<const std::uint8_t> bytes,
                                            const PictureLimits& limits) {
    // Recognition comes before codecs() so that unknown data does not load the image libraries.
    const auto format = recognisePicture(bytes);
    if (!format) return Unexpected{PictureError::Unrecognised};
    const Decoders* decoders = codecs();
    // Without its decoders no format can be read here.
    if (decoders == nullptr) return Unexpected{PictureError::Unsupported};
    switch (*format) {
        case PictureFormat::Png:
            return decoders->png(bytes, limits);
        case PictureFormat::Jpeg:
            return decoders->jpeg(bytes, limits);
        case PictureFormat::Gif:
            return decoders->gif(bytes, limits);
        case PictureFormat::Tiff:
            return decoders->tiff(bytes, limits);
    }
    // Each enumerator returns above; this covers a format value outside them and gives the
    // function a result on that path.
    return Unexpected{PictureError::Unrecognised};
}

}  // namespace platform::pictures
