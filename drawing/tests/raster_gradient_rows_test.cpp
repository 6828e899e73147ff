// Gradient bands handed to the device as rows of band indexes (gradient methods 1 to 3): the
// pixels equal those of the bands drawn as runs of spans (method 0).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core_support.h"
#include "drawkit/records.h"

namespace drawkit {
namespace {

using drawkit_test::TestRaster;

// What the device's put-bitmap function was given while a fill was drawn.
struct PutLog {
    DKPUTBITMAPPROC forward = nullptr;
    int rows = 0;
    int masked = 0;
    int tall = 0;
    std::vector<int> enhance;
};
PutLog* g_log = nullptr;

int loggingPut(DKPS* ps, const tagWDKBITMAP* bitmap, const std::uint8_t* mask, DKLONG x, DKLONG y,
               DKLONG sx, DKLONG sy, DKLONG width, DKLONG height) {
    ++g_log->rows;
    g_log->masked += mask != nullptr;
    g_log->tall += height != 1;
    g_log->enhance.push_back(ps->bm_enhance);
    return g_log->forward(ps, bitmap, mask, x, y, sx, sy, width, height);
}

enum class Shape { Rectangle, Triangle, Ellipse, ClippedRectangle, TriangleBeyondThePage };

struct Scene {
    unsigned char kind;
    float angle;
    Shape shape;
    const char* name;
};

struct Drawn {
    std::vector<std::uint8_t> pixels;
    PutLog log;
};

// What the device offers for bitmaps: its own functions, a make function that fails (as the
// Windows devices' does when GDI or memory refuse), or no put-bitmap function at all.
enum class Bitmaps { Device, MakeFails, NoPut };

int failingMake(DKPS*, const tagWDKBITMAP*, tagWDKBITMAP** out) {
    *out = nullptr;
    return DKERR_NOMEMORY;
}

Drawn draw(const Scene& scene, unsigned char method, unsigned char enhance = 4,
           Bitmaps bitmaps = Bitmaps::Device) {
    TestRaster raster(96, 80);
    raster.PageSetUnits(1);
    raster.ColorSetGradientMethod(method);
    EXPECT_EQ(raster.Initialize(), 1);
    raster.FlagsSet(1, DKF_DEVICECOORDS);
    raster.BmColorEnhanceSet(enhance);
    Drawn out;
    out.log.forward = raster.ps()->dev.put_bitmap;
    g_log = &out.log;
    raster.ps()->dev.put_bitmap = loggingPut;
    if (bitmaps == Bitmaps::MakeFails) raster.ps()->dev.make_bitmap = failingMake;
    if (bitmaps == Bitmaps::NoPut) raster.ps()->dev.put_bitmap = nullptr;
    const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0, 0, 200, 0, 0};
    const unsigned short bands[] = {20, 9};
    EXPECT_EQ(raster.ColorSetGradient(scene.kind, colours, 3, bands, scene.angle, 0x5000, 0x9000, 0,
                                      nullptr, 0),
              0);
    switch (scene.shape) {
        case Shape::Rectangle:
            EXPECT_EQ(raster.RectSqr(DKPRIM_FILL, 6, 4, 85, 70), 0);
            break;
        case Shape::Triangle: {
            tagWTFMPOINT tri[] = {{3, 2}, {90, 20}, {20, 75}};
            EXPECT_EQ(raster.Polyline(DKPRIM_FILL, tri, 3), 0);
            break;
        }
        case Shape::Ellipse:
            EXPECT_EQ(raster.Arc(DKPRIM_FILL, 48, 40, 40, 30, 0, 360, 0, 0), 0);
            break;
        case Shape::TriangleBeyondThePage: {
            // 12000 by 10000 pixels; one side crosses the 96 by 80 page from corner to corner.
            tagWTFMPOINT tri[] = {{-6000, -5000}, {6000, 5000}, {-6000, 5000}};
            EXPECT_EQ(raster.Polyline(DKPRIM_FILL, tri, 3), 0);
            break;
        }
        case Shape::ClippedRectangle: {
            EXPECT_EQ(raster.RgnOpen(), 0);
            tagWTFMPOINT diamond[] = {{48, 0}, {95, 40}, {48, 79}, {0, 40}};
            EXPECT_EQ(raster.Polyline(DKPRIM_FILL, diamond, 4), 0);
            EXPECT_EQ(raster.RgnSetClip(), 0);
            EXPECT_EQ(raster.RectSqr(DKPRIM_FILL, 6, 4, 85, 70), 0);
            break;
        }
    }
    g_log = nullptr;
    EXPECT_EQ(raster.ps()->bm_enhance, enhance);
    out.pixels = raster.pixels();
    return out;
}

std::size_t colours(const std::vector<std::uint8_t>& pixels) {
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        seen.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
    }
    return seen.size();
}

