// Drawing entries of the Windows devices: spans, rectangles, patterns and tiles, the clip and
// the PostScript clip text.
#include <gtest/gtest.h>

#include "platform/base/os_version.h"
#include "win_support.h"

namespace {

using namespace win_test;
namespace w = drawkit::win;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A bound printer drawing in device pixels, y downward, red fill and blue lines.
class PrinterTest : public ::testing::Test {
public:
    explicit PrinterTest(gdi::DeviceProfile profile = smallPrinter()) : dc(profile) {}
    void SetUp() override {
        printer.PageSetUnits(1);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        printer.ColorSetRgbt(255, 0, 0, 0, 1, 0, 0);
        printer.ColorSetRgbt(0, 0, 255, 0, 1, 2, 0);
        printer.AttrsFlush(0);
    }
    COLORREF at(int x, int y) { return pixelAt(dc.get(), x, y); }
    // The box of the pixels that are not white, and their number.
    int inked(RECT* box = nullptr) {
        int count = 0;
        RECT b{1 << 20, 1 << 20, -1, -1};
        for (int y = 0; y < GetDeviceCaps(dc.get(), VERTRES); ++y) {
            for (int x = 0; x < GetDeviceCaps(dc.get(), HORZRES); ++x) {
                if (at(x, y) == kWhite) continue;
                ++count;
                b = {std::min<LONG>(b.left, x), std::min<LONG>(b.top, y),
                     std::max<LONG>(b.right, x), std::max<LONG>(b.bottom, y)};
            }
        }
        if (box) *box = b;
        return count;
    }

    Dc dc;
    TestPrinter printer{0};
};

TEST_F(PrinterTest, SolidSpansAndRectanglesCoverTheirEnds) {
    ASSERT_EQ(w::solidSpan(printer.ps(), 10, 10, 5), 0);
    EXPECT_EQ(inked(), 1);
    EXPECT_EQ(at(10, 5), kRed);
    ASSERT_EQ(w::rectangleEntry(printer.ps(), DKPRIM_FILL, 10, 10, 20, 20), 0);
    RECT box;
    EXPECT_EQ(inked(&box), 1 + 11 * 11);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 20);
    // With an outline the pen's frame lies on 10..20 in both directions.
    ASSERT_EQ(w::rectangleEntry(printer.ps(), DKPRIM_OUTLINE, 30, 30, 40, 40), 0);
    EXPECT_EQ(at(30, 35), kBlue);
    EXPECT_EQ(at(40, 35), kBlue);
    EXPECT_EQ(at(35, 40), kBlue);
    EXPECT_EQ(at(35, 35), kWhite);
    EXPECT_EQ(at(41, 35), kWhite);
}

TEST_F(PrinterTest, SmallRadiusRoundRectIsAPlainRectangle) {
    dc.record(true);
    ASSERT_EQ(w::roundRectEntry(printer.ps(), DKPRIM_FILL, 10, 10, 20, 20, 2, 2), 0);
    ASSERT_EQ(w::roundRectEntry(printer.ps(), DKPRIM_FILL, 30, 10, 50, 30, 4, 4), 0);
    EXPECT_EQ(dc.calls("Rectangle"), std::vector<std::string>{"Rectangle(10,10,22,22)"});
    EXPECT_EQ(dc.calls("RoundRect"), std::vector<std::string>{"RoundRect(30,10,52,32,8,8)"});
}

TEST_F(PrinterTest, OnePixelTileSpanPaintsOnePixel) {
    w::DKWINDEV* dev = printer.dev();
    std::uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    DKPATTERN pattern{ones, 8, 8, 1, 0, 0};
    HBITMAP tile = w::tileBitmapBuild(pattern, false);
    ASSERT_NE(tile, nullptr);
    HGDIOBJ previous = SelectObject(dev->memory_dc, tile);
    dev->tile_period_x = dev->tile_period_y = 8;
    dev->tile_blit_width = w::kTileWidth;
    dev->tile_rop = SRCCOPY;
    SetBkColor(dc.get(), kRed);
    ASSERT_EQ(w::tileSpan(printer.ps(), 10, 10, 5), 0);
    EXPECT_EQ(inked(), 1);
    EXPECT_EQ(at(10, 5), kRed);
    SelectObject(dev->memory_dc, previous);
    DeleteObject(tile);
}

