// GradientFill and AlphaBlend, checked against cairo's gradients and pixman's OVER.
#include "platform/gdi/blend.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// A memory DC with a DIB section of the given depth selected, stored top down unless asked.
struct Canvas {
    // `old` is the bitmap the DC was created with, kept so that the destructor can put it back.
    // `bits` points into the DIB section's own memory and is valid only as long as `bitmap` is.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint8_t* bits = nullptr;
    int width = 0, height = 0, depth = 0;
    bool top_down = true;

    Canvas(int w, int h, int bpp, bool top_down_rows = true)
        : width(w), height(h), depth(bpp), top_down(top_down_rows) {
        dc = CreateCompatibleDC(nullptr);
        // BITMAPINFO declares room for a single colour, so this struct places 256 of them straight
        // after the header, in the layout CreateDIBSection reads through the cast below.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } info{};
        // The sign of the height sets the row order: negative stores the top row first, positive
        // the bottom row first.
        info.header = {sizeof(BITMAPINFOHEADER),
                       w,
                       top_down ? -h : h,
                       1,
                       static_cast<WORD>(bpp),
                       BI_RGB,
                       0,
                       0,
                       0,
                       0,
                       0};
        // At 8 bits the table is a grey ramp, entry i being grey i. At 1 bit entry 0 is black and
        // entry 1 white. The deeper formats hold their colours in the pixels and do not look them
        // up here.
        for (int i = 0; i < 256; ++i) {
            const auto grey = static_cast<BYTE>(bpp == 1 ? (i ? 255 : 0) : i);
            info.colours[i] = RGBQUAD{grey, grey, grey, 0};
        }
        void* pixels = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                  &pixels, nullptr, 0);
        bits = static_cast<std::uint8_t*>(pixels);
        old = SelectObject(dc, bitmap);
    }
    // The order matters: the bitmap has to leave the DC before it can be deleted.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // `y` counts from the top of the picture whatever the storage order; in a bottom-up canvas 20
    // rows high, row 0 is stored row 19. It steps by width * 4 bytes, which is right only for a
    // depth of 32, so canvases of other depths are read with GetPixel instead.
    std::uint32_t* row32(int y) const {
        const int stored = top_down ? y : height - 1 - y;
        return reinterpret_cast<std::uint32_t*>(bits +
                                                static_cast<std::size_t>(stored) * width * 4);
    }
};

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// One step of difference per channel is allowed, since two implementations may round differently.
// The function stops at the first channel that is too far off, so a bad pixel reports one failure
// instead of up to four.
void expectNear(std::uint32_t got, std::uint32_t want, const char* what, int x, int y) {
    for (int shift : {0, 8, 16, 24}) {
        if (std::abs(channel(got, shift) - channel(want, shift)) > 1) {
            ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got << " vs "
                          << want;
            return;
        }
    }
}

