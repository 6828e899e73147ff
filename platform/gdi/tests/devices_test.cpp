// Device profiles, escapes and pass-through, the screen, the platform, palettes, the journal
// and page images.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "gdi_fixture.h"
#include "platform/window/test_window.h"
#include "testing/temp_dir.h"

namespace gdi = platform::gdi;

namespace {

// Tests here change state shared by the whole process, such as the screen, and some end with it
// changed. The reset runs after each test, even one stopped by a failed ASSERT, so the next does
// not inherit it.
class Devices : public ::testing::Test {
protected:
    void TearDown() override { gdi::resetSystem(); }
};

// The number of the escape is itself the input, passed as 4 bytes. The result is 0 when the device
// does not support it.
int queryEscape(HDC dc, int escape) {
    const std::int32_t asked = escape;
    return ExtEscape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<const char*>(&asked), 0, nullptr);
}

// A pass-through buffer starts with a 16-bit length, low byte first, followed by the text: "10 "
// is sent as 3, 0, '1', '0', ' '. The text must therefore be shorter than 65536 bytes. A failed
// ASSERT leaves only this helper, so the calling test carries on.
void sendPostScript(HDC dc, const std::string& text) {
    std::string buffer(2, '\0');
    buffer[0] = static_cast<char>(text.size() & 0xFF);
    buffer[1] = static_cast<char>(text.size() >> 8);
    buffer += text;
    // The clip sends its buffers with an input size of 0: the count inside says how long it is.
    ASSERT_EQ(Escape(dc, PASSTHROUGH, 0, buffer.data(), nullptr), static_cast<int>(text.size()));
}

}  // namespace

TEST_F(Devices, ProfilesAnswerGetDeviceCaps) {
    struct Case {
        const char* name;
        gdi::DeviceProfile profile;
        int bits, dpi, rastercaps_stretch, size_palette, reserved;
    };
    // A copy of the colour printer with one capability taken away, so the RASTERCAPS check sees
    // the bit both set and clear.
    auto no_stretch = gdi::colourPrinter24();
    no_stretch.stretch_blt = false;
    const Case cases[] = {
        {"600 dpi 1-bit printer", gdi::monochromePrinter600(), 1, 600, RC_STRETCHBLT, 0, 0},
        {"24-bit printer", gdi::colourPrinter24(), 24, 300, RC_STRETCHBLT, 0, 0},
        {"printer without StretchBlt", no_stretch, 24, 300, 0, 0, 0},
        {"8-bit palette display", gdi::paletteDisplay8(), 8, 96, RC_STRETCHBLT, 256, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDC dc = gdi::createDeviceDC(c.profile);
        ASSERT_NE(dc, nullptr);
        // A device may spread its depth over several planes, so only the product is compared.
        EXPECT_EQ(GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL), c.bits);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT, c.rastercaps_stretch);
        EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.size_palette);
        EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), c.reserved);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.profile.horz_res);
        EXPECT_EQ(GetDeviceCaps(dc, SCALINGFACTORX), 0);
        // A compatible memory DC reports the device it was made for.
        HDC memory = CreateCompatibleDC(dc);
        EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), c.dpi);
        // The bitmap is made from the device DC on purpose: a new memory DC holds a monochrome
        // bitmap, and one made compatible with that would have 1 bit whatever the device.
        HBITMAP b = CreateCompatibleBitmap(dc, 4, 4);
        BITMAP bm{};
        GetObjectA(b, sizeof bm, &bm);
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        DeleteObject(b);
        DeleteDC(memory);
        DeleteDC(dc);
    }
}

TEST_F(Devices, MonochromePrinterMapsColoursToTheNearerOfBlackAndWhite) {
    auto profile = gdi::monochromePrinter600();
    // The page is cut down to a few pixels, as the test needs no full sheet at 600 dpi.
    profile.horz_res = 16;
    profile.vert_res = 4;
    HDC dc = gdi::createDeviceDC(profile);
    // surfacePixel gives the stored value, not a colour: on this device 1 is white and 0 is black.
    EXPECT_EQ(*gdi::surfacePixel(dc, 0, 0), 1u);  // white paper
    SetPixelV(dc, 0, 0, RGB(40, 40, 40));
    SetPixelV(dc, 1, 0, RGB(220, 220, 220));
    EXPECT_EQ(*gdi::surfacePixel(dc, 0, 0), 0u);
    EXPECT_EQ(*gdi::surfacePixel(dc, 1, 0), 1u);
    DeleteDC(dc);
}