// A pattern whose left half is set, in blue on red, with one colour transparent or none: every
// raster operation choice (NT printers included) must give the pattern its colours.
TEST(WinPrinterPattern, HalfTransparentPatternsKeepTheirColours) {
    enum class Transparent { kFore, kBack, kNone };
    struct Case {
        const char* name;
        DWORD platform;
        Transparent transparent;
        COLORREF where_set;
        COLORREF where_clear;
    };
    const Case cases[] = {
        {"NT, transparent foreground", VER_PLATFORM_WIN32_NT, Transparent::kFore, kWhite, kRed},
        {"NT, transparent background", VER_PLATFORM_WIN32_NT, Transparent::kBack, kBlue, kWhite},
        {"NT, opaque", VER_PLATFORM_WIN32_NT, Transparent::kNone, kBlue, kRed},
        {"98, transparent foreground", VER_PLATFORM_WIN32_WINDOWS, Transparent::kFore, kWhite,
         kRed},
        {"98, transparent background", VER_PLATFORM_WIN32_WINDOWS, Transparent::kBack, kBlue,
         kWhite},
        {"98, opaque", VER_PLATFORM_WIN32_WINDOWS, Transparent::kNone, kBlue, kRed},
    };
    const unsigned char rows[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dc dc(smallPrinter());
        platform::setPlatformVersion(
            {c.platform, c.platform == VER_PLATFORM_WIN32_NT ? 5u : 4u, 0, 1});
        TestPrinter printer(0);
        printer.PageSetUnits(1);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        printer.ColorSetRgbt(0, 0, 255, c.transparent == Transparent::kFore ? 255 : 0, 1, 0, 0);
        printer.ColorSetRgbt(255, 0, 0, c.transparent == Transparent::kBack ? 255 : 0, 0, 0, 0);
        ASSERT_EQ(printer.PatternSet(rows, 8, 8, 0, 0, 0), 0);
        ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 0, 0, 31, 15), 0);
        for (int x = 0; x < 32; ++x) {
            const COLORREF want = (x % 8) < 4 ? c.where_set : c.where_clear;
            ASSERT_EQ(pixelAt(dc.get(), x, 7), want) << x;
        }
        EXPECT_EQ(pixelAt(dc.get(), 32, 7), kWhite);
        EXPECT_EQ(pixelAt(dc.get(), 5, 16), kWhite);
    }
}

// The raster operations of an opaque two-colour pattern: two masked passes, or one opaque blit
// where the device cannot mask (24 bits on NT 3.x, PostScript drivers).
TEST(WinPrinterPattern, OpaquePatternRasterOperationsFollowDepthAndPlatform) {
    struct Case {
        const char* name;
        int bits;
        DWORD major;
        std::vector<DWORD> rops;
    };
    const Case cases[] = {
        {"24-bit on NT 5", 24, 5, {0xE20746, 0xB8074A}},
        {"24-bit on NT 3", 24, 3, {SRCCOPY}},
        {"16-bit on NT 3", 16, 3, {0xE20746, 0xB8074A}},
    };
    const unsigned char rows[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dc dc(smallPrinter(c.bits));
        platform::setPlatformVersion({VER_PLATFORM_WIN32_NT, c.major, 51, 1057});
        TestPrinter printer(0);
        printer.PageSetUnits(1);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        printer.ColorSetRgbt(0, 0, 255, 0, 1, 0, 0);
        printer.ColorSetRgbt(255, 0, 0, 0, 0, 0, 0);
        ASSERT_EQ(printer.PatternSet(rows, 8, 8, 0, 0, 0), 0);
        dc.record(true);
        ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 0, 0, 15, 7), 0);
        std::vector<DWORD> rops;
        for (const std::string& line : dc.calls("BitBlt")) {
            rops.push_back(static_cast<DWORD>(std::stoul(line.substr(line.rfind(',') + 1))));
        }
        EXPECT_EQ(rops, c.rops);
        EXPECT_EQ(pixelAt(dc.get(), 0, 3), kBlue);
        EXPECT_EQ(pixelAt(dc.get(), 5, 3), kRed);
    }
}

TEST(WinPrinterPattern, WidePatternsKeepTheirPhasePastTheTileWidth) {
    // 24 pixels do not divide the 1024 pixels of the tile: the phase must run on regardless.
    Dc dc(smallPrinter(24, 1100, 4));
    TestPrinter printer(0);
    printer.PageSetUnits(1);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    printer.FlagsSet(1, DKF_DEVICECOORDS);
    printer.ColorSetRgbt(0, 0, 0, 0, 1, 0, 0);
    printer.ColorSetRgbt(255, 255, 255, 0, 0, 0, 0);
    // One set pixel at the start of every 24-pixel period.
    const unsigned char rows[3] = {0x80, 0x00, 0x00};
    ASSERT_EQ(printer.PatternSet(rows, 24, 1, 0, 0, 0), 0);
    ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 0, 0, 1099, 0), 0);
    for (int x = 0; x < 1100; ++x) {
        ASSERT_EQ(pixelAt(dc.get(), x, 0), x % 24 == 0 ? RGB(0, 0, 0) : kWhite) << x;
    }
}

