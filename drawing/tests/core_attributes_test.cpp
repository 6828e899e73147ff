// Attributes: colours, palette, transfer maps, patterns, lines, pens and the SRV2 tables.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/attributes.h"
#include "core_support.h"
#include "drawkit/memory.h"

using drawkit_test::TestRaster;

namespace {

class Attributes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(raster.Initialize(), 1); }
    DKATTRS* attrs() { return raster.ps()->attrs; }
    // 1200 dpi: one page unit is one device pixel.
    TestRaster raster{32, 32, 1200};
};

TEST_F(Attributes, TransparencyThresholds) {
    EXPECT_EQ(raster.ColorSetRgbt(0, 0, 0, 128, 1, 0, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsTran(1, 0), 1);
    EXPECT_EQ(raster.ColorSetRgbt(0, 0, 0, 127, 1, 0, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsTran(1, 0), 0);
    raster.ColorSet16Flag(1);
    EXPECT_EQ(raster.ColorQuery16Flag(), 1);
    EXPECT_EQ(raster.ColorSetRgbt(0, 0, 0, 32767, 1, 0, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsTran(1, 0), 0);
    EXPECT_EQ(raster.ColorSetRgbt(0x1200, 0x3400, 0x5600, 32768, 1, 0, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsTran(1, 0), 1);
    unsigned char r, g, b, t;
    raster.ColorQueryRgbt8(&r, &g, &b, &t, 1, 0);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(b, 0x56);
    EXPECT_EQ(t, 0x80);
}

// A colour set transparent is not converted for the device; made opaque afterwards, it paints
// in its own colour, not in the one the slot held before.
TEST_F(Attributes, AColourMadeOpaqueGetsItsDeviceColour) {
    ASSERT_EQ(raster.ColorSetRgbt(200, 0, 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(raster.ColorSetRgbt(10, 20, 30, 255, 1, 0, 0), 0);
    EXPECT_EQ(attrs()->colours[0].fore.device[0], 200);
    ASSERT_EQ(raster.ColorSetTran(0, 1, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsTran(1, 0), 0);
    EXPECT_EQ(attrs()->colours[0].fore.device[0], 10);
    EXPECT_EQ(attrs()->colours[0].fore.device[1], 20);
    EXPECT_EQ(attrs()->colours[0].fore.device[2], 30);
    // Transparent again and back: the same colour.
    ASSERT_EQ(raster.ColorSetTran(200, 1, 0), 0);
    ASSERT_EQ(raster.ColorSetTran(0, 1, 0), 0);
    EXPECT_EQ(attrs()->colours[0].fore.device[2], 30);
}

TEST_F(Attributes, ColoursReachTheDeviceThroughTheTransferMaps) {
    ASSERT_EQ(raster.ColorSetRgbt(10, 20, 30, 0, 1, 0, 0), 0);
    EXPECT_EQ(attrs()->colours[0].fore.device[0], 10);
    unsigned char invert[256];
    for (int i = 0; i < 256; ++i) invert[i] = static_cast<unsigned char>(255 - i);
    std::uint16_t serial = raster.ps()->colour_serial;
    ASSERT_EQ(raster.ColorSetDIX(invert, nullptr, nullptr, 0), 0);
    EXPECT_EQ(raster.ps()->colour_serial, serial + 1);
    EXPECT_EQ(raster.ColorQueryIsDIX(), 1);
    // The current colours were set again through the new maps.
    EXPECT_EQ(attrs()->colours[0].fore.device[0], 245);
    EXPECT_EQ(attrs()->colours[0].fore.device[2], 225);
    unsigned char rr = 1, gg = 2, bb = 3;
    raster.ColorTransferDIX(&rr, &gg, &bb);
    EXPECT_EQ(rr, 254);
    // The effective palette passes through the maps; the palette itself does not.
    EXPECT_EQ(attrs()->effective_palette[4 + 0], 0);  // white entry 1 inverted
    EXPECT_EQ(attrs()->palette[4 + 0], 255);
    // Composing the same map again gives the identity.
    ASSERT_EQ(raster.ColorSetDIX(invert, invert, invert, 1), 0);
    EXPECT_EQ(attrs()->colours[0].fore.device[0], 10);
    // Device maps: a fourth map changes nothing.
    unsigned char half[256], fourth[256];
    for (int i = 0; i < 256; ++i) {
        half[i] = static_cast<unsigned char>(i / 2);
        fourth[i] = 7;
    }
    ASSERT_EQ(raster.ColorSetDDX(half, half, half, fourth, 0), 0);
    std::uint8_t with_fourth[768];
    std::memcpy(with_fourth, attrs()->combined_maps, 768);
    ASSERT_EQ(raster.ColorSetDDX(half, half, half, nullptr, 0), 0);
    EXPECT_EQ(std::memcmp(with_fourth, attrs()->combined_maps, 768), 0);
    ASSERT_EQ(raster.ColorSetDIX(nullptr, nullptr, nullptr, 0), 0);
    ASSERT_EQ(raster.ColorSetDDX(nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(attrs()->combined_maps, nullptr);
    EXPECT_EQ(raster.ColorQueryIsDIX(), 0);
}

TEST_F(Attributes, PaletteLoadsAndTransparentIndexes) {
    unsigned char entries[100 * 4];
    for (int i = 0; i < 100; ++i) {
        entries[i * 4] = static_cast<unsigned char>(i);
        entries[i * 4 + 1] = entries[i * 4 + 2] = entries[i * 4 + 3] = 0;
    }
    ASSERT_EQ(raster.ColorSetPalette(200, entries, 100), 0);  // cut to 156..255
    unsigned char* out = nullptr;
    ASSERT_EQ(raster.ColorQueryPalette(2, 155, &out), 0);
    EXPECT_EQ(out[4], 0);     // entry 156 is the first given
    EXPECT_EQ(out[0], 0x6E);  // entry 155 still the default: a tint of 00AAFF
    dkWinMemFree(out);
    EXPECT_EQ(raster.ColorQueryIsPalette(), 1);
    EXPECT_EQ(raster.ColorQueryPalette(0, 0, &out), DKERR_BADARG);
    unsigned char flags[13 * 4] = {};
    flags[3 * 4 + 3] = 200;
    flags[9 * 4 + 3] = 128;
    flags[12 * 4 + 3] = 255;
    ASSERT_EQ(raster.ColorSetPalette(0, flags, 13), 0);
    EXPECT_EQ(attrs()->transparent_count, 2);
    EXPECT_EQ(attrs()->transparent_index[0], 3);
    EXPECT_EQ(attrs()->transparent_index[1], 9);
    ASSERT_EQ(raster.ColorSetPalette(0, nullptr, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsPalette(), 0);
    // The default palette: fixed colours, greys, hue families and browns.
    const std::uint8_t* p = drawkit::defaultPalette();
    EXPECT_EQ(p[13 * 4], 0xFF);
    EXPECT_EQ(p[(16 + 15) * 4], 0xFF);
    EXPECT_EQ(p[32 * 4], 0x7B);             // first shade of red
    EXPECT_EQ(p[(32 + 15) * 4 + 1], 0xC6);  // ninth tint of red: 0 + 255 * 0xC6 / 255
    EXPECT_EQ(p[255 * 4 + 2], 0xC7);
    EXPECT_EQ(dkPaletteIsGray(p + 16 * 4, 16), 1);
    EXPECT_EQ(dkPaletteIsGray(p, 16), 0);
    EXPECT_EQ(dkPaletteIsGray(nullptr, 4), 0);
    ASSERT_EQ(raster.ColorSetIndex(13, 1, 2), 0);
    unsigned char r, g, b, t;
    raster.ColorQueryRgbt8(&r, &g, &b, &t, 1, 2);
    EXPECT_EQ(r, 0xFF);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(attrs()->colours[2].fore.index, 13);
}

TEST_F(Attributes, EnumeratedValuesAreReplaced) {
    raster.LineSetEnds(5, 30, 2);
    EXPECT_EQ(raster.LineQueryInitEnd(2), 0);
    EXPECT_EQ(raster.LineQueryTermEnd(2), 0);
    raster.LineSetEnds(1, 24, 2);
    EXPECT_EQ(raster.LineQueryTermEnd(2), 24);
    raster.LineSetJoin(7, 2);
    EXPECT_EQ(raster.LineQueryJoin(2), 1);
    raster.MixSet(3, 0);
    EXPECT_EQ(raster.MixQuery(0), 0);
    raster.MixSet(2, 0);
    EXPECT_EQ(raster.MixQuery(0), 2);
    raster.FillMethodSet(5, 0);
    EXPECT_EQ(raster.FillMethodQuery(0), 0);
    raster.FillMethodSet(1, 0);
    EXPECT_EQ(raster.FillMethodQuery(0), 1);
    EXPECT_TRUE(raster.ps()->state & DKS_FILLRULE);
    EXPECT_EQ(raster.FillMethodQuery(2), 1);  // slot 2 normalised to fill slot 0
    EXPECT_EQ(raster.PenSetHotSpot(9, 2), 0);
    EXPECT_EQ(raster.ps()->line->hot_spot, 0);
}

TEST_F(Attributes, SlotsAreNormalisedWithoutDualAttributes) {
    ASSERT_EQ(raster.ColorSetRgbt(1, 2, 3, 0, 1, 1, 0), 0);  // slot 1 acts on slot 0
    EXPECT_EQ(attrs()->colours[0].fore.raw_red, 1);
    ASSERT_EQ(raster.ColorSetRgbt(4, 5, 6, 0, 1, 3, 0), 0);  // slot 3 acts on slot 2
    EXPECT_EQ(attrs()->colours[2].fore.raw_red, 4);
    ASSERT_EQ(raster.ColorSetRgbt(7, 8, 9, 0, 1, 255, 0), 0);  // 255 AND 2
    EXPECT_EQ(attrs()->colours[2].fore.raw_red, 7);
    raster.AttrsSetCur(1, 3);  // no dual attributes: nothing changes
    unsigned char fill, line;
    raster.AttrsQueryCur(&fill, &line);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(line, 2);
}

TEST_F(Attributes, PatternsCheckWidthTurnAndAlign) {
    const unsigned char bits[16] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(raster.PatternSet(bits, 12, 8, 0, 0, 0), DKERR_BADARG);
    EXPECT_EQ(raster.PatternQueryIs(0), 0);
    ASSERT_EQ(raster.PatternSet(bits, 8, 8, 4, 9, 0), 0);
    EXPECT_TRUE(raster.ps()->state & DKS_FILLPAT8);
    EXPECT_EQ(raster.PatternQueryIndex(0), 9);
    // Moving the reference point by (1, 2) rotates the bits left by 1 and up by 2.
    ASSERT_EQ(raster.RefPointSet(1, 2), 0);
    unsigned char* copy = nullptr;
    DKULONG w = 0, h = 0;
    unsigned char o1, o2;
    ASSERT_EQ(raster.PatternQuery(&copy, &w, &h, &o1, &o2, 0), 0);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(o1, 4);
    EXPECT_EQ(copy[6], 0x01);  // old row 0 moved to row 6, bit 0 to bit 7
    dkWinMemFree(copy);
    ASSERT_EQ(raster.RefPointSet(0, 0), 0);
    // A pattern set while the reference point is not (0, 0) is aligned to it.
    ASSERT_EQ(raster.RefPointSet(-1, 0), 0);
    ASSERT_EQ(raster.PatternSet(bits, 8, 8, 0, 0, 2), 0);
    EXPECT_EQ(attrs()->colours[2].pattern->bits[0], 0x40);  // shift 7: rotated left by 7
    ASSERT_EQ(raster.RefPointSet(0, 0), 0);
    // Quarter turn: an 8 x 4 pattern is repeated to 8 rows, then transposed.
    raster.FlagsSet(1, DKF_QUARTERTURN);
    const unsigned char four[4] = {0xF0, 0, 0, 0};
    ASSERT_EQ(raster.PatternSet(four, 8, 4, 0, 0, 0), 0);
    raster.FlagsSet(0, DKF_QUARTERTURN);
    const DKPATTERN* p = attrs()->colours[0].pattern;
    ASSERT_EQ(p->width, 8);
    ASSERT_EQ(p->rows, 8);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(p->bits[row], row < 4 ? 0x88 : 0) << row;
    ASSERT_EQ(raster.PatternSet(nullptr, 8, 8, 0, 0, 0), 0);
    EXPECT_EQ(raster.PatternQueryIs(0), 0);
}

TEST_F(Attributes, Srv2PatternsAndStyles) {
    EXPECT_EQ(raster.SRV2PatternSet(3, 0), 0);
    EXPECT_EQ(raster.SRV2PatternSet(5, 0), 3);
    // 1200 dpi: patterns above 3 are enlarged 16 times.
    EXPECT_EQ(attrs()->colours[0].pattern->width, 128);
    EXPECT_EQ(raster.SRV2PatternSet(40, 0), 5);
    EXPECT_EQ(raster.PatternQueryIs(0), 0);
    EXPECT_EQ(raster.SRV2LineSetStyle(7, 2), 0);
    unsigned short* dashes = nullptr;
    unsigned short count = 0;
    ASSERT_EQ(raster.LineQueryStyle(&dashes, &count, nullptr, nullptr, 2), 0);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(dashes[5], 127);
    dkWinMemFree(dashes);
    EXPECT_EQ(raster.LineQueryStyleIndex(2), 7);
    EXPECT_EQ(raster.SRV2LineSetStyle(16, 2), 7);
    EXPECT_EQ(raster.LineQueryIsStyle(2), 0);
    EXPECT_EQ(raster.LineSetStyleOffset(3, 2), DKERR_BADSTATE);
}

TEST(Srv2, PatternVariantsByDevice) {
    TestRaster typed(8, 8, 96);
    typed._PSSetType(3);  // the library allows outside device codes
    ASSERT_EQ(typed.Initialize(), 1);
    typed.ps()->device_type = 3;
    EXPECT_EQ(typed.SRV2PatternSet(3, 0), 0);
    EXPECT_EQ(typed.ps()->attrs->colours[0].pattern->bits[0], 0x80);  // entry 32
    TestRaster fine(8, 8, 300);
    ASSERT_EQ(fine.Initialize(), 1);
    EXPECT_EQ(fine.SRV2PatternSet(4, 0), 0);
    EXPECT_EQ(fine.ps()->attrs->colours[0].pattern->width, 32);
    EXPECT_EQ(fine.ps()->attrs->colours[0].pattern->rows, 32);
}

TEST_F(Attributes, PenSizesAndDashLengths) {
    ASSERT_EQ(raster.PenSetSize(0, 0, 2), 0);
    EXPECT_EQ(raster.ps()->line->device_pen_width, 1);
    EXPECT_EQ(raster.ps()->line->device_pen_height, 1);
    ASSERT_EQ(raster.PenSetSize(1, 3, 2), 0);
    EXPECT_EQ(raster.ps()->line->device_pen_width, 1);
    EXPECT_EQ(raster.ps()->line->device_pen_height, 4);
    EXPECT_FALSE(raster.ps()->state & DKS_WIDE);
    ASSERT_EQ(raster.PenSetSize(4, 4, 2), 0);
    EXPECT_TRUE(raster.ps()->state & DKS_WIDE);
    unsigned short w, h;
    raster.PenQuerySize(&w, &h, 2);
    EXPECT_EQ(w, 4);
    const unsigned short dashes[2] = {10, 3};
    ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    const DKDASH* dash = raster.ps()->line->dash;
    EXPECT_EQ(dash->device[0], 11);  // a dash gets one more pixel with a wide pen
    EXPECT_EQ(dash->device[1], 3);
    EXPECT_EQ(dash->total, 14u);
    ASSERT_EQ(raster.LineSetStyleOffset(-3, 2), 0);
    EXPECT_EQ(dash->style_offset, 11);
}

// Pen sizes through a transform that overflows or is not a number stay in the pen's range.
TEST_F(Attributes, PenSizesThroughExtremeTransforms) {
    struct Case {
        const char* name;
        float scale;
        std::uint16_t want;
    };
    const Case cases[] = {
        {"too large for 32 bits", 1e30f, 0xFFFF},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)raster.TfmScale(1, 1, c.scale, c.scale);
        (void)raster.PenSetSize(100, 100, 2);
        EXPECT_EQ(raster.ps()->line->device_pen_width, c.want);
        EXPECT_EQ(raster.ps()->line->device_pen_height, c.want);
        (void)raster.TfmScale(1, 2, 1.0f, 1.0f);
    }
}

// Width and height of the device pen outline of a kind and hot spot.
std::pair<DKLONG, DKLONG> outlineSize(TestRaster& raster) {
    const DKLINE* line = raster.ps()->line;
    tagWTFMPOINT lo, hi;
    tfmPointsExtent(line->device_pen, line->pen_point_count, &lo, &hi);
    return {hi.x - lo.x + 1, hi.y - lo.y + 1};
}

TEST_F(Attributes, PenOutlinesCoverExactlyTheirSizeAtEveryHotSpot) {
    for (unsigned char kind = 1; kind <= 3; ++kind) {
        ASSERT_EQ(raster.PenSetShape(kind, nullptr, 0, 2), 0);
        for (unsigned short size = 1; size <= 7; ++size) {
            ASSERT_EQ(raster.PenSetSize(size, size + 1, 2), 0);
            DKLONG w = raster.ps()->line->device_pen_width,
                   h = raster.ps()->line->device_pen_height;
            for (unsigned char spot = 0; spot <= 2; ++spot) {
                raster.PenSetHotSpot(spot, 2);
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " size " << w << "x" << h
                                                << " hot spot " << int(spot));
                auto [ow, oh] = outlineSize(raster);
                EXPECT_EQ(ow, w);
                EXPECT_EQ(oh, kind == 1 ? 1 : h);
            }
        }
    }
    // The ellipse pen spans its size too (within a pixel of rounding).
    ASSERT_EQ(raster.PenSetShape(4, nullptr, 0, 2), 0);
    ASSERT_EQ(raster.PenSetSize(9, 9, 2), 0);
    raster.PenSetHotSpot(0, 2);
    auto [ew, eh] = outlineSize(raster);
    EXPECT_NEAR(ew, 11, 1);
    EXPECT_NEAR(eh, 11, 1);
    // Kind 5: a clockwise polygon is reversed, a closing point dropped.
    const tagWTFMPOINT poly[4] = {{0, 0}, {0, 4}, {4, 0}, {0, 0}};
    ASSERT_EQ(raster.PenSetShape(5, poly, 4, 2), 0);
    unsigned char kind = 0;
    tagWTFMPOINT* points = nullptr;
    DKULONG count = 0;
    ASSERT_EQ(raster.PenQueryShape(&kind, &points, &count, 2), 0);
    EXPECT_EQ(kind, 5);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(points[0].x, 4);  // reversed
    dkWinMemFree(points);
    EXPECT_TRUE(raster.ps()->state & DKS_SHAPEDPEN);
    // Fewer than two points make a rectangle pen.
    ASSERT_EQ(raster.PenSetShape(5, poly, 1, 2), 0);
    EXPECT_EQ(raster.ps()->line->pen_kind, 2);
    ASSERT_EQ(raster.PenSetShape(9, nullptr, 0, 2), 0);
    EXPECT_EQ(raster.ps()->line->pen_kind, 0);
}

TEST_F(Attributes, FlushRealisesGroupsOnTheDevice) {
    static int selects;
    static unsigned short last_group;
    selects = 0;
    raster.ps()->dev.select = [](DKPS*, unsigned short group, int) {
        ++selects;
        last_group = group;
        return 0;
    };
    raster.AttrsFlush(1);
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(last_group, DKGROUP_FILL);
    EXPECT_EQ(raster.ps()->span_changed, 3);
    raster.AttrsFlush(0);  // nothing dirty
    EXPECT_EQ(selects, 2);
    raster.MixSet(1, 2);
    raster.AttrsFlush(0);
    EXPECT_EQ(selects, 3);
    EXPECT_EQ(last_group, DKGROUP_OUTLINE);
    EXPECT_EQ(raster.ps()->active_slot, raster.ps()->line_slot);
}

}  // namespace
