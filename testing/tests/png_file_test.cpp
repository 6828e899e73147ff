// The test helpers' PNG reading: a page read at a fraction of its resolution row by row is the
// page read whole and averaged square by square.
#include "testing/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using testing_support::RgbImage;

// The plain reduction: every pixel of the small image from every pixel of its square.
RgbImage averaged(const RgbImage& page, int factor) {
    RgbImage small;
    small.width = (page.width + factor / 2) / factor;
    small.height = (page.height + factor / 2) / factor;
    for (int y0 = 0; y0 < small.height; ++y0)
        for (int x0 = 0; x0 < small.width; ++x0)
            for (int c = 0; c < 3; ++c) {
                std::uint32_t sum = 0, count = 0;
                for (int y = y0 * factor; y < std::min((y0 + 1) * factor, page.height); ++y)
                    for (int x = x0 * factor; x < std::min((x0 + 1) * factor, page.width); ++x) {
                        sum += page.rgb[(static_cast<std::size_t>(y) * page.width + x) * 3 + c];
                        ++count;
                    }
                small.rgb.push_back(static_cast<std::uint8_t>((sum + count / 2) / count));
            }
    return small;
}

TEST(PngFile, AReducedReadAveragesSquaresOfTheWholeImage) {
    testing_support::TempDir dir;
    std::mt19937 random(20261216);
    struct Case {
        int width, height, factor;
    };
    // Squares cut by the right edge, a last row of squares kept (half a square or more) and
    // left out (less), and one square for the whole image.
    const Case cases[] = {{25, 17, 4}, {24, 26, 12}, {7, 5, 3}, {9, 9, 9}, {30, 31, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " / " +
                     std::to_string(c.factor));
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
        for (auto& value : rgb) value = static_cast<std::uint8_t>(random());
        const auto file = dir.path() / "page.png";
        ASSERT_TRUE(testing_support::writeRgbPng(file, c.width, c.height, rgb));
        const auto whole = testing_support::readRgbPng(file);
        const auto reduced = testing_support::readRgbPngReduced(file, c.factor);
        ASSERT_TRUE(whole);
        ASSERT_TRUE(reduced);
        const RgbImage want = averaged(*whole, c.factor);
        EXPECT_EQ(reduced->width, want.width);
        EXPECT_EQ(reduced->height, want.height);
        EXPECT_EQ(reduced->rgb, want.rgb);
    }
}

// A black and white page of one bit a pixel, as a monochrome printer's pages are, made by
// netpbm from a bitmap written here.
TEST(PngFile, AReducedReadOfAOneBitPage) {
    testing_support::TempDir dir;
    const int width = 37, height = 29;
    std::string bits;
    const int row_bytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < row_bytes; ++i)
            bits += static_cast<char>((y * 7 + i * 13) % 256);  // 1 is black
    std::ofstream(dir.path() / "page.pbm", std::ios::binary) << "P4\n"
                                                             << width << " " << height << "\n"
                                                             << bits;
    const auto made = testing_support::runTool(
        "pnmtopng " + testing_support::shellQuoted(dir.path() / "page.pbm") + " > " +
        testing_support::shellQuoted(dir.path() / "page.png"));
    ASSERT_EQ(made.status, 0) << made.output;
    const auto whole = testing_support::readRgbPng(dir.path() / "page.png");
    const auto reduced = testing_support::readRgbPngReduced(dir.path() / "page.png", 4);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->rgb, averaged(*whole, 4).rgb);
    EXPECT_NE(std::count(whole->rgb.begin(), whole->rgb.end(), 0), 0);
    EXPECT_NE(std::count(whole->rgb.begin(), whole->rgb.end(), 255), 0);
}

}  // namespace
