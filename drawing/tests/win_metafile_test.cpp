// The metafile device: layout from the screen, and gradients as the XOR-black-XOR sequence.
#include <gtest/gtest.h>

#include "testing/emf_svg.h"
#include "win_support.h"

namespace {

using namespace win_test;

// A metafile recorded without a frame has the whole reference device for its picture frame:
// played onto that many pixels, it keeps its size.
RECT wholeFrame(HDC recording) {
    return RECT{0, 0, GetDeviceCaps(recording, HORZRES), GetDeviceCaps(recording, VERTRES)};
}

struct Metafile {
    Metafile() : hdc(CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr)) {}
    ~Metafile() {
        if (hdc) DeleteEnhMetaFile(CloseEnhMetaFile(hdc));
        gdi::resetSystem();
    }
    HDC hdc;
};

TEST(WinMetafile, TakesItsLayoutFromTheScreenOrAVgaDisplay) {
    struct Case {
        const char* name;
        bool screen;
        unsigned short dpi;
        DKLONG max_x, max_y;
    };
    const Case cases[] = {{"no screen", false, 96, 639, 479},
                          {"24-bit screen", true, 96, 1023, 767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.screen) {
            gdi::setScreen(gdi::display24());
        } else {
            gdi::setScreen(std::nullopt);
        }
        Metafile mf;
        ASSERT_NE(mf.hdc, nullptr);
        TestMetafile device(0);
        EXPECT_EQ(device.QueryType(), 52);
        ASSERT_EQ(device.Initialize(mf.hdc, 1), 1);
        EXPECT_EQ(device.QueryType(), 53);
        unsigned short x = 0, y = 0;
        device.DpiQuery(&x, &y);
        EXPECT_EQ(x, c.dpi);
        EXPECT_EQ(y, c.dpi);
        DKLONG mx = 0, my = 0;
        device.MaxQuery(&mx, &my);
        EXPECT_EQ(mx, c.max_x);
        EXPECT_EQ(my, c.max_y);
    }
}

TEST(WinMetafile, GradientsAreXoredInAroundABlackShape) {
    Metafile mf;
    TestMetafile device(0);
    device.PageSetUnits(1);
    ASSERT_EQ(device.Initialize(mf.hdc, 0), 1);
    device.FlagsSet(1, DKF_DEVICECOORDS);
    const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
    const unsigned short bands[] = {8};
    ASSERT_EQ(device.ColorSetGradient(4, colours, 2, bands, 0, 0x8000, 0x8000, 0, nullptr, 0), 0);
    gdi::setJournal(mf.hdc, true);
    ASSERT_EQ(device.RectSqr(DKPRIM_FILL, 10, 10, 49, 29), 0);
    // ROP2 changes in order: XOR for the first pass, copy for the black shape, XOR again, and
    // the shape itself is the five-point outline of the target.
    std::vector<std::string> rops, shapes;
    for (const std::string& line : gdi::journal(mf.hdc)) {
        if (line.rfind("SetROP2(", 0) == 0) rops.push_back(line);
        if (line.rfind("Polygon(", 0) == 0 || line.rfind("Ellipse(", 0) == 0 ||
            line.rfind("Rectangle(", 0) == 0)
            shapes.push_back(line);
    }
    ASSERT_GE(rops.size(), 4u);
    EXPECT_EQ(rops[0], "SetROP2(7)");
    EXPECT_EQ(rops[1], "SetROP2(13)");
    EXPECT_EQ(rops[2], "SetROP2(7)");
    EXPECT_EQ(rops[3], "SetROP2(13)");
    ASSERT_FALSE(shapes.empty());
    const std::string outline = "Polygon([10,10],[10,29],[49,29],[49,10],[10,10])";
    EXPECT_EQ(std::count(shapes.begin(), shapes.end(), outline), 1);
    // Each pass paints every shape twice: the previous band's brush, then its own.
    EXPECT_EQ(shapes.size() % 2, 1u);

    // Played back onto a raster, the gradient lies inside the target and nothing outside.
    const RECT frame = wholeFrame(mf.hdc);
    HENHMETAFILE recorded = CloseEnhMetaFile(mf.hdc);
    mf.hdc = nullptr;
    ASSERT_NE(recorded, nullptr);
    Dc target(smallPrinter(24, 80, 50));
    ASSERT_TRUE(PlayEnhMetaFile(target.get(), recorded, &frame));
    DeleteEnhMetaFile(recorded);
    EXPECT_EQ(pixelAt(target.get(), 9, 20), RGB(255, 255, 255));
    EXPECT_EQ(pixelAt(target.get(), 50, 20), RGB(255, 255, 255));
    EXPECT_NE(pixelAt(target.get(), 30, 10), RGB(255, 255, 255));
    EXPECT_NE(pixelAt(target.get(), 30, 10), pixelAt(target.get(), 30, 20));
}

