// Figures filled with a picture (bitmap fill) or a texture, drawn onto the memory raster.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/alloc.h"
#include "core_support.h"
#include "drawkit/bitmap.h"

namespace drawkit {
namespace {

using Rgb = std::array<unsigned char, 3>;
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kBlack{0, 0, 0};

class PictureFill : public ::testing::Test {
public:
    PictureFill() : raster(48, 48) {}
    void SetUp() override {
        raster.PageSetUnits(1);
        ASSERT_EQ(raster.Initialize(), 1);
        raster.FlagsSet(1, DKF_DEVICECOORDS);
        drawkit_test::setFill(raster, 0, 0, 0);
    }
    Rgb at(int x, int y) {
        const unsigned char* p = raster.pixel(static_cast<DKULONG>(x), static_cast<DKULONG>(y));
        return Rgb{p[0], p[1], p[2]};
    }
    static std::vector<unsigned char> picture(const std::vector<Rgb>& texels) {
        std::vector<unsigned char> bytes;
        for (const Rgb& c : texels) {
            bytes.insert(bytes.end(), c.begin(), c.end());
        }
        return bytes;
    }
    drawkit_test::TestRaster raster;
};

TEST_F(PictureFill, StretchedPictureCoversTheRectangle) {
    const auto bits = picture({kRed, kGreen, kBlue, kWhite});
    ASSERT_EQ(raster.BitmapSet(7, 5, 0, 2, 2, DKBMF_RGB24, 0, bits.data(), 0x00FFFF, 0), 0);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 10, 10, 29, 29), 0);
    EXPECT_EQ(at(10, 10), kRed);
    EXPECT_EQ(at(19, 19), kRed);
    EXPECT_EQ(at(20, 10), kGreen);
    EXPECT_EQ(at(29, 19), kGreen);
    EXPECT_EQ(at(10, 29), kBlue);
    EXPECT_EQ(at(29, 29), kWhite);
    EXPECT_EQ(at(9, 10), kWhite);  // the page's own white, outside the box
    EXPECT_EQ(at(30, 29), kWhite);
    EXPECT_EQ(at(10, 30), kWhite);
    // The picture is fitted again to every figure: a smaller box shows it whole.
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 34, 34, 37, 37), 0);
    EXPECT_EQ(at(34, 34), kRed);
    EXPECT_EQ(at(37, 34), kGreen);
    EXPECT_EQ(at(34, 37), kBlue);
}

TEST_F(PictureFill, FailedFittingFillsWithTheFallbackColour) {
    const auto bits = picture({kRed, kGreen, kBlue, kWhite});
    ASSERT_EQ(raster.BitmapSet(7, 5, 0, 2, 2, DKBMF_RGB24, 0, bits.data(), 0x00FFFF, 0), 0);
    allocFailAfter(1);  // the fitted picture cannot be made
    const int result = raster.RectSqr(DKPRIM_FILL, 10, 10, 29, 29);
    allocFailAfter(0);
    ASSERT_EQ(result, 0);
    const Rgb yellow{255, 255, 0};  // red in the lowest byte
    EXPECT_EQ(at(10, 10), yellow);
    EXPECT_EQ(at(29, 29), yellow);
    EXPECT_EQ(at(30, 29), kWhite);
}

TEST_F(PictureFill, PolygonIsFilledFromItsBounds) {
    const auto bits = picture({kRed, kGreen, kBlue, kGrey});
    ASSERT_EQ(raster.BitmapSet(7, 6, 0, 2, 2, DKBMF_RGB24, 0, bits.data(), 0, 0), 0);
    tagWTFMPOINT triangle[] = {{4, 4}, {43, 4}, {4, 43}};
    ASSERT_EQ(raster.Polyline(DKPRIM_FILL, triangle, 3), 0);
    EXPECT_EQ(at(6, 6), kRed);
    EXPECT_EQ(at(30, 6), kGreen);
    EXPECT_EQ(at(6, 30), kBlue);
    EXPECT_EQ(at(40, 40), kWhite);  // outside the triangle
}

TEST_F(PictureFill, TextureIsAnchoredByTheReferenceMode) {
    // A 4 x 4 texture whose first texel alone is red.
    std::vector<Rgb> texels(16, kGrey);
    texels[0] = kRed;
    const auto bits = picture(texels);
    ASSERT_EQ(raster.TextureCreateAndSet(0, 9, 4, 4, DKBMF_RGB24, 0, bits.data(), nullptr, 0), 0);
    struct Case {
        unsigned char mode;
        int red_x, red_y;  // a pixel that must show the first texel
    };
    // Box (13, 7) to (30, 21): mode 1 starts the tiles at its top-left corner, mode 9 ends
    // them at its bottom-right, mode 5 centres one on it, mode 0 keeps the page origin.
    const Case cases[] = {{1, 13, 7}, {9, 23, 14}, {5, 20, 12}, {0, 16, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        raster.TextureSetReference(c.mode, 0, 0, 0, 0, 0);
        ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 13, 7, 30, 21), 0);
        EXPECT_EQ(at(c.red_x, c.red_y), kRed);
        EXPECT_EQ(at(c.red_x + 4, c.red_y), kRed);
        EXPECT_EQ(at(c.red_x + 1, c.red_y), kGrey);
        EXPECT_EQ(at(c.red_x, c.red_y + 1), kGrey);
    }
    // The reference point of the attribute set is left as it was.
    EXPECT_EQ(raster.ps()->attrs->ref_x, 0);
    EXPECT_EQ(raster.ps()->attrs->ref_y, 0);
}

TEST_F(PictureFill, PictureContainedWithItsMask) {
    // Kind 3 keeps the aspect: a 2 x 1 picture in a 20 x 20 box fills a 20 x 10 band, centred
    // for anchor 5; the rest of the box stays as it was.
    const auto bits = picture({kBlue, kGreen});
    raster.TextureSetReference(5, 0, 0, 0, 0, 0);
    ASSERT_EQ(raster.BitmapSet(3, 8, 0, 2, 1, DKBMF_RGB24, 0, bits.data(), 0, 0), 0);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 10, 10, 29, 29), 0);
    EXPECT_EQ(at(10, 10), kWhite);
    EXPECT_EQ(at(10, 15), kBlue);
    EXPECT_EQ(at(29, 24), kGreen);
    EXPECT_EQ(at(29, 29), kWhite);
    EXPECT_NE(at(19, 20), kBlack);
}

}  // namespace
}  // namespace drawkit
