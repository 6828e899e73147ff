// A recorded metafile played back draws what the calls drew directly.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "gdi_fixture.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"
#include "testing/emf_svg.h"

using gdi_test::MemoryDc;

namespace {

void scene(HDC dc) {
    SetPolyFillMode(dc, WINDING);
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 180));
    HGDIOBJ old_brush = SelectObject(dc, red);
    HGDIOBJ old_pen = SelectObject(dc, blue);
    Rectangle(dc, 5, 5, 40, 30);
    const POINT star[] = {{60, 5}, {95, 60}, {45, 25}, {100, 25}, {50, 60}};
    Polygon(dc, star, 5);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 10, 40, 50, 70);
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    RoundRect(dc, 20, 20, 70, 50, 10, 10);
    SetROP2(dc, R2_COPYPEN);
    const std::uint8_t pattern[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0,
                                      0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, pattern);
    HBRUSH hatch = CreatePatternBrush(bits);
    SetTextColor(dc, RGB(0, 120, 0));
    SelectObject(dc, hatch);
    PatBlt(dc, 70, 60, 25, 15, PATCOPY);
    HRGN clip = CreateRectRgn(0, 0, 30, 100);
    SelectClipRgn(dc, clip);
    SelectObject(dc, blue);
    MoveToEx(dc, 0, 75, nullptr);
    LineTo(dc, 100, 75);
    SelectClipRgn(dc, nullptr);
    const POINT curve[] = {{5, 90}, {30, 70}, {60, 110}, {95, 85}};
    BeginPath(dc);
    PolyBezier(dc, curve, 4);
    EndPath(dc);
    StrokePath(dc);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    for (HGDIOBJ o :
         {static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(blue), static_cast<HGDIOBJ>(hatch),
          static_cast<HGDIOBJ>(bits), static_cast<HGDIOBJ>(clip)})
        DeleteObject(o);
}

// Text through the narrow and wide calls, DrawText, an opaque clipped run and an underlined
// font deleted while the metafile is open.
void textScene(HDC dc) {
    HFONT sans = CreateFontA(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, DEFAULT_QUALITY,
                             0, "Arial");
    HFONT serif = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 1, 0, ANSI_CHARSET, 0, 0,
                              NONANTIALIASED_QUALITY, 0, "Times New Roman");
    HGDIOBJ old = SelectObject(dc, sans);
    SetTextColor(dc, RGB(20, 40, 160));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 4, 4, "Quartz \xE9t\xE9", 10);
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    ExtTextOutW(dc, 150, 50, 0, nullptr, u"Vex \u20AC9", 6, nullptr);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkColor(dc, RGB(250, 230, 120));
    const RECT box{10, 60, 70, 75};
    ExtTextOutA(dc, 12, 58, ETO_OPAQUE | ETO_CLIPPED, &box, "Clipped run", 11, nullptr);
    SelectObject(dc, serif);
    RECT cell{80, 60, 190, 95};
    DrawTextW(dc, u"Centred words wrap", -1, &cell, DT_CENTER | DT_WORDBREAK);
    SelectObject(dc, old);
    DeleteObject(sans);
    DeleteObject(serif);
}

// The scene drawn directly and recorded: the recording played back draws the same pixels. The
// metafile and the direct image are kept for further checks.
struct Recorded {
    HENHMETAFILE emf = nullptr;
    platform::gdi::SurfaceImage direct;
};

Recorded recordAndPlay(void (*draw)(HDC), int width, int height) {
    MemoryDc direct(width, height), played(width, height);
    draw(direct.dc);
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(meta, TECHNOLOGY), DT_METAFILE);
    draw(meta);
    // Recorded without a frame, the picture frame is the whole reference device: played onto
    // that many pixels, the picture keeps its size.
    const RECT frame{0, 0, GetDeviceCaps(meta, HORZRES), GetDeviceCaps(meta, VERTRES)};
    Recorded out{CloseEnhMetaFile(meta), platform::gdi::surfaceImage(direct.dc)};
    EXPECT_TRUE(PlayEnhMetaFile(played.dc, out.emf, &frame));
    EXPECT_EQ(platform::gdi::surfaceImage(played.dc).pixels, out.direct.pixels);
    return out;
}

}  // namespace

