// The printer device: binding a DC, the depth and platform decisions, and the GDI objects that
// mirror the attributes.
#include <gtest/gtest.h>

#include "platform/base/os_version.h"
#include "win_support.h"

namespace {

using namespace win_test;
namespace w = drawkit::win;

TEST(WinPrinter, BindsOnceAndKeepsItsDc) {
    Dc first(smallPrinter()), second(smallPrinter());
    TestPrinter printer(1);
    EXPECT_EQ(printer.QueryType(), 54);
    // A null DC is refused and leaves the device unbound, so drawing reports DKERR_NOTINIT. The
    // refusal is not final: the same object binds to a real DC next.
    EXPECT_EQ(printer.Initialize(nullptr, 0, 0), 0);
    EXPECT_EQ(printer.RectSqr(DKPRIM_FILL, 0, 0, 5, 5), DKERR_NOTINIT);
    ASSERT_EQ(printer.Initialize(first.get(), 0, 0), 1);
    EXPECT_EQ(printer.QueryType(), 54);
    // A second Initialize also returns 1 but keeps the first DC. Success here does not mean the
    // new DC was taken; DCSet is what switches.
    EXPECT_EQ(printer.Initialize(second.get(), 0, 0), 1);
    EXPECT_EQ(printer.DCQuery(), first.get());
    // BitmapSetRop returns the operation it replaces, so this pair reads the SRCCOPY default and
    // then puts it back.
    EXPECT_EQ(printer.BitmapSetRop(SRCAND), static_cast<DKLONG>(SRCCOPY));
    EXPECT_EQ(printer.BitmapSetRop(SRCCOPY), static_cast<DKLONG>(SRCAND));
    // A new DC gets the raster operation, fill mode, attributes and clip again.
    second.record(true);
    // DCSet hands back the DC held until now, and null detaches the device. Both DCs stay owned by
    // the Dc objects of the test.
    EXPECT_EQ(printer.DCSet(second.get()), first.get());
    EXPECT_EQ(printer.DCQuery(), second.get());
    EXPECT_FALSE(second.calls("SetROP2").empty());
    EXPECT_FALSE(second.calls("SetPolyFillMode").empty());
    EXPECT_EQ(printer.DCSet(nullptr), second.get());
    EXPECT_EQ(printer.DCQuery(), nullptr);

    // The raster operation is kept in the device, so it can be set and read before any DC is
    // bound.
    TestPrinter unbound(0);
    EXPECT_EQ(unbound.BitmapSetRop(SRCAND), static_cast<DKLONG>(SRCCOPY));
    EXPECT_EQ(unbound.DCQuery(), nullptr);
}

TEST(WinPrinter, DepthDecidesColoursAndBrushes) {
    struct Case {
        const char* name;
        int bits;
        DKULONG colours;
        std::uint8_t format;
        bool dithered_solid;
        bool row_flags;
    };
    // A colour count of 0 goes with the depths above 8 bits, which use the RGB24 format. Only the
    // 16-bit printer dithers solid colours.
    const Case cases[] = {
        {"1-bit", 1, 2, DKBMF_PAL1, false, false},
        {"4-bit", 4, 16, DKBMF_PAL8, false, true},
        {"16-bit", 16, 0, DKBMF_RGB24, true, true},
        {"24-bit", 24, 0, DKBMF_RGB24, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dc dc(smallPrinter(c.bits));
        TestPrinter printer(0);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        EXPECT_EQ(printer.ColorQueryNumber(), c.colours);
        EXPECT_EQ(printer.ps()->pixel_format, c.format);
        EXPECT_EQ((printer.dev()->flags_a & w::kDitherSolid) != 0, c.dithered_solid);
        // The test is for all three bits of 0x70000 together. For the 1-bit printer it therefore
        // says only that they are not all set.
        EXPECT_EQ((printer.ps()->flags & 0x70000) == 0x70000, c.row_flags);
        EXPECT_EQ(printer.ps()->flags & DKF_PRINTER, DKF_PRINTER);
        EXPECT_EQ(printer.dev()->bits_per_pixel, c.bits);
        EXPECT_EQ(printer.dev()->kind, w::kPrinter);
    }
}

TEST(WinPrinter, PlatformAndDriverSetDeviceFlags) {
    struct Case {
        const char* name;
        DWORD platform;
        DWORD major;
        bool postscript;
        std::uint8_t flags_a;
        std::uint8_t flags_b;
        int curve_entries;
    };
    // NT 3 sets a bit in each byte: kWinNT in flags_a and kWinNT3 in flags_b. The PostScript
    // driver adds kPassThrough and is the one case with an empty curve list.
    const Case cases[] = {
        {"NT 5", VER_PLATFORM_WIN32_NT, 5, false, w::kWinNT, 0, 1},
        {"NT 3", VER_PLATFORM_WIN32_NT, 3, false, w::kWinNT, w::kWinNT3, 1},
        {"Windows 98", VER_PLATFORM_WIN32_WINDOWS, 4, false, 0, 0, 1},
        {"PostScript on NT", VER_PLATFORM_WIN32_NT, 5, true, w::kWinNT, w::kPassThrough, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::DeviceProfile profile = smallPrinter();
        if (c.postscript) {
            profile = gdi::postScriptPrinter24();
            profile.horz_res = 160;
            profile.vert_res = 120;
        }
        Dc dc(profile);
        // The version must be in place before the printer is built and initialised, because the
        // flags checked below depend on it.
        platform::setPlatformVersion({c.platform, c.major, 0, 1000});
        TestPrinter printer(0);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        // Bits outside the masks are ignored. As kDitherSolid is in the mask and in no expected
        // value, each case also requires that solid dithering is off.
        EXPECT_EQ(printer.dev()->flags_a & (w::kWinNT | w::kDitherSolid), c.flags_a);
        EXPECT_EQ(printer.dev()->flags_b & (w::kWinNT3 | w::kPassThrough), c.flags_b);
        EXPECT_EQ(printer.ps()->dev.curves.count, c.curve_entries);
    }
}

TEST(WinPrinter, GreysBlackAndWhiteUseStockBrushes) {
    struct Case {
        COLORREF colour;
        int stock;
    };
    // Each stock grey is tested at its own value and at one below, for example 0x808080 and
    // 0x7F7F7F, so an exact comparison would not be enough. The dither argument must make no
    // difference to these colours.
    const Case cases[] = {{0x000000, BLACK_BRUSH},  {0x3F3F3F, DKGRAY_BRUSH},
                          {0x404040, DKGRAY_BRUSH}, {0x7F7F7F, GRAY_BRUSH},
                          {0x808080, GRAY_BRUSH},   {0xBFBFBF, LTGRAY_BRUSH},
                          {0xC0C0C0, LTGRAY_BRUSH}, {0xFFFFFF, WHITE_BRUSH}};
    for (const Case& c : cases) {
        for (bool dither : {false, true}) {
            EXPECT_EQ(w::nearestStockBrush(c.colour, dither), GetStockObject(c.stock)) << c.colour;
        }
    }
    // The three components differ, so no stock grey fits and a new brush is made. The caller owns
    // that one and has to delete it, unlike the stock brushes.
    HBRUSH other = w::nearestStockBrush(0x123456, false);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(GetObjectType(other), OBJ_BRUSH);
    DeleteObject(other);
}

TEST(WinPrinter, SixteenBitPrinterDithersGreyBrushes) {
    // The grey 129 lies between the levels 120 and 128: 40 of the 64 thresholds are below its
    // remainder, so 40 pixels get the upper level.
    Dc dc(smallPrinter(16));
    TestPrinter printer(0);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    printer.ColorSetRgbt(129, 129, 129, 0, 1, 0, 0);
    // Setting the colour alone is not relied on to make the brush; drawing with the fill brings it
    // up to date before it is read.
    ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 0, 0, 7, 7), 0);
    HBRUSH brush = printer.dev()->fill.brush;
    ASSERT_NE(brush, nullptr);
    EXPECT_NE(brush, GetStockObject(GRAY_BRUSH));
    // Painted onto a 24-bit surface the brush shows its 8 x 8 levels.
    Dc check(smallPrinter(24, 8, 8));
    HGDIOBJ old_brush = SelectObject(check.get(), brush);
    // Without a pen there is no outline, so every pixel counted below comes from the brush.
    HGDIOBJ old_pen = SelectObject(check.get(), GetStockObject(NULL_PEN));
    // With a null pen GDI draws a rectangle one pixel smaller in width and height, so 9 is needed
    // to cover pixels 0 to 7.
    ASSERT_TRUE(Rectangle(check.get(), 0, 0, 9, 9));
    int upper = 0, lower = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            COLORREF c = pixelAt(check.get(), x, y);
            upper += c == RGB(128, 128, 128);
            lower += c == RGB(120, 120, 120);
        }
    }
    // 40 and 24 add up to the 64 pixels of the tile, which leaves none for a third colour.
    EXPECT_EQ(upper, 40);
    EXPECT_EQ(lower, 24);
    // The brush still belongs to the printer's fill state, so it is taken out of this DC and not
    // deleted here.
    SelectObject(check.get(), old_brush);
    SelectObject(check.get(), old_pen);
}