TEST_F(Devices, EscapesComeFromTheProfileAndPassThroughIsCaptured) {
    HDC plain = gdi::createDeviceDC(gdi::colourPrinter24());
    HDC ps = gdi::createDeviceDC(gdi::postScriptPrinter24());
    EXPECT_EQ(queryEscape(plain, EPSPRINTING), 0);
    EXPECT_EQ(queryEscape(ps, EPSPRINTING), 1);
    EXPECT_EQ(queryEscape(ps, QUERYESCSUPPORT), 1);
    EXPECT_EQ(queryEscape(ps, GETEXTENDEDTEXTMETRICS), 0);
    // Capture is switched on for the plain printer as well, so its empty text further down shows
    // that the escape was refused and not merely that nobody was recording.
    gdi::setPassThroughCapture(plain, true);
    gdi::setPassThroughCapture(ps, true);
    // The length 3 and the three letters make 5 bytes in all, a well-formed buffer. The plain
    // printer still answers 0, the reply for an escape it does not support.
    const char bytes[] = {3, 0, 'a', 'b', 'c'};
    EXPECT_EQ(Escape(plain, PASSTHROUGH, 5, bytes, nullptr), 0);
    // One token an escape call, as the clip is sent.
    for (const char* token : {"newpath\n", "10 ", "20 ", "moveto\n"}) sendPostScript(ps, token);
    // The tokens are joined exactly as sent; the spaces and line ends come from the tokens
    // themselves.
    EXPECT_EQ(gdi::passThroughText(ps), "newpath\n10 20 moveto\n");
    EXPECT_EQ(gdi::passThroughText(plain), "");
    // Through ExtEscape a count larger than the buffer is refused.
    const char lying[] = {9, 0, 'x'};
    // The length claims 9 bytes, but the call passes only 3, of which one is text. An error is
    // negative here, unlike the 0 of an unsupported escape.
    EXPECT_LT(ExtEscape(ps, PASSTHROUGH, 3, lying, 0, nullptr), 0);
    DeleteDC(plain);
    DeleteDC(ps);
}

TEST_F(Devices, PostScriptClipTokensClipThePixels) {
    auto profile = gdi::postScriptPrinter24();
    profile.horz_res = 50;
    profile.vert_res = 50;
    HDC dc = gdi::createDeviceDC(profile);
    // Interpreting the tokens has to be turned on before they are sent. They describe the triangle
    // (10, 20), (30, 20), (20, 40); eoclip makes it the clip, and the last newpath drops the
    // outline.
    gdi::setPassThroughClip(dc, true);
    for (const char* token : {"newpath\n", "10 ", "20 ", "moveto\n", "30 ", "20 ", "lineto\n",
                              "20 ", "40 ", "lineto\n", "eoclip\n", "newpath\n"})
        sendPostScript(dc, token);
    RECT all{0, 0, 50, 50};
    // The fill covers the whole page, so any pixel that stays white was held back by the clip
    // alone.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 20, 25), 0u);
    EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);  // outside the clip
    // GetPixel reports nothing outside the clip, so the picture is read to show that (5, 5) is
    // still white. Pixel (28, 21) lies just inside the slanted right edge, which is at x = 29.25
    // at that height.
    const auto image = gdi::surfaceImage(dc);
    EXPECT_EQ(image.at(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(image.at(28, 21), 0u);
    sendPostScript(dc, "initclip\n");
    // GetClipRgn fills a region that already exists, so an empty one is made first. Its result of
    // 0 means the DC has no clip at all, which is not the same as an empty clip.
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, probe), 0);
    DeleteObject(probe);
    DeleteDC(dc);
}

// LOGPALETTE already contains one entry, so the buffer has room for one more than is needed. The
// caller owns the palette and has to delete it.
HPALETTE paletteOf(std::initializer_list<PALETTEENTRY> entries) {
    std::vector<std::uint8_t> bytes(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries.size());
    std::copy(entries.begin(), entries.end(), lp->palPalEntry);
    return CreatePalette(lp);
}