TEST(Metafile, PlaybackEqualsDirectDrawing) {
    const auto [emf, direct] = recordAndPlay(scene, 100, 100);
    ASSERT_NE(emf, nullptr);
    HDC screen = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    const RECT frame{0, 0, GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES)};
    DeleteEnhMetaFile(CloseEnhMetaFile(screen));

    // The bytes are a well-formed EMF: header first, EOF last, sizes adding up.
    const UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bytes(size);
    ASSERT_EQ(GetEnhMetaFileBits(emf, size, bytes.data()), size);
    auto u32 = [&](std::size_t at) {
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
               (static_cast<UINT>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(u32(0), 1u);
    EXPECT_EQ(u32(40), 0x464D4520u);
    EXPECT_EQ(u32(48), size);
    std::size_t at = 0;
    UINT records = 0, last = 0;
    while (at < size) {
        last = u32(at);
        at += u32(at + 4);
        ++records;
    }
    EXPECT_EQ(at, size);
    EXPECT_EQ(last, 14u);
    EXPECT_EQ(records, u32(52));

    // An outside reader finds every shape where it was drawn.
    const auto svg = testing_support::emfAsSvg(bytes);
    ASSERT_TRUE(svg.has_value());
    for (
        const char* shape :
        {R"(<rect x="5.0000" y="5.0000" width="35.0000" height="25.0000"  fill="#C81E1E" stroke="#0000B4")",
         "M 60.0000,5.0000 L 95.0000,60.0000 L 45.0000,25.0000 L 100.0000,25.0000 L "
         "50.0000,60.0000 Z",
         R"(<ellipse cx="30.0000" cy="55.0000" rx="20.0000" ry="15.0000")",
         R"(rx="10.0000" ry="10.0000")", "L 95.0000,60.0000 L 95.0000,75.0000 L 70.0000,75.0000 Z",
         "M 0.0000,75.0000 L 100.0000,75.0000",
         "M 5.0000,90.0000 C 30.0000,70.0000 60.0000,110.0000 95.0000,85.0000"})
        EXPECT_NE(svg->find(shape), std::string::npos) << shape;

    // Played again from its bytes.
    HENHMETAFILE copy = SetEnhMetaFileBits(size, bytes.data());
    MemoryDc again(100, 100);
    ASSERT_TRUE(PlayEnhMetaFile(again.dc, copy, &frame));
    EXPECT_EQ(platform::gdi::surfaceImage(again.dc).pixels, direct.pixels);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(emf);
}

TEST(Metafile, DamagedBytesAreRefusedOrStopPlayback) {
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    const POINT tri[] = {{1, 1}, {9, 1}, {5, 9}};
    Polygon(meta, tri, 3);
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    EXPECT_EQ(SetEnhMetaFileBits(10, bytes.data()), nullptr);
    // A polygon record claiming more points than it holds.
    bytes[88 + 24] = 0xFF;
    bytes[88 + 25] = 0xFF;
    HENHMETAFILE bad = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(bad, nullptr);
    MemoryDc m(10, 10);
    const RECT frame{0, 0, 10, 10};
    EXPECT_FALSE(PlayEnhMetaFile(m.dc, bad, &frame));
    EXPECT_EQ(m.grid().find('#'), std::string::npos);
    DeleteEnhMetaFile(bad);
}

// The bytes of a recording read back as a metafile; with FLARION_WRITE_EMF_SEEDS set they are also
// written there as the fuzz target's seed.
TEST(Metafile, RecordedBytesReadBack) {
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    scene(meta);
    textScene(meta);
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    const std::uint8_t pixels[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    StretchDIBits(meta, 1, 1, 8, 8, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data()), bytes.size());
    DeleteEnhMetaFile(emf);
    HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(again, nullptr);
    DeleteEnhMetaFile(again);
    if (const char* folder = std::getenv("FLARION_WRITE_EMF_SEEDS")) {
        std::FILE* f = std::fopen((std::string(folder) + "/scene.emf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

TEST(Metafile, BrushRecordWhoseHeaderClaimsMoreThanItHoldsIsSkipped) {
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    const std::uint8_t rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0,
                                   0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(bits);
    SelectObject(meta, brush);
    PatBlt(meta, 0, 0, 8, 8, PATCOPY);
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    DeleteObject(brush);
    DeleteObject(bits);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    auto u32 = [&](std::size_t at) {
        return static_cast<UINT>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                 (bytes[at + 3] << 24));
    };
    bool patched = false;
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += u32(at + 4)) {
        if (u32(at) != 93) continue;  // the monochrome brush record
        const std::size_t header = at + u32(at + 16);
        bytes[header] = 0x00;
        bytes[header + 1] = 0x04;  // biSize 1024 in a 48-byte info...
        bytes[header + 14] = 8;    // ...with a 256-entry colour table behind it
        patched = true;
    }
    ASSERT_TRUE(patched);
    HENHMETAFILE bad = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    MemoryDc m(8, 8);
    const RECT frame{0, 0, 8, 8};
    PlayEnhMetaFile(m.dc, bad, &frame);
    DeleteEnhMetaFile(bad);
    // The brush was not made, so the blit painted with the white brush that was selected.
    EXPECT_EQ(m.grid().find('#'), std::string::npos);
}

// Text recorded in a metafile plays back as it drew directly, and an outside reader finds the
// runs, their fonts and their places.
TEST(Metafile, TextPlaysBackAndReadsOutside) {
    const HENHMETAFILE emf = recordAndPlay(textScene, 200, 100).emf;
    ASSERT_NE(emf, nullptr);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    const auto svg = testing_support::emfAsSvg(bytes);
    ASSERT_TRUE(svg.has_value());
    for (const char* run :
         {R"(font-family="Arial" fill="#1428A0")", R"(x="4.0000" y="20.2000" font-size="18.0000")",
          "[Quartz \xC3\xA9t\xC3\xA9]", R"(text-anchor="end" x="150.0000" y="50.0000")",
          "[Vex \xE2\x82\xAC"
          "9]",
          "[Clipped run]",
          R"(font-family="Times New Roman" fill="#1428A0" style ="white-space:pre;" )"
          R"(text-decoration="underline" font-weight="700")",
          "[Centred words]", R"(x="119.0000" y="87.6000" font-size="14.0000" ><![CDATA[wrap]]>)"})
        EXPECT_NE(svg->find(run), std::string::npos) << run;
}

namespace {

// An enhanced metafile written from the record layout: a header whose picture frame is
// 0..25400 hundredths of a millimetre each way on a reference device of 1000 pixels to 254 mm
// (the frame is 1000 reference pixels square), the given records, and the end record.
std::vector<BYTE> enhancedMetafile(const std::vector<std::vector<std::int32_t>>& records) {
    std::vector<BYTE> out;
    const auto put = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(static_cast<std::uint32_t>(v) >> (8 * i)));
    };
    std::vector<std::int32_t> header{1,       88, 0, 0, 999, 999, 0, 0,    25400, 25400, 0x464D4520,
                                     0x10000, 0,  0, 3, 0,   0,   0, 1000, 1000,  254,   254};
    for (const std::int32_t v : header) put(v);
    std::uint32_t count = 2;
    for (const auto& r : records) {
        put(r.front());
        put(static_cast<std::int32_t>(4 * (r.size() + 1)));
        for (std::size_t i = 1; i < r.size(); ++i) put(r[i]);
        ++count;
    }
    for (const std::int32_t v : {14, 20, 0, 16, 20}) put(v);
    const auto patch = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    patch(48, static_cast<std::uint32_t>(out.size()));
    patch(52, count);
    return out;
}

}  // namespace

// The picture frame is fitted to the rectangle the metafile is played into, with the mapping the
// metafile sets itself on top: a red square over the frame's top left quarter lands on the
// rectangle's top left quarter.
TEST(Metafile, ThePictureFrameIsFittedToTheRectangle) {
    const std::vector<std::int32_t> brush{39, 1, 0, 0x0000FF, 0}, select{37, 1},
        no_pen{37, static_cast<std::int32_t>(0x80000008)};
    // A clip region of the reference device's left quarter: region data header (size, type,
    // count, bytes, bounds), then the one rectangle.
    const std::vector<std::int32_t> left_quarter{75, 48,  RGN_COPY, 32, 1, 1,   16,  0,
                                                 0,  250, 1000,     0,  0, 250, 1000};
    using Point = std::tuple<int, int, bool>;  // x, y, red
    const std::vector<Point> quarter{{21, 41, true},  {68, 88, true},  {72, 60, false},
                                     {40, 92, false}, {18, 50, false}, {30, 38, false}};
    struct Case {
        const char* name;
        std::vector<std::vector<std::int32_t>> records;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"reference pixels", {brush, select, no_pen, {43, 0, 0, 500, 500}}, quarter},
        {"the metafile's own mapping",
         {brush,
          select,
          no_pen,
          {17, MM_ANISOTROPIC},
          {9, 10, 10},
          {11, 1000, 1000},
          {33},
          {43, 0, 0, 5, 5},
          {34, -1}},
         quarter},
        {"an isotropic mapping takes the smaller scale",
         {brush,
          select,
          no_pen,
          {17, MM_ISOTROPIC},
          {9, 10, 10},
          {11, 1000, 2000},
          {43, 0, 0, 5, 5}},
         quarter},
        {"a clip region in reference pixels",
         {brush, select, no_pen, left_quarter, {43, 0, 0, 500, 500}},
         {{21, 41, true}, {43, 88, true}, {47, 60, false}, {68, 88, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> bytes = enhancedMetafile(c.records);
        HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        ASSERT_NE(emf, nullptr);
        MemoryDc m(200, 200);
        PatBlt(m.dc, 0, 0, 200, 200, WHITENESS);
        const RECT frame{20, 40, 120, 140};
        EXPECT_TRUE(PlayEnhMetaFile(m.dc, emf, &frame));
        for (const auto& [x, y, red] : c.points)
            EXPECT_EQ(GetPixel(m.dc, x, y) & 0xFFFFFF, red ? RGB(255, 0, 0) : RGB(255, 255, 255))
                << x << "," << y;
        // The DC's mapping is its own again.
        EXPECT_EQ(GetMapMode(m.dc), MM_TEXT);
        DeleteEnhMetaFile(emf);
    }
}