TEST(WinPrinter, LinePensFollowTheLineColour) {
    Dc dc(smallPrinter());
    TestPrinter printer(0);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    // The sixth argument is 2 here, where the fill tests pass 0, and the outline pen follows it.
    // The pen is read only after AttrsFlush, which applies the pending attributes.
    printer.ColorSetRgbt(255, 255, 255, 0, 1, 2, 0);
    printer.AttrsFlush(0);
    EXPECT_EQ(printer.dev()->outline_pen, GetStockObject(WHITE_PEN));
    printer.ColorSetRgbt(0, 0, 0, 0, 1, 2, 0);
    printer.AttrsFlush(0);
    EXPECT_EQ(printer.dev()->outline_pen, GetStockObject(BLACK_PEN));
    printer.ColorSetRgbt(200, 10, 10, 0, 1, 2, 0);
    printer.AttrsFlush(0);
    HPEN pen = printer.dev()->outline_pen;
    // No stock pen has this red, so a pen object of its own is expected.
    EXPECT_NE(pen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    // A mix of exclusive-or is given to GDI as R2_XORPEN.
    printer.MixSet(1, 0);
    printer.AttrsFlush(0);
    // The operation is read from the fill state although this test is about pens: GDI keeps one
    // ROP2 per DC, and it governs pens and brushes alike.
    EXPECT_EQ(printer.dev()->fill.rop2, R2_XORPEN);
}

}  // namespace
