// Bitmap creation and placement on the memory raster.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core_support.h"
#include "drawkit/memory.h"
#include "imaging/placement.h"
#include "testing/as_code.h"

using drawkit_test::TestRaster;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 24-bit image whose every pixel has its own colour: (x, y, 7).
Bytes coordinateImage(int w, int h) {
    Bytes b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            b.push_back(static_cast<std::uint8_t>(x));
            b.push_back(static_cast<std::uint8_t>(y));
            b.push_back(7);
        }
    return b;
}

// Gives each test a fresh 40 × 30 raster whose page coordinates are device pixels. A test that
// needs several rasters builds its own, sets the same flag by hand and passes them to place().
class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(raster.Initialize(), 1);
        raster.ps()->flags |= DKF_DEVICECOORDS;  // page coordinates are device pixels
    }
    // Creates the device bitmap for the page rectangle and draws it.
    int place(TestRaster& r, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int w, int h,
              const Bytes& bits) {
        // Starts out null because BitmapCreate also takes a handle in: given an existing one of
        // the right kind, it can move that bitmap instead of making another.
        void* handle = nullptr;
        int result = r.BitmapCreate(x1, y1, x2, y2, w, h, DKBMF_RGB24, 0, bits.data(), &handle,
                                    nullptr, 0, nullptr, nullptr);
        // A failed creation returns before the put and the delete. After a successful one the
        // bitmap is deleted whatever the put returned, and the put's result is what the caller
        // sees.
        if (result != 0) return result;
        result = r.BitmapPut(handle, nullptr);
        r.BitmapDelete(handle);
        return result;
    }
    TestRaster raster{40, 30};
};

