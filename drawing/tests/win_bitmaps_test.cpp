// Device bitmaps and banded gradients of the Windows devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "imaging/records.h"
#include "win_support.h"

namespace {

using namespace win_test;
namespace w = drawkit::win;

class PrinterBitmaps : public ::testing::Test {
public:
    void SetUp() override {
        printer.PageSetUnits(1);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
    }
    // A converted record over caller rows, top row first.
    static tagWDKBITMAP record(std::uint8_t format, DKULONG width, DKULONG height, DKULONG stride,
                               std::uint8_t* rows) {
        tagWDKBITMAP r{};
        drawkit::imaging::initRecord(&r, 0, 0, width, height, stride, 0, format, 0, rows);
        return r;
    }
    DKPS* ps() { return printer.ps(); }

    Dc dc{smallPrinter()};
    TestPrinter printer{0};
};

TEST_F(PrinterBitmaps, RowLayoutFollowsTheFormat) {
    DKULONG row = 0, header = 0;
    ASSERT_EQ(ps()->dev.row_layout(ps(), DKBMF_RGB24, 9, &row, &header), 0);
    EXPECT_EQ(row, 28u);
    const DKULONG descriptor = header - 40;
    struct Case {
        std::uint8_t format;
        DKULONG row_bytes;
        DKULONG dib_header;
    };
    const Case cases[] = {{DKBMF_PAL1, 4, 48},
                          {DKBMF_PAL4, 8, 104},
                          {DKBMF_PAL8, 12, 40 + 1024},
                          {DKBMF_GRAY8, 12, 40 + 1024},
                          {DKBMF_RGB24, 28, 40}};
    for (const Case& c : cases) {
        ASSERT_EQ(ps()->dev.row_layout(ps(), c.format, 9, &row, &header), 0);
        EXPECT_EQ(row, c.row_bytes) << int(c.format);
        EXPECT_EQ(header, c.dib_header + descriptor) << int(c.format);
    }
}

TEST_F(PrinterBitmaps, BlackAndWhiteBitmapsBecomeGdiBitmapsWithEvenRows) {
    const unsigned char bw[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    ASSERT_EQ(printer.ColorSetPalette(0, bw, 2), 0);
    std::uint8_t rows[4 * 3] = {};
    for (DKULONG width : {9u, 17u}) {
        tagWDKBITMAP source = record(DKBMF_PAL1, width, 3, 4, rows);
        tagWDKBITMAP* device = nullptr;
        ASSERT_EQ(ps()->dev.make_bitmap(ps(), &source, &device), 0);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->flags & DKBM_GDIHANDLE);
        EXPECT_EQ(device->stride, width == 9 ? 2u : 4u);
        // A GDI bitmap is copied into an independent one.
        tagWDKBITMAP* copy = nullptr;
        ASSERT_EQ(ps()->dev.duplicate_bitmap(ps(), device, &copy), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->bits, device->bits);
        ps()->dev.free_bitmap(ps(), copy);
        ps()->dev.free_bitmap(ps(), device);
    }
    EXPECT_EQ(ps()->dev.make_bitmap(ps(), nullptr, nullptr), DKERR_BADARG);
    tagWDKBITMAP empty = record(DKBMF_PAL1, 0, 3, 4, rows);
    tagWDKBITMAP* none = nullptr;
    EXPECT_EQ(ps()->dev.make_bitmap(ps(), &empty, &none), DKERR_TOOLARGE);
}

TEST_F(PrinterBitmaps, ColourBitmapsStayDibsAndKeepTheirColours) {
    // Two rows of four pixels, red, green, blue, white; red first in the converted rows.
    std::uint8_t rows[2 * 12];
    const std::uint8_t pixel[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < 4; ++x) std::memcpy(rows + r * 12 + x * 3, pixel[(x + r) % 4], 3);
    }
    tagWDKBITMAP source = record(DKBMF_RGB24, 4, 2, 12, rows);
    source.x = 20;
    source.y = 30;
    tagWDKBITMAP* device = nullptr;
    ASSERT_EQ(ps()->dev.make_bitmap(ps(), &source, &device), 0);
    EXPECT_FALSE(device->flags & DKBM_GDIHANDLE);
    tagWDKBITMAP* copy = reinterpret_cast<tagWDKBITMAP*>(1);
    EXPECT_EQ(ps()->dev.duplicate_bitmap(ps(), device, &copy), DKERR_DEVICE);
    EXPECT_EQ(copy, nullptr);
    ASSERT_EQ(ps()->dev.put_bitmap(ps(), device, nullptr, 20, 30, 0, 0, 4, 2), 0);
    for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = pixel[(x + r) % 4];
            EXPECT_EQ(pixelAt(dc.get(), 20 + x, 30 + r), RGB(p[0], p[1], p[2])) << x << "," << r;
        }
    }
    ps()->dev.free_bitmap(ps(), device);
}

