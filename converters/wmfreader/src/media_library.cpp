// The library of the reader's font and picture uses (see media.h).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "media.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/gdi.h"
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

// Header fields of an enhanced metafile (EMR_HEADER).
constexpr std::size_t kFrame = 24;        // left, top, right, bottom in 0.01 mm
constexpr std::size_t kDevice = 72;       // the reference device in pixels
constexpr std::size_t kMillimetres = 80;  // and in millimetres
constexpr std::size_t kHeaderBytes = 88;

struct EnhancedMetafileTraits {
    static constexpr HENHMETAFILE empty() { return nullptr; }
    static void close(HENHMETAFILE metafile) { DeleteEnhMetaFile(metafile); }
};

std::optional<RenderedPicture> renderEnhanced(std::span<const std::uint8_t> bytes,
                                              const platform::pictures::PictureLimits& limits) {
    if (bytes.size() < kHeaderBytes || !isEnhancedMetafile(bytes) || bytes.size() > 0xFFFFFFFFu)
        return std::nullopt;
    const auto i32 = [&](std::size_t at) { return platform::i32At(bytes, at); };
    const double frame_width = static_cast<double>(i32(kFrame + 8)) - i32(kFrame);
    const double frame_height = static_cast<double>(i32(kFrame + 12)) - i32(kFrame + 4);
    // Records are in the reference device's pixels; a header without one is taken as 96 dpi.
    const auto scale = [](std::int32_t pixels, std::int32_t millimetres) {
        return pixels > 0 && millimetres > 0 ? pixels / (millimetres * 100.0) : 96.0 / 2540.0;
    };
    const double sx = scale(i32(kDevice), i32(kMillimetres));
    const double sy = scale(i32(kDevice + 4), i32(kMillimetres + 4));
    const double w = std::round(frame_width * sx), h = std::round(frame_height * sy);
    const double w96 = std::round(frame_width * 96 / 2540),
                 h96 = std::round(frame_height * 96 / 2540);
    const auto fits = [&](double a, double b) {
        return a >= 1 && b >= 1 && a <= limits.max_side && b <= limits.max_side &&
               a * b <= static_cast<double>(limits.max_pixels);
    };
    // The picture's size in the reference device's pixels becomes the DC's window extent: one
    // beyond GDI's coordinate range (2^27) is refused.
    constexpr double kLargestReference = 1 << 27;
    if (w < 1 || h < 1 || w > kLargestReference || h > kLargestReference || !fits(w96, h96))
        return std::nullopt;
    // A picture larger than the limits at its reference device's resolution (a whole page
    // recorded against a 600 dpi printer) is drawn at the highest resolution within them.
    const double shrink =
        std::min({1.0, std::sqrt(static_cast<double>(limits.max_pixels) / (w * h)),
                  limits.max_side / w, limits.max_side / h});
    const double drawn_w = shrink < 1 ? std::max(1.0, std::floor(w * shrink)) : w;
    const double drawn_h = shrink < 1 ? std::max(1.0, std::floor(h * shrink)) : h;
    if (!fits(drawn_w, drawn_h)) return std::nullopt;
    const auto width = static_cast<int>(drawn_w), height = static_cast<int>(drawn_h);

    platform::UniqueHandle<EnhancedMetafileTraits> metafile(
        SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    platform::gdi::UniqueDc dc(CreateCompatibleDC(nullptr));
    if (!metafile || !dc) return std::nullopt;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // rows bottom-up, as the picture decoders give them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    platform::gdi::UniqueObject<HBITMAP> bitmap(
        CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!bitmap) return std::nullopt;
    const HGDIOBJ previous = SelectObject(dc.get(), bitmap.get());
    PatBlt(dc.get(), 0, 0, width, height, WHITENESS);
    // The player fits the picture frame to the bitmap.
    const RECT target{0, 0, width, height};
    // Records the player does not know are left out; the rest of the picture still shows.
    PlayEnhMetaFile(dc.get(), metafile.get(), &target);
    RenderedPicture out{{}, static_cast<std::uint32_t>(w96), static_cast<std::uint32_t>(h96)};
    out.bitmap.width = static_cast<std::uint32_t>(width);
    out.bitmap.height = static_cast<std::uint32_t>(height);
    out.bitmap.stride = (out.bitmap.width * 3 + 3) & ~3u;
    out.bitmap.bits.resize(std::size_t{out.bitmap.stride} * out.bitmap.height);
    SelectObject(dc.get(), previous);
    if (GetDIBits(dc.get(), bitmap.get(), 0, static_cast<UINT>(height), out.bitmap.bits.data(),
                  &info, DIB_RGB_COLORS) != height)
        return std::nullopt;
    return out;
}

}  // namespace
}  // namespace wmfreader

extern "C" WMFREADER_MEDIA_EXPORT const wmfreader::MediaEntries* wmfreaderMediaEntries() {
    static constexpr wmfreader::MediaEntries kEntries{wmfreader::openFonts,
                                                      wmfreader::emHeight,
                                                      wmfreader::closeFonts,
                                                      platform::pictures::recognisePicture,
                                                      platform::pictures::decodePicture,
                                                      wmfreader::renderEnhanced};
    return &kEntries;
}
