// A caller of the shared library: this program links libdrawkit.so only, not the library's
// objects, so every region entry it calls must be exported (a caller frees the regions that
// RgnClose and ClipQueryRgn hand back with dkRgnDelete).
#include <gtest/gtest.h>

#include "drawkit/devices.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"

namespace {

tagWDKRECT inked(CDKMEMRGB& raster) {
    tagWDKRECT extent{};
    EXPECT_EQ(raster.QueryExtent(&extent, nullptr), 0);
    return extent;
}

bool operator==(const tagWDKRECT& a, const tagWDKRECT& b) {
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

TEST(SharedLibrary, EveryRegionEntryResolvesAndWorks) {
    CDKMEMRGB raster(40, 30, 96, 96, nullptr, nullptr, 0);
    raster.PageSetUnits(1);
    ASSERT_EQ(raster.Initialize(), 1);
    raster.FlagsSet(1, DKF_DEVICECOORDS);  // page coordinates are device pixels
    ASSERT_EQ(raster.ColorSetRgbt(0, 0, 0, 0, 1, 0, 0), 0);

    // Record a rectangle, take the region back, copy it and draw the copy.
    ASSERT_EQ(raster.RgnOpen(), 0);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 5, 6, 14, 11), 0);
    tagWDKREGION* region = raster.RgnClose();
    ASSERT_NE(region, nullptr);
    tagWDKREGION* copy = nullptr;
    ASSERT_EQ(dkRgnCopy(region, &copy), 0);
    ASSERT_NE(copy, nullptr);
    dkRgnDelete(region);
    tagWDKRECT extent{};
    EXPECT_EQ(raster.QueryExtent(&extent, nullptr), DKERR_BADSTATE);  // recording drew nothing
    ASSERT_EQ(raster.RgnDrawThis(DKPRIM_FILL, copy), 0);
    EXPECT_TRUE(inked(raster) == (tagWDKRECT{5, 6, 14, 11}));

    // The copy as the clip, read back as a region of its own.
    ASSERT_EQ(raster.RgnSetThisClip(copy), 0);
    tagWDKREGION* clip = nullptr;
    ASSERT_EQ(raster.ClipQueryRgn(&clip), 0);
    ASSERT_NE(clip, nullptr);
    dkRgnDelete(copy);
    ASSERT_EQ(raster.RgnSetThisClip(nullptr), 0);

    // A triangle needs a mask: its first row is inside from x = 0.
    const tagWTFMPOINT triangle[] = {{0, 20}, {16, 20}, {0, 28}};
    ASSERT_EQ(raster.RgnOpen(), 0);
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, const_cast<tagWTFMPOINT*>(triangle), 3), 0);
    tagWDKREGION* shape = raster.RgnClose();
    ASSERT_NE(shape, nullptr);
    DKULONG byte_width = 0;
    unsigned char* mask = nullptr;
    ASSERT_EQ(raster.RgnToMask(shape, &byte_width, &mask), 0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(byte_width, 3u);
    EXPECT_EQ(mask[0], 0xFF);
    dkWinMemFree(mask);
    dkRgnDelete(shape);

    // Recorded and drawn in one call, inside the clip taken back above.
    ASSERT_EQ(raster.RgnSetThisClip(clip), 0);
    dkRgnDelete(clip);
    ASSERT_EQ(raster.RgnOpen(), 0);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 0, 0, 39, 29), 0);
    ASSERT_EQ(raster.RgnDraw(DKPRIM_FILL), 0);
    EXPECT_TRUE(inked(raster) == (tagWDKRECT{5, 6, 14, 11}));
    ASSERT_EQ(raster.RgnSetThisClip(nullptr), 0);
    ASSERT_EQ(raster.RgnOpen(), 0);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 20, 2, 30, 3), 0);
    ASSERT_EQ(raster.RgnDraw(DKPRIM_FILL), 0);
    EXPECT_TRUE(inked(raster) == (tagWDKRECT{5, 2, 30, 11}));
}

}  // namespace