// A bitmap enlarged onto a printer that stretches bitmaps itself covers its whole box, whether
// its first band holds all its rows (the printer stretching it) or it comes in two bands.
TEST_F(PrinterBitmaps, AnEnlargedBitmapInOneBandOrTwoCoversItsBox) {
    ASSERT_TRUE(ps()->flags & DKF_DEVSTRETCH);
    // Red, green / blue, white.
    const std::uint8_t rows[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const COLORREF quadrant[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                  RGB(255, 255, 255)};
    struct Case {
        const char* name;
        DKLONG left;
        DKULONG first_band;
    };
    for (const Case c : {Case{"one band", 10, 2}, Case{"two bands", 70, 1}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(printer.BitmapCreateChunk(c.left, 10, c.left + 39, 49, 2, c.first_band, 2,
                                            DKBMF_RGB24, 0, rows, nullptr, 0, nullptr),
                  0);
        if (c.first_band == 1) {
            ASSERT_EQ(printer.BitmapContinueChunk(2, 2, DKBMF_RGB24, rows, nullptr), 0);
        }
        for (int q = 0; q < 4; ++q) {
            const int x = c.left + (q % 2 ? 30 : 10), y = q / 2 ? 40 : 20;
            EXPECT_EQ(pixelAt(dc.get(), x, y), quadrant[q]) << "quadrant " << q;
        }
    }
}

TEST_F(PrinterBitmaps, MaskRowsWithTwoRunsAreTwoBlitsEach) {
    std::uint8_t rows[3 * 24];
    std::memset(rows, 0, sizeof rows);
    tagWDKBITMAP source = record(DKBMF_RGB24, 8, 3, 24, rows);
    tagWDKBITMAP* device = nullptr;
    ASSERT_EQ(ps()->dev.make_bitmap(ps(), &source, &device), 0);
    // Rows: two runs, one run, none.
    const std::uint8_t mask[3] = {0xCC, 0x3C, 0x00};
    dc.record(true);
    ASSERT_EQ(ps()->dev.put_bitmap(ps(), device, mask, 10, 10, 0, 0, 8, 3), 0);
    const std::vector<std::string> blits = dc.calls("StretchDIBits");
    ASSERT_EQ(blits.size(), 3u);
    EXPECT_EQ(blits[0].rfind("StretchDIBits(10,10,2,1,0,", 0), 0u) << blits[0];
    EXPECT_EQ(blits[1].rfind("StretchDIBits(14,10,2,1,4,", 0), 0u) << blits[1];
    EXPECT_EQ(blits[2].rfind("StretchDIBits(12,11,4,1,2,", 0), 0u) << blits[2];
    EXPECT_EQ(pixelAt(dc.get(), 10, 10), RGB(0, 0, 0));
    EXPECT_EQ(pixelAt(dc.get(), 12, 10), RGB(255, 255, 255));
    EXPECT_EQ(pixelAt(dc.get(), 12, 11), RGB(0, 0, 0));
    EXPECT_EQ(pixelAt(dc.get(), 12, 12), RGB(255, 255, 255));
    ps()->dev.free_bitmap(ps(), device);
}

// Each run of a masked bitmap is drawn from its own row: rows of red, green and blue, each with
// a run of its own and a gap, on a white page, both on the page and in what the printer is
// handed (one row at a time).
TEST_F(PrinterBitmaps, MaskedRunsTakeTheirOwnRowsPixels) {
    const std::uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::uint8_t rows[3 * 24];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) std::memcpy(rows + 24 * y + 3 * x, colours[y], 3);
    tagWDKBITMAP source = record(DKBMF_RGB24, 8, 3, 24, rows);
    tagWDKBITMAP* device = nullptr;
    ASSERT_EQ(ps()->dev.make_bitmap(ps(), &source, &device), 0);
    const std::uint8_t mask[3] = {0xF0, 0x0F, 0x3C};
    ASSERT_EQ(ps()->dev.put_bitmap(ps(), device, mask, 10, 10, 0, 0, 8, 3), 0);
    EXPECT_EQ(pixelAt(dc.get(), 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(pixelAt(dc.get(), 14, 10), RGB(255, 255, 255));
    EXPECT_EQ(pixelAt(dc.get(), 10, 11), RGB(255, 255, 255));
    EXPECT_EQ(pixelAt(dc.get(), 17, 11), RGB(0, 255, 0));
    EXPECT_EQ(pixelAt(dc.get(), 11, 12), RGB(255, 255, 255));
    EXPECT_EQ(pixelAt(dc.get(), 12, 12), RGB(0, 0, 255));
    EXPECT_EQ(pixelAt(dc.get(), 15, 12), RGB(0, 0, 255));
    EXPECT_EQ(pixelAt(dc.get(), 16, 12), RGB(255, 255, 255));
    ps()->dev.free_bitmap(ps(), device);
}

// Banded gradients: a printer that asks for them (method 255) draws a few large shapes.
class BandedGradient : public ::testing::Test {
public:
    void SetUp() override {
        printer.PageSetUnits(1);
        printer.ColorSetGradientMethod(255);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
    }
    Dc dc{smallPrinter()};
    TestPrinter printer{0};
};

TEST_F(BandedGradient, RectangularGradientOfFourBandsIsTheTargetAndThreePolygons) {
    const unsigned short colours[] = {0, 0, 0, 0, 255, 255, 255, 0};
    // Three steps between the two colours make four bands.
    const unsigned short bands[] = {3};
    ASSERT_EQ(printer.ColorSetGradient(2, colours, 2, bands, 0, 0x8000, 0x8000, 0, nullptr, 0), 0);
    dc.record(true);
    ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 20, 20, 99, 99), 0);
    EXPECT_EQ(dc.calls("Rectangle"), std::vector<std::string>{"Rectangle(20,20,101,101)"});
    EXPECT_EQ(dc.calls("Polygon").size(), 3u);
    // From the outside in: the target's colour at its corner, the innermost at the centre.
    const COLORREF corner = pixelAt(dc.get(), 20, 20);
    const COLORREF centre = pixelAt(dc.get(), 60, 60);
    EXPECT_NE(corner, centre);
    EXPECT_EQ(pixelAt(dc.get(), 99, 99), corner);
    EXPECT_EQ(pixelAt(dc.get(), 100, 100), RGB(255, 255, 255));
    // A quarter of the way in lies the second band.
    const COLORREF second = pixelAt(dc.get(), 33, 60);
    EXPECT_NE(second, corner);
    EXPECT_NE(second, centre);
}

TEST_F(BandedGradient, ClippedBandsCoverTheLastColumnAndRow) {
    const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
    const unsigned short bands[] = {16};
    ASSERT_EQ(printer.ColorSetGradient(1, colours, 2, bands, 45, 0x8000, 0x8000, 0, nullptr, 0), 0);
    ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 10, 10, 69, 49), 0);
    for (int y = 9; y <= 50; ++y) {
        for (int x = 9; x <= 70; ++x) {
            const bool inside = x >= 10 && x <= 69 && y >= 10 && y <= 49;
            ASSERT_EQ(pixelAt(dc.get(), x, y) != RGB(255, 255, 255), inside) << x << "," << y;
        }
    }
}