TEST_F(Devices, WindowDcsKeepTheirClientAreaAndShareTheScreensPalette) {
    gdi::setScreen(gdi::paletteDisplay8());
    window_testing::TestWindow window(40, 30);
    HDC dc = GetDC(window.hwnd());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);  // the screen's capabilities, the window's size
    EXPECT_EQ(gdi::surfaceImage(dc).width, 40);
    EXPECT_EQ(gdi::surfaceImage(dc).height, 30);
    EXPECT_EQ(WindowFromDC(dc), window.hwnd());
    // A DC from GetDC can only be given back with ReleaseDC. The two calls further down show that
    // naming the wrong window fails and leaves the DC usable for the right one.
    EXPECT_FALSE(DeleteDC(dc));
    SetPixelV(dc, 3, 4, RGB(0, 0, 0));
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(ReleaseDC(window.hwnd(), dc), 1);
    dc = GetDC(window.hwnd());
    EXPECT_EQ(gdi::surfaceImage(dc).at(3, 4), RGB(0, 0, 0));  // what was drawn stays

    // One system palette: realised on the screen, seen through the window.
    HDC screen = GetDC(nullptr);
    // PC_NOCOLLAPSE gives each entry a slot of its own even if the system palette already has that
    // colour; without it the counts from RealizePalette would depend on the colours chosen.
    HPALETTE first =
        paletteOf({{1, 2, 3, PC_NOCOLLAPSE}, {4, 5, 6, PC_NOCOLLAPSE}, {7, 8, 9, PC_NOCOLLAPSE}});
    HPALETTE second = paletteOf({{9, 9, 9, PC_NOCOLLAPSE}, {8, 8, 8, PC_NOCOLLAPSE}});
    HPALETTE screen_old = SelectPalette(screen, first, FALSE);
    // The result is the number of slots that changed, so realising the same palette again gives 0.
    EXPECT_EQ(RealizePalette(screen), 3u);
    EXPECT_EQ(RealizePalette(screen), 0u);  // already there
    PALETTEENTRY seen[3];
    // The first ten slots hold static colours, so the palette's entries start at slot 10 and its
    // third, with blue 9, sits in slot 12.
    ASSERT_EQ(GetSystemPaletteEntries(dc, 10, 3, seen), 3u);
    EXPECT_EQ(seen[2].peBlue, 9);
    // In the background the second palette only takes slots the first left free.
    HPALETTE window_old = SelectPalette(dc, second, TRUE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    // Slot 10 still holds the first palette's red of 1, although the second palette also realised
    // two entries; read through the screen DC, it shows that both DCs share one palette.
    ASSERT_EQ(GetSystemPaletteEntries(screen, 10, 3, seen), 3u);
    EXPECT_EQ(seen[0].peRed, 1);
    // In the foreground it takes the system palette over.
    SelectPalette(dc, second, FALSE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    ASSERT_EQ(GetSystemPaletteEntries(screen, 10, 1, seen), 1u);
    EXPECT_EQ(seen[0].peRed, 9);
    // Both DCs get their earlier palettes back, otherwise the two DeleteObject calls near the end
    // would be refused.
    SelectPalette(dc, window_old, TRUE);
    SelectPalette(screen, screen_old, TRUE);
    ReleaseDC(nullptr, screen);

    // This journal belongs to the window and not to one DC, so it goes on across the release and
    // the new GetDC. It starts after the palette calls above, which is why UpdateColors is the
    // only entry.
    gdi::setWindowJournal(window.hwnd(), true);
    ReleaseDC(window.hwnd(), dc);
    dc = GetDC(window.hwnd());
    EXPECT_TRUE(UpdateColors(dc));
    ReleaseDC(window.hwnd(), dc);
    EXPECT_EQ(gdi::windowJournal(window.hwnd()), std::vector<std::string>{"UpdateColors()"});
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_TRUE(DeleteObject(second));

    // Without a screen even a window that exists gets no DC.
    gdi::setScreen(std::nullopt);
    EXPECT_EQ(GetDC(window.hwnd()), nullptr);
}

// Objects that only a saved state of a DC still holds are free once the DC goes.
TEST_F(Devices, ADcThatGoesReleasesWhatItsSavedStatesSelected) {
    window_testing::TestWindow window(8, 8);
    HDC memory = CreateCompatibleDC(nullptr);
    HDC shown = GetDC(window.hwnd());
    // Both kinds of DC are tried because they end differently: the memory DC is deleted, the
    // window's DC is released.
    for (HDC dc : {memory, shown}) {
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        HGDIOBJ old = SelectObject(dc, brush);
        ASSERT_NE(SaveDC(dc), 0);
        // Once the old brush is back, the state stored by SaveDC is all that still holds the new
        // one. That is enough to refuse the deletion, and the same handle can be deleted as soon
        // as the DC has gone.
        SelectObject(dc, old);
        EXPECT_FALSE(DeleteObject(brush));  // the saved state holds it
        if (dc == memory) {
            ASSERT_TRUE(DeleteDC(dc));
        } else {
            ASSERT_EQ(ReleaseDC(window.hwnd(), dc), 1);
        }
        EXPECT_TRUE(DeleteObject(brush));
    }
}

// The live objects are counted, and a quota refuses objects beyond it as GDI's does; deleting
// one makes room again.
TEST_F(Devices, AnObjectQuotaRefusesObjectsBeyondIt) {
    // Limits and counts are taken relative to what is alive already, so objects that exist before
    // the test do not upset it. The quota leaves room for exactly one more.
    const std::size_t live = gdi::liveObjectCount();
    gdi::setObjectQuota(live + 1);
    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(gdi::liveObjectCount(), live + 1);
    // The brush has used up the room, and a pen, a bitmap and a region are refused in turn: one
    // quota covers all these kinds together.
    EXPECT_EQ(CreatePen(PS_SOLID, 1, 0), nullptr);
    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 4, 4), nullptr);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(CreateRectRgn(0, 0, 4, 4), nullptr);
    EXPECT_TRUE(DeleteObject(brush));
    const HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_NE(pen, nullptr);
    gdi::setObjectQuota(std::nullopt);
    const HRGN region = CreateRectRgn(0, 0, 4, 4);
    EXPECT_NE(region, nullptr);
    DeleteObject(pen);
    DeleteObject(region);
    // Back at the starting count, which also shows that the refused calls left nothing counted.
    EXPECT_EQ(gdi::liveObjectCount(), live);
}