TEST(GradientFill, RectanglesMatchCairosLinearGradients) {
    // The fixed seed makes each run draw the same sizes and colours, so a failing round can be
    // repeated.
    std::mt19937 random(20241215);
    for (int round = 0; round < 12; ++round) {
        const int w = 2 + static_cast<int>(random() % 120), h = 2 + static_cast<int>(random() % 90);
        const bool horizontal = round % 2 == 0;
        Canvas canvas(w, h, 32);
        // The 8-bit value goes into the high byte, as TRIVERTEX colours expect, so the largest
        // channel is 0xFF00 and not 0xFFFF. That is why the cairo stops below divide by 65280:
        // full intensity has to become exactly 1.0.
        const auto c16 = [&] { return static_cast<COLOR16>((random() % 256) << 8); };
        TRIVERTEX v[2] = {{0, 0, c16(), c16(), c16(), 0xFF00}, {w, h, c16(), c16(), c16(), 0xFF00}};
        // The trace prints the vertices in the form of the initialiser above, so a failing case
        // can be pasted back as a fixed one.
        SCOPED_TRACE(testing::Message()
                     << (horizontal ? "GRADIENT_FILL_RECT_H" : "GRADIENT_FILL_RECT_V")
                     << " {{0, 0, " << v[0].Red << ", " << v[0].Green << ", " << v[0].Blue
                     << ", 0xFF00}, {" << w << ", " << h << ", " << v[1].Red << ", " << v[1].Green
                     << ", " << v[1].Blue << ", 0xFF00}}");
        GRADIENT_RECT rect{0, 1};
        ASSERT_TRUE(GradientFill(canvas.dc, v, 2, &rect, 1,
                                 horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V));

        // cairo draws straight into this vector, so it must outlive the surface. Rows of w * 4
        // bytes need no padding, which lets the comparison index it as y * w + x.
        std::vector<std::uint32_t> want(static_cast<std::size_t>(w) * h);
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(want.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        cairo_t* cr = cairo_create(surface);
        // The gradient spans the full width or height, not the last pixel's index, and is sampled
        // at pixel centres: with w = 2 the two columns lie at 0.25 and 0.75 of the way, so neither
        // is a pure end colour.
        cairo_pattern_t* gradient = horizontal ? cairo_pattern_create_linear(0, 0, w, 0)
                                               : cairo_pattern_create_linear(0, 0, 0, h);
        for (int i = 0; i < 2; ++i)
            cairo_pattern_add_color_stop_rgba(gradient, i, v[i].Red / 65280.0, v[i].Green / 65280.0,
                                              v[i].Blue / 65280.0, 1.0);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_surface_flush(surface);
        // expectNear covers the top byte as well, so the fill also has to write the vertices'
        // alpha, 255 here, and not just the three colours.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expectNear(canvas.row32(y)[x], want[static_cast<std::size_t>(y) * w + x],
                           "gradient", x, y);
        cairo_pattern_destroy(gradient);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

TEST(GradientFill, TrianglesMixTheirCornersAndStayInside) {
    Canvas canvas(60, 60, 32);
    // Zero marks a pixel as untouched for the checks beyond the long edge.
    std::memset(canvas.bits, 0, 60 * 60 * 4);
    TRIVERTEX v[3] = {
        {0, 0, 0xFF00, 0, 0, 0xFF00}, {60, 0, 0, 0xFF00, 0, 0xFF00}, {0, 60, 0, 0, 0xFF00, 0xFF00}};
    GRADIENT_TRIANGLE triangle{0, 1, 2};
    ASSERT_TRUE(GradientFill(canvas.dc, v, 3, &triangle, 1, GRADIENT_FILL_TRIANGLE));
    // The centre of this pixel is (0.5, 0.5), where red still has a weight of 59/60, about 250.75
    // out of 255; hence the bound of 250.
    const std::uint32_t corner = canvas.row32(0)[0];
    EXPECT_GE(channel(corner, 16), 250);                // red at the first corner
    const std::uint32_t middle = canvas.row32(19)[19];  // near the centroid (20, 20)
    // At the centroid each corner has a weight of one third, 255 / 3 = 85. The pixel's centre is
    // (19.5, 19.5), which gives about 89 for red and 83 for the other two, well within the margin
    // of 6.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(middle, shift), 85, 6);
    EXPECT_EQ(canvas.row32(59)[59], 0u);  // beyond the long edge: untouched
    // The long edge is x + y = 60, and the centre of pixel (30, 31) adds up to 62, so this one
    // lies just outside it.
    EXPECT_EQ(canvas.row32(31)[30], 0u);

    // With three vertices the valid indexes are 0 to 2, so 3 points past the array. The call after
    // it has good indexes but a mode beyond GRADIENT_FILL_TRIANGLE, which is 2.
    GRADIENT_TRIANGLE bad{0, 1, 3};
    EXPECT_FALSE(GradientFill(canvas.dc, v, 3, &bad, 1, GRADIENT_FILL_TRIANGLE));
    EXPECT_FALSE(GradientFill(canvas.dc, v, 3, &triangle, 1, 3));
}

TEST(AlphaBlend, PerPixelAlphaMatchesPixmanOver) {
    std::mt19937 random(1215);
    for (int round = 0; round < 10; ++round) {
        const int w = 1 + static_cast<int>(random() % 70), h = 1 + static_cast<int>(random() % 50);
        // The first round always uses full constant alpha, so the case in which only the per-pixel
        // alpha counts does not depend on chance.
        const auto constant = static_cast<BYTE>(round == 0 ? 255 : random() % 256);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " " << w << "x" << h << " alpha " << int{constant});
        Canvas source(w, h, 32), target(w, h, 32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // AC_SRC_ALPHA expects premultiplied colours, so no channel may exceed its pixel's
                // alpha; the remainder by a + 1 gives 0 to a inclusive.
                const std::uint32_t a = random() % 256;
                const auto premultiplied = [&] {
                    return static_cast<std::uint32_t>(random() % (a + 1));
                };
                source.row32(y)[x] =
                    (a << 24) | (premultiplied() << 16) | (premultiplied() << 8) | premultiplied();
                target.row32(y)[x] = static_cast<std::uint32_t>(random());
                target.row32(y)[x] |= 0xFF000000u;
            }
        }
        // Both copies are taken before AlphaBlend overwrites the target. Reading w * h pixels on
        // from row 0 works because these canvases are stored top down; in a bottom-up one, row 0
        // is the last in memory.
        std::vector<std::uint32_t> src_copy(source.row32(0), source.row32(0) + w * h);
        std::vector<std::uint32_t> want(target.row32(0), target.row32(0) + w * h);
        pixman_image_t* src_image =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, src_copy.data(), w * 4);
        pixman_image_t* dst_image =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, want.data(), w * 4);
        // Multiplying by 257 widens 8 bits to 16 without loss at the ends: 0 stays 0 and 255
        // becomes 65535. As the mask it scales each source pixel, alpha included, before OVER,
        // which is the part the constant alpha plays in AlphaBlend.
        const pixman_color_t mask_colour{0, 0, 0, static_cast<uint16_t>(constant * 257)};
        pixman_image_t* mask = pixman_image_create_solid_fill(&mask_colour);
        pixman_image_composite32(PIXMAN_OP_OVER, src_image, mask, dst_image, 0, 0, 0, 0, 0, 0, w,
                                 h);

        ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, w, h, source.dc, 0, 0, w, h,
                               BLENDFUNCTION{AC_SRC_OVER, 0, constant, AC_SRC_ALPHA}));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expectNear(target.row32(y)[x], want[static_cast<std::size_t>(y) * w + x], "blend",
                           x, y);
        pixman_image_unref(mask);
        pixman_image_unref(src_image);
        pixman_image_unref(dst_image);
    }
}

