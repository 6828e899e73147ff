#pragma once
// The checks of a printed page of jobtool's text sample, whatever made its pixels (the raster
// printer's PNG page, or ghostscript's or pdftoppm's rendering of the PostScript or PDF output):
// every line leaves its ink on its baseline within the column, the justified lines run from
// margin to margin, the centred line leaves the same room on both sides, the right line ends
// at the margin, the underline is as long as its word and the coloured word is blue, and
// nothing is printed below the last line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "jobclient/text_sample.h"
#include "testing/png_file.h"

namespace spoolhost_test {

// Inked pixels (darker than light grey in any channel) in rows [top, bottom), where the
// leftmost and rightmost of them are, the longest run of them in one row, and how many are
// blue.
struct TextInk {
    int count = 0;
    int left = 1 << 30;
    int right = -1;
    int longest_run = 0;
    int blue = 0;
};

inline TextInk textInkIn(const testing_support::RgbImage& page, int top, int bottom) {
    TextInk ink;
    for (int y = std::max(top, 0); y < std::min(bottom, page.height); ++y) {
        int run = 0;
        for (int x = 0; x < page.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * page.width + x) * 3;
            const int r = page.rgb[i], g = page.rgb[i + 1], b = page.rgb[i + 2];
            if (r > 200 && g > 200 && b > 200) {
                run = 0;
                continue;
            }
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.longest_run = std::max(ink.longest_run, ++run);
            if (b > 150 && r < 100 && g < 100) ++ink.blue;
        }
    }
    return ink;
}

// `page` printed at `dpi` dots per inch; `layout` is where the sample set its lines.
inline void checkTextSamplePage(const testing_support::RgbImage& page, int dpi,
                                const jobclient::TextSampleLayout& layout) {
    const auto px = [dpi](int units) { return units * dpi / 1200; };
    const auto points = [dpi](int pt) { return pt * dpi / 72; };
    // A line of body text: its ascenders reach 9 points above the baseline, the underline and
    // the descenders 3 points below; the heading's capitals 14 points.
    const auto band = [&](int baseline, int above = 9) {
        return textInkIn(page, px(baseline) - points(above), px(baseline) + points(3));
    };
    const int margin = px(layout.left);
    const int edge = px(layout.left + layout.width) - 1;  // the column's last pixel
    const int slack = std::max(2, dpi / 50);              // a glyph's side bearing

    std::vector<std::pair<std::string, int>> lines{{"heading", layout.heading},
                                                   {"styled", layout.styled},
                                                   {"centred", layout.centred},
                                                   {"right", layout.right}};
    for (const int y : layout.justified) lines.emplace_back("justified", y);
    for (const int y : layout.contents) lines.emplace_back("contents", y);
    for (const auto& [name, baseline] : lines) {
        SCOPED_TRACE(name + " at " + std::to_string(baseline));
        const TextInk ink = band(baseline, name == "heading" ? 14 : 9);
        EXPECT_GT(ink.count, 20);
        EXPECT_GE(ink.left, margin - slack);
        EXPECT_LE(ink.right, edge + slack);
    }
    ASSERT_GE(layout.justified.size(), 2u);
    for (std::size_t i = 0; i + 1 < layout.justified.size(); ++i) {
        SCOPED_TRACE("justified line " + std::to_string(i + 1));
        const TextInk ink = band(layout.justified[i]);
        EXPECT_NEAR(ink.left, margin, slack);
        EXPECT_NEAR(ink.right, edge, slack);
    }
    // The paragraph's last line keeps its own length.
    EXPECT_LT(band(layout.justified.back()).right, edge - points(36));
    const TextInk centred = band(layout.centred);
    EXPECT_NEAR(centred.left - margin, edge - centred.right, 2 * slack);
    EXPECT_GT(centred.left - margin, points(72));
    EXPECT_NEAR(band(layout.right).right, edge, slack);
    EXPECT_GT(band(layout.right).left, margin + points(144));

    // "underlined" in 11-point Times is about 47 points long; no glyph has a row of ink that
    // long. The coloured word is blue.
    const TextInk styled = band(layout.styled);
    EXPECT_GT(styled.longest_run, points(40));
    EXPECT_LT(styled.longest_run, points(55));
    EXPECT_GT(styled.blue, 20);
    EXPECT_EQ(textInkIn(page, px(layout.contents.back()) + points(12), page.height).count, 0);
}

}  // namespace spoolhost_test
