#include "platform/fonts/font.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "testing/sanitizers.h"

using platform::fonts::Font;
using platform::fonts::FontError;
using platform::fonts::FontRequest;

namespace {

FontRequest request(std::string face, std::int32_t height, std::int32_t weight = 400,
                    bool italic = false) {
    FontRequest r;
    r.face_name = std::move(face);
    r.height = height;
    r.weight = weight;
    r.italic = italic;
    return r;
}

}  // namespace

// The Windows names land on the metric-compatible Liberation faces, in the asked weight and slant.
TEST(Fonts, MatchesWindowsNamesWeightAndSlant) {
    struct Case {
        const char* face;
        std::int32_t weight;
        bool italic;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        {"Times New Roman", 400, false, "Liberation Serif", "Regular"},
        {"Arial", 700, false, "Liberation Sans", "Bold"},
        {"Arial", 0, false, "Liberation Sans", "Regular"},
        {"Courier New", 400, true, "Liberation Mono", "Italic"},
        {"Arial", 800, true, "Liberation Sans", "Bold Italic"},
        // The system's bitmap faces, named by the dialogs' fonts.
        {"Small Fonts", 400, false, "Liberation Sans", "Regular"},
        {"system", 700, false, "Liberation Sans", "Bold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        auto font = Font::open(request(c.face, -12, c.weight, c.italic));
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->styleName(), c.style);
    }
}

// Times New Roman's cell: 2048 units an em, Windows ascent 1825 and descent 443. A negative
// height sets the em, a positive one the cell.
TEST(Fonts, MeasuresLikeAWindowsFont) {
    auto by_em = Font::open(request("Times New Roman", -2048));
    ASSERT_TRUE(by_em.has_value());
    EXPECT_DOUBLE_EQ(by_em->metrics().ascent, 1825);
    EXPECT_DOUBLE_EQ(by_em->metrics().descent, 443);
    EXPECT_DOUBLE_EQ(by_em->metrics().height, 2268);
    EXPECT_DOUBLE_EQ(by_em->metrics().internal_leading, 220);

    auto by_cell = Font::open(request("Times New Roman", 2268));
    ASSERT_TRUE(by_cell.has_value());
    EXPECT_DOUBLE_EQ(by_cell->metrics().height, 2268);
    EXPECT_DOUBLE_EQ(by_cell->metrics().internal_leading, 220);

    auto small = Font::open(request("Times New Roman", 100));
    ASSERT_TRUE(small.has_value());
    EXPECT_DOUBLE_EQ(small->metrics().height, 100);
    EXPECT_NEAR(small->metrics().height - small->metrics().internal_leading, 100.0 * 2048 / 2268,
                1e-9);
}

// Arial's and Courier New's advance widths, which their Liberation stand-ins keep.
TEST(Fonts, WidthsScaleWithTheHeight) {
    auto sans = Font::open(request("Arial", -2048));
    ASSERT_TRUE(sans.has_value());
    EXPECT_EQ(sans->charWidth(U'A'), 1366);
    EXPECT_EQ(sans->charWidth(U' '), 569);
    EXPECT_EQ(sans->charWidth(U'W'), 1933);
    EXPECT_EQ(sans->charWidth(U'\uE000'), std::nullopt);  // no glyph

    auto mono = Font::open(request("Courier New", -20));
    ASSERT_TRUE(mono.has_value());
    const double cell = 20.0 * 1229 / 2048;
    for (char32_t ch : {U'i', U'W', U'0', U'\u00E9'})
        EXPECT_DOUBLE_EQ(mono->charWidth(ch).value_or(0), cell);
    EXPECT_DOUBLE_EQ(mono->metrics().average_width, cell);
    EXPECT_DOUBLE_EQ(mono->metrics().max_width, cell);
}

TEST(Fonts, RefusesRequestsWithoutASize) {
    for (const FontRequest& r :
         {request("Arial", 0), request("Arial", 12, 1001), request("Arial", 12, -1)}) {
        const auto font = Font::open(r);
        ASSERT_FALSE(font.has_value());
        EXPECT_EQ(font.error(), FontError::BadRequest);
    }
}

// Fonts open on several threads at once share one library; once the last closes, nothing of
// fontconfig is left that the leak checker would take for lost, and the next open starts afresh.
TEST(Fonts, TheLibraryServesThreadsAndGoesWithTheLastFont) {
    std::vector<std::future<double>> widths;
    for (int i = 0; i < 4; ++i)
        widths.push_back(std::async(std::launch::async, [i] {
            auto font = Font::open(request(i % 2 ? "Arial" : "Courier New", -2048));
            return font ? font->charWidth(U'A').value_or(0) : 0;
        }));
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(widths[i].get(), i % 2 ? 1366 : 1229);
#if FLARION_TEST_ASAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    auto again = Font::open(request("Arial", -2048));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->charWidth(U'A'), 1366);
}