// Rows stored either way, offsets on both sides and a clip: only the clipped part of the target
// changes, each pixel as OVER of the source pixel through the constant alpha.
TEST(AlphaBlend, OffsetsRowOrdersAndClipOn32Bits) {
    // The eight combinations of row order and alpha format are checked against arithmetic written
    // out below instead of against pixman.
    std::mt19937 random(5);
    for (const bool source_top_down : {true, false})
        for (const bool target_top_down : {true, false})
            for (const BYTE format : {BYTE{0}, BYTE{AC_SRC_ALPHA}}) {
                SCOPED_TRACE(testing::Message()
                             << source_top_down << target_top_down << int{format});
                Canvas source(30, 20, 32, source_top_down), target(40, 30, 32, target_top_down);
                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 30; ++x) {
                        const std::uint32_t a = random() % 256;
                        source.row32(y)[x] = (a << 24) | ((random() % (a + 1)) << 16) |
                                             ((random() % (a + 1)) << 8) | (random() % (a + 1));
                    }
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x) target.row32(y)[x] = random() | 0xFF000000u;
                std::vector<std::uint32_t> before;
                // Rows are copied one at a time through row32, so `before` runs from top to bottom
                // even when the target is stored bottom up.
                for (int y = 0; y < 30; ++y)
                    before.insert(before.end(), target.row32(y), target.row32(y) + 40);
                IntersectClipRect(target.dc, 5, 5, 25, 18);
                const BYTE constant = 180;
                ASSERT_TRUE(AlphaBlend(target.dc, 4, 6, 20, 15, source.dc, 3, 2, 20, 15,
                                       BLENDFUNCTION{AC_SRC_OVER, 0, constant, format}));
                // This multiplies by 180/255 and rounds to nearest: 255 gives 180, and 100 gives
                // 18127 / 255 = 71.
                const auto scaled = [&](std::uint32_t v) { return (v * constant + 127) / 255; };
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x) {
                        const std::uint32_t under = before[static_cast<std::size_t>(y) * 40 + x];
                        std::uint32_t want = under;
                        // The blend covers x 4-23 and y 6-20, the clip x 5-24 and y 5-17; what
                        // remains is x 5-23 and y 6-17. Target pixel (5, 6) takes source pixel (4,
                        // 2).
                        if (x >= 5 && x < 24 && y >= 6 && y < 18) {
                            std::uint32_t in = source.row32(y - 6 + 2)[x - 4 + 3];
                            // Without AC_SRC_ALPHA the source's top byte is ignored, so the pixel
                            // counts as opaque and only the constant weighs it; `keep` is then 255
                            // - 180 = 75.
                            if (format == 0) in |= 0xFF000000u;
                            const std::uint32_t keep = 255 - scaled(in >> 24);
                            want = 0;
                            for (int shift : {0, 8, 16, 24}) {
                                const std::uint32_t c =
                                    scaled((in >> shift) & 0xFF) +
                                    (((under >> shift) & 0xFF) * keep + 127) / 255;
                                // The value is limited to 255 before the shift, because anything
                                // larger would spill into the next channel.
                                want |= std::min<std::uint32_t>(c, 255) << shift;
                            }
                        }
                        expectNear(target.row32(y)[x], want, "blend", x, y);
                    }
            }
}

