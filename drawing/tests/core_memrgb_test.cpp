// The memory raster against a small independent pixel oracle.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "core/attributes.h"
#include "core/dispatch.h"
#include "core_support.h"
#include "drawkit/memory.h"

using drawkit_test::TestRaster;

namespace {

// An independent raster model: a plain array of pixels, painted pixel by pixel.
struct Oracle {
    // The sizes are signed so that paint can compare them with coordinates below zero.
    int w, h;
    // Three bytes per pixel, row after row without padding. This is the layout
    // TestRaster::pixels() returns, so the two vectors can be compared directly.
    std::vector<std::uint8_t> px;
    // The default fill of 0xFF stands for the white a new raster is expected to start with. The
    // tests rely on this and do not clear the raster first.
    Oracle(int width, int height, std::uint8_t fill = 0xFF)
        : w(width), h(height), px(std::size_t(width) * height * 3, fill) {}
    // Drops points outside the array, so callers may pass any coordinates. Mix 0 stores the
    // colour, 1 combines it by exclusive-or, and any other value inverts the pixel and ignores the
    // colour.
    void paint(int x, int y, const std::uint8_t c[3], int mix) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        // The product is formed in size_t. In a 23 x 17 raster the last pixel (22,16) starts at
        // (16 * 23 + 22) * 3 = 1170, three bytes before the end at 1173.
        std::uint8_t* p = &px[(std::size_t(y) * w + x) * 3];
        for (int i = 0; i < 3; ++i) {
            // The operators work on int, so the result is cut back to a byte: ~0xFF is -256, which
            // becomes 0.
            p[i] = mix == 0   ? c[i]
                   : mix == 1 ? static_cast<std::uint8_t>(p[i] ^ c[i])
                              : static_cast<std::uint8_t>(~p[i]);
        }
    }
    // Corners may come in either order and both belong to the rectangle, as do the edges of the
    // clip. Each pixel is visited once, which matters for mixes 1 and 2, where a second visit
    // would undo the first.
    void rect(int x1, int y1, int x2, int y2, const std::uint8_t c[3], int mix,
              const tagWDKRECT& clip) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
                if (x >= clip.xmin && x <= clip.xmax && y >= clip.ymin && y <= clip.ymax)
                    paint(x, y, c, mix);
            }
        }
    }
};

class MemRgb : public ::testing::Test {
protected:
    // Initialize answers 1 for success, while the drawing calls answer 0. A fatal failure here
    // keeps the test body from running.
    void SetUp() override { ASSERT_EQ(raster.Initialize(), 1); }
    // Sets colour and mix, then realises the fill group by hand, because the tests call the device
    // functions directly. Call it before looking up a function to paint with.
    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, int mix) {
        drawkit_test::setFill(raster, r, g, b, static_cast<unsigned char>(mix));
        drawkit::attrsRealise(raster.ps(), DKGROUP_FILL, 0);
    }
    // Compares whole buffers, so the oracle must have the raster's current size. A difference is
    // not fatal: the picture is saved and the test goes on.
    void expectSame(const Oracle& oracle, const char* name) {
        if (raster.pixels() != oracle.px) {
            raster.savePng(name);
            ADD_FAILURE() << name << ": raster differs from the oracle";
        }
    }
    // A row is 23 * 3 = 69 bytes, not a multiple of four, so code that assumed padded or aligned
    // rows would show up as a difference.
    TestRaster raster{23, 17};
};