// A DC whose mapping scales one axis more than the other: the clip that holds the bands to the
// rectangle goes through the mapping as the bands do, so the whole rectangle is painted and
// nothing beside it.
TEST(BandedGradientRectangle, FillsItsRectangleOnAnUnevenScale) {
    struct Case {
        const char* name;
        int scale_x, scale_y;
        POINT origin;
    };
    const Case cases[] = {{"twice as wide, moved", 2, 1, {10, 5}},
                          {"three times as tall", 1, 3, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dc dc(smallPrinter());
        SetMapMode(dc.get(), MM_ANISOTROPIC);
        SetWindowExtEx(dc.get(), 1, 1, nullptr);
        SetViewportExtEx(dc.get(), c.scale_x, c.scale_y, nullptr);
        SetViewportOrgEx(dc.get(), c.origin.x, c.origin.y, nullptr);
        TestPrinter printer(0);
        printer.PageSetUnits(1);
        printer.ColorSetGradientMethod(255);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
        const unsigned short bands[] = {16};
        ASSERT_EQ(printer.ColorSetGradient(1, colours, 2, bands, 45, 0x8000, 0x8000, 0, nullptr, 0),
                  0);
        ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 10, 10, 69, 35), 0);
        // GetPixel maps too: each logical pixel is read where it was painted.
        int wrong = 0;
        for (int y = 9; y <= 36; ++y) {
            for (int x = 9; x <= 70; ++x) {
                const bool inside = x >= 10 && x <= 69 && y >= 10 && y <= 35;
                if ((pixelAt(dc.get(), x, y) != RGB(255, 255, 255)) != inside && ++wrong <= 3)
                    ADD_FAILURE() << x << "," << y << (inside ? " unpainted" : " painted");
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

using namespace win_test;

// Textures on a 300 dpi printer are kept at their own resolution and stretched by the printer.
class PrinterTexture : public ::testing::Test {
public:
    void SetUp() override {
        printer.PageSetUnits(1);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        // Red, green / blue, white.
        const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        ASSERT_EQ(printer.TextureCreateAndSet(0, 7, 2, 2, DKBMF_RGB24, 0, pixels, nullptr, 0), 0);
    }
    COLORREF at(int x, int y) { return pixelAt(dc.get(), x, y); }
    Dc dc{smallPrinter()};
    TestPrinter printer{0};
};

TEST_F(PrinterTexture, RectangleIsOneStretchedBlitOfTheTiledTexture) {
    dc.record(true);
    ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 0, 0, 29, 29), 0);
    const std::vector<std::string> blits = dc.calls("StretchDIBits");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].rfind("StretchDIBits(0,0,30,30,0,0,10,10,", 0), 0u) << blits[0];
    EXPECT_EQ(at(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(at(4, 1), RGB(0, 255, 0));
    EXPECT_EQ(at(1, 4), RGB(0, 0, 255));
    EXPECT_EQ(at(4, 4), RGB(255, 255, 255));
    EXPECT_EQ(at(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(at(30, 5), RGB(255, 255, 255));
}

// Every tiling lays the texture's pixels where its rule puts them: plain tiles, rows of tiles
// moved half a tile along every other row (1), or columns moved half a tile down (2); over many
// tiles, and over a rectangle that one tile covers exactly (which goes out as the texture).
TEST(PrinterTextureTiling, EachModePlacesEveryPixel) {
    // Four by two pixels, each its own colour, at a third of the printer's resolution.
    unsigned char pixels[24];
    for (int i = 0; i < 8; ++i) {
        pixels[3 * i] = static_cast<unsigned char>(30 * i);
        pixels[3 * i + 1] = static_cast<unsigned char>(255 - 30 * i);
        pixels[3 * i + 2] = static_cast<unsigned char>(i % 2 ? 200 : 50);
    }
    for (const auto& [width, height] : {std::pair{48, 36}, std::pair{12, 6}})
        for (unsigned char tiling = 0; tiling <= 2; ++tiling) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", tiling " +
                         std::to_string(tiling));
            Dc dc{smallPrinter()};
            TestPrinter printer{0};
            printer.PageSetUnits(1);
            ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
            printer.FlagsSet(1, DKF_DEVICECOORDS);
            ASSERT_EQ(
                printer.TextureCreateAndSet(tiling, 7, 4, 2, DKBMF_RGB24, 0, pixels, nullptr, 0),
                0);
            ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 0, 0, width - 1, height - 1), 0);
            EXPECT_EQ(pixelAt(dc.get(), width, height), RGB(255, 255, 255));
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    int u = x / 3, v = y / 3;
                    if (tiling == 1 && (v / 2) % 2) u += 2;
                    if (tiling == 2 && (u / 4) % 2) v += 1;
                    const unsigned char* p = pixels + 3 * ((v % 2) * 4 + u % 4);
                    ASSERT_EQ(pixelAt(dc.get(), x, y), RGB(p[0], p[1], p[2])) << x << "," << y;
                }
            }
        }
}

