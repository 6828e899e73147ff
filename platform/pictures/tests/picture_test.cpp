/*
 * Checks recognition and decoding against small pictures that the helpers build in memory with the
 * same image libraries, so no sample files are needed. The helpers take pixels top row first,
 * while the decoded bitmap is bottom-up with blue first, so expected values are turned round by
 * hand or read through bgrAt. Lossless formats are compared byte for byte and JPEG within a
 * tolerance. One test depends on the state of the process: it can check the late loading of the
 * codec module only if no earlier test has decoded a picture.
 */
#include "platform/pictures/picture.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "testing/temp_dir.h"

using platform::pictures::decodePicture;
using platform::pictures::Dib24;
using platform::pictures::PictureError;
using platform::pictures::PictureFormat;
using platform::pictures::PictureLimits;
using platform::pictures::recognisePicture;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A GIF of palette indexes, rows top first, made with giflib. An interlaced one gets its rows in
// the four passes that the format asks for.
Bytes gif(int width, int height, const std::vector<GifColorType>& palette, const Bytes& indexes,
          int transparent = NO_TRANSPARENT_COLOR, bool interlaced = false) {
    Bytes out;
    int error = 0;
    // The address of the output vector travels as UserData, and the callback appends each chunk to
    // it.
    GifFileType* file = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* b, int n) {
            auto* sink = static_cast<Bytes*>(g->UserData);
            sink->insert(sink->end(), b, b + n);
            return n;
        },
        &error);
    EXPECT_NE(file, nullptr);
    // Has to come before the screen descriptor, since giflib writes the version signature along
    // with that.
    EGifSetGifVersion(file, true);
    // GifMakeMapObject accepts only a power of two as the number of colours; the palettes in these
    // tests have 4 or 2.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), palette.data());
    EXPECT_EQ(EGifPutScreenDesc(file, width, height, 8, 0, map), GIF_OK);
    // The control block has to precede the image descriptor, because it applies to the image that
    // follows it and the decoder stops at the first image.
    if (transparent != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparent};
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        EXPECT_EQ(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block), GIF_OK);
    }
    // The null colour map gives the image no palette of its own, so the decoder has to fall back
    // to the screen's.
    EXPECT_EQ(EGifPutImageDesc(file, 0, 0, width, height, interlaced, nullptr), GIF_OK);
    std::vector<int> order;
    if (interlaced) {
        // Spelled out here rather than shared with the decoder, so that a mistake in its row order
        // shows. Nine rows are written as 0, 8, 4, 2, 6, 1, 3, 5, 7.
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < height; y += step) order.push_back(y);
    } else {
        for (int y = 0; y < height; ++y) order.push_back(y);
    }
    for (int y : order) {
        std::vector<GifPixelType> line(indexes.begin() + y * width,
                                       indexes.begin() + (y + 1) * width);
        EXPECT_EQ(EGifPutLine(file, line.data(), width), GIF_OK);
    }
    // giflib made its own copy of the map for the screen descriptor, so this one is still ours to
    // free.
    GifFreeMapObject(map);
    // Closing writes the trailer through the callback, so the output is complete only after this
    // call.
    EXPECT_EQ(EGifCloseFile(file, &error), GIF_OK);
    return out;
}

// A TIFF of RGB pixels, rows top first, written by libtiff.
Bytes tiffOf(std::uint32_t width, std::uint32_t height, const Bytes& rgb,
             std::uint16_t compression) {
    const testing_support::TempDir dir;
    const auto path = dir.path() / "picture.tif";
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    // Puts the whole picture into one strip.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The row is copied because TIFFWriteScanline takes a non-const buffer. For a width of 3,
        // row 1 is bytes 9 to 17 of rgb.
        Bytes row(rgb.begin() + 3 * width * y, rgb.begin() + 3 * width * (y + 1));
        EXPECT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
    }
    // The directory reaches the file by the time of the close, so reading it back has to wait
    // until here.
    TIFFClose(out);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}

// A PNG of the given libpng format (PNG_FORMAT_RGB, _RGBA, _GRAY), rows top first.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint32_t format, const Bytes& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // A first pass that only measures. It is a libpng macro that takes the address of image and
    // size itself, hence no & here. The row stride of 0 means tightly packed rows.
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    // The write stores the number of bytes it used in size, so the buffer is trimmed to that.
    out.resize(size);
    return out;
}