TEST_F(MemRgb, SpansAndRectanglesMatchTheOracle) {
    // The fixed seed makes a failing step come back under the same number on the same standard
    // library.
    std::mt19937 random(1234);
    Oracle oracle(23, 17);
    // Limits are inclusive, so 23 x 17 pixels end at 22 and 16.
    const tagWDKRECT all{0, 0, 22, 16};
    DKPS* ps = raster.ps();
    // Neither picture is reset between steps. Mixes 1 and 2 therefore work on whatever the earlier
    // steps left, not on plain white.
    for (int i = 0; i < 300; ++i) {
        // Coordinates overshoot the raster on all sides, so shapes can be clipped at either end or
        // lie wholly outside.
        std::uniform_int_distribution<int> coord(-8, 30), mix(0, 2), byte(0, 255), kind(0, 2);
        std::uint8_t c[3] = {static_cast<std::uint8_t>(byte(random)),
                             static_cast<std::uint8_t>(byte(random)),
                             static_cast<std::uint8_t>(byte(random))};
        // Three random bytes agree only about once in 65536 draws, so every fifth step forces a
        // grey.
        if (i % 5 == 0) c[1] = c[2] = c[0];  // the byte-fill path
        int m = mix(random);
        fill(c[0], c[1], c[2], m);
        int x1 = coord(random), y1 = coord(random), x2 = coord(random), y2 = coord(random);
        switch (kind(random)) {
            case 0:
                // A horizontal span takes its two x values first and then the row.
                drawkit::dispatchSpan(ps, true)(ps, x1, x2, y1);
                oracle.rect(x1, y1, x2, y1, c, m, all);
                break;
            case 1:
                // The vertical form takes its two y values first and then the column.
                drawkit::dispatchVSpan(ps)(ps, y1, y2, x1);
                oracle.rect(x1, y1, x1, y2, c, m, all);
                break;
            default:
                drawkit::dispatchRect(ps, true)(ps, x1, y1, x2, y2);
                oracle.rect(x1, y1, x2, y2, c, m, all);
                break;
        }
        // Fatal, because the pictures accumulate: after one difference the later steps would
        // mostly fail too and hide the step that caused it.
        ASSERT_EQ(raster.pixels(), oracle.px)
            << "step " << i << " (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") mix " << m;
    }
    // Whole rows take the contiguous path.
    fill(1, 2, 3, 0);
    // Columns 0 to 22 are the full width, so the seven rows 3 to 9 form one unbroken run of 7 * 69
    // = 483 bytes.
    drawkit::dispatchRect(ps, true)(ps, 0, 3, 22, 9);
    const std::uint8_t c[3] = {1, 2, 3};
    oracle.rect(0, 3, 22, 9, c, 0, all);
    expectSame(oracle, "memrgb_rows");
}

// The whole-row form paints a row's pairs as the span would one after another: reversed pairs,
// pairs running off the buffer, overlapping pairs under exclusive-or, rows outside the buffer.
TEST_F(MemRgb, RowFormPaintsLikeSpanAfterSpan) {
    std::mt19937 random(4321);
    Oracle oracle(23, 17);
    const tagWDKRECT all{0, 0, 22, 16};
    DKPS* ps = raster.ps();
    for (int i = 0; i < 300; ++i) {
        std::uniform_int_distribution<int> coord(-8, 30), mix(0, 2), byte(0, 255), pairs(1, 4);
        std::uint8_t c[3] = {static_cast<std::uint8_t>(byte(random)),
                             static_cast<std::uint8_t>(byte(random)),
                             static_cast<std::uint8_t>(byte(random))};
        const int m = mix(random);
        fill(c[0], c[1], c[2], m);
        // The row form is derived from the span function for the fill just realised. It is
        // optional, and the test requires it for all three mixes.
        const std::optional<drawkit::MemRows> row =
            drawkit::dispatchRowSpans(ps, drawkit::dispatchSpan(ps, true));
        ASSERT_TRUE(row.has_value());
        const int y = coord(random);
        // A flat list of x1, x2, x1, x2. The count passed to paint is the number of values, so
        // three pairs give 6.
        std::vector<std::int32_t> values;
        for (int k = pairs(random); k > 0; --k) {
            const int x1 = coord(random), x2 = coord(random);
            values.insert(values.end(), {x1, x2});
            // Painting pair by pair defines the expected overlap: under mix 1 the pairs 2-6 and
            // 5-9 change pixels 5 and 6 twice, which restores them.
            oracle.rect(x1, y, x2, y, c, m, all);
        }
        row->paint(values.data(), static_cast<std::uint32_t>(values.size()), y);
        ASSERT_EQ(raster.pixels(), oracle.px) << "step " << i << " row " << y << " mix " << m;
    }
}