TEST_F(PrinterTexture, PolygonPaintsNothingOutsideItsOutline) {
    // A triangle over the lower left half of its box.
    tagWTFMPOINT triangle[4] = {{0, 0}, {0, 59}, {59, 59}, {0, 0}};
    ASSERT_EQ(printer.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, triangle, 4), 0);
    EXPECT_EQ(at(50, 5), RGB(255, 255, 255));
    EXPECT_EQ(at(58, 20), RGB(255, 255, 255));
    EXPECT_NE(at(5, 50), RGB(255, 255, 255));
    EXPECT_FALSE(hasClip(dc.get()));
}

using namespace win_test;

// The triangle (0, 0), (0, 59), (59, 59) painted, and nothing beside it: pixels right of the
// diagonal stay white, those left of it down to row `last_row` (exclusive) are painted.
void expectLowerLeftTriangle(HDC dc, int last_row) {
    int outside = 0, inside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            const bool painted = pixelAt(dc, x, y) != RGB(255, 255, 255);
            if (x > y + 1) outside += painted;
            if (x + 1 < y && y < last_row) inside += !painted;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inside, 0);
}

// A driver that claims encapsulated PostScript but refuses pass-through bytes: the clip of a
// textured or gradient polygon cannot be set, and nothing may be painted outside the polygon.
TEST(RefusedPassThrough, PolygonFillsStayInsideTheirOutline) {
    gdi::DeviceProfile profile = smallPrinter();
    profile.escapes = {{EPSPRINTING, 1}};
    for (bool gradient : {false, true}) {
        SCOPED_TRACE(gradient ? "gradient" : "texture");
        Dc dc(profile);
        TestPrinter printer(0);
        printer.PageSetUnits(1);
        printer.ColorSetGradientMethod(255);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        ASSERT_TRUE(printer.dev()->flags_b & drawkit::win::kPassThrough);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        if (gradient) {
            const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
            const unsigned short bands[] = {8};
            ASSERT_EQ(
                printer.ColorSetGradient(1, colours, 2, bands, 45, 0x8000, 0x8000, 0, nullptr, 0),
                0);
        } else {
            const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
            ASSERT_EQ(printer.TextureCreateAndSet(0, 8, 2, 2, DKBMF_RGB24, 0, pixels, nullptr, 0),
                      0);
        }
        tagWTFMPOINT triangle[4] = {{0, 0}, {0, 59}, {59, 59}, {0, 0}};
        ASSERT_EQ(printer.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, triangle, 4), 0);
        // GDI polygons (the black shape of the XOR drawing) leave out their bottom row.
        expectLowerLeftTriangle(dc.get(), 59);
    }
}