// Takes each device pixel back to the source position its centre falls on and compares that with
// the column and row stored in the pixel's colour. Enlarged case, last column: (16 + 0.5) * 6 / 17
// - 0.5 = 5.32, so column 5 is expected, give or take the tolerance.
TEST_F(Placement, SameSizeMirroredAndScaledAgainstTheInverseMapping) {
    const int w = 6, h = 5;
    const Bytes image = coordinateImage(w, h);
    struct Case {
        const char* name;
        DKLONG x1, y1, x2, y2;
        // Extra source pixels allowed on top of the half pixel of rounding. At equal sizes the
        // computed position is a whole number, so a tolerance of 0 demands the exact pixel.
        int tolerance;
    };
    const Case cases[] = {{"same size", 3, 4, 8, 8, 0},
                          {"mirrored in x", 20, 2, 15, 6, 0},
                          {"mirrored in y", 2, 20, 7, 16, 0},
                          {"enlarged", 1, 1, 17, 13, 1},
                          {"reduced", 30, 20, 33, 22, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRaster r(40, 30);
        ASSERT_EQ(r.Initialize(), 1);
        r.ps()->flags |= DKF_DEVICECOORDS;
        ASSERT_EQ(place(r, c.x1, c.y1, c.x2, c.y2, w, h, image), 0);
        const int dw = std::abs(c.x2 - c.x1) + 1, dh = std::abs(c.y2 - c.y1) + 1;
        for (int j = 0; j < dh; ++j) {
            for (int i = 0; i < dw; ++i) {
                // Position along the bitmap's own axes, from corner (x1, y1).
                const int along_x = c.x2 >= c.x1 ? i : dw - 1 - i;
                // For a mirrored axis the count runs from the far side. With y1 = 20 and y2 = 16,
                // j = 0 is device row 16, which is row 4 of the bitmap.
                const int along_y = c.y2 >= c.y1 ? j : dh - 1 - j;
                const double sx = (along_x + 0.5) * w / dw - 0.5,
                             sy = (along_y + 0.5) * h / dh - 0.5;
                const unsigned char* p =
                    r.pixel(std::min(c.x1, c.x2) + i, std::min(c.y1, c.y2) + j);
                // The third byte is 7 in the image and 255 on the blank page, so this proves the
                // pixel was drawn before its position is judged.
                ASSERT_EQ(p[2], 7) << i << "," << j;
                EXPECT_LE(std::abs(p[0] - sx), 0.5 + c.tolerance) << i << "," << j;
                EXPECT_LE(std::abs(p[1] - sy), 0.5 + c.tolerance) << i << "," << j;
            }
        }
        // Nothing outside the rectangle.
        EXPECT_EQ(r.pixel(0, 0)[2], 255);
    }
}

// Checks the inverse map, from a pixel of the bounding box to a source pixel. The four corners are
// given in the order end of the x axis, origin, end of the y axis, opposite corner. In the quarter
// turn the origin is (10, 10), x ends at (10, 13) and y ends at (8, 10).
TEST(PlacementMap, QuarterTurnsAndAnyAngle) {
    // A 4 × 3 bitmap turned by a quarter: x runs down the device, y runs right to left.
    const tagWTFMPOINT turned[4] = {{10, 13}, {10, 10}, {8, 10}, {8, 13}};
    auto map = drawkit::imaging::PlacementMap::make(turned, 4, 3);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->placementCase(), drawkit::imaging::PlacementCase::kMirrorTurn);
    // Corners are inclusive, so columns 8 to 10 make a width of 3 and rows 10 to 13 a height of 4:
    // the bitmap's own sides swapped.
    EXPECT_EQ(map->boxWidth(), 3u);
    EXPECT_EQ(map->boxHeight(), 4u);
    for (std::uint32_t j = 0; j < 4; ++j)
        for (std::uint32_t i = 0; i < 3; ++i) {
            std::uint32_t sx, sy;
            ASSERT_TRUE(map->source(i, j, sx, sy));
            EXPECT_EQ(sx, j);
            // The box starts at device column 8, the far end of the y axis, so i = 0 reads source
            // row 2 and i = 2 reads row 0.
            EXPECT_EQ(sy, 2 - i);
        }
    // 30 degrees: every hit lies within half a pixel (plus rounding) of the exact inverse image.
    const double a = 30 * M_PI / 180, w = 20, h = 10;
    auto at = [&](double u, double v) {
        return tagWTFMPOINT{
            static_cast<DKLONG>(std::lround(50 + u * std::cos(a) - v * std::sin(a))),
            static_cast<DKLONG>(std::lround(50 + u * std::sin(a) + v * std::cos(a)))};
    };
    // Same corner order as in the quarter turn. Rounding moves each corner by up to half a device
    // pixel along each axis, which is part of the slack needed below.
    const tagWTFMPOINT rotated[4] = {at(w, 0), at(0, 0), at(0, h), at(w, h)};
    map = drawkit::imaging::PlacementMap::make(rotated, 20, 10);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->placementCase(), drawkit::imaging::PlacementCase::kAnyAngle);
    int hits = 0;
    for (std::uint32_t j = 0; j < map->boxHeight(); ++j)
        for (std::uint32_t i = 0; i < map->boxWidth(); ++i) {
            std::uint32_t sx, sy;
            // The box of a tilted rectangle has empty triangles at its corners. There source()
            // returns false, and sx and sy must not be read.
            if (!map->source(i, j, sx, sy)) continue;
            ++hits;
            const double dx = map->box().xmin + i - 50.0, dy = map->box().ymin + j - 50.0;
            // Turns the offset from the centre of rotation (50, 50) back by 30 degrees, giving the
            // position along the bitmap's own axes. It is compared with the middle of the source
            // pixel, hence the added 0.5.
            const double u = dx * std::cos(a) + dy * std::sin(a),
                         v = -dx * std::sin(a) + dy * std::cos(a);
            EXPECT_NEAR(sx + 0.5, u, 1.6);
            EXPECT_NEAR(sy + 0.5, v, 1.6);
        }
    // Rotation keeps the area, so about 20 * 10 = 200 device pixels should be hit. The margin of
    // 40 covers pixels gained or lost along the edges.
    EXPECT_NEAR(hits, 200, 40);
}

TEST_F(Placement, BottomUpDeviceRowsWalkANegativeStride) {
    // Rows of 5 pixels take 15 bytes, not a multiple of four, so confusing row length with stride
    // would shear the picture. The checks below still count rows from the top, so the flags may
    // change the memory layout but not the image.
    raster.ps()->flags |= DKF_ROWBOTTOMUP | DKF_ROWPAD4;
    const Bytes image = coordinateImage(5, 4);
    ASSERT_EQ(place(raster, 10, 10, 14, 13, 5, 4, image), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            ASSERT_EQ(raster.pixel(10 + x, 10 + y)[0], x);
            ASSERT_EQ(raster.pixel(10 + x, 10 + y)[1], y);
        }
}