TEST_F(Devices, ScreenCanBeAbsent) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    gdi::setScreen(std::nullopt);
    EXPECT_EQ(GetDC(nullptr), nullptr);
}

TEST_F(Devices, PaletteDisplayRealisesIndexesBetweenTheStaticColours) {
    auto profile = gdi::paletteDisplay8();
    profile.horz_res = 8;
    profile.vert_res = 2;
    HDC dc = gdi::createDeviceDC(profile);
    std::vector<PALETTEENTRY> system(256);
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, system.data()), 256u);
    // The twenty static colours fill slots 0-9 and 246-255; one is checked from the low end and
    // two from the high end.
    EXPECT_EQ(system[7].peRed, 192);
    EXPECT_EQ(system[255].peBlue, 255);
    EXPECT_EQ(system[248].peGreen, 128);

    // Room for 256 entries: LOGPALETTE brings one, and 255 more follow it.
    std::vector<std::uint8_t> bytes(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        // The static slots repeat the system's own colours and the others get (i, 1, 2), a
        // different colour for each index. Realising then changes 256 - 20 = 236 slots and keeps
        // each entry at its own index.
        const bool reserved = i < 10 || i >= 246;
        lp->palPalEntry[i] =
            reserved ? system[i] : PALETTEENTRY{static_cast<BYTE>(i), 1, 2, PC_NOCOLLAPSE};
    }
    HPALETTE palette = CreatePalette(lp);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    EXPECT_EQ(RealizePalette(dc), 236u);
    // Entry 100 is (100, 1, 2), so naming it by index and asking for its colour through PALETTERGB
    // must both store 100.
    SetPixelV(dc, 0, 0, PALETTEINDEX(100));
    SetPixelV(dc, 1, 0, PALETTERGB(100, 1, 2));
    SetPixelV(dc, 2, 0, RGB(250, 10, 10));  // a plain colour: the nearest static colour
    EXPECT_EQ(*gdi::surfacePixel(dc, 0, 0), 100u);
    EXPECT_EQ(*gdi::surfacePixel(dc, 1, 0), 100u);
    EXPECT_EQ(*gdi::surfacePixel(dc, 2, 0), 249u);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(100, 1, 2));

    // An 8 × 8 pattern of palette indexes (DIB_PAL_COLORS) paints those indexes.
    std::vector<std::uint8_t> packed(sizeof(BITMAPINFOHEADER) + 256 * 2 + 64);
    // A packed DIB is one block: the header, then 256 two-byte palette indexes in place of
    // colours, then 64 pixel bytes. Rows of 8 bytes are already a multiple of four, so none needs
    // padding.
    const BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 8, 8, 1, 8, BI_RGB, 64, 0, 0, 0, 0};
    std::memcpy(packed.data(), &h, sizeof h);
    for (int i = 0; i < 256; ++i) {
        // Each table entry is a 16-bit index, low byte first, that maps i to itself, so the pixel
        // bytes 15 and 120 are also the indexes to expect on the surface.
        packed[sizeof h + 2 * i] = static_cast<std::uint8_t>(i);
        packed[sizeof h + 2 * i + 1] = 0;
    }
    for (int i = 0; i < 64; ++i)
        packed[sizeof h + 512 + i] = static_cast<std::uint8_t>(i % 2 ? 120 : 15);
    HBRUSH brush = CreateDIBPatternBrushPt(packed.data(), DIB_PAL_COLORS);
    // Only row 1 is filled, which keeps the pixels set in row 0 out of it. The pattern is vertical
    // stripes, so it does not matter which of its rows lands there.
    RECT row{0, 1, 8, 2};
    FillRect(dc, &row, brush);
    EXPECT_EQ(*gdi::surfacePixel(dc, 0, 1), 15u);
    EXPECT_EQ(*gdi::surfacePixel(dc, 1, 1), 120u);
    DeleteObject(brush);
    SelectPalette(dc, old, TRUE);
    // The double negative requires a nonzero result: deleting a stock object counts as a success.
    EXPECT_FALSE(DeleteObject(GetStockObject(DEFAULT_PALETTE)) == FALSE);
    EXPECT_TRUE(DeleteObject(palette));
    DeleteDC(dc);
}

