#include "png_file.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/replacing_file.h"
#include "platform/gdi/device.h"
#include "surface.h"

namespace platform::gdi {

namespace {

// A page is written for speed: zlib's fastest level over rows filtered by the one "up" filter.
// On 300-dpi pages this writes about three times as fast as libpng's defaults (every filter
// tried on every row, level 6), for files from one and a half to two and a half times as large;
// the pixels are the same.
constexpr int kCompressionLevel = 1;
constexpr int kRowFilter = PNG_FILTER_UP;

// libpng's writes gathered into pieces of a replacing file: the page appears whole or not at all.
class PngSink {
public:
    explicit PngSink(ReplacingFile& file) : m_file(file) { m_pending.reserve(kPiece); }

    static void onWrite(png_structp png, png_bytep data, png_size_t length) {
        auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
        sink->m_pending.append(reinterpret_cast<const char*>(data), length);
        if (sink->m_pending.size() >= kPiece) sink->flush();
    }
    static void onFlush(png_structp) {}  // the file is flushed once, at its commit

    bool flush() {
        const bool ok = m_file.write(m_pending);
        m_pending.clear();
        return ok;
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;
    ReplacingFile& m_file;
    std::string m_pending;
};

// libpng's part, in a function of its own: its errors come back here through longjmp, with
// nothing of this frame's to lose.
bool encode(png_structp png, png_infop info, PngSink& sink, int width, int height,
            PngRowLayout layout, const std::function<const std::uint8_t*(int y)>& row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, &sink, &PngSink::onWrite, &PngSink::onFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_write_info(png, info);
    if (layout == PngRowLayout::Bgr24) {
        png_set_bgr(png);
    } else {
        // A colour's bytes in memory are red, green, blue and a fourth that libpng drops.
        static_assert(std::endian::native == std::endian::little);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < height; ++y) png_write_row(png, row(y));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Expected<bool, PathError> writePngRows(const std::filesystem::path& file, int width, int height,
                                       PngRowLayout layout,
                                       const std::function<const std::uint8_t*(int y)>& row,
                                       Existing existing) {
    const auto unmade = [&] {
        return Unexpected{
            PathError{ERROR_CANTWRITE, file.string() + ": the image could not be made"}};
    };
    if (width <= 0 || height <= 0) return unmade();
    // Under the one rule of every output: never through another user's link, never into a
    // device, and 0644 whatever the umask, as the documents beside the pages.
    auto out = ReplacingFile::create(file, 0644, false, existing);
    if (!out) return Unexpected{out.error()};
    PngSink sink(*out);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = png && info && encode(png, info, sink, width, height, layout, row);
    png_destroy_write_struct(&png, &info);
    // A write that failed meanwhile is the reason, not the encoder that went on without it.
    if (!sink.flush() || (encoded && !out->commit())) return Unexpected{out->failure()};
    if (!encoded) return unmade();
    return true;
}

Expected<bool, PathError> writeSurfaceRows(const Surface& s, const std::filesystem::path& file,
                                           Existing existing) {
    if (s.bitsPerPixel() == 24)
        return writePngRows(
            file, s.width(), s.height(), PngRowLayout::Bgr24, [&](int y) { return s.row(y); },
            existing);
    std::vector<COLORREF> colours(static_cast<std::size_t>(std::max(s.width(), 0)));
    return writePngRows(
        file, s.width(), s.height(), PngRowLayout::Rgbx32,
        [&](int y) {
            s.rowColours(y, colours.data());
            return reinterpret_cast<const std::uint8_t*>(colours.data());
        },
        existing);
}

PageImage::PageImage(const Surface* surface) : m_surface(surface) {
    if (!surface) return;
    const auto& table = surface->colourTable();
    const std::size_t colours = surface->indexed() ? table.size() : 0;
    m_info.resize(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = surface->width();
    header.biHeight = surface->topDown() ? -surface->height() : surface->height();
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(surface->bitsPerPixel());
    header.biClrUsed = static_cast<DWORD>(colours);
    std::memcpy(m_info.data(), &header, sizeof header);
    if (colours > 0)
        std::memcpy(m_info.data() + sizeof header, table.data(), colours * sizeof(RGBQUAD));
}

int PageImage::width() const { return m_surface ? m_surface->width() : 0; }
int PageImage::height() const { return m_surface ? m_surface->height() : 0; }
const void* PageImage::bits() const { return m_surface ? m_surface->bits() : nullptr; }

Expected<bool, PathError> PageImage::writePng(const std::filesystem::path& file,
                                              Existing existing) const {
    if (!m_surface)
        return Unexpected{PathError{ERROR_CANTWRITE, file.string() + ": the page has no image"}};
    return writeSurfaceRows(*m_surface, file, existing);
}

}  // namespace platform::gdi