// A JPEG whose pixel at (x, y), counted from the top, is pixel(x, y); `tune` may change the
// compressor's settings (progression, scans) before it starts.
Bytes jpeg(int width, int height, J_COLOR_SPACE space, int components,
           const std::function<Bytes(int x, int y)>& pixel,
           const std::function<void(jpeg_compress_struct&)>& tune = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The standard error handler ends the process on a fatal error, so the settings passed in have
    // to be valid ones.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer to start from, libjpeg allocates the output with malloc and grows it as
    // needed; the matching free is at the end.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults are derived from in_color_space, so that is set first. They also overwrite
    // earlier settings, which is why tune runs after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (tune) tune(info);
    jpeg_start_compress(&info, TRUE);
    Bytes row;
    while (info.next_scanline < info.image_height) {
        row.clear();
        for (int x = 0; x < width; ++x) {
            const Bytes p = pixel(x, static_cast<int>(info.next_scanline));
            row.insert(row.end(), p.begin(), p.end());
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    // The pointer and the size are final only once jpeg_finish_compress has flushed the output.
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// Top half red, bottom half blue.
Bytes redOverBlue(int x, int y) {
    (void)x;
    // The split is fixed at row 8, so a picture of 16 rows has two halves and one of 8 rows is red
    // throughout.
    return y < 8 ? Bytes{255, 0, 0} : Bytes{0, 0, 255};
}

// Blue, green, red of the pixel at (x, y) counted from the top.
Bytes bgrAt(const Dib24& dib, std::uint32_t x, std::uint32_t y) {
    // Flips y, as the bitmap starts with its bottom row: in a 16 × 16 picture, (3, 2) is in stored
    // row 13, at byte 13 * 48 + 9 = 633.
    const std::uint8_t* p =
        dib.bits.data() + static_cast<std::size_t>(dib.height - 1 - y) * dib.stride + 3 * x;
    return {p[0], p[1], p[2]};
}

void expectNear(const Bytes& got, const Bytes& want, int tolerance) {
    // Stops here when the sizes differ, so the loop does not index past the end of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

}  // namespace

TEST(Pictures, RecognisesItsFormatsOnly) {
    struct Case {
        const char* name;
        Bytes head;
        std::optional<PictureFormat> want;
    };
    // The near misses matter as much as the hits: a GIF version that does not exist, the 43 of
    // BigTIFF, a PNG signature cut after 4 bytes, and no bytes at all.
    const Case cases[] = {
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, PictureFormat::Png},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
        {"gif 87", {'G', 'I', 'F', '8', '7', 'a'}, PictureFormat::Gif},
        {"gif 89", {'G', 'I', 'F', '8', '9', 'a'}, PictureFormat::Gif},
        {"gif of another version", {'G', 'I', 'F', '9', '0', 'a'}, std::nullopt},
        {"tiff, Intel order", {'I', 'I', 42, 0}, PictureFormat::Tiff},
        {"tiff, Motorola order", {'M', 'M', 0, 42}, PictureFormat::Tiff},
        {"big tiff", {'I', 'I', 43, 0}, std::nullopt},
        {"short png", {0x89, 'P', 'N', 'G'}, std::nullopt},
        {"bmp", {'B', 'M', 0, 0}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recognisePicture(c.head), c.want);
    }
    // The same refusal through decodePicture. It happens before the codec module is asked for, so
    // this test does not spoil the loading test below.
    const auto bmp = decodePicture(Bytes{'B', 'M', 0, 0, 0, 0});
    ASSERT_FALSE(bmp);
    EXPECT_EQ(bmp.error(), PictureError::Unrecognised);
}

// Whether the codec module is mapped into this process.
bool codecsLoaded() {
    // Linux lists the files mapped into the process here, by path. The name searched for repeats
    // kCodecModuleFile and has to change with it.
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
    return text.find("libflarion_picture_codecs.so") != std::string::npos;
}

// A program that links pictures but decodes none does not load the image libraries.
TEST(Pictures, TheImageLibrariesLoadWithTheFirstPictureOnly) {
    // The module stays loaded for the life of the process, so once a picture has been decoded
    // there is nothing left to observe.
    if (codecsLoaded()) GTEST_SKIP() << "an earlier test of this process decoded a picture";
    // This program uses libpng itself to make the picture, so the checks look for the codec module
    // and not for the image libraries. Neither recognising a PNG nor refusing a BMP may bring it
    // in; decoding a single pixel must.
    EXPECT_EQ(recognisePicture(png(1, 1, PNG_FORMAT_RGB, {1, 2, 3})), PictureFormat::Png);
    EXPECT_EQ(decodePicture(Bytes{'B', 'M', 0, 0}).error(), PictureError::Unrecognised);
    EXPECT_FALSE(codecsLoaded());
    EXPECT_TRUE(decodePicture(png(1, 1, PNG_FORMAT_RGB, {1, 2, 3})));
    EXPECT_TRUE(codecsLoaded());
}

// Rows come bottom-up, pixels blue first, rows padded with zeros to 4 bytes.
TEST(Pictures, PngBecomesABottomUpBgrBitmap) {
    const auto dib = decodePicture(
        png(3, 2, PNG_FORMAT_RGB, {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->width, 3u);
    EXPECT_EQ(dib->height, 2u);
    // Three pixels take 9 bytes, rounded up to 12. The second row given, 1 to 9, comes first in
    // the bitmap, each triple reversed and followed by three zeros.
    EXPECT_EQ(dib->stride, 12u);
    EXPECT_EQ(dib->bits, (Bytes{3, 2, 1,   6, 5,   4, 9,   8, 7, 0, 0, 0,
                                0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
}

TEST(Pictures, PngTransparencyLiesOnWhiteAndGreyIsSpread) {
    // One opaque pixel, one fully transparent whose own colour must not show, and one black at
    // about half opacity.
    const auto rgba =
        decodePicture(png(3, 1, PNG_FORMAT_RGBA, {10, 20, 30, 255, 10, 20, 30, 0, 0, 0, 0, 128}));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(bgrAt(*rgba, 0, 0), (Bytes{30, 20, 10}));
    EXPECT_EQ(bgrAt(*rgba, 1, 0), (Bytes{255, 255, 255}));
    // The exact grey depends on how libpng blends, so only a middle range is required.
    const Bytes half = bgrAt(*rgba, 2, 0);
    EXPECT_GT(half[0], 100);
    EXPECT_LT(half[0], 200);

    // The single grey value has to appear in all three components.
    const auto grey = decodePicture(png(2, 1, PNG_FORMAT_GRAY, {0x40, 0xC0}));
    ASSERT_TRUE(grey);
    EXPECT_EQ(bgrAt(*grey, 0, 0), (Bytes{0x40, 0x40, 0x40}));
    EXPECT_EQ(bgrAt(*grey, 1, 0), (Bytes{0xC0, 0xC0, 0xC0}));
}

TEST(Pictures, JpegBecomesABottomUpBgrBitmap) {
    const auto baseline = jpeg(16, 16, JCS_RGB, 3, redOverBlue);
    const auto progressive = jpeg(16, 16, JCS_RGB, 3, redOverBlue,
                                  [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); });
    // Both kinds of file must give the same picture. Rows 2 and 13 lie well inside the red and
    // blue halves, away from the edge at row 8 where compression blurs the colours.
    for (const Bytes* bytes : {&baseline, &progressive}) {
        const auto dib = decodePicture(*bytes);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->width, 16u);
        EXPECT_EQ(dib->stride, 48u);
        expectNear(bgrAt(*dib, 3, 2), {0, 0, 255}, 8);
        expectNear(bgrAt(*dib, 3, 13), {255, 0, 0}, 8);
    }
    // A JPEG with one component; the decoder asks libjpeg for RGB, so the grey comes back three
    // times.
    const auto grey =
        decodePicture(jpeg(8, 8, JCS_GRAYSCALE, 1, [](int, int) { return Bytes{90}; }));
    ASSERT_TRUE(grey);
    expectNear(bgrAt(*grey, 4, 4), {90, 90, 90}, 2);
}

// Sizes beyond the limits are refused from the header, before the pixels are allocated or read.
TEST(Pictures, RefusesPicturesBeyondTheLimits) {
    const Bytes small_png = png(10, 10, PNG_FORMAT_GRAY, Bytes(100, 7));
    EXPECT_TRUE(decodePicture(small_png));
    // Each limit is broken on its own: a side of 10 exceeds 9 while 100 pixels are allowed, then
    // 100 pixels exceed 99 while the side of 10 just fits.
    EXPECT_EQ(decodePicture(small_png, PictureLimits{9, 1000}).error(), PictureError::TooLarge);
    EXPECT_EQ(decodePicture(small_png, PictureLimits{10, 99}).error(), PictureError::TooLarge);

    // A JPEG whose frame header claims 60000 × 60000 pixels.
    Bytes huge = jpeg(8, 8, JCS_GRAYSCALE, 1, [](int, int) { return Bytes{1}; });
    // Starts after the two-byte start marker and goes from segment to segment until the baseline
    // frame header, FF C0. A segment's length counts its own two bytes but not the marker, so one
    // of length 16 at offset 2 leads to offset 20.
    std::size_t sof = 2;
    while (sof + 9 < huge.size() && !(huge[sof] == 0xFF && huge[sof + 1] == 0xC0))
        sof += 2 + (huge[sof + 2] << 8 | huge[sof + 3]);
    // Fails if the header was not found, and makes sure the bytes patched below exist.
    ASSERT_LT(sof + 9, huge.size());
    // The height is at offset 5 from the marker and the width at offset 7, high byte first; 0xEA60
    // is 60000, above the default side limit of 32767.
    for (std::size_t at : {sof + 5, sof + 7}) {
        huge[at] = 0xEA;
        huge[at + 1] = 0x60;
    }
    EXPECT_EQ(decodePicture(huge).error(), PictureError::TooLarge);
}

// GIF: indexes through the palette, the transparent index white, interlaced rows in place.
TEST(Pictures, GifBecomesABottomUpBgrBitmap) {
    const std::vector<GifColorType> palette{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    // Index 2 is blue in the palette but marked transparent, so the last pixel of the top row must
    // come out white.
    const auto two_rows = decodePicture(gif(3, 2, palette, {0, 1, 2, 3, 3, 1}, 2));
    ASSERT_TRUE(two_rows);
    EXPECT_EQ(two_rows->width, 3u);
    EXPECT_EQ(two_rows->height, 2u);
    EXPECT_EQ(two_rows->bits,
              (Bytes{9, 9, 9,   9, 9,   9, 0,   255, 0,   0, 0, 0,  // bottom row first
                     0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 0, 0}));
    // Nine rows, each of its own colour index, written in the four interlace passes.
    Bytes rows;
    // Neighbouring rows differ in colour, so rows left in order of arrival would show: row 8
    // arrives second and has colour 0, where row 1 needs colour 1.
    for (std::uint8_t y = 0; y < 9; ++y) rows.push_back(y % 4);
    const auto interlaced = decodePicture(gif(1, 9, palette, rows, NO_TRANSPARENT_COLOR, true));
    ASSERT_TRUE(interlaced);
    for (std::uint32_t y = 0; y < 9; ++y) {
        SCOPED_TRACE(testing::Message() << "row " << y);
        const GifColorType& c = palette[y % 4];
        // Stored row 8 - y holds row y counted from the top.
        const std::uint8_t* pixel = interlaced->bits.data() + (8 - y) * interlaced->stride;
        EXPECT_EQ((Bytes{pixel[0], pixel[1], pixel[2]}), (Bytes{c.Blue, c.Green, c.Red}));
    }
}

TEST(Pictures, TiffBecomesABottomUpBgrBitmap) {
    // The same pixels as in the PNG test, and so the same expected bitmap. They have no alpha,
    // which leaves the colours exact after being laid over white.
    const Bytes rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const std::uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        SCOPED_TRACE(testing::Message() << "compression " << compression);
        const auto dib = decodePicture(tiffOf(3, 2, rgb, compression));
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->width, 3u);
        EXPECT_EQ(dib->height, 2u);
        EXPECT_EQ(dib->bits, (Bytes{3, 2, 1,   6, 5,   4, 9,   8, 7, 0, 0, 0,  //
                                    0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
    }
}

TEST(Pictures, BrokenPicturesFailWithoutEndingTheProcess) {
    const Bytes good_png = png(4, 4, PNG_FORMAT_RGB, Bytes(48, 200));
    // The last 12 bytes of the file are the IEND chunk and the 4 before them the checksum of the
    // image data, so the byte flipped below belongs to the data that checksum covers.
    Bytes bad_crc = good_png;
    bad_crc[bad_crc.size() - 20] ^= 0xFF;  // inside the image data
    const Bytes good_jpeg = jpeg(8, 8, JCS_RGB, 3, redOverBlue);
    // Cut early on purpose: when only pixel data is missing, libjpeg merely warns, and the decoder
    // does not count warnings as failures.
    const Bytes cut_jpeg(good_jpeg.begin(),
                         good_jpeg.begin() + static_cast<std::ptrdiff_t>(good_jpeg.size() / 3));

    // Eleven scans for each of the 64 coefficients: a valid progression far beyond what
    // encoders write, and beyond what the decoder will follow.
    std::vector<jpeg_scan_info> scans;
    for (int coefficient = 0; coefficient < 64; ++coefficient) {
        // The first scan of a coefficient sends it without its 10 lowest bits, and the ten after
        // it add one bit each. That makes 64 * 11 = 704 scans, above the decoder's limit of 500.
        scans.push_back({1, {0}, coefficient, coefficient, 0, 10});
        for (int bit = 10; bit > 0; --bit)
            scans.push_back({1, {0}, coefficient, coefficient, bit, bit - 1});
    }
    const Bytes many_scans = jpeg(
        8, 8, JCS_GRAYSCALE, 1,
        [](int x, int y) { return Bytes{static_cast<std::uint8_t>(x * 30 + y)}; },
        [&](jpeg_compress_struct& c) {
            // Only the pointer is stored, so scans has to live until jpeg() has returned.
            c.scan_info = scans.data();
            c.num_scans = static_cast<int>(scans.size());
        });
    const Bytes cmyk = jpeg(8, 8, JCS_CMYK, 4, [](int, int) { return Bytes{1, 2, 3, 4}; });
    // Below, the last 6 bytes are cut off: the trailer, the block terminator and the end of the
    // compressed pixels.
    const Bytes good_gif = gif(8, 8, {{1, 2, 3}, {4, 5, 6}}, Bytes(64, 1));
    // The first 20 bytes, used below, are the 8-byte header and 12 of the 192 pixel bytes. The
    // directory that the header points to is gone, so opening already fails.
    const Bytes good_tiff = tiffOf(8, 8, Bytes(192, 7), COMPRESSION_NONE);

    struct Case {
        const char* name;
        Bytes bytes;
        PictureError want;
    };
    // The bytes of each case begin with a valid signature, so the errors come from the decoders
    // and not from recognition. The bare TIFF header places its directory at offset 8, exactly
    // where the data ends.
    const Case cases[] = {
        {"png signature only",
         {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0},
         PictureError::Malformed},
        {"png with a bad checksum", bad_crc, PictureError::Malformed},
        {"png cut short", Bytes(good_png.begin(), good_png.end() - 30), PictureError::Malformed},
        {"jpeg start only", {0xFF, 0xD8, 0xFF}, PictureError::Malformed},
        {"jpeg cut in its tables", cut_jpeg, PictureError::Malformed},
        {"jpeg of 704 scans", many_scans, PictureError::Malformed},
        {"cmyk jpeg", cmyk, PictureError::Unsupported},
        {"gif header only",
         {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
         PictureError::Malformed},
        {"gif cut in its pixels", Bytes(good_gif.begin(), good_gif.end() - 6),
         PictureError::Malformed},
        {"tiff header only", {'I', 'I', 42, 0, 8, 0, 0, 0}, PictureError::Malformed},
        {"tiff cut in its pixels", Bytes(good_tiff.begin(), good_tiff.begin() + 20),
         PictureError::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dib = decodePicture(c.bytes);
        // An error can be asked for only when there is no bitmap, so the test stops here if a
        // broken picture decoded.
        ASSERT_FALSE(dib);
        EXPECT_EQ(dib.error(), c.want);
    }
}