TEST(AlphaBlend, EveryDepthStretchingAndRefusals) {
    // Opaque at full constant alpha, the result is what copying the source gives on that depth
    // (a copy to one bit follows the background colour instead: blending takes the nearest).
    for (const int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        Canvas source(2, 2, 24), blended(4, 4, depth), copied(4, 4, depth);
        const COLORREF colours[4] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200),
                                     RGB(250, 250, 250)};
        for (int i = 0; i < 4; ++i) SetPixel(source.dc, i % 2, i / 2, colours[i]);
        ASSERT_TRUE(AlphaBlend(blended.dc, 0, 0, 4, 4, source.dc, 0, 0, 2, 2,
                               BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0}));
        // StretchBlt gives the expected picture, so the test needs no table of how each depth
        // rounds a colour; both results are read back as colours and have to be equal.
        StretchBlt(copied.dc, 0, 0, 4, 4, source.dc, 0, 0, 2, 2, SRCCOPY);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(GetPixel(blended.dc, x, y), GetPixel(copied.dc, x, y)) << x << "," << y;
    }

    // A light and a dark colour, neither of them pure, have to land on the white and the black
    // entry of the 1-bit table.
    Canvas mono(2, 1, 1), colour(2, 1, 24);
    SetPixel(colour.dc, 0, 0, RGB(230, 230, 210));
    SetPixel(colour.dc, 1, 0, RGB(40, 20, 60));
    ASSERT_TRUE(AlphaBlend(mono.dc, 0, 0, 2, 1, colour.dc, 0, 0, 2, 1,
                           BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0}));
    EXPECT_EQ(GetPixel(mono.dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono.dc, 1, 0), RGB(0, 0, 0));

    // Half of white over black.
    Canvas white(1, 1, 24), black(1, 1, 24);
    // The source is weighted by the constant: 255 * 128 / 255 = 128, and the black target adds
    // nothing.
    SetPixel(white.dc, 0, 0, RGB(255, 255, 255));
    SetPixel(black.dc, 0, 0, RGB(0, 0, 0));
    ASSERT_TRUE(AlphaBlend(black.dc, 0, 0, 1, 1, white.dc, 0, 0, 1, 1,
                           BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
    EXPECT_EQ(GetPixel(black.dc, 0, 0), RGB(128, 128, 128));

    Canvas source(4, 4, 24), target(4, 4, 32);
    const BLENDFUNCTION plain{AC_SRC_OVER, 0, 255, 0};
    // `w` is the target's width only; its height is 4 in each case. Each entry spoils one thing
    // and keeps the rest valid, so a refusal can be put down to that one. In the first, a start of
    // 1 and a width of 4 reach column 5 of a source 4 wide.
    struct Case {
        const char* name;
        int sx, sy, sw, sh, w;
        BLENDFUNCTION blend;
    };
    const Case refused[] = {
        {"source beyond its right edge", 1, 0, 4, 4, 4, plain},
        {"source above its top", 0, -1, 4, 4, 4, plain},
        {"negative width", 0, 0, 4, 4, -4, plain},
        {"unknown operation", 0, 0, 4, 4, 4, BLENDFUNCTION{1, 0, 255, 0}},
        {"per-pixel alpha from 24 bits", 0, 0, 4, 4, 4,
         BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(
            AlphaBlend(target.dc, 0, 0, c.w, 4, source.dc, c.sx, c.sy, c.sw, c.sh, c.blend));
    }
}

}  // namespace