TEST_F(MemRgb, DeviceFunctionsStayInsideTheBufferWhateverTheExtent) {
    DKPS* ps = raster.ps();
    // An extent larger than the buffer, then a buffer shrunk under it.
    tagWDKRECT big{-50, -50, 500, 500};
    ASSERT_EQ(raster.ExtentSetDevice(1, &big), 0);
    ASSERT_EQ(raster.ReSize(10, 5, nullptr), 0);
    // These are the helper's own copies of the size, which ReSize does not update. With the old
    // values pixels() would read 1173 bytes where the raster now has 10 * 5 * 3 = 150.
    raster.m_width = 10;
    raster.m_height = 5;
    fill(9, 8, 7, 0);
    EXPECT_EQ(drawkit::dispatchRect(ps, true)(ps, -100, -100, 400, 400), 0);
    // Row 4 here and column 9 below are the last ones in the shrunk buffer.
    EXPECT_EQ(drawkit::dispatchSpan(ps, true)(ps, -100, 400, 4), 0);
    EXPECT_EQ(drawkit::dispatchVSpan(ps)(ps, -100, 400, 9), 0);
    Oracle oracle(10, 5);
    const std::uint8_t c[3] = {9, 8, 7};
    oracle.rect(0, 0, 9, 4, c, 0, {0, 0, 9, 4});
    expectSame(oracle, "memrgb_extent");
    // FillSolidColor takes a corner with width and height, not two corners.
    EXPECT_EQ(raster.FillSolidColor(-5, -5, 1000, 1000, 0x010203, 0), 0);
    // The lowest byte of the colour value is the first byte in memory, so 0x010203 is stored as 3,
    // 2, 1.
    EXPECT_EQ(raster.pixel(9, 4)[0], 3);
    // DisplayChange can announce a device larger than the buffer as well.
    ASSERT_EQ(raster.DisplayChange(96, 96, 300, 300), 0);
    EXPECT_EQ(drawkit::dispatchRect(ps, true)(ps, 0, 0, 300, 300), 0);
}

TEST_F(MemRgb, ClipsToASmallerDeviceExtent) {
    DKPS* ps = raster.ps();
    tagWDKRECT part{5, 4, 12, 9};
    ASSERT_EQ(raster.ExtentSetDevice(1, &part), 0);
    fill(0, 0, 0, 0);
    // The rectangle covers the whole buffer, so only the extent can hold it to columns 5 to 12 and
    // rows 4 to 9. The rest must stay white.
    drawkit::dispatchRect(ps, true)(ps, 0, 0, 22, 16);
    Oracle oracle(23, 17);
    const std::uint8_t black[3] = {0, 0, 0};
    oracle.rect(0, 0, 22, 16, black, 0, part);
    expectSame(oracle, "memrgb_clip");
}