TEST_F(PrinterTest, ClipEntrySelectsRegionsInDeviceUnits) {
    tagWTFMPOINT points[4] = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
    DKULONG counts[1] = {4}, starts[1] = {0};
    tagWDKREGION region{points, counts, starts, 1, 1, 4, 0, 0, {}};
    SetViewportOrgEx(dc.get(), 5, 7, nullptr);
    ASSERT_EQ(w::clipEntry(printer.ps(), &region), 0);
    RECT box{};
    ASSERT_NE(GetClipBox(dc.get(), &box), RGN_ERROR);
    // The clip box is in logical units again: the offset by the origin cancels.
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    // Clip to a polygon for a fill: a region at a moved origin, else a path.
    dc.record(true);
    ASSERT_EQ(w::clipToPolygon(printer.ps(), &region), 0);
    EXPECT_EQ(dc.calls("ExtSelectClipRgn").size(), 1u);
    EXPECT_TRUE(dc.calls("SelectClipPath").empty());
    SetViewportOrgEx(dc.get(), 0, 0, nullptr);
    dc.record(true);
    ASSERT_EQ(w::clipToPolygon(printer.ps(), &region), 0);
    EXPECT_EQ(dc.calls("SelectClipPath").size(), 1u);
    EXPECT_TRUE(dc.calls("ExtSelectClipRgn").empty());
    ASSERT_EQ(w::clipEntry(printer.ps(), nullptr), 0);
    EXPECT_FALSE(hasClip(dc.get()));
}

TEST_F(PrinterTest, ClipToPolygonReportsAPathThatCannotBeSelected) {
    // A one-point polygon makes no path: the failure is reported, so that a textured or
    // gradient polygon does not paint its whole bounding box.
    tagWTFMPOINT points[1] = {{10, 10}};
    DKULONG counts[1] = {1}, starts[1] = {0};
    tagWDKREGION region{points, counts, starts, 1, 1, 1, 0, 0, {}};
    EXPECT_NE(w::clipToPolygon(printer.ps(), &region), 0);
}

TEST(WinPrinterPostScript, ClipPathsGoThroughAsPostScriptText) {
    gdi::DeviceProfile profile = gdi::postScriptPrinter24();
    profile.horz_res = 100;
    profile.vert_res = 100;
    Dc dc(profile);
    TestPrinter printer(0);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    tagWTFMPOINT points[3] = {{10, 20}, {30, 20}, {20, 40}};
    DKULONG counts[1] = {3}, starts[1] = {0};
    tagWDKREGION region{points, counts, starts, 1, 1, 3, 0, 0, {}};
    printer.ps()->fill_slot->fore.fill_rule = 0;
    dc.record(true);
    gdi::setPassThroughCapture(dc.get(), true);
    ASSERT_EQ(w::clipToPolygon(printer.ps(), &region), 0);
    EXPECT_EQ(gdi::passThroughText(dc.get()),
              "newpath\n10 20 moveto\n30 20 lineto\n20 40 lineto\neoclip\nnewpath\n");
    ASSERT_EQ(w::clipToPolygon(printer.ps(), nullptr), 0);
    EXPECT_EQ(gdi::passThroughText(dc.get()),
              "newpath\n10 20 moveto\n30 20 lineto\n20 40 lineto\neoclip\nnewpath\ninitclip\n");
    // On a DC that scales x by two and moves it by 5, the clip is where the figure is painted.
    const std::size_t before = gdi::passThroughText(dc.get()).size();
    SetMapMode(dc.get(), MM_ANISOTROPIC);
    SetWindowExtEx(dc.get(), 1, 1, nullptr);
    SetViewportExtEx(dc.get(), 2, 1, nullptr);
    SetViewportOrgEx(dc.get(), 5, 0, nullptr);
    ASSERT_EQ(w::clipToPolygon(printer.ps(), &region), 0);
    EXPECT_EQ(gdi::passThroughText(dc.get()).substr(before),
              "newpath\n25 20 moveto\n65 20 lineto\n45 40 lineto\neoclip\nnewpath\n");
}

}  // namespace