TEST_F(Devices, JournalKeepsCallOrder) {
    HDC dc = gdi::createDeviceDC(gdi::colourPrinter24());
    gdi::setJournal(dc, true);
    SetROP2(dc, R2_XORPEN);
    HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 10, 10, 22, 22);
    // `pen` is what the DC held at first, its default BLACK_PEN, so the journal shows stock object
    // 7 here after 8 for NULL_PEN.
    SelectObject(dc, pen);
    PatBlt(dc, 1, 2, 3, 4, PATCOPY);
    const POINT pts[] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    const INT counts[] = {3, 2};
    PolyPolygon(dc, pts, counts, 2);
    // Arguments are written as plain numbers: R2_XORPEN is 7 and PATCOPY is 15728673. PolyPolygon
    // lists its counts first and then the points of both polygons in one run, 3 + 2 = 5 of them.
    const std::vector<std::string> want = {"SetROP2(7)",
                                           "SelectObject(stock8)",
                                           "Rectangle(10,10,22,22)",
                                           "SelectObject(stock7)",
                                           "PatBlt(1,2,3,4,15728673)",
                                           "PolyPolygon(3,2,[1,2],[3,4],[5,6],[7,8],[9,10])"};
    EXPECT_EQ(gdi::journal(dc), want);
    DeleteDC(dc);
}