// Places the same image once in a single call and once in bands of random height, then requires
// identical rasters. Reducing 100 rows to at most 30 makes the source rows behind one device row
// fall on both sides of a band border.
TEST_F(Placement, ChunksInRandomBandsEqualOneShotPlacement) {
    const int w = 7, h = 100;
    const Bytes image = coordinateImage(w, h);
    // The fixed seed gives the same sizes and bands on every run, so a failure can be repeated.
    std::mt19937 rng(17);
    for (int round = 0; round < 4; ++round) {
        // x2 runs from 3 to 32 and y2 from 1 to 29. Starting at column 1, the 7 source columns are
        // therefore narrowed in some rounds and widened in others, while the result stays inside
        // the raster.
        const DKLONG x2 = 3 + static_cast<DKLONG>(rng() % 30),
                     y2 = 1 + static_cast<DKLONG>(rng() % 29);
        TestRaster whole(40, 30), banded(40, 30);
        ASSERT_EQ(whole.Initialize(), 1);
        ASSERT_EQ(banded.Initialize(), 1);
        whole.ps()->flags |= DKF_DEVICECOORDS;
        banded.ps()->flags |= DKF_DEVICECOORDS;
        ASSERT_EQ(place(whole, 1, 0, x2, y2, w, h, image), 0);
        // First band, then bands that repeat the last row given.
        int first = 1 + static_cast<int>(rng() % 40);
        ASSERT_EQ(banded.BitmapCreateChunk(1, 0, x2, y2, w, first, h, DKBMF_RGB24, 0, image.data(),
                                           nullptr, 0, nullptr),
                  0);
        int placed = first;
        std::vector<int> bands{first};
        while (placed < h) {
            const int fresh = std::min(h - placed, 1 + static_cast<int>(rng() % 35));
            bands.push_back(fresh);
            // Each continuation starts one row back and passes fresh + 1 rows. With 20 rows placed
            // and 10 fresh ones it passes rows 19 to 29. The repeated row is not new, so the
            // running total grows by fresh alone.
            ASSERT_EQ(banded.BitmapContinueChunk(w, fresh + 1, DKBMF_RGB24,
                                                 image.data() + (placed - 1) * w * 3, nullptr),
                      0);
            placed += fresh;
        }
        // Once all 100 rows have been given the chunk has closed itself, so a further band is
        // refused as a wrong state and must leave the pixels compared next untouched.
        EXPECT_EQ(banded.BitmapContinueChunk(w, 2, DKBMF_RGB24, image.data(), nullptr),
                  DKERR_BADSTATE);
        // Compares the complete rasters, so stray writes outside the rectangle count as well. The
        // band heights in the message are enough to replay the failure.
        EXPECT_EQ(banded.pixels(), whole.pixels())
            << "corner " << x2 << "," << y2 << " rows per band " << testing_support::asCode(bands);
    }
}

