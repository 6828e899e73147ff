// Tone operations and the palette sort.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/colour.h"
#include "imaging/lzw.h"
#include "imaging/result.h"
#include "imaging/tone.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Describes the bytes as uncompressed 24-bit pixels with no palette. The width and height are not
// checked against the byte count here, which lets the short-buffer test pass 10 bytes as a 30 x 20
// image.
ToneInput rgbInput(const Bytes& pixels, std::uint32_t width, std::uint32_t height) {
    return ToneInput{width, height, DKBMF_RGB24, DKBMC_NONE, pixels, nullptr, 0};
}

// Copies out.size bytes, so a result can be compared as a whole while the same ToneOutput is
// filled again by the next call.
Bytes bitsOf(const ToneOutput& out) { return Bytes(out.bits.get(), out.bits.get() + out.size); }

// Two things must pass through a tone operation unchanged: pixels of the marker colour (254, 253,
// 252), and palette entries whose fourth byte is not zero. The ordinary pixel beside the marker
// shows that the operation ran: 10, 20, 30 inverts to 245, 235, 225.
TEST(Tone, MarkerColourAndReservedEntriesSurvive) {
    const Bytes pixels{254, 253, 252, 10, 20, 30};
    const Bytes palette{10, 20, 30, 0, 1, 2, 3, 200};
    const ToneInput in = rgbInput(pixels, 2, 1);
    ToneOutput out;
    ASSERT_EQ(toneInvert(in, out), kOk);
    EXPECT_EQ(bitsOf(out), (Bytes{254, 253, 252, 245, 235, 225}));
    ASSERT_EQ(toneBrightness(in, 50, out), kOk);
    EXPECT_EQ(bitsOf(out)[0], 254);
    ASSERT_EQ(toneContrast(in, 50, out), kOk);
    EXPECT_EQ(bitsOf(out)[2], 252);

    // For indexed input the operation works on the palette and leaves the index bytes as they are.
    // Entry 0 is inverted; entry 1 carries 200 in its fourth byte and keeps all four bytes.
    const Bytes index{0, 1};
    const ToneInput indexed{2, 1, DKBMF_PAL8, DKBMC_NONE, index, palette.data(), 2};
    ASSERT_EQ(toneInvert(indexed, out), kOk);
    EXPECT_EQ(Bytes(out.palette.get(), out.palette.get() + 8),
              (Bytes{245, 235, 225, 0, 1, 2, 3, 200}));
    EXPECT_EQ(bitsOf(out), index);
}

// At contrast 100 a channel is forced to an end of the range, with the split between 127 and 128.
// At -100 every tested channel lands on 128, and at 0 it comes back unchanged.
TEST(Tone, ContrastAndBrightnessEnds) {
    EXPECT_EQ(contrastChannel(100, 127), 0);
    EXPECT_EQ(contrastChannel(100, 128), 255);
    for (int c : {0, 77, 255}) EXPECT_EQ(contrastChannel(-100, static_cast<std::uint8_t>(c)), 128);
    for (int c : {0, 90, 255}) EXPECT_EQ(contrastChannel(0, static_cast<std::uint8_t>(c)), c);

    std::uint8_t rgb[3] = {10, 200, 40};
    brightnessColour(100, rgb);
    EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{255, 255, 255}));
    std::uint8_t dark[3] = {10, 200, 40};
    brightnessColour(-100, dark);
    EXPECT_EQ(Bytes(dark, dark + 3), (Bytes{0, 0, 0}));
    // Half brightness of a grey halves its lightness.
    std::uint8_t grey[3] = {200, 200, 200};
    // The expected value is 99, not 100, so this also pins the rounding of the conversion.
    brightnessColour(-50, grey);
    EXPECT_EQ(Bytes(grey, grey + 3), (Bytes{99, 99, 99}));
    // A colour keeps its hue: pure red lightened moves towards white along the red axis.
    std::uint8_t red[3] = {255, 0, 0};
    brightnessColour(50, red);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], red[2]);
    EXPECT_GT(red[1], 100);
    // For a grey, a positive amount moves the value that percentage of the way to 255: 55 + (255 -
    // 55) * 50 / 100 = 155. The two extremes give 255 and 0 whatever the start value.
    EXPECT_EQ(brightnessGrey(100, 3), 255);
    EXPECT_EQ(brightnessGrey(-100, 200), 0);
    EXPECT_EQ(brightnessGrey(50, 55), 155);
}