// A poster DC that maps the device's pixels with an uneven scale and an offset: every kind of
// region fill stays inside its outline there too.
TEST(UnevenScale, RegionFillsStayInsideTheirOutline) {
    enum class Fill { Solid, Pattern, BandedGradient, SpanGradient, Texture };
    struct Case {
        const char* name;
        Fill fill;
        bool region;  // through RgnOpen and RgnDraw instead of a filled polyline
    };
    const Case cases[] = {
        {"solid", Fill::Solid, false},
        {"solid region", Fill::Solid, true},
        {"pattern", Fill::Pattern, false},
        {"banded gradient", Fill::BandedGradient, false},
        {"banded gradient region", Fill::BandedGradient, true},
        {"span gradient", Fill::SpanGradient, false},
        {"texture", Fill::Texture, false},
        {"texture region", Fill::Texture, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dc dc(smallPrinter());
        SetMapMode(dc.get(), MM_ANISOTROPIC);
        SetWindowExtEx(dc.get(), 1, 1, nullptr);
        SetViewportExtEx(dc.get(), 2, 1, nullptr);
        SetViewportOrgEx(dc.get(), 10, 5, nullptr);
        TestPrinter printer(0);
        printer.PageSetUnits(1);
        if (c.fill == Fill::BandedGradient) printer.ColorSetGradientMethod(255);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
        const unsigned short bands[] = {8};
        const unsigned char checks[8] = {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33};
        const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
        printer.ColorSetRgbt(200, 30, 30, 0, 1, 0, 0);
        switch (c.fill) {
            case Fill::Solid:
                break;
            case Fill::Pattern:
                printer.ColorSetRgbt(30, 200, 30, 0, 0, 0, 0);  // an opaque background
                ASSERT_EQ(printer.PatternSet(checks, 8, 8, 0, 0, 0), 0);
                break;
            case Fill::BandedGradient:
            case Fill::SpanGradient:
                ASSERT_EQ(printer.ColorSetGradient(1, colours, 2, bands, 45, 0x8000, 0x8000, 0,
                                                   nullptr, 0),
                          0);
                break;
            case Fill::Texture:
                ASSERT_EQ(
                    printer.TextureCreateAndSet(0, 8, 2, 2, DKBMF_RGB24, 0, pixels, nullptr, 0), 0);
                break;
        }
        tagWTFMPOINT triangle[4] = {{0, 0}, {0, 59}, {59, 59}, {0, 0}};
        if (c.region) {
            ASSERT_EQ(printer.RgnOpen(), 0);
            ASSERT_EQ(printer.Polyline(DKPRIM_OUTLINE, triangle, 4), 0);
            ASSERT_EQ(printer.RgnDraw(DKPRIM_FILL), 0);
        } else {
            ASSERT_EQ(printer.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, triangle, 4), 0);
        }
        // GetPixel maps too: the drawing object's (x, y) is read where it was painted.
        expectLowerLeftTriangle(dc.get(), 58);
    }
}

}  // namespace