// A glyph rendered within a window keeps exactly the whole image's pixels inside it (an aliased
// image's columns to whole bytes), says whether anything was cut, and one wholly outside the
// window is not drawn. Glyphs of 40 and 600 pixels an em, upright and turned, aliased and not,
// of TrueType faces and of one of PostScript (cubic) outlines.
TEST(Fonts, AGlyphInAWindowKeepsTheWholeImagesPixelsThere) {
    using platform::fonts::GlyphBitmap;
    using platform::fonts::PixelWindow;
    // The pixel of `image` at column x right of the origin and row y below it; 0 outside it.
    const auto at = [](const GlyphBitmap& image, int x, int y) -> int {
        const int col = x - image.left, row = y + image.top;
        if (col < 0 || row < 0 || col >= image.width || row >= image.height) return 0;
        return image.coverage(col, row);
    };
    for (const auto& [face, ch] : {std::pair{"Times New Roman", U'W'},
                                   {"Times New Roman", U'g'},
                                   {"Arial", U'@'},
                                   {"Nimbus Sans", U'S'}}) {
        auto font = Font::open(request(face, -2048, 700, true));
        ASSERT_TRUE(font.has_value());
        const double units = font->info().units_per_em;
        const std::uint32_t glyph = font->glyphIndex(ch);
        ASSERT_NE(glyph, 0u);
        for (const double em : {40.0, 600.0})
            for (const double angle : {0.0, 33.0})
                for (const bool antialiased : {false, true}) {
                    const double scale = em / units;
                    const auto whole = font->render(glyph, scale, scale, angle, antialiased);
                    ASSERT_TRUE(whole.has_value());
                    ASSERT_GT(whole->width, 0);
                    // The whole image's box about the origin, rows down.
                    const int left = whole->left, top = -whole->top;
                    const int right = left + whole->width, bottom = top + whole->height;
                    const int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
                    struct Case {
                        const char* name;
                        PixelWindow window;
                        bool cut;
                    };
                    const Case cases[] = {
                        {"around it", {left - 5, top - 5, right + 5, bottom + 5}, false},
                        {"its own box", {left, top, right, bottom}, false},
                        {"its left half", {left - 100, top - 100, mid_x, bottom + 100}, true},
                        {"its right half", {mid_x + 3, top, right + 1, bottom}, true},
                        {"its top half", {left, top - 1, right, mid_y}, true},
                        {"its bottom right", {mid_x - 1, mid_y + 2, right + 9, bottom + 9}, true},
                        {"a middle slice", {mid_x - 9, top, mid_x + 2, bottom}, true},
                        {"left of it", {left - 50, top, left, bottom}, true},
                        {"below it", {left, bottom, right, bottom + 40}, true},
                        {"far away", {-2000000000, 2000000000, -1999999000, 2000001000}, true},
                    };
                    for (const Case& c : cases) {
                        SCOPED_TRACE(std::string(c.name) + ", " + face + ", em " +
                                     std::to_string(em) + ", angle " + std::to_string(angle) +
                                     (antialiased ? ", antialiased" : ", aliased") + ", U+" +
                                     std::to_string(static_cast<unsigned>(ch)));
                        const auto part =
                            font->render(glyph, scale, scale, angle, antialiased, &c.window);
                        ASSERT_TRUE(part.has_value());
                        EXPECT_EQ(part->whole, !c.cut);
                        EXPECT_EQ(part->antialiased, antialiased);
                        // Never more than the window, columns to whole bytes when aliased.
                        const int slack = antialiased ? 0 : 7;
                        if (part->width > 0 && part->height > 0) {
                            EXPECT_GE(part->left, std::max(left, c.window.left) - slack);
                            EXPECT_LE(part->left + part->width,
                                      std::min(right, c.window.right) + slack);
                            EXPECT_GE(-part->top, std::max(top, c.window.top));
                            EXPECT_LE(-part->top + part->height, std::min(bottom, c.window.bottom));
                        }
                        int differ = 0, kept = 0;
                        for (int y = std::max(top, c.window.top);
                             y < std::min(bottom, c.window.bottom); ++y)
                            for (int x = std::max(left, c.window.left);
                                 x < std::min(right, c.window.right); ++x) {
                                differ += at(*part, x, y) != at(*whole, x, y);
                                kept += at(*whole, x, y) != 0;
                            }
                        EXPECT_EQ(differ, 0) << kept << " inked pixels in the window";
                        // What the part holds outside the window is the whole image's too.
                        for (int y = -part->top; y < -part->top + part->height; ++y)
                            for (int x = part->left; x < part->left + part->width; ++x)
                                differ += at(*part, x, y) != at(*whole, x, y);
                        EXPECT_EQ(differ, 0);
                    }
                }
    }
}