// The output format depends on the pixels. Without a marker pixel the result is plain 8-bit grey
// and has no palette; with one it becomes an indexed image of 256 entries, in which index 1 stands
// for the marker. A luminance of 1 is moved to 0, so no ordinary grey collides with that index.
TEST(Tone, GreyConversion) {
    const Bytes plain{255, 255, 255, 0, 0, 0, 1, 1, 1};
    ToneOutput out;
    ASSERT_EQ(toneGray(rgbInput(plain, 3, 1), out), kOk);
    EXPECT_EQ(out.format, DKBMF_GRAY8);
    EXPECT_EQ(bitsOf(out), (Bytes{255, 0, 0}));  // luminance 1 becomes 0
    EXPECT_EQ(out.palette, nullptr);

    const Bytes marked{254, 253, 252, 100, 100, 100};
    ASSERT_EQ(toneGray(rgbInput(marked, 2, 1), out), kOk);
    EXPECT_EQ(out.format, DKBMF_PAL8);
    ASSERT_EQ(out.palette_count, 256);
    EXPECT_EQ(bitsOf(out), (Bytes{1, 100}));
    // Entry 1 starts at byte 4 and holds the marker colour with 255 in its fourth byte. Entry 255
    // starts at byte 255 * 4 = 1020 and is an ordinary white with 0 there.
    EXPECT_EQ(Bytes(out.palette.get() + 4, out.palette.get() + 8), (Bytes{254, 253, 252, 255}));
    EXPECT_EQ(Bytes(out.palette.get() + 1020, out.palette.get() + 1024), (Bytes{255, 255, 255, 0}));
    // Indexed input without a palette has no colours to convert, so it is refused.
    const Bytes indexes{0};
    EXPECT_EQ(toneGray(ToneInput{1, 1, DKBMF_PAL8, DKBMC_NONE, indexes, nullptr, 0}, out),
              DKERR_BADARG);
}

// The fourth argument of thresholdRow selects the row form: 0 writes one byte per pixel, 0 or 255,
// while a pixel count writes packed bits.
TEST(Tone, ThresholdForms) {
    const Bytes grey{127, 129};
    Bytes row(2);
    ASSERT_EQ(thresholdRow(grey, DKBMF_GRAY8, 128, 0, row), kOk);
    EXPECT_EQ(row, (Bytes{0, 255}));
    // The comparison is strict: 129 against a threshold of 129 gives 0, and only a greater value
    // gives 255.
    ASSERT_EQ(thresholdRow(grey, DKBMF_GRAY8, 129, 0, row), kOk);
    EXPECT_EQ(row, (Bytes{0, 0}));
    Bytes packed(2);
    // Bits fill each byte from the top. Pixels 0, 2, 4 and 6 give 10101010 = 0xAA; the ninth pixel
    // takes the top bit of the second byte, and the unused bits stay 0.
    const Bytes nine{200, 0, 200, 0, 200, 0, 200, 0, 200};
    ASSERT_EQ(thresholdRow(nine, DKBMF_GRAY8, 128, 9, packed), kOk);
    EXPECT_EQ(packed, (Bytes{0xAA, 0x80}));

    // Bitmap form of 24-bit pixels, 9 × 2, without and with a marker pixel.
    Bytes pixels(9 * 2 * 3, 255);
    ToneOutput out;
    // Nine 1-bit pixels need two bytes, and rows are padded to whole bytes only, so two rows take
    // 4 bytes.
    ASSERT_EQ(toneThreshold(128, rgbInput(pixels, 9, 2), out), kOk);
    EXPECT_EQ(out.format, DKBMF_PAL1);
    EXPECT_EQ(out.palette_count, 2);
    EXPECT_EQ(out.size, 4u);
    EXPECT_EQ(bitsOf(out), (Bytes{0xFF, 0x80, 0xFF, 0x80}));
    // A marker needs a third colour, which one bit cannot hold, so the output widens to 4 bits per
    // pixel: nine pixels take 5 bytes a row, 10 in all. The first byte 0x21 is index 2, the
    // marker, in the high half and index 1, white, in the low half. Entry 2 of the palette starts
    // at byte 8.
    pixels[0] = 254, pixels[1] = 253, pixels[2] = 252;
    ASSERT_EQ(toneThreshold(128, rgbInput(pixels, 9, 2), out), kOk);
    EXPECT_EQ(out.format, DKBMF_PAL4);
    EXPECT_EQ(out.palette_count, 16);
    EXPECT_EQ(out.size, 10u);
    EXPECT_EQ(bitsOf(out)[0], 0x21);
    EXPECT_EQ(Bytes(out.palette.get() + 8, out.palette.get() + 12), (Bytes{254, 253, 252, 255}));
}