namespace {

using namespace win_test;

struct PrintedGradient {
    std::vector<COLORREF> pixels;
    std::size_t blits = 0;
    std::size_t rectangles = 0;
    std::size_t brushes = 0;
};

// The printer's device bitmaps cannot be made (GDI or memory refused).
int noDeviceBitmap(DKPS*, const tagWDKBITMAP*, tagWDKBITMAP** out) {
    *out = nullptr;
    return DKERR_NOMEMORY;
}

// A turned linear gradient filled on a printer of the given depth with the given method, over a
// rectangle or a triangle.
PrintedGradient printGradient(int bits, unsigned char method, bool triangle = false,
                              bool bitmaps_fail = false) {
    Dc dc(smallPrinter(bits));
    TestPrinter printer(0);
    printer.PageSetUnits(1);
    printer.ColorSetGradientMethod(method);
    EXPECT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    if (bitmaps_fail) printer.ps()->dev.make_bitmap = noDeviceBitmap;
    printer.FlagsSet(1, DKF_DEVICECOORDS);
    const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
    const unsigned short bands[] = {12};
    EXPECT_EQ(printer.ColorSetGradient(1, colours, 2, bands, 30, 0x8000, 0x8000, 0, nullptr, 0), 0);
    dc.record(true);
    if (triangle) {
        tagWTFMPOINT corners[] = {{10, 10}, {99, 30}, {30, 69}};
        EXPECT_EQ(printer.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, corners, 3), 0);
    } else {
        EXPECT_EQ(printer.RectSqr(DKPRIM_FILL, 10, 10, 99, 69), 0);
    }
    PrintedGradient out;
    out.blits = dc.calls("StretchDIBits").size();
    out.rectangles = dc.calls("Rectangle").size();
    out.brushes = dc.calls("CreateBrushIndirect").size() + dc.calls("CreateSolidBrush").size() +
                  dc.calls("CreateDIBPatternBrushPt").size();
    for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 100; ++x) out.pixels.push_back(pixelAt(dc.get(), x, y));
    }
    return out;
}

// With a row-buffer method a printer gets the bands as rows of a DIB, not as rectangles: the
// same picture on a true-colour printer, converted bitmaps instead of dither brushes on a
// 16-colour one.
TEST(GradientRowsOnPrinters, BandsArriveAsDibRows) {
    const PrintedGradient spans = printGradient(24, 0);
    EXPECT_EQ(spans.blits, 0u);
    EXPECT_GT(spans.rectangles, 0u);
    const PrintedGradient rows = printGradient(24, 3);
    EXPECT_EQ(rows.rectangles, 0u);
    EXPECT_EQ(rows.blits, 60u);
    EXPECT_TRUE(rows.pixels == spans.pixels);

    const PrintedGradient triangle = printGradient(24, 3, true);
    EXPECT_EQ(triangle.rectangles, 0u);
    EXPECT_GT(triangle.blits, 0u);
    EXPECT_TRUE(triangle.pixels == printGradient(24, 0, true).pixels);

    const PrintedGradient palette = printGradient(4, 3);
    EXPECT_EQ(palette.rectangles, 0u);
    EXPECT_EQ(palette.brushes, 0u);
    EXPECT_EQ(palette.blits, 60u);
}

// A printer that can make no device bitmap of a row still prints the gradient: the rows' runs
// go as the printer's own rectangles, the same picture as without rows, a figure's mask kept.
TEST(GradientRowsOnPrinters, RowsWithoutADeviceBitmapGoAsRectangles) {
    for (const bool triangle : {false, true}) {
        const PrintedGradient rows = printGradient(24, 3, triangle, true);
        EXPECT_EQ(rows.blits, 0u) << triangle;
        EXPECT_GT(rows.rectangles, 0u) << triangle;
        EXPECT_TRUE(rows.pixels == printGradient(24, 0, triangle).pixels) << triangle;
    }
}

}  // namespace