namespace {

// The pixels of a PNG file as netpbm's pngtopnm reads them: width, height and RGB bytes.
struct Ppm {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
std::optional<Ppm> readWithPngtopnm(const std::filesystem::path& png) {
    const auto ppm = png.string() + ".ppm";
    // The result is written next to the PNG, so it goes away with the caller's temporary
    // directory. A missing tool and a PNG it cannot read both give a nonzero status, and the test
    // then fails instead of being skipped.
    if (std::system(("pngtopnm '" + png.string() + "' > '" + ppm + "' 2>/dev/null").c_str()) != 0)
        return std::nullopt;
    std::FILE* f = std::fopen(ppm.c_str(), "rb");
    if (!f) return std::nullopt;
    Ppm out;
    int max = 0;
    // Exactly one whitespace byte separates the header from the pixels, and fgetc takes it; fscanf
    // must not, because a pixel byte may look like whitespace too. Only the colour form P6 is
    // accepted, with one byte per sample.
    const bool header = std::fscanf(f, "P6 %d %d %d", &out.width, &out.height, &max) == 3 &&
                        std::fgetc(f) != EOF && max == 255;
    // After a bad header the size read may mean nothing, so the buffer stays empty and fread is
    // not called.
    out.rgb.resize(header ? static_cast<std::size_t>(out.width) * out.height * 3 : 0);
    const bool read = header && std::fread(out.rgb.data(), 1, out.rgb.size(), f) == out.rgb.size();
    std::fclose(f);
    if (!read) return std::nullopt;
    return out;
}

}  // namespace

TEST_F(Devices, PagePngsKeepTheColoursOfEveryKindOfSurface) {
    struct Case {
        const char* name;
        gdi::DeviceProfile profile;
    };
    const Case cases[] = {{"24-bit colour", gdi::colourPrinter24()},
                          {"1-bit monochrome", gdi::monochromePrinter600()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        auto profile = c.profile;
        // At 24 bits a row takes 111 bytes and is padded to 112 for four-byte alignment; at 1 bit
        // it takes 5 and is padded to 8. A writer that ignored the padding would shear the
        // picture.
        profile.horz_res = 37;  // rows of a width that needs padding in every layout
        profile.vert_res = 23;
        HDC dc = gdi::createDeviceDC(profile);
        gdi::setPageOutput(dc, dir.path(), "page");
        DOCINFOA doc{sizeof(DOCINFOA), "test", nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(dc, &doc), 0);
        ASSERT_GT(StartPage(dc), 0);
        const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 160, 40), RGB(0, 0, 0)};
        for (int i = 0; i < 4; ++i) {
            HBRUSH brush = CreateSolidBrush(colours[i]);
            const RECT r{i * 9, i * 5, i * 9 + 7, i * 5 + 6};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        // What the device holds, read before the page ends and the surface is cleared.
        std::vector<COLORREF> want;
        // The expected colours are read from the device and not taken from `colours`: the 1-bit
        // printer has already turned each of them into black or white.
        for (int y = 0; y < profile.vert_res; ++y)
            for (int x = 0; x < profile.horz_res; ++x) want.push_back(GetPixel(dc, x, y));
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        ASSERT_EQ(gdi::writtenPages(dc).size(), 1u);
        const auto image = readWithPngtopnm(gdi::writtenPages(dc)[0]);
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->width, profile.horz_res);
        ASSERT_EQ(image->height, profile.vert_res);
        // Mismatches are counted, so a broken image gives one failure and not up to 37 * 23 = 851.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const unsigned char* p = &image->rgb[3 * i];
            if (RGB(p[0], p[1], p[2]) != want[i]) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_NE(want[0], RGB(255, 255, 255));  // the page is not blank
        DeleteDC(dc);
    }
}

TEST_F(Devices, EveryEndPageWritesOnePng) {
    testing_support::TempDir dir;
    auto profile = gdi::colourPrinter24();
    profile.horz_res = 40;
    profile.vert_res = 30;
    HDC dc = gdi::createDeviceDC(profile);
    gdi::setPageOutput(dc, dir.path(), "page");
    DOCINFOA doc{sizeof(DOCINFOA), "test", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        // The two pages use different brushes, so the second file can be checked for its own
        // content and not a repeat of the first.
        SelectObject(dc, GetStockObject(page ? GRAY_BRUSH : BLACK_BRUSH));
        PatBlt(dc, 0, 0, 10, 10, PATCOPY);
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    const auto pages = gdi::writtenPages(dc);
    ASSERT_EQ(pages.size(), 2u);
    // Pages are numbered from 1 with three digits, so index 1 is page 002.
    EXPECT_EQ(pages[1].filename(), "page-002.png");
    // Read the second page back with libpng: grey in the corner, white elsewhere.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, pages[1].c_str()));
    // The format is set between the two reading calls: the first fills in the file's own, this
    // asks for three bytes per pixel instead, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 40u);
    EXPECT_EQ(rgb[0], 128);
    // Three bytes for each of 40 pixels: index 3 * 39 is the red of the last pixel in the top row,
    // outside the 10 x 10 corner that was painted.
    EXPECT_EQ(rgb[3 * 39], 255);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));  // the page was cleared
    DeleteDC(dc);
}
