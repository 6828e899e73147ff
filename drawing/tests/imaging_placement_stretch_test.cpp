// Devices that stretch bitmaps themselves: a whole enlarged bitmap reaches them at its own size,
// with the device size it must cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/bitmap_copy.h"
#include "core_support.h"

using drawkit_test::TestRaster;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One call of the bitmap callback: where it was put, the size of the bitmap itself, the device
// size it has to cover and the bytes of its first row.
struct Put {
    DKLONG x, y;
    DKULONG width, height, dest_width, dest_height;
    Bytes first_row;
};
// Global because the recording callback is a plain function with no object of its own, so it has
// to be cleared before each case.
std::vector<Put> g_puts;

// Stands in for the device's put_bitmap and reports success. It reads three bytes per pixel, so
// the bitmaps must be 24-bit.
int recordPut(DKPS*, const tagWDKBITMAP* bitmap, const std::uint8_t*, DKLONG x, DKLONG y, DKLONG,
              DKLONG, DKLONG, DKLONG) {
    const std::uint8_t* row = drawkit::bitmapRows(*bitmap);
    g_puts.push_back({x, y, bitmap->width, bitmap->height, bitmap->dest_width, bitmap->dest_height,
                      Bytes(row, row + 3 * bitmap->width)});
    return 0;
}

// A 24-bit image whose every pixel has its own colour: (x, y, 7).
Bytes coordinateImage(int w, int h) {
    Bytes b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.insert(b.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
    return b;
}

TEST(PlacementDeviceStretch, WholeEnlargedBitmapsGoAtTheirOwnSize) {
    const int w = 6, h = 5;
    const Bytes image = coordinateImage(w, h);
    struct Case {
        const char* name;
        DKULONG flags;
        DKLONG x1, y1, x2, y2;
        int first_rows;
        DKULONG put_width;  // width of the first record put
        DKLONG put_x;
        // The red byte holds the source column, so 5 in the mirrored case means the row arrives
        // already reversed.
        std::uint8_t first_pixel;  // source column of the record's first pixel
    };
    const Case cases[] = {
        {"enlarged", DKF_DEVSTRETCH, 1, 1, 17, 13, h, 6, 1, 0},
        {"enlarged and mirrored in x", DKF_DEVSTRETCH, 20, 2, 5, 12, h, 6, 5, 5},
        {"without the flag", 0, 1, 1, 17, 13, h, 17, 1, 0},
        {"in bands", DKF_DEVSTRETCH, 1, 1, 17, 13, 3, 17, 1, 0},
        {"reduced", DKF_DEVSTRETCH, 1, 1, 3, 2, h, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRaster r(40, 30);
        ASSERT_EQ(r.Initialize(), 1);
        r.ps()->flags |= DKF_DEVICECOORDS | c.flags;
        r.ps()->dev.put_bitmap = recordPut;
        g_puts.clear();
        ASSERT_EQ(r.BitmapCreateChunk(c.x1, c.y1, c.x2, c.y2, w, c.first_rows, h, DKBMF_RGB24, 0,
                                      image.data(), nullptr, 0, nullptr),
                  0);
        ASSERT_FALSE(g_puts.empty());
        const Put& put = g_puts.front();
        EXPECT_EQ(put.width, c.put_width);
        EXPECT_EQ(put.x, c.put_x);
        EXPECT_EQ(put.first_row[0], c.first_pixel);
        // Width 6 marks an unscaled record. The other cases cannot be mistaken for it, as they
        // expect 17 or 3.
        if (put.width == static_cast<DKULONG>(w)) {
            EXPECT_EQ(g_puts.size(), 1u);
            EXPECT_EQ(put.height, static_cast<DKULONG>(h));
            // Both corners belong to the rectangle: x from 1 to 17 covers 17 columns, and from 20
            // down to 5 covers 16.
            EXPECT_EQ(put.dest_width, static_cast<DKULONG>(std::abs(c.x2 - c.x1) + 1));
            EXPECT_EQ(put.dest_height, static_cast<DKULONG>(std::abs(c.y2 - c.y1) + 1));
            EXPECT_EQ(put.y, std::min(c.y1, c.y2));
        } else {
            // A bitmap already scaled to device size carries 0 here, which tells the device not to
            // stretch.
            EXPECT_EQ(put.dest_width, 0u);
        }
    }
}

}  // namespace
