// The bounds device: its bands against the pixels the memory raster paints for the same calls.
#include <gtest/gtest.h>

#include <random>

#include "core/attributes.h"
#include "core/dispatch.h"
#include "core_support.h"
#include "drawkit/memory.h"

using drawkit_test::TestBound;
using drawkit_test::TestRaster;

namespace {

// Draws the same shapes on a bounds device and a memory raster, then compares the leftmost and
// rightmost inked column of each row. boundRows reads the extents straight from the device's
// arrays, before any grouping, and rowInk derives the same form from pixels. Other tests go
// through query, which returns the merged bands scaled to 0..65535. A device must be initialised
// before its bounds can be asked for. The last test uses rectangle fills as the reference for
// bitmaps.
struct Bounds {
    std::vector<tagWDKRECTBOUND> bands;
    int result;
};

// The caller owns the array QueryBounds hands out, so the bands are copied before dkWinMemFree
// releases it. When nothing was drawn the pointer stays null: count is then not read, and freeing
// null is harmless.
Bounds query(CDKBOUND& bound) {
    tagWDKRECTBOUND* rects = nullptr;
    DKULONG count = 99;
    Bounds out;
    out.result = bound.QueryBounds(&rects, &count);
    if (rects) out.bands.assign(rects, rects + count);
    dkWinMemFree(rects);
    return out;
}

// Row extremes of the ink of a raster (non-white pixels).
std::vector<std::pair<int, int>> rowInk(TestRaster& raster) {
    // An empty row is {0x7FFFFFFF, 0}: the low end starts above any column and the high end at 0,
    // so the first ink pixel sets the low end. The tests compare whole pairs, so this must match
    // what the device stores for a row without ink.
    std::vector<std::pair<int, int>> rows(raster.height(), {0x7FFFFFFF, 0});
    for (DKULONG y = 0; y < raster.height(); ++y) {
        for (DKULONG x = 0; x < raster.width(); ++x) {
            const unsigned char* p = raster.pixel(x, y);
            // One channel below 255 is enough to count as ink.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            rows[y].first = std::min<int>(rows[y].first, int(x));
            rows[y].second = std::max<int>(rows[y].second, int(x));
        }
    }
    return rows;
}

// device_data points to two parallel arrays, low ends in data[0] and high ends in data[1]. In
// column mode a line is a column rather than a row. The length is not checked here, so lines must
// not exceed the device's own line count.
std::vector<std::pair<int, int>> boundRows(TestBound& bound, int lines) {
    auto* data = static_cast<DKLONG**>(bound.ps()->device_data);
    std::vector<std::pair<int, int>> rows;
    for (int i = 0; i < lines; ++i) rows.emplace_back(data[0][i], data[1][i]);
    return rows;
}

TEST(Bound, RecordsTheRowsTheRasterPaints) {
    TestRaster raster(31, 19);
    TestBound bound(31, 19);
    ASSERT_EQ(raster.Initialize(), 1);
    ASSERT_EQ(bound.Initialize(), 1);
    EXPECT_EQ(bound.QueryType(), 2);
    for (CDKBASE* object : {static_cast<CDKBASE*>(&raster), static_cast<CDKBASE*>(&bound)}) {
        drawkit_test::setFill(*object, 0, 0, 0);
    }
    // The shapes below go straight to the dispatch functions, so the fill colour is realised by
    // hand on both devices first.
    drawkit::attrsRealise(raster.ps(), DKGROUP_FILL, 0);
    drawkit::attrsRealise(bound.ps(), DKGROUP_FILL, 0);
    std::mt19937 random(99);
    // Coordinates from -5 to 35 overrun all four edges of the 31 x 19 area, and the two ends of a
    // shape can come in either order, so clipping and swapped ends are covered too.
    std::uniform_int_distribution<int> coord(-5, 35), kind(0, 2);
    for (int i = 0; i < 40; ++i) {
        // The numbers are drawn before the loop over the devices; drawing them inside it would
        // give the raster and the bounds device different shapes.
        int x1 = coord(random), y1 = coord(random), x2 = coord(random), y2 = coord(random);
        int k = kind(random);
        for (DKPS* ps : {raster.ps(), bound.ps()}) {
            if (k == 0) drawkit::dispatchSpan(ps, true)(ps, x1, x2, y1);
            if (k == 1) drawkit::dispatchVSpan(ps)(ps, y1, y2, x1);
            if (k == 2) drawkit::dispatchRect(ps, true)(ps, x1, y1, x2, y2);
        }
    }
    EXPECT_EQ(boundRows(bound, 19), rowInk(raster));
}

TEST(Bound, NothingDrawnGivesNoBands) {
    TestBound bound(10, 10);
    ASSERT_EQ(bound.Initialize(), 1);
    Bounds b = query(bound);
    EXPECT_EQ(b.result, 0);
    EXPECT_TRUE(b.bands.empty());
    // Without Initialize the query fails with DKERR_NOTINIT, which keeps "not ready" apart from
    // "ready but empty", where the result is 0.
    CDKBOUND uninitialised(10, 10, 96, 96, 0, 0);
    tagWDKRECTBOUND* rects = nullptr;
    DKULONG count = 0;
    EXPECT_EQ(uninitialised.QueryBounds(&rects, &count), DKERR_NOTINIT);
}

TEST(Bound, BandsGroupRowsWithEqualEnds) {
    // 101 x 101: factors of exactly 655.35.
    TestBound bound(101, 101);
    ASSERT_EQ(bound.Initialize(), 1);
    DKPS* ps = bound.ps();
    // Rows 20 to 29 share the ends 10 and 30 and become one band. Row 30 touches them but has
    // other ends, so it opens a second band, and row 100 makes the third.
    drawkit::dispatchRect(ps, true)(ps, 10, 20, 30, 29);
    drawkit::dispatchRect(ps, true)(ps, 0, 30, 100, 30);
    drawkit::dispatchSpan(ps, true)(ps, 50, 60, 100);
    Bounds b = query(bound);
    ASSERT_EQ(b.result, 0);
    ASSERT_EQ(b.bands.size(), 3u);
    // Scaling truncates: s(9) is 5898.15, stored as 5898.
    auto s = [](double v) { return static_cast<std::uint16_t>(static_cast<float>(v * 655.35f)); };
    // Bands are widened by one pixel on every side before scaling: columns 10..30 become 9..31 and
    // rows 20..29 become 19..30.
    EXPECT_EQ(b.bands[0].across_min, s(9));
    EXPECT_EQ(b.bands[0].across_max, s(31));
    EXPECT_EQ(b.bands[0].band_start, s(19));
    EXPECT_EQ(b.bands[0].band_end, s(30));
    // The widening stops at the device edge: columns 0..100 would become -1..101 but give 0 and
    // 65535. The end of row 100 is held the same way.
    EXPECT_EQ(b.bands[1].across_min, 0);
    EXPECT_EQ(b.bands[1].across_max, 65535);
    EXPECT_EQ(b.bands[2].band_end, 65535);
}

TEST(Bound, ColumnModeReportsTheRightmostBandFirst) {
    TestBound bound(20, 10, 1);
    ASSERT_EQ(bound.Initialize(), 1);
    DKPS* ps = bound.ps();
    drawkit::dispatchRect(ps, true)(ps, 2, 3, 4, 5);
    drawkit::dispatchRect(ps, true)(ps, 15, 1, 16, 8);
    Bounds b = query(bound);
    ASSERT_EQ(b.bands.size(), 2u);
    // The first band is columns 16..15, measured from the right edge (x' = 19 - x).
    const float fx = static_cast<float>(65535.0 / 19), fy = static_cast<float>(65535.0 / 9);
    // Column 16 is 19 - 16 = 3 from the right edge; one pixel of widening makes it 2, and 2 *
    // 3449.2 is stored as 6898.
    EXPECT_EQ(b.bands[0].band_start, static_cast<std::uint16_t>((3 - 1) * fx));
    EXPECT_EQ(b.bands[0].across_min, static_cast<std::uint16_t>(0 * fy));
    // Rows are not mirrored in this mode. Rows 3..5 start at 2 after widening, while mirrored they
    // would be 4..6 and start at 3. The first rectangle cannot show this, as rows 1..8 of 10 are
    // symmetric.
    EXPECT_EQ(b.bands[1].across_min, static_cast<std::uint16_t>(2 * fy));
}

TEST(Bound, WhiteBitmapOverAnInkedRowEmptiesIt) {
    TestBound bound(16, 4);
    ASSERT_EQ(bound.Initialize(), 1);
    DKPS* ps = bound.ps();
    // Both rows hold ink from 3 to 9, exactly the seven columns the bitmaps cover, so what is left
    // afterwards comes from the bitmap alone.
    drawkit::dispatchSpan(ps, true)(ps, 3, 9, 1);
    drawkit::dispatchSpan(ps, true)(ps, 3, 9, 2);
    std::vector<std::uint8_t> white(7 * 3, 0xFF);
    std::vector<std::uint8_t> inked(white);
    inked[4 * 3] = 0;  // pixel 4 is ink
    tagWDKBITMAP bitmap{};
    bitmap.bits = white.data();
    bitmap.width = 7;
    bitmap.height = 1;
    bitmap.stride = 21;
    ps->dev.put_bitmap(ps, &bitmap, nullptr, 3, 1, 0, 0, 7, 1);
    bitmap.bits = inked.data();
    ps->dev.put_bitmap(ps, &bitmap, nullptr, 3, 2, 0, 0, 7, 1);
    auto rows = boundRows(bound, 4);
    EXPECT_GT(rows[1].first, rows[1].second);  // emptied
    // Pixel 4 of a bitmap placed at column 3 lands on column 7. Only its first channel is zero,
    // which already makes it ink.
    EXPECT_EQ(rows[2], std::make_pair(7, 7));  // narrowed to the ink
}

TEST(Bound, FillAttributesAreIgnored) {
    TestBound bound(8, 8);
    ASSERT_EQ(bound.Initialize(), 1);
    const unsigned char bits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    // Setting a pattern reports success, yet the query still answers that none is set.
    EXPECT_EQ(bound.PatternSet(bits, 8, 8, 0, 0, 0), 0);
    EXPECT_EQ(bound.PatternQueryIs(0), 0);
}

TEST(Bound, OnePixelDeviceDoesNotDivideByZero) {
    TestBound bound(1, 1);
    ASSERT_EQ(bound.Initialize(), 1);
    DKPS* ps = bound.ps();
    // With one pixel the scale would be 65535 / (1 - 1). The rectangle also runs past the device,
    // so it must be cut to pixel 0 and still give the full 0..65535 range both ways.
    drawkit::dispatchRect(ps, true)(ps, 0, 0, 5, 5);
    Bounds b = query(bound);
    ASSERT_EQ(b.bands.size(), 1u);
    EXPECT_EQ(b.bands[0].across_min, 0);
    EXPECT_EQ(b.bands[0].across_max, 65535);
    EXPECT_EQ(b.bands[0].band_start, 0);
    EXPECT_EQ(b.bands[0].band_end, 65535);
}

TEST(Bound, DeviceFunctionsStayInsideTheArraysWhateverTheExtent) {
    TestBound bound(6, 4);
    ASSERT_EQ(bound.Initialize(), 1);
    ASSERT_EQ(bound.DisplayChange(96, 96, 500, 500), 0);  // extent now far beyond the arrays
    DKPS* ps = bound.ps();
    // The arrays still have 4 rows and the columns still end at 5, so clipping to the new 500 x
    // 500 extent would write outside them.
    drawkit::dispatchRect(ps, true)(ps, -10, -10, 400, 400);
    std::vector<std::uint8_t> pixels(30 * 30 * 3, 0);
    tagWDKBITMAP bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = 30;
    bitmap.height = 30;
    bitmap.stride = 90;
    // Rows run upwards from y on this device: 26 down to -3 cover the arrays and both sides.
    ps->dev.put_bitmap(ps, &bitmap, nullptr, -3, 26, 0, 0, 30, 30);
    auto rows = boundRows(bound, 4);
    for (const auto& row : rows) EXPECT_EQ(row, std::make_pair(0, 5));
}

// The bounds device's y axis runs the other way (context flag 0x1): a bitmap at y covers rows
// y - height + 1 .. y, as placement and clipping lay it out. A bitmap over a page rectangle, whole
// or in bands, clipped or not, in either mode, leaves the bounds that filling the visible part of
// the rectangle leaves.
TEST(Bound, BitmapsMarkTheRowsOfTheirRectangle) {
    constexpr int kWidth = 20, kHeight = 10;
    // Zero bytes are black, so every bitmap pixel is ink. The 20 x 10 pixels map one to one onto
    // columns 50..69 and rows 100..109, and a filled rectangle must leave equal bounds.
    const std::vector<std::uint8_t> black(kWidth * kHeight * 3, 0);
    // Page coordinates are device pixels.
    auto start = [](TestBound& bound) {
        bound.PageSetUnits(1);
        ASSERT_EQ(bound.Initialize(), 1);
        bound.FlagsSet(1, DKF_DEVICECOORDS);
    };
    // Each reference is a fresh device, so no earlier ink leaks in. The device is square, so 200
    // lines are right for rows and for columns.
    auto filled = [&](int columns, DKLONG bottom) {
        TestBound reference(200, 200, columns);
        start(reference);
        EXPECT_EQ(reference.RectSqr(DKPRIM_FILL, 50, 100, 69, bottom), 0);
        return boundRows(reference, 200);
    };
    // The reference is checked against literal numbers first; otherwise a fault shared by fills
    // and bitmaps would go unnoticed.
    const auto rectangle = filled(0, 109);
    const std::pair<int, int> empty{0x7FFFFFFF, 0};
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(rectangle[y], y >= 100 && y <= 109 ? std::make_pair(50, 69) : empty) << y;
    }
    struct Case {
        const char* name;
        int columns;
        bool banded;
        bool clipped;  // to rows 0..104
    };
    const Case cases[] = {{"whole", 0, false, false},          {"whole, clipped", 0, false, true},
                          {"in bands", 0, true, false},        {"in bands, clipped", 0, true, true},
                          {"columns, whole", 1, false, false}, {"columns, clipped", 1, false, true},
                          {"columns, in bands", 1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBound bound(200, 200, c.columns);
        start(bound);
        if (c.clipped) {
            // The rectangle drawn while the region is open defines the clip. It ends at row 104,
            // so only rows 100..104 of the bitmap stay visible.
            ASSERT_EQ(bound.RgnOpen(), 0);
            ASSERT_EQ(bound.RectSqr(DKPRIM_FILL, 0, 0, 199, 104), 0);
            ASSERT_EQ(bound.RgnSetClip(), 0);
        }
        if (c.banded) {
            // Bands of 4 rows, each repeating the last row of the one before.
            ASSERT_EQ(bound.BitmapCreateChunk(50, 100, 69, 109, kWidth, 4, kHeight, DKBMF_RGB24, 0,
                                              black.data(), nullptr, 0, nullptr),
                      0);
            // The first chunk placed rows 0..3. With placed = 4 the next sends rows 3..6, with
            // placed = 7 rows 6..9, and at 10 the loop ends. The source pointer steps back one row
            // for the repeated one, hence fresh + 1 rows.
            for (int placed = 4; placed < kHeight; placed += 3) {
                const int fresh = std::min(3, kHeight - placed);
                ASSERT_EQ(
                    bound.BitmapContinueChunk(kWidth, fresh + 1, DKBMF_RGB24,
                                              black.data() + (placed - 1) * kWidth * 3, nullptr),
                    0);
            }
        } else {
            void* handle = nullptr;
            ASSERT_EQ(bound.BitmapCreate(50, 100, 69, 109, kWidth, kHeight, DKBMF_RGB24, 0,
                                         black.data(), &handle, nullptr, 0, nullptr, nullptr),
                      0);
            EXPECT_EQ(bound.BitmapPut(handle, nullptr), 0);
            bound.BitmapDelete(handle);
        }
        EXPECT_EQ(boundRows(bound, 200), filled(c.columns, c.clipped ? 104 : 109));
    }
}

}  // namespace