// Covers how a chunk ends: by its last row, by a failed creation or by a continuation that does
// not match. After each of these a continuation finds no open chunk and returns DKERR_BADSTATE.
TEST_F(Placement, OneRowChunksAndBudgets) {
    const Bytes row = coordinateImage(4, 1);
    ASSERT_EQ(raster.BitmapCreateChunk(0, 0, 7, 3, 4, 1, 1, DKBMF_RGB24, 0, row.data(), nullptr, 0,
                                       nullptr),
              0);
    // Four source columns cover eight device columns, two each, so the last device column shows
    // source column 3.
    EXPECT_EQ(raster.pixel(7, 3)[0], 3);
    // The first band already held the only row, so creation finished the chunk.
    EXPECT_EQ(raster.BitmapContinueChunk(4, 2, DKBMF_RGB24, row.data(), nullptr), DKERR_BADSTATE);

    const Bytes image = coordinateImage(8, 10);
    // One 24-bit source row here is 24 bytes, and a budget of 40 is too little for even the
    // smallest band.
    EXPECT_EQ(raster.BitmapCreateChunk(0, 0, 7, 9, 8, 10, 10, DKBMF_RGB24, 40, image.data(),
                                       nullptr, 0, nullptr),
              DKERR_NOMEMORY);
    EXPECT_EQ(raster.BitmapContinueChunk(8, 2, DKBMF_RGB24, image.data(), nullptr), DKERR_BADSTATE);
    // A budget for a few rows: the bands halve until they fit.
    ASSERT_EQ(raster.BitmapCreateChunk(20, 0, 27, 9, 8, 10, 10, DKBMF_RGB24, 500, image.data(),
                                       nullptr, 0, nullptr),
              0);
    // The bottom right pixel belongs to the last band, so its source column 7 and row 9 show that
    // the split bands reached the end.
    EXPECT_EQ(raster.pixel(27, 9)[0], 7);
    EXPECT_EQ(raster.pixel(27, 9)[1], 9);
    // A mismatched continuation closes the chunk.
    ASSERT_EQ(raster.BitmapCreateChunk(0, 0, 7, 9, 8, 3, 10, DKBMF_RGB24, 0, image.data(), nullptr,
                                       0, nullptr),
              0);
    // The chunk was opened with a width of 8, so 9 is refused. Repeating the call with the right
    // width then fails too, because the first refusal ended the chunk.
    EXPECT_EQ(raster.BitmapContinueChunk(9, 3, DKBMF_RGB24, image.data(), nullptr), DKERR_BADARG);
    EXPECT_EQ(raster.BitmapContinueChunk(8, 3, DKBMF_RGB24, image.data(), nullptr), DKERR_BADSTATE);
}

