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