// The PatBlt spans paint with the current fill whatever brush the caller keeps selected: a
// glyph (drawn through the spans) with a red fill is recorded red, not in the caller's green,
// and the caller's brush is still selected afterwards.
TEST(WinMetafile, SpansPaintTheFillNotTheCallersBrush) {
    Metafile mf;
    const HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    SelectObject(mf.hdc, green);
    {
        TestMetafile device(0);
        device.PageSetUnits(1);
        ASSERT_EQ(device.Initialize(mf.hdc, 0), 1);
        device.FlagsSet(1, DKF_DEVICECOORDS);
        device.ColorSetRgbt(200, 0, 0, 0, 1, 0, 0);
        device.ColorSetRgbt(255, 255, 255, 255, 0, 0, 0);  // a transparent background
        const unsigned char glyph[] = {0xA8, 0x50, 0xF8};  // 5 pixels wide, 3 rows
        const tagWDKRECT rect{20, 20, 24, 22};
        ASSERT_EQ(device.CharBlt(&rect, glyph), 0);
        EXPECT_EQ(GetCurrentObject(mf.hdc, OBJ_BRUSH), green);
    }
    const RECT frame = wholeFrame(mf.hdc);
    HENHMETAFILE recorded = CloseEnhMetaFile(mf.hdc);
    mf.hdc = nullptr;
    ASSERT_NE(recorded, nullptr);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(recorded, 0, nullptr));
    GetEnhMetaFileBits(recorded, static_cast<UINT>(bytes.size()), bytes.data());
    const auto svg = testing_support::emfAsSvg(bytes);
    ASSERT_TRUE(svg.has_value());
    EXPECT_NE(svg->find("fill:#c80000"), std::string::npos) << *svg;
    EXPECT_EQ(svg->find("fill:#00a000"), std::string::npos) << *svg;
    Dc played(smallPrinter(24, 40, 30));
    ASSERT_TRUE(PlayEnhMetaFile(played.get(), recorded, &frame));
    DeleteEnhMetaFile(recorded);
    DeleteObject(green);
    // The glyph's rows: 10101, 01010, 11111.
    const char* rows[] = {"X.X.X", ".X.X.", "XXXXX"};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const COLORREF want = rows[y][x] == 'X' ? RGB(200, 0, 0) : RGB(255, 255, 255);
            EXPECT_EQ(pixelAt(played.get(), 20 + x, 20 + y), want) << x << "," << y;
        }
    }
}

using namespace win_test;

void drawMetafileScene(CDKBASE& d) {
    d.FlagsSet(1, DKF_DEVICECOORDS);
    d.ColorSetRgbt(200, 30, 30, 0, 1, 0, 0);
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 0, 0, 79, 59), 0);
    d.ColorSetRgbt(20, 20, 160, 0, 1, 0, 0);
    d.ColorSetRgbt(240, 220, 0, 0, 0, 0, 0);
    EXPECT_EQ(d.SRV2PatternSet(4, 0), 0);
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 5, 5, 40, 30), 0);
    EXPECT_EQ(d.PatternSet(nullptr, 0, 0, 0, 0, 0), 0);
    d.ColorSetRgbt(30, 160, 60, 0, 1, 0, 0);
    tagWTFMPOINT triangle[4] = {{45, 10}, {75, 10}, {45, 55}, {45, 10}};
    EXPECT_EQ(d.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, triangle, 4), 0);
}

TEST(WinMetafile, RecordedAndPlayedBackEqualsDrawingDirectly) {
    constexpr int kW = 80, kH = 60;
    Dc direct(smallPrinter(24, kW, kH));
    {
        TestMetafile device(0);
        device.PageSetUnits(1);
        ASSERT_EQ(device.Initialize(direct.get(), 0), 1);
        drawMetafileScene(device);
    }
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recording, nullptr);
    {
        TestMetafile device(0);
        device.PageSetUnits(1);
        ASSERT_EQ(device.Initialize(recording, 0), 1);
        drawMetafileScene(device);
    }
    const RECT frame = wholeFrame(recording);
    HENHMETAFILE recorded = CloseEnhMetaFile(recording);
    ASSERT_NE(recorded, nullptr);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(recorded, 0, nullptr));
    GetEnhMetaFileBits(recorded, static_cast<UINT>(bytes.size()), bytes.data());
    const auto svg = testing_support::emfAsSvg(bytes);
    ASSERT_TRUE(svg.has_value());
    // The outside reader sees the background, the pattern rectangle (an 8 x 8 pattern image) and
    // the triangle, in that order.
    const std::size_t background = svg->find(R"(<rect x="0.0000" y="0.0000")");
    const std::size_t pattern = svg->find(R"(<rect x="5.0000" y="5.0000")");
    const std::size_t triangle = svg->find("M 45.0000,10.0000 L 75.0000,10.0000 L 45.0000,55.0000");
    EXPECT_LT(background, pattern);
    EXPECT_LT(pattern, triangle);
    EXPECT_NE(triangle, std::string::npos);
    EXPECT_NE(svg->find(R"(<pattern id="img-1-ref" x="0" y="0" width="8" height="8")"),
              std::string::npos);
    EXPECT_NE(svg->find(R"(fill="#1EA03C")"), std::string::npos);
    Dc played(smallPrinter(24, kW, kH));
    ASSERT_TRUE(PlayEnhMetaFile(played.get(), recorded, &frame));
    DeleteEnhMetaFile(recorded);
    int differ = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (pixelAt(played.get(), x, y) != pixelAt(direct.get(), x, y) && ++differ <= 5) {
                ADD_FAILURE() << "(" << x << "," << y << ") direct " << std::hex
                              << pixelAt(direct.get(), x, y) << " played "
                              << pixelAt(played.get(), x, y);
            }
        }
    }
    EXPECT_EQ(differ, 0);
    // The standard pattern 4 reached the page: both of its colours are there.
    EXPECT_EQ(pixelAt(direct.get(), 5, 5), RGB(20, 20, 160));
    EXPECT_EQ(pixelAt(direct.get(), 6, 5), RGB(240, 220, 0));
}

}  // namespace
