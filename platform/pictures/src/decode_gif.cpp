// GIF through giflib: the first image of the file on its logical screen's background of white,
// its transparent colour white too, as a picture on an empty page shows it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "decoders.h"

namespace platform::pictures {
namespace {

// A read cursor over bytes the caller owns. The position never passes bytes.size(), since readFrom
// advances it by no more than what is left, and the subtraction there relies on that.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// giflib's read callback. Near the end it hands over fewer bytes than asked for, which giflib
// takes as a failed read, so cut data surfaces as GIF_ERROR in decodeGif.
int readFrom(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)),
                                                source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// DGifCloseFile frees the handle. Its error code is dropped, as the result of the decode is
// settled by then.
struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The rows of an interlaced image arrive in four passes.
std::vector<int> rowOrder(int height, bool interlaced) {
    // Entry i is the image row that the i-th decoded line belongs to. For 9 interlaced rows the
    // passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7.
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int kStart[4] = {0, 4, 2, 1};
    constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    return rows;
}

}  // namespace

Expected<Dib24, PictureError> decodeGif(std::span<const std::uint8_t> bytes,
                                        const PictureLimits& limits) {
    Source source{bytes};
    int error = 0;
    const std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&source, readFrom, &error));
    if (!gif) return Unexpected{PictureError::Malformed};
    // Holds the index from the latest graphics control block before the image; a block without
    // transparency sets it back to NO_TRANSPARENT_COLOR.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return Unexpected{PictureError::Malformed};
        if (record == TERMINATE_RECORD_TYPE) return Unexpected{PictureError::Malformed};
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return Unexpected{PictureError::Malformed};
            // giflib puts the length of a sub-block in block[0] and its data after it.
            GraphicsControlBlock control{};
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            // The remaining sub-blocks have to be read up to the terminator, where giflib sets
            // block to null, before the next record type can be read.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return Unexpected{PictureError::Malformed};
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Unexpected{PictureError::Malformed};
        break;
    }
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr || desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
        return Unexpected{PictureError::Malformed};
    // The picture is the logical screen; the image may cover part of it.
    const auto width = static_cast<std::uint32_t>(std::max(gif->SWidth, desc.Left + desc.Width));
    // Taking the larger of the two keeps every later write inside the bitmap: a screen 10 high
    // with an image 8 high at Top 4 gives 12 rows.
    const auto height = static_cast<std::uint32_t>(std::max(gif->SHeight, desc.Top + desc.Height));
    auto dib = blankDib(width, height, limits);
    if (!dib) return dib;
    std::fill(dib->bits.begin(), dib->bits.end(), std::uint8_t{0xFF});
    // The fill above whitened the padding too, which Dib24 wants as zeros. At width 3 the stride
    // is 12, so bytes 9 to 11 of each row are cleared.
    for (std::uint32_t y = 0; y < height; ++y)
        std::fill_n(dib->bits.begin() + std::size_t{y} * dib->stride + std::size_t{width} * 3,
                    dib->stride - std::size_t{width} * 3, std::uint8_t{0});
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    for (const int y : rowOrder(desc.Height, desc.Interlace)) {
        if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
            return Unexpected{PictureError::Malformed};
        // Bottom-up rows.
        std::uint8_t* row =
            dib->bits.data() +
            std::size_t{height - 1 - static_cast<std::uint32_t>(desc.Top + y)} * dib->stride;
        for (int x = 0; x < desc.Width; ++x) {
            const int index = line[static_cast<std::size_t>(x)];
            // Skipped pixels keep the white laid down before. An index past the end of the palette
            // has no colour to look up.
            if (index == transparent || index >= colours->ColorCount) continue;
            const GifColorType& c = colours->Colors[index];
            std::uint8_t* pixel = row + 3 * static_cast<std::size_t>(desc.Left + x);
            pixel[0] = c.Blue;
            pixel[1] = c.Green;
            pixel[2] = c.Red;
        }
    }
    return dib;
}

}  // namespace platform::pictures