TEST_F(MemRgb, BitmapCopiesWithAndWithoutMaskAreClipped) {
    // A 6 x 4 source bitmap with distinct pixels and a mask of alternating runs.
    constexpr DKULONG kW = 6, kH = 4;
    std::vector<std::uint8_t> src(kW * kH * 3);
    // Since 7 is odd, the 72 values are all different modulo 256. A copy shifted by a pixel, a row
    // or a single channel cannot match by chance.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 1);
    tagWDKBITMAP bitmap{};
    bitmap.bits = src.data();
    bitmap.width = kW;
    bitmap.height = kH;
    bitmap.stride = kW * 3;
    bitmap.format = DKBMF_RGB24;
    // One bit per pixel, highest bit leftmost. 0xCC copies columns 0, 1, 4 and 5, 0x30 columns 2
    // and 3, 0xFC all six, and 0x00 none.
    const std::uint8_t mask[kH] = {0xCC, 0x30, 0xFC, 0x00};  // rows of one byte
    DKPS* ps = raster.ps();
    struct Case {
        const char* name;
        DKLONG x, y, sx, sy, w, h;
        bool masked;
    };
    // "right_bottom_clipped" leaves 3 x 2 pixels, columns 20 to 22 and rows 15 to 16. In
    // "masked_clipped" the first visible column, 0, takes source column 1 + 3 = 4.
    // "source_past_bitmap" asks for 10 x 10 but finds only 2 x 2.
    const Case cases[] = {
        {"inside", 3, 2, 0, 0, 6, 4, false},
        {"left_top_clipped", -2, -1, 0, 0, 6, 4, false},
        {"right_bottom_clipped", 20, 15, 1, 1, 5, 3, false},
        {"masked", 3, 2, 0, 0, 6, 4, true},
        {"masked_clipped", -3, 14, 1, 0, 5, 4, true},
        {"source_past_bitmap", 0, 0, 4, 2, 10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case draws over the earlier ones. Starting the oracle from the current pixels keeps
        // one failing case from spoiling the next.
        std::vector<std::uint8_t> before = raster.pixels();
        Oracle oracle(23, 17);
        oracle.px = before;
        for (DKLONG r = 0; r < c.h; ++r) {
            for (DKLONG k = 0; k < c.w; ++k) {
                DKLONG sx = c.sx + k, sy = c.sy + r;
                // This check must precede the mask and source reads, because a column of 6 or more
                // would index into the next source row.
                if (sx < 0 || sy < 0 || sx >= DKLONG(kW) || sy >= DKLONG(kH)) continue;
                if (c.masked && !((mask[sy] >> (7 - sx)) & 1)) continue;
                oracle.paint(c.x + k, c.y + r, &src[(std::size_t(sy) * kW + sx) * 3], 0);
            }
        }
        ps->dev.put_bitmap(ps, &bitmap, c.masked ? mask : nullptr, c.x, c.y, c.sx, c.sy, c.w, c.h);
        expectSame(oracle, c.name);
    }
}

TEST(MemRgbDevice, ConstructorBufferAndBackground) {
    // The caller's bits without a background keep their pixels; with one they are overwritten.
    auto* bits = static_cast<unsigned char*>(dkWinMemAlloc(2 * 2 * 3 + 4));
    bits[0] = 42;
    CDKMEMRGB keep(2, 2, 72, 72, nullptr, bits, 0);
    ASSERT_EQ(keep.Initialize(), 1);
    EXPECT_EQ(bits[0], 42);
    auto* bits2 = static_cast<unsigned char*>(dkWinMemAlloc(2 * 2 * 3 + 4));
    unsigned char bg[3] = {1, 2, 3};
    // Not initialised on purpose: the background must already be in the buffer when the
    // constructor returns.
    CDKMEMRGB overwrite(2, 2, 72, 72, bg, bits2, 0);
    EXPECT_EQ(bits2[0], 1);
    // Byte 11 is the last of the 2 * 2 * 3 pixel bytes, so the fill reached the final pixel.
    EXPECT_EQ(bits2[11], 3);
    EXPECT_EQ(overwrite.QueryType(), 1);
    // Without a buffer the object cannot be initialised.
    CDKMEMRGB empty(0, 2, 72, 72, nullptr, nullptr, 0);
    EXPECT_EQ(empty.Initialize(), 0);
    EXPECT_EQ(empty.QueryByteWidth(), 0u);
}

TEST(MemRgbDevice, ReSizeKeepsRowsOrRefills) {
    TestRaster raster(4, 2);
    ASSERT_EQ(raster.Initialize(), 1);
    EXPECT_EQ(raster.FillSolidColor(0, 0, 4, 2, 0x000000, 0), 0);
    unsigned char red[3] = {255, 0, 0};
    // The helper's m_height stays 2, which does no harm here because pixel() uses only the width.
    ASSERT_EQ(raster.ReSize(4, 3, red), 0);
    EXPECT_EQ(raster.pixel(3, 1)[0], 0);    // old rows kept
    EXPECT_EQ(raster.pixel(0, 2)[0], 255);  // new row filled
    EXPECT_EQ(raster.pixel(0, 2)[1], 0);
    ASSERT_EQ(raster.ReSize(3, 3, nullptr), 0);  // a new width refills everything
    raster.m_width = 3;
    raster.m_height = 3;
    EXPECT_EQ(raster.pixel(0, 0)[0], 255);
    // The second byte tells the white used for a null background from the red of the previous
    // call, whose first byte is 255 too.
    EXPECT_EQ(raster.pixel(0, 0)[1], 255);
    EXPECT_EQ(raster.QueryByteWidth(), 9u);
    // The refused call must leave the size alone, as MaxQuery confirms below.
    EXPECT_EQ(raster.ReSize(0, 3, nullptr), DKERR_BADARG);
    DKLONG mx, my;
    raster.MaxQuery(&mx, &my);
    EXPECT_EQ(mx, 2);
    EXPECT_EQ(my, 2);
}

TEST(MemRgbDevice, QueryExtentAndFillSolidColor) {
    TestRaster raster(8, 6);
    ASSERT_EQ(raster.Initialize(), 1);
    // Starts at ones so that the zeros written by the failing query can be seen.
    tagWDKRECT r{1, 1, 1, 1};
    EXPECT_EQ(raster.QueryExtent(&r, nullptr), DKERR_BADSTATE);
    EXPECT_EQ(r.xmin, 0);
    EXPECT_EQ(r.ymax, 0);
    EXPECT_EQ(raster.FillSolidColor(2, 1, 3, 2, 0x0000FF, 0), 0);
    EXPECT_EQ(raster.pixel(2, 1)[0], 0xFF);
    EXPECT_EQ(raster.pixel(2, 1)[1], 0);
    EXPECT_EQ(raster.pixel(2, 1)[2], 0);
    // A single pixel in the last corner stretches the box, which becomes 2,1 to 7,5 with both ends
    // included.
    EXPECT_EQ(raster.FillSolidColor(7, 5, 1, 1, 0x123456, 0), 0);
    EXPECT_EQ(raster.QueryExtent(&r, nullptr), 0);
    EXPECT_EQ(r.xmin, 2);
    EXPECT_EQ(r.ymin, 1);
    EXPECT_EQ(r.xmax, 7);
    EXPECT_EQ(r.ymax, 5);
    // An empty size is an error, while a proper rectangle wholly outside the raster is accepted
    // and paints nothing.
    EXPECT_EQ(raster.FillSolidColor(0, 0, 0, 1, 0, 0), DKERR_BADARG);
    EXPECT_EQ(raster.FillSolidColor(100, 100, 5, 5, 0, 0), 0);
    // Mix 2 inverts whatever the colour.
    EXPECT_EQ(raster.FillSolidColor(0, 0, 1, 1, 0x123456, 2), 0);
    // White inverted is 0. Storing the colour would give 0x56 and exclusive-or 0xA9, so the value
    // identifies the mix.
    EXPECT_EQ(raster.pixel(0, 0)[0], 0);
    // No pixel has this blue, so every pixel differs from the background and the box spans the
    // raster.
    unsigned char bg[3] = {0, 0, 0xFF};
    EXPECT_EQ(raster.QueryExtent(&r, bg), 0);
    EXPECT_EQ(r.xmin, 0);
    EXPECT_EQ(r.xmax, 7);
    CDKMEMRGB uninitialised(2, 2, 72, 72, nullptr, nullptr, 0);
    EXPECT_EQ(uninitialised.QueryExtent(&r, nullptr), DKERR_NOTINIT);
    EXPECT_EQ(uninitialised.FillSolidColor(0, 0, 1, 1, 0, 0), DKERR_NOTINIT);
}

}  // namespace
