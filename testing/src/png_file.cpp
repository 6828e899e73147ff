/*
 * Writes and reads RGB pixels, three bytes each and rows packed top to bottom, as PNG and PPM
 * files. The readers answer nothing on failure. readRgbPngReduced shrinks a picture while
 * decoding, so that it holds one full-width row at a time: each row goes to a RowReducer, which
 * sums it into squares and averages them once their last row has come. Interlaced pictures are
 * decoded whole by readRgbPng and then sent through the same reducer.
 */
#include "testing/png_file.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace testing_support {

// Bytes of `rgb` beyond width * height * 3 are ignored; fewer are refused, since the rows would
// run past the vector's end.
bool writeRgbPng(const std::filesystem::path& file, int width, int height,
                 const std::vector<std::uint8_t>& rgb) {
    if (width <= 0 || height <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"),
                                                        &std::fclose);
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in the calls below by jumping back here, so this one branch frees
    // its structs for them all.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(
            png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::optional<RgbImage> readRgbPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

namespace {

// Sums the rows of an image, given top to bottom, into squares of `factor` x `factor` pixels.
class RowReducer {
public:
    RowReducer(int width, int height, int factor)
        : m_width(width), m_height(height), m_factor(factor) {
        // Rounded to the nearest square: with factor 4, width 10 gives (10 + 2) / 4 = 3 squares,
        // the last only 2 pixels wide, while width 9 gives 2 and its last column is dropped. A
        // side shorter than half a factor gives 0.
        m_small.width = (width + factor / 2) / factor;
        m_small.height = (height + factor / 2) / factor;
        m_small.rgb.assign(static_cast<std::size_t>(m_small.width) * m_small.height * 3, 0);
        m_sums.assign(static_cast<std::size_t>(m_small.width) * 3, 0);
    }

    // Rows past the last square the reduced image keeps are not needed.
    bool wants(int y) const { return y / m_factor < m_small.height; }

    // Rows must come in order from 0, one call each, because the sums are averaged and cleared
    // when a square's last row arrives.
    void addRow(int y, const std::uint8_t* rgb) {
        for (int x0 = 0; x0 < m_small.width; ++x0) {
            const int end = std::min((x0 + 1) * m_factor, m_width);
            std::uint32_t r = 0, g = 0, b = 0;
            for (int x = x0 * m_factor; x < end; ++x) {
                r += rgb[x * 3];
                g += rgb[x * 3 + 1];
                b += rgb[x * 3 + 2];
            }
            m_sums[x0 * 3] += r;
            m_sums[x0 * 3 + 1] += g;
            m_sums[x0 * 3 + 2] += b;
        }
        const int y0 = y / m_factor;
        const int top = y0 * m_factor;
        // The bottom squares may be short: with height 10 and factor 4, row 9 ends the third row
        // of squares, which has 2 rows.
        const int last = std::min(top + m_factor, m_height) - 1;
        if (y == last) finishRowOfSquares(y0, last - top + 1);
    }

    RgbImage take() { return std::move(m_small); }

private:
    void finishRowOfSquares(int y0, int rows) {
        for (int x0 = 0; x0 < m_small.width; ++x0) {
            const int columns = std::min((x0 + 1) * m_factor, m_width) - x0 * m_factor;
            // The divisor is the number of pixels really summed, so edge squares are not darkened;
            // adding half of it rounds to nearest, as a sum of 10 over 4 pixels gives (10 + 2) / 4
            // = 3.
            const auto count = static_cast<std::uint32_t>(std::max(columns * rows, 1));
            for (int c = 0; c < 3; ++c)
                m_small.rgb[(static_cast<std::size_t>(y0) * m_small.width + x0) * 3 + c] =
                    static_cast<std::uint8_t>((m_sums[x0 * 3 + c] + count / 2) / count);
        }
        // The next row of squares adds to the same sums, so they start again from 0.
        std::fill(m_sums.begin(), m_sums.end(), 0);
    }

    int m_width;
    int m_height;
    int m_factor;
    RgbImage m_small;
    std::vector<std::uint32_t> m_sums;
};

RgbImage reduceWhole(const RgbImage& image, int factor) {
    RowReducer reducer(image.width, image.height, factor);
    for (int y = 0; y < image.height && reducer.wants(y); ++y)
        reducer.addRow(y, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
    return reducer.take();
}

// Frees libpng's structs on each return of readRgbPngReduced, including the one after an error
// jump.
struct PngReading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReading() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

std::optional<RgbImage> readRgbPngReduced(const std::filesystem::path& file, int factor) {
    if (factor <= 1) return readRgbPng(file);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                       &std::fclose);
    if (!in) return std::nullopt;
    PngReading reading;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!reading.png) return std::nullopt;
    reading.info = png_create_info_struct(reading.png);
    // Declared before setjmp: an error jump then skips no destructor, and the return releases
    // their memory.
    std::optional<RowReducer> reducer;
    std::vector<std::uint8_t> row;
    if (!reading.info || setjmp(png_jmpbuf(reading.png))) return std::nullopt;
    png_init_io(reading.png, in.get());
    png_read_info(reading.png, reading.info);
    // An interlaced image has no whole row before its last pass.
    if (png_get_interlace_type(reading.png, reading.info) != PNG_INTERLACE_NONE) {
        // The header has already been consumed from `in`, so the file is opened anew by name.
        const auto whole = readRgbPng(file);
        if (!whole) return std::nullopt;
        return reduceWhole(*whole, factor);
    }
    // Every layout as 8-bit RGB.
    png_set_expand(reading.png);
    png_set_strip_16(reading.png);
    png_set_strip_alpha(reading.png);
    png_set_gray_to_rgb(reading.png);
    png_read_update_info(reading.png, reading.info);
    const auto width = static_cast<int>(png_get_image_width(reading.png, reading.info));
    const auto height = static_cast<int>(png_get_image_height(reading.png, reading.info));
    // png_read_row writes this many bytes, and `row` holds width * 3.
    if (png_get_rowbytes(reading.png, reading.info) != static_cast<std::size_t>(width) * 3)
        return std::nullopt;
    reducer.emplace(width, height, factor);
    row.resize(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height && reducer->wants(y); ++y) {
        png_read_row(reading.png, row.data(), nullptr);
        reducer->addRow(y, row.data());
    }
    return reducer->take();
}

std::optional<RgbImage> readRgbPpm(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    RgbImage image;
    in >> magic;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
    if (!(in >> image.width >> image.height >> max) || magic != "P6" || max != 255 ||
        image.width <= 0 || image.height <= 0)
        return std::nullopt;
    // Exactly one whitespace byte parts the header from the pixels; skipping more could swallow
    // pixel bytes that happen to equal a space or line break.
    in.get();
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    if (!in.read(reinterpret_cast<char*>(image.rgb.data()),
                 static_cast<std::streamsize>(image.rgb.size())))
        return std::nullopt;
    return image;
}

}  // namespace testing_support
