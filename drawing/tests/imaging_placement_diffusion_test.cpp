// Error diffusion in mirrored placements: the conversion follows the source rows, so a mirrored
// bitmap is the mirror image of the same bitmap placed plainly, and bands match one-shot placement.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/bitmap_copy.h"
#include "core_support.h"
#include "imaging/colour_sets.h"

using drawkit_test::TestRaster;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kWidth = 40, kHeight = 30;

// The device bitmaps that reach the device, one byte per device pixel: 0 or 1, 2 where nothing
// was put. The memory raster puts 24-bit rows only, so 1-bit bands land here instead.
Bytes g_canvas;

int capturePut(DKPS*, const tagWDKBITMAP* bitmap, const std::uint8_t*, DKLONG x, DKLONG y, DKLONG,
               DKLONG, DKLONG width, DKLONG height) {
    const auto stride = static_cast<std::int64_t>(static_cast<DKLONG>(bitmap->stride));
    for (DKLONG r = 0; r < height; ++r) {
        const std::uint8_t* row = drawkit::bitmapRows(*bitmap) + r * stride;
        for (DKLONG c = 0; c < width; ++c) {
            g_canvas.at(static_cast<std::size_t>((y + r) * kWidth + x + c)) =
                (row[c / 8] >> (7 - c % 8)) & 1;
        }
    }
    return 0;
}

// A raster that converts to one bit by error diffusion and hands its bands to capturePut.
struct DiffusingRaster : TestRaster {
    DiffusingRaster() : TestRaster(kWidth, kHeight) {
        EXPECT_EQ(Initialize(), 1);
        ps()->flags |= DKF_DEVICECOORDS;
        ps()->pixel_format = DKBMF_PAL1;
        ps()->depth_class = drawkit::imaging::kDepthMono;
        ps()->bm_enhance = DKENH_DIFFUSE;
        ps()->dev.put_bitmap = capturePut;
        g_canvas.assign(std::size_t{kWidth} * kHeight, 2);
    }
    Bytes place(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int w, int h, const Bytes& bits) {
        void* handle = nullptr;
        EXPECT_EQ(BitmapCreate(x1, y1, x2, y2, w, h, DKBMF_RGB24, 0, bits.data(), &handle, nullptr,
                               0, nullptr, nullptr),
                  0);
        EXPECT_EQ(BitmapPut(handle, nullptr), 0);
        BitmapDelete(handle);
        return g_canvas;
    }
};

Bytes greyImage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b;
    for (int i = 0; i < w * h; ++i) {
        const auto v = static_cast<std::uint8_t>(rng());
        b.insert(b.end(), {v, v, v});
    }
    return b;
}

TEST(PlacementDiffusion, MirroredBitmapsAreMirrorImagesOfThePlainOne) {
    const int w = 9, h = 7;
    const Bytes image = greyImage(w, h, 5);
    const Bytes plain = DiffusingRaster().place(0, 0, w - 1, h - 1, w, h, image);
    struct Case {
        const char* name;
        DKLONG x1, y1, x2, y2;
        int dx, dy;  // direction of source x and y on the device
    };
    const Case cases[] = {{"mirrored in x", 30, 2, 30 - (w - 1), 2 + h - 1, -1, 1},
                          {"mirrored in y", 3, 25, 3 + w - 1, 25 - (h - 1), 1, -1},
                          {"mirrored in both", 35, 28, 35 - (w - 1), 28 - (h - 1), -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes mirrored = DiffusingRaster().place(c.x1, c.y1, c.x2, c.y2, w, h, image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t at =
                    static_cast<std::size_t>((c.y1 + c.dy * y) * kWidth + c.x1 + c.dx * x);
                ASSERT_EQ(mirrored[at], plain[static_cast<std::size_t>(y * kWidth + x)])
                    << x << "," << y;
            }
    }
}

TEST(PlacementDiffusion, MirroredScaledBandsMatchOneShotPlacement) {
    const int w = 8, h = 40;
    const Bytes image = greyImage(w, h, 9);
    const struct {
        DKLONG x1, y1, x2, y2;
    } rects[] = {{2, 28, 20, 1},
                 {30, 5, 20, 24}};  // enlarged and mirrored in y; reduced and mirrored in x
    for (const auto& rect : rects) {
        const Bytes whole =
            DiffusingRaster().place(rect.x1, rect.y1, rect.x2, rect.y2, w, h, image);
        DiffusingRaster banded;
        ASSERT_EQ(banded.BitmapCreateChunk(rect.x1, rect.y1, rect.x2, rect.y2, w, 11, h,
                                           DKBMF_RGB24, 0, image.data(), nullptr, 0, nullptr),
                  0);
        for (int placed = 11; placed < h; placed += 6) {
            const int fresh = std::min(h - placed, 6);
            ASSERT_EQ(banded.BitmapContinueChunk(w, fresh + 1, DKBMF_RGB24,
                                                 image.data() + (placed - 1) * w * 3, nullptr),
                      0);
        }
        EXPECT_EQ(g_canvas, whole) << rect.x1;
    }
}

}  // namespace