// The transparent list's first entry is the colour left transparent: its first three bytes for
// a 24-bit bitmap, its first byte for a grey one, whatever the entry's size; the count is the
// entries', so one entry of three bytes is a whole key. A count of 0 is no list.
TEST_F(Placement, TheTransparentListsFirstEntryIsLeftTransparent) {
    struct Case {
        const char* name;
        std::uint8_t format;
        Bytes bits;  // four pixels in a row
        Bytes list;
        unsigned short count;
        bool kept[4];  // the pixels drawn; the others leave the white page
    };
    // The last pixel differs from the key by one in its third byte, so a comparison that skipped a
    // byte or allowed a tolerance would wrongly drop it.
    const Bytes rgb = {10, 20, 30, 40, 50, 60, 10, 20, 30, 10, 20, 31};
    const Bytes grey = {5, 200, 5, 100};
    const Case cases[] = {
        {"24-bit, a list of 3 bytes",
         DKBMF_RGB24,
         rgb,
         {10, 20, 30},
         1,
         {false, true, false, true}},
        {"24-bit, entries of 4 bytes",
         DKBMF_RGB24,
         rgb,
         {10, 20, 30, 0, 40, 50, 60, 0},
         2,
         {false, true, false, true}},
        {"24-bit, no entries", DKBMF_RGB24, rgb, {10, 20, 30}, 0, {true, true, true, true}},
        {"grey, a list of 1 byte", DKBMF_GRAY8, grey, {5}, 1, {false, true, false, true}},
        {"grey, entries of 4 bytes",
         DKBMF_GRAY8,
         grey,
         {100, 0, 0, 0},
         1,
         {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRaster r(8, 2);
        ASSERT_EQ(r.Initialize(), 1);
        r.ps()->flags |= DKF_DEVICECOORDS;
        ASSERT_EQ(r.BitmapCreateChunk(0, 0, 3, 0, 4, 1, 1, c.format, 0, c.bits.data(),
                                      c.list.data(), c.count, nullptr),
                  0);
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = r.pixel(x, 0);
            // Drawn means different from the white page. This works because no image byte here
            // exceeds 200, so a drawn pixel cannot look like blank paper.
            EXPECT_EQ(p[0] != 255 || p[1] != 255 || p[2] != 255, c.kept[x]) << "pixel " << x;
        }
    }
}

// Passes the handle of an existing device bitmap to BitmapCreate with a rectangle of the same size
// elsewhere. The same record comes back with only its position expected to change.
TEST_F(Placement, CachedDeviceBitmapsMoveWithoutConversion) {
    const Bytes image = coordinateImage(3, 3);
    void* handle = nullptr;
    ASSERT_EQ(raster.BitmapCreate(0, 0, 2, 2, 3, 3, DKBMF_RGB24, 0, image.data(), &handle, nullptr,
                                  0, nullptr, nullptr),
              0);
    void* first = handle;
    ASSERT_EQ(raster.BitmapCreate(10, 5, 12, 7, 3, 3, DKBMF_RGB24, 0, image.data(), &handle,
                                  nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(handle, first);
    const auto* record = static_cast<const tagWDKBITMAP*>(handle);
    EXPECT_EQ(record->x, 10);
    EXPECT_EQ(record->y, 5);
    void* again = nullptr;
    // The handle already holds a device bitmap, so there is nothing left to convert and the call
    // is refused.
    EXPECT_EQ(raster.BitmapToDevice(handle, &again), DKERR_BADSTATE);
    // One delete is enough, since both creations returned the same handle.
    raster.BitmapDelete(handle);
}

TEST_F(Placement, ClipRegionLimitsThePut) {
    // A clip of rows 0..29 with x 5..9 only, as a one-band tessellation.
    DKLONG values[2] = {5, 9};
    tagWDKCLIPBAND band{0, 29, 2, 0};
    tagWDKCLIPTESL tess{};
    tess.row_bands = &band;
    tess.values = values;
    tess.row_band_count = 1;
    DKCLIP* clip = raster.ps()->clip;
    // The clip now points at local variables of this test, so it must be detached again before
    // they go out of scope.
    clip->tessellation = &tess;
    clip->has_tessellation = 1;
    const Bytes image = coordinateImage(10, 2);
    // A put that the clip removes completely still counts as success, and the page stays white.
    EXPECT_EQ(place(raster, 20, 0, 29, 1, 10, 2, image), 0);  // entirely outside
    EXPECT_EQ(raster.pixel(25, 0)[2], 255);
    EXPECT_EQ(place(raster, 0, 0, 9, 1, 10, 2, image), 0);  // partly inside
    // Column 4 lies just left of the clip, while 5 and 9 are its first and last columns, so both
    // ends are shown to be inclusive.
    EXPECT_EQ(raster.pixel(4, 0)[2], 255);
    EXPECT_EQ(raster.pixel(5, 0)[0], 5);
    EXPECT_EQ(raster.pixel(9, 1)[0], 9);
    // The raster belongs to the fixture and outlives this function. Without the reset its clip
    // would keep pointers to dead locals while it is torn down.
    clip->tessellation = nullptr;
    clip->has_tessellation = 0;
}

TEST(PlacementResampled, FiltersToTheDeviceSize) {
    drawkit_test::TestRaster raster(40, 30);
    ASSERT_EQ(raster.Initialize(), 1);
    raster.ps()->flags |= DKF_DEVICECOORDS | DKF_RESAMPLE;
    // A black-to-white step enlarged four times gets in-between greys at the step.
    Bytes step;
    // Columns 0 and 1 are black, 2 and 3 white. Enlarged four times, the step falls between device
    // columns 7 and 8.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) step.insert(step.end(), 3, x < 2 ? 0 : 255);
    void* handle = nullptr;
    ASSERT_EQ(raster.BitmapCreate(0, 0, 15, 15, 4, 4, DKBMF_RGB24, 0, step.data(), &handle, nullptr,
                                  0, nullptr, nullptr),
              0);
    ASSERT_EQ(raster.BitmapPut(handle, nullptr), 0);
    raster.BitmapDelete(handle);
    EXPECT_LT(raster.pixel(0, 8)[0], 20);
    EXPECT_GT(raster.pixel(15, 8)[0], 235);
    bool between = false;
    // Plain pixel repetition would give nothing but 0 and 255 in this row, so a value in between
    // proves that the filter ran.
    for (int x = 0; x < 16; ++x)
        between = between || (raster.pixel(x, 8)[0] > 20 && raster.pixel(x, 8)[0] < 235);
    EXPECT_TRUE(between);
}

}  // namespace