const Scene kScenes[] = {
    {1, 0, Shape::Rectangle, "level linear"},
    {1, 30, Shape::Rectangle, "linear 30"},
    {1, 125, Shape::Triangle, "linear 125 triangle"},
    {4, 0, Shape::Rectangle, "radial"},
    {3, 0, Shape::Ellipse, "symmetric radial ellipse"},
    {2, 20, Shape::Triangle, "rectangular 20 triangle"},
    {8, 0, Shape::ClippedRectangle, "rectangular clipped"},
    {1, 300, Shape::ClippedRectangle, "linear 300 clipped"},
};

TEST(GradientRows, RowsPaintWhatRunsOfSpansPaint) {
    for (const Scene& scene : kScenes) {
        const Drawn spans = draw(scene, 0);
        EXPECT_EQ(spans.log.rows, 0) << scene.name;
        const Drawn rows = draw(scene, 3);
        EXPECT_GT(rows.log.rows, 0) << scene.name;
        EXPECT_EQ(rows.log.tall, 0) << scene.name;
        EXPECT_TRUE(rows.pixels == spans.pixels) << scene.name;
        EXPECT_GT(colours(spans.pixels), 12u) << scene.name;
    }
}

// A device that cannot take the rows as bitmaps still shows the gradient: each row's runs of
// equal band go to it as spans, the pixels those of method 0, a polygon's mask kept.
TEST(GradientRows, RowsWithoutADeviceBitmapGoAsSpans) {
    for (const Bitmaps bitmaps : {Bitmaps::MakeFails, Bitmaps::NoPut}) {
        for (const Scene& scene : kScenes) {
            const Drawn spans = draw(scene, 0);
            const Drawn rows = draw(scene, 3, 4, bitmaps);
            EXPECT_EQ(rows.log.rows, 0) << scene.name;
            EXPECT_TRUE(rows.pixels == spans.pixels)
                << scene.name << (bitmaps == Bitmaps::NoPut ? ", no put-bitmap" : ", make fails");
        }
    }
}

// A polygon's gradient goes to the device as rows of its bounds with the polygon as their mask;
// a plain rectangle needs no mask.
TEST(GradientRows, PolygonsFillTheirBoundsThroughAMask) {
    const Drawn triangle = draw(kScenes[2], 3);
    EXPECT_GT(triangle.log.masked, 0);
    const Drawn rectangle = draw(kScenes[1], 3);
    EXPECT_EQ(rectangle.log.masked, 0);
}

// The mask covers what the page shows of the polygon, not the polygon's whole bounds: a figure
// far larger than the page needs no mask of its size, and paints what the spans paint.
TEST(GradientRows, MasksCoverOnlyWhatThePageShows) {
    const Scene beyond{1, 40, Shape::TriangleBeyondThePage, "linear 40 triangle beyond the page"};
    const Drawn spans = draw(beyond, 0);
    allocLargestReset();
    const Drawn rows = draw(beyond, 3);
    EXPECT_LT(allocLargestReset(), std::uint64_t{1} << 20);  // the whole bounds' mask: 15 MB
    EXPECT_GT(rows.log.masked, 0);
    EXPECT_TRUE(rows.pixels == spans.pixels);
    EXPECT_GT(colours(rows.pixels), 1u);
}

TEST(GradientRows, MethodChoosesTheRowBuffer) {
    struct Case {
        unsigned char method;
        const Scene& scene;
        bool rows;
    };
    const Case cases[] = {
        {0, kScenes[1], false}, {1, kScenes[0], true}, {1, kScenes[1], true},
        {2, kScenes[0], false}, {2, kScenes[3], true}, {3, kScenes[0], true},
    };
    for (const Case& c : cases) {
        const Drawn drawn = draw(c.scene, c.method);
        EXPECT_EQ(drawn.log.rows > 0, c.rows) << int(c.method) << " " << c.scene.name;
    }
}

// Diffusion cannot run across separate rows: it is ordered dither while the bands are drawn, and
// the context's mode comes back afterwards (checked in draw()).
TEST(GradientRows, DiffusionIsOrderedForTheFill) {
    const Drawn drawn = draw(kScenes[3], 3, DKENH_DIFFUSE);
    ASSERT_FALSE(drawn.log.enhance.empty());
    for (int mode : drawn.log.enhance) EXPECT_EQ(mode, DKENH_ORDERED);
}

}  // namespace
}  // namespace drawkit