// Compressed input is expanded first and the result is always handed back uncompressed, here at
// the full 30 * 20 * 3 = 1800 bytes. The first source byte is 0, so its inverse is 255.
TEST(Tone, CompressedInputAndShortBuffers) {
    Bytes pixels(30 * 20 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 200);
    Block code;
    std::size_t code_size = 0;
    ASSERT_EQ(lzwCompressAlloc(pixels, 4096, 0, code, code_size), kOk);
    ToneOutput out;
    ASSERT_EQ(
        toneInvert(ToneInput{30, 20, DKBMF_RGB24, DKBMC_LZW1, {code.get(), code_size}, nullptr, 0},
                   out),
        kOk);
    EXPECT_EQ(out.compression, DKBMC_NONE);
    ASSERT_EQ(out.size, pixels.size());
    EXPECT_EQ(out.bits[0], 255);
    // A buffer shorter than its rows, and corrupt compressed data.
    EXPECT_EQ(toneInvert(rgbInput(Bytes(10), 30, 20), out), DKERR_BADARG);
    EXPECT_EQ(
        toneInvert(
            ToneInput{30, 20, DKBMF_RGB24, DKBMC_LZW1, {code.get(), code_size / 2}, nullptr, 0},
            out),
        DKERR_BADDATA);

    // The exported form hands out nothing on failure.
    unsigned char format = 0, compression = 0;
    // The outputs start with non-zero values so that the checks below can see the call clear them.
    // The pointer value 1 is only compared, never followed.
    unsigned char* bits = reinterpret_cast<unsigned char*>(1);
    unsigned char* palette = reinterpret_cast<unsigned char*>(1);
    DKULONG size = 1;
    unsigned short count = 1;
    Bytes few(10);
    EXPECT_EQ(dkBitmapInvert(30, 20, DKBMF_RGB24, 0, few.data(), 10, nullptr, 0, &format,
                             &compression, &bits, &size, &palette, &count),
              DKERR_BADARG);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(PaletteSort, GroupsReservedGreysThenHues) {
    // Entries are four bytes each. The input order is red, grey, reserved, the reverse of the
    // expected groups, so an unsorted copy would fail.
    const Bytes in{255, 0, 0, 0, 128, 128, 128, 0, 9, 9, 9, 200};
    Bytes out(12);
    ASSERT_EQ(dkBitmapPaletteSort(0, 3, const_cast<std::uint8_t*>(in.data()), out.data()), kOk);
    EXPECT_EQ(out, (Bytes{9, 9, 9, 200, 128, 128, 128, 0, 255, 0, 0, 0}));
    // Greys ascend in lightness; blue-first entries are read as such.
    const Bytes greys{200, 200, 200, 0, 50, 50, 50, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    // Sorting leaves the bytes within an entry in their given order. Read red-first, the last two
    // entries would swap hues and (255, 0, 0) would come before (0, 0, 255).
    Bytes sorted(16);
    ASSERT_EQ(dkBitmapPaletteSort(1, 4, const_cast<std::uint8_t*>(greys.data()), sorted.data()),
              kOk);
    // (0,0,255) in blue-first order is red (hue 0), (255,0,0) is blue (hue 240).
    EXPECT_EQ(sorted, (Bytes{50, 50, 50, 0, 200, 200, 200, 0, 0, 0, 255, 0, 255, 0, 0, 0}));
}

}  // namespace
}  // namespace drawkit::imaging
