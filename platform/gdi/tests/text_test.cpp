// Fonts and text output: metrics, alignment, escapement, justification, width arrays, opaque and
// clipped output, glyph outlines, and the glyphs themselves against cairo's FreeType rendering.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "font_object.h"
#include "gdi_fixture.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "testing/sanitizers.h"

using gdi_test::MemoryDc;

namespace {

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < 0; }
};

Box inkBox(HDC dc, COLORREF background = RGB(255, 255, 255)) {
    const auto image = platform::gdi::surfaceImage(dc);
    Box b;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != background) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

struct ScopedFont {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    ScopedFont(HDC d, const char* face, int height, int escapement = 0, int weight = FW_NORMAL,
               BYTE charset = ANSI_CHARSET, BYTE underline = 0,
               BYTE quality = NONANTIALIASED_QUALITY)
        : dc(d),
          font(CreateFontA(height, 0, escapement, escapement, weight, 0, underline, 0, charset, 0,
                           0, quality, 0, face)),
          old(SelectObject(d, font)) {}
    ~ScopedFont() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
};

}  // namespace

// Liberation Serif stands for Times New Roman: 2048 units an em, Windows ascent 1825 and
// descent 443. An em of 100 pixels rounds each part on its own, as GDI does.
TEST(GdiText, MetricsOfARealisedFont) {
    MemoryDc m(50, 50);
    ScopedFont f(m.dc, "Times New Roman", -100);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
    EXPECT_EQ(tm.tmAscent, 89);   // 1825 × 100 / 2048 = 89.1
    EXPECT_EQ(tm.tmDescent, 22);  // 443 × 100 / 2048 = 21.6
    EXPECT_EQ(tm.tmHeight, 111);
    EXPECT_EQ(tm.tmInternalLeading, 11);
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // set: variable pitch
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_ROMAN);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);

    ScopedFont mono(m.dc, "Courier New", -100);
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear: fixed pitch
    INT widths[3];
    ASSERT_TRUE(GetCharWidthA(m.dc, 'i', 'k', widths));
    EXPECT_EQ(widths[0], widths[2]);
    EXPECT_EQ(widths[0], tm.tmAveCharWidth);

    const UINT size = GetOutlineTextMetricsA(m.dc, 0, nullptr);
    ASSERT_GT(size, sizeof(OUTLINETEXTMETRICA));
    std::vector<std::uint8_t> buffer(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    ASSERT_EQ(GetOutlineTextMetricsA(m.dc, size, otm), size);
    EXPECT_EQ(otm->otmEMSquare, 2048u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()) +
                     reinterpret_cast<std::uintptr_t>(otm->otmpFamilyName),
                 "Liberation Mono");
    EXPECT_EQ(GetOutlineTextMetricsA(m.dc, size - 1, otm), 0u);

    // The height is in logical units: twice the scale, half the logical height.
    SetMapMode(m.dc, MM_ANISOTROPIC);
    SetWindowExtEx(m.dc, 1, 1, nullptr);
    SetViewportExtEx(m.dc, 2, 2, nullptr);
    ScopedFont scaled(m.dc, "Times New Roman", -50);
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
    EXPECT_NEAR(tm.tmHeight, 56, 1);
}

// The reference point is the cell's top-left by default; the alignment moves it.
TEST(GdiText, AlignmentPlacesTheCell) {
    struct Case {
        const char* name;
        UINT align;
        int x_edge;  // where the ink's left (or right) lies against x = 150
        bool right_edge;
    };
    const Case cases[] = {
        {"left top", TA_LEFT | TA_TOP, 150, false},
        {"right", TA_RIGHT | TA_TOP, 150, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDc m(300, 200);
        ScopedFont f(m.dc, "Arial", -40);
        SetTextAlign(m.dc, c.align);
        ASSERT_TRUE(TextOutA(m.dc, 150, 50, "HH", 2));
        const Box b = inkBox(m.dc);
        ASSERT_FALSE(b.empty());
        if (c.right_edge)
            EXPECT_NEAR(b.right, c.x_edge, 5);
        else
            EXPECT_NEAR(b.left, c.x_edge, 5);
    }
    // Vertically: the top of the cell, the baseline and the bottom of the cell.
    MemoryDc m(300, 200);
    ScopedFont f(m.dc, "Arial", -40);
    TEXTMETRICA tm{};
    GetTextMetricsA(m.dc, &tm);
    int bottoms[3];
    const UINT aligns[3] = {TA_TOP, TA_BASELINE, TA_BOTTOM};
    for (int i = 0; i < 3; ++i) {
        RECT all{0, 0, 300, 200};
        FillRect(m.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextAlign(m.dc, aligns[i]);
        TextOutA(m.dc, 10, 100, "H", 1);
        bottoms[i] = inkBox(m.dc).bottom;  // H sits on the baseline
    }
    EXPECT_EQ(bottoms[0], 100 + tm.tmAscent - 1);
    EXPECT_EQ(bottoms[1], 99);
    EXPECT_EQ(bottoms[2], 100 - tm.tmDescent - 1);
    // TA_UPDATECP draws at the current position and moves it past the text.
    SetTextAlign(m.dc, TA_UPDATECP);
    MoveToEx(m.dc, 20, 20, nullptr);
    SIZE extent{};
    GetTextExtentPoint32A(m.dc, "Hello", 5, &extent);
    TextOutA(m.dc, 0, 0, "Hello", 5);
    POINT at{};
    GetCurrentPositionEx(m.dc, &at);
    EXPECT_EQ(at.x, 20 + extent.cx);
    EXPECT_EQ(at.y, 20);
}

// Escapements turn the baseline counter-clockwise: a long run stands up at 900 and 2700 and
// reads backwards at 1800.
TEST(GdiText, EscapementTurnsTheRun) {
    struct Case {
        int escapement;
        bool tall;
    };
    for (const Case c : {Case{0, false}, Case{900, true}, Case{1800, false}, Case{2700, true}}) {
        SCOPED_TRACE(c.escapement);
        MemoryDc m(400, 400);
        ScopedFont f(m.dc, "Arial", -30, c.escapement);
        SetTextAlign(m.dc, TA_BASELINE);
        ASSERT_TRUE(TextOutA(m.dc, 200, 200, "MMMMMMMM", 8));
        const Box b = inkBox(m.dc);
        ASSERT_FALSE(b.empty());
        const int w = b.right - b.left, h = b.bottom - b.top;
        EXPECT_EQ(h > w, c.tall);
        // The run starts at the reference point and goes along the escapement.
        switch (c.escapement) {
            case 0:
                EXPECT_NEAR(b.left, 200, 4);
                break;
            case 900:
                EXPECT_NEAR(b.bottom, 200, 4);
                break;
            case 1800:
                EXPECT_NEAR(b.right, 200, 4);
                break;
            case 2700:
                EXPECT_NEAR(b.top, 200, 4);
                break;
        }
    }
}

// Justification spreads the extra over the breaks, the first ones taking the remainder; the
// extent and the drawing agree.
TEST(GdiText, JustificationAndWidthArrays) {
    MemoryDc m(600, 100);
    ScopedFont f(m.dc, "Arial", -20);
    SIZE plain{}, justified{};
    GetTextExtentPoint32A(m.dc, "a b c d", 7, &plain);
    SetTextJustification(m.dc, 11, 3);
    GetTextExtentPoint32A(m.dc, "a b c d", 7, &justified);
    EXPECT_EQ(justified.cx, plain.cx + 11);
    ASSERT_TRUE(TextOutA(m.dc, 10, 10, "a b c d", 7));
    const Box b = inkBox(m.dc);
    INT d_width = 0;
    GetCharWidthA(m.dc, 'd', 'd', &d_width);
    EXPECT_NEAR(b.right, 10 + justified.cx - 1, 3);
    SetTextJustification(m.dc, -5, 3);  // a tight line gives back from its breaks
    GetTextExtentPoint32A(m.dc, "a b c d", 7, &justified);
    EXPECT_EQ(justified.cx, plain.cx - 5);
    SetTextJustification(m.dc, 0, 0);
    GetTextExtentPoint32A(m.dc, "a b c d", 7, &justified);
    EXPECT_EQ(justified.cx, plain.cx);

    // A width array puts each character where the caller says.
    RECT all{0, 0, 600, 100};
    FillRect(m.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const INT dx[3] = {100, 100, 100};
    ASSERT_TRUE(ExtTextOutA(m.dc, 10, 10, 0, nullptr, "lll", 3, dx));
    const auto image = platform::gdi::surfaceImage(m.dc);
    std::vector<int> starts;
    for (int x = 0; x < 600; ++x) {
        bool ink = false;
        for (int y = 0; y < 100; ++y) ink = ink || image.at(x, y) != RGB(255, 255, 255);
        if (ink && (starts.empty() || x > starts.back() + 20)) starts.push_back(x);
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], 100);
    EXPECT_EQ(starts[2] - starts[1], 100);

    INT fit = 0;
    INT extents[7];
    SIZE whole{};
    ASSERT_TRUE(GetTextExtentExPointA(m.dc, "a b c d", 7, plain.cx / 2, &fit, extents, &whole));
    EXPECT_EQ(extents[6], whole.cx);
    EXPECT_GT(fit, 0);
    EXPECT_LT(fit, 7);
    EXPECT_LE(extents[fit - 1], plain.cx / 2);
    EXPECT_GT(extents[fit], plain.cx / 2);
}

// ETO_OPAQUE fills the rectangle with the background colour; ETO_CLIPPED keeps the glyphs in it.
TEST(GdiText, OpaqueAndClippedRectangles) {
    MemoryDc m(200, 100);
    ScopedFont f(m.dc, "Arial", -40);
    SetBkColor(m.dc, RGB(0, 0, 255));
    const RECT r{20, 20, 60, 70};
    ASSERT_TRUE(ExtTextOutA(m.dc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr));
    const auto image = platform::gdi::surfaceImage(m.dc);
    int blue = 0, black = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const COLORREF c = image.at(x, y);
            const bool inside = x >= 20 && x < 60 && y >= 20 && y < 70;
            if (c == RGB(0, 0, 255)) ++blue;
            if (c == RGB(0, 0, 0)) ++black;
            if (!inside) {
                EXPECT_EQ(c, RGB(255, 255, 255)) << x << "," << y;
            }
        }
    EXPECT_GT(blue, 0);
    EXPECT_GT(black, 0);
    EXPECT_EQ(blue + black, 40 * 50);

    // Without the rectangle, an opaque background mode fills the text cell.
    MemoryDc o(200, 100);
    ScopedFont g(o.dc, "Arial", -40);
    SetBkColor(o.dc, RGB(255, 0, 0));
    SetBkMode(o.dc, OPAQUE);
    TEXTMETRICA tm{};
    GetTextMetricsA(o.dc, &tm);
    SIZE extent{};
    GetTextExtentPoint32A(o.dc, "ab", 2, &extent);
    TextOutA(o.dc, 5, 5, "ab", 2);
    const Box cell = inkBox(o.dc);
    EXPECT_EQ(cell.left, 5);
    EXPECT_EQ(cell.top, 5);
    EXPECT_EQ(cell.right, 5 + extent.cx - 1);
    EXPECT_EQ(cell.bottom, 5 + tm.tmHeight - 1);
}

// An opaque rectangle reaching far past the device, 2^31 rows or columns of it, paints the part
// on the device, and the page's vector form holds that part alone: what a page's PDF is drawn
// from, whose coordinates could not hold the rest.
TEST(GdiText, AnOpaqueRectangleFarPastTheDeviceIsCutToIt) {
    struct Keeper : platform::gdi::DocumentSink {
        platform::gdi::PageDrawing drawing;
        int begin(const DOCINFOA&) override { return 1; }
        bool startPage() override { return true; }
        bool page(const platform::gdi::PageImage&, const platform::gdi::PageDrawing& page,
                  const platform::gdi::DeviceProfile&, bool) override {
            drawing = page;
            return true;
        }
        bool end(const platform::gdi::DocumentBytes&) override { return true; }
        void abort() override {}
    };
    auto profile = platform::gdi::colourPrinter24();
    profile.horz_res = 300;
    profile.vert_res = 200;
    const HDC dc = platform::gdi::createDeviceDC(profile);
    const auto keeper = std::make_shared<Keeper>();
    platform::gdi::setDocumentSink(dc, keeper);
    DOCINFOA info{sizeof(DOCINFOA), "opaque", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    {
        ScopedFont f(dc, "Arial", -40);
        SetBkColor(dc, RGB(0, 0, 255));
        const RECT rows{100, -(1 << 30), 150, 1 << 30};
        ASSERT_TRUE(ExtTextOutA(dc, 100, 0, ETO_OPAQUE, &rows, "", 0, nullptr));
        const RECT columns{-(1 << 30), 50, 1 << 30, 80};
        ASSERT_TRUE(ExtTextOutA(dc, 0, 50, ETO_OPAQUE, &columns, "", 0, nullptr));
    }
    const auto image = platform::gdi::surfaceImage(dc);
    ASSERT_EQ(image.width, 300);
    ASSERT_EQ(image.height, 200);
    int wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const bool opaque = (x >= 100 && x < 150) || (y >= 50 && y < 80);
            wrong += image.at(x, y) != (opaque ? RGB(0, 0, 255) : RGB(255, 255, 255));
        }
    EXPECT_EQ(wrong, 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    ASSERT_TRUE(keeper->drawing.complete);
    int fills = 0;
    for (const auto& item : keeper->drawing.items) {
        const auto* fill = std::get_if<platform::gdi::PageFill>(&item);
        if (fill == nullptr) continue;
        ++fills;
        EXPECT_EQ(fill->colour, RGB(0, 0, 255));
        for (const auto& figure : fill->figures)
            for (const auto& p : figure.points) {
                EXPECT_TRUE(p.x >= 0 && p.x <= 300 && p.y >= 0 && p.y <= 200) << p.x << ", " << p.y;
            }
    }
    EXPECT_EQ(fills, 2);
}

// Text draws on every surface depth in the nearest colour the device has.
TEST(GdiText, DrawsOnEveryDepth) {
    for (int bpp : {1, 8, 16, 24}) {
        SCOPED_TRACE(bpp);
        MemoryDc m(120, 60, bpp);
        ScopedFont f(m.dc, "Arial", -30);
        SetTextColor(m.dc, RGB(0, 0, 0));
        ASSERT_TRUE(TextOutA(m.dc, 5, 5, "Ag", 2));
        EXPECT_FALSE(inkBox(m.dc).empty());
    }
    MemoryDc mono(8, 8, 1);
    EXPECT_EQ(GetNearestColor(mono.dc, RGB(0, 0, 200)), RGB(0, 0, 0));
    EXPECT_EQ(GetNearestColor(mono.dc, RGB(250, 240, 255)), RGB(255, 255, 255));
    MemoryDc colour(8, 8, 24);
    EXPECT_EQ(GetNearestColor(colour.dc, RGB(1, 2, 3)), RGB(1, 2, 3));
}

// Underline: a band below the baseline as long as the run.
TEST(GdiText, UnderlineRunsTheLengthOfTheText) {
    MemoryDc m(300, 100);
    ScopedFont f(m.dc, "Arial", -40, 0, FW_NORMAL, ANSI_CHARSET, 1);
    SetTextAlign(m.dc, TA_BASELINE);
    SIZE extent{};
    GetTextExtentPoint32A(m.dc, "a a", 3, &extent);
    TextOutA(m.dc, 10, 50, "a a", 3);
    const auto image = platform::gdi::surfaceImage(m.dc);
    int row = -1;
    for (int y = 51; y < 60 && row < 0; ++y)
        if (image.at(10, y) == RGB(0, 0, 0) && image.at(10 + extent.cx - 1, y) == RGB(0, 0, 0))
            row = y;
    ASSERT_GE(row, 51);
    for (int x = 10; x < 10 + extent.cx; ++x) EXPECT_EQ(image.at(x, row), RGB(0, 0, 0)) << x;
}

namespace {

struct Contour {
    POINTFX start;
    std::vector<std::pair<WORD, std::vector<POINTFX>>> curves;
};

std::vector<Contour> parseNative(const std::vector<std::uint8_t>& data) {
    std::vector<Contour> out;
    std::size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= data.size()) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, data.data() + at, sizeof h);
        EXPECT_EQ(h.dwType, TT_POLYGON_TYPE);
        Contour c{h.pfxStart, {}};
        std::size_t p = at + sizeof h;
        while (p < at + h.cb) {
            WORD type, count;
            std::memcpy(&type, data.data() + p, 2);
            std::memcpy(&count, data.data() + p + 2, 2);
            std::vector<POINTFX> points(count);
            std::memcpy(points.data(), data.data() + p + 4, count * sizeof(POINTFX));
            c.curves.emplace_back(type, points);
            p += 4 + count * sizeof(POINTFX);
        }
        EXPECT_EQ(p, at + h.cb);
        out.push_back(std::move(c));
        at += h.cb;
    }
    EXPECT_EQ(at, data.size());
    return out;
}

double fx(FIXED f) { return f.value + f.fract / 65536.0; }

}  // namespace

// GGO_NATIVE: the size query gives the data's size; contours close on their start; points lie
// in the black box of GGO_METRICS, y up from the baseline.
TEST(GdiText, NativeGlyphOutline) {
    MemoryDc m(10, 10);
    ScopedFont f(m.dc, "Times New Roman", -200);
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineA(m.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, &identity);
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> data(size);
    EXPECT_EQ(GetGlyphOutlineA(m.dc, 'O', GGO_NATIVE, &gm, size - 1, data.data(), &identity),
              GDI_ERROR);
    ASSERT_EQ(GetGlyphOutlineA(m.dc, 'O', GGO_NATIVE, &gm, size, data.data(), &identity), size);
    const auto contours = parseNative(data);
    ASSERT_EQ(contours.size(), 2u);  // outer and inner ring
    bool splines = false;
    for (const auto& c : contours) {
        const auto& last = c.curves.back().second.back();
        EXPECT_EQ(std::memcmp(&last, &c.start, sizeof last), 0);
        for (const auto& [type, points] : c.curves) {
            EXPECT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE);
            splines = splines || type == TT_PRIM_QSPLINE;
            for (const auto& p : points) {
                EXPECT_GE(fx(p.x), gm.gmptGlyphOrigin.x - 1);
                EXPECT_LE(fx(p.x), gm.gmptGlyphOrigin.x + static_cast<int>(gm.gmBlackBoxX) + 1);
                EXPECT_LE(fx(p.y), gm.gmptGlyphOrigin.y + 1);
                EXPECT_GE(fx(p.y), gm.gmptGlyphOrigin.y - static_cast<int>(gm.gmBlackBoxY) - 1);
            }
        }
    }
    EXPECT_TRUE(splines);
    // 'O' stands on the baseline and rises about a cap height.
    EXPECT_NEAR(gm.gmptGlyphOrigin.y, 200 * 1341 / 2048, 8);
    INT width = 0;
    GetCharWidthA(m.dc, 'O', 'O', &width);
    EXPECT_EQ(gm.gmCellIncX, width);
    // A space has no outline.
    EXPECT_EQ(GetGlyphOutlineA(m.dc, ' ', GGO_NATIVE, &gm, 0, nullptr, &identity), 0u);
}

namespace {

// The coverage cairo's FreeType glyphs paint for the same text, with or without antialiasing.
std::vector<std::uint8_t> cairoText(int w, int h, const char* family, double em, double x, double y,
                                    double degrees, const char* text, bool antialiased = false) {
#if FLARION_TEST_ASAN
    // cairo keeps fontconfig's default configuration for the life of the process, in patterns
    // the leak checker cannot follow.
    __lsan::ScopedDisabler cairo_caches;
#endif
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options,
                                     antialiased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    // Full hinting: FreeType's normal target, as our glyph images use.
    if (antialiased) cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_set_font_options(cr, options);
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, em);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -degrees * M_PI / 180);
    cairo_move_to(cr, 0, 0);
    cairo_show_text(cr, text);
    cairo_surface_flush(s);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int r = 0; r < h; ++r)
        std::memcpy(out.data() + static_cast<std::size_t>(r) * w, data + r * stride,
                    static_cast<std::size_t>(w));
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// Pixels of `a` with no pixel of `b` within one pixel.
int strays(const std::vector<bool>& a, const std::vector<bool>& b, int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!a[static_cast<std::size_t>(y) * w + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < w && v < h &&
                           b[static_cast<std::size_t>(v) * w + u];
                }
            if (!near) ++n;
        }
    return n;
}

}  // namespace

// Ten-point text at 300 dpi in the serif, sans and mono faces, upright and at the three right
// angles, against cairo's glyphs of the same face at the same origin: the ink agrees within a
// one-pixel band. A single glyph run keeps both sides on the same advances.
TEST(GdiText, GlyphsMatchCairoWithinAPixel) {
    const int w = 700, h = 700;
    struct Face {
        const char* asked;
        const char* drawn;
    };
    for (const Face face :
         {Face{"Times New Roman", "Liberation Serif"}, Face{"Arial", "Liberation Sans"},
          Face{"Courier New", "Liberation Mono"}})
        for (int escapement : {0, 900, 1800, 2700}) {
            SCOPED_TRACE(std::string(face.asked) + " " + std::to_string(escapement));
            MemoryDc m(w, h);
            ScopedFont f(m.dc, face.asked, -42, escapement);
            SetTextAlign(m.dc, TA_BASELINE);
            const char* text = "Quartz";
            ASSERT_TRUE(TextOutA(m.dc, 350, 350, text, 6));
            const auto image = platform::gdi::surfaceImage(m.dc);
            std::vector<bool> ours(static_cast<std::size_t>(w) * h);
            int ink = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (image.at(x, y) != RGB(255, 255, 255))
                        ours[static_cast<std::size_t>(y) * w + x] = true, ++ink;
            // cairo places glyphs on unrounded advances; ours are whole pixels: compare glyph by
            // glyph at our own pen positions.
            std::vector<bool> theirs(static_cast<std::size_t>(w) * h);
            INT widths[256];
            GetCharWidthA(m.dc, 0, 255, widths);
            double pen = 0;
            const double a = escapement * M_PI / 1800;
            for (int i = 0; i < 6; ++i) {
                const char one[2] = {text[i], 0};
                const auto glyph =
                    cairoText(w, h, face.drawn, 42, 350 + std::lround(pen * std::cos(a)),
                              350 - std::lround(pen * std::sin(a)), escapement / 10.0, one);
                for (std::size_t k = 0; k < theirs.size(); ++k)
                    theirs[k] = theirs[k] || glyph[k] > 127;
                pen += widths[static_cast<unsigned char>(text[i])];
            }
            EXPECT_GT(ink, 500);
            EXPECT_LE(strays(ours, theirs, w, h), ink / 100);
            EXPECT_LE(strays(theirs, ours, w, h), ink / 100);
        }
}

// Antialiased glyphs against cairo's grey FreeType glyphs at the same pen positions: the ink
// (the sum of coverage) agrees within 4% per face and size, and the solid parts lie within a
// pixel of each other.
TEST(GdiText, AntialiasedGlyphsMatchCairosCoverage) {
    const int w = 300, h = 80;
    struct Case {
        const char* asked;
        const char* drawn;
        int em;
    };
    for (const Case c : {Case{"Arial", "Liberation Sans", 11}, Case{"Arial", "Liberation Sans", 24},
                         Case{"Times New Roman", "Liberation Serif", 16},
                         Case{"Courier New", "Liberation Mono", 13}}) {
        SCOPED_TRACE(std::string(c.asked) + " " + std::to_string(c.em));
        MemoryDc m(w, h);
        ScopedFont f(m.dc, c.asked, -c.em, 0, FW_NORMAL, ANSI_CHARSET, 0, DEFAULT_QUALITY);
        SetTextAlign(m.dc, TA_BASELINE);
        const char* text = "Quartz glyphs vex";
        const int count = static_cast<int>(std::strlen(text));
        ASSERT_TRUE(TextOutA(m.dc, 10, 50, text, count));
        const auto image = platform::gdi::surfaceImage(m.dc);
        std::vector<bool> ours(static_cast<std::size_t>(w) * h);
        long ours_sum = 0;
        int partial = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int cover = 255 - GetGValue(image.at(x, y));
                ours_sum += cover;
                partial += cover > 0 && cover < 255;
                ours[static_cast<std::size_t>(y) * w + x] = cover > 127;
            }
        std::vector<std::uint8_t> theirs(static_cast<std::size_t>(w) * h);
        INT widths[256];
        GetCharWidthA(m.dc, 0, 255, widths);
        int pen = 10;
        for (int i = 0; i < count; ++i) {
            const char one[2] = {text[i], 0};
            const auto glyph = cairoText(w, h, c.drawn, c.em, pen, 50, 0, one, true);
            for (std::size_t k = 0; k < theirs.size(); ++k)
                theirs[k] = static_cast<std::uint8_t>(std::min(255, theirs[k] + glyph[k]));
            pen += widths[static_cast<unsigned char>(text[i])];
        }
        long theirs_sum = 0;
        std::vector<bool> theirs_solid(theirs.size());
        for (std::size_t k = 0; k < theirs.size(); ++k) {
            theirs_sum += theirs[k];
            theirs_solid[k] = theirs[k] > 127;
        }
        EXPECT_GT(partial, 20);
        EXPECT_NEAR(static_cast<double>(ours_sum) / theirs_sum, 1.0, 0.04);
        EXPECT_EQ(strays(ours, theirs_solid, w, h), 0);
        EXPECT_EQ(strays(theirs_solid, ours, w, h), 0);
    }
}

// Which text is smoothed: the font's quality, the surface's depth and the device decide.
TEST(GdiText, AntialiasingFollowsQualityDepthAndDevice) {
    struct Case {
        BYTE quality;
        int bpp;
        bool printer;
        bool smooth;
    };
    const Case cases[] = {
        {DEFAULT_QUALITY, 24, false, true},     {ANTIALIASED_QUALITY, 16, false, true},
        {PROOF_QUALITY, 32, false, true},       {NONANTIALIASED_QUALITY, 24, false, false},
        {DRAFT_QUALITY, 24, false, false},      {ANTIALIASED_QUALITY, 8, false, false},
        {ANTIALIASED_QUALITY, 1, false, false}, {ANTIALIASED_QUALITY, 24, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << int{c.quality} << ", " << c.bpp << " bits"
                                        << (c.printer ? ", printer" : ""));
        std::optional<MemoryDc> memory;
        HDC dc = nullptr;
        if (c.printer) {
            dc = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
        } else {
            memory.emplace(120, 40, c.bpp);
            dc = memory->dc;
        }
        {
            ScopedFont f(dc, "Arial", -20, 0, FW_NORMAL, ANSI_CHARSET, 0, c.quality);
            ASSERT_TRUE(TextOutA(dc, 4, 4, "Sage", 4));
        }
        const auto image = platform::gdi::surfaceImage(dc);
        int between = 0, black = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                const COLORREF p = image.at(x, y);
                black += p == RGB(0, 0, 0);
                between += p != RGB(0, 0, 0) && p != RGB(255, 255, 255);
            }
        EXPECT_GT(black, 20);
        EXPECT_EQ(between > 0, c.smooth);
        if (c.printer) DeleteDC(dc);
    }
}

// A font object reads back as its LOGFONTA; the DC starts with the system font.
TEST(GdiText, FontObjects) {
    LOGFONTA lf{};
    lf.lfHeight = -33;
    lf.lfEscapement = 900;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    LOGFONTA back{};
    ASSERT_EQ(GetObjectA(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
    MemoryDc m(10, 10);
    HGDIOBJ system = GetCurrentObject(m.dc, OBJ_FONT);
    EXPECT_EQ(system, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(m.dc, font), system);
    EXPECT_FALSE(DeleteObject(font));  // still selected
    char face[LF_FACESIZE];
    EXPECT_EQ(GetTextFaceA(m.dc, sizeof face, face), 5);
    EXPECT_STREQ(face, "Arial");
    SelectObject(m.dc, system);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_NE(GetStockObject(DEFAULT_GUI_FONT), nullptr);
}

// The journal names the text calls with their text, for exact tests of callers.
TEST(GdiText, Journal) {
    HDC dc = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
    platform::gdi::setJournal(dc, true);
    const INT dx[2] = {30, 40};
    ExtTextOutA(dc, 10, 20, 0, nullptr, "ab", 2, dx);
    TextOutA(dc, 1, 2, "x", 1);
    SetTextAlign(dc, TA_BASELINE);
    const auto lines = platform::gdi::journal(dc);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ExtTextOutA(10,20,0,\"ab\",[30,40])");
    EXPECT_EQ(lines[1], "TextOutA(1,2,\"x\")");
    EXPECT_EQ(lines[2], "SetTextAlign(24)");
    DeleteDC(dc);
}

// Any escapement turns the glyphs with the run: at 450 a long run climbs as far as it goes.
TEST(GdiText, EscapementBetweenTheRightAngles) {
    MemoryDc m(400, 400);
    ScopedFont f(m.dc, "Arial", -30, 450);
    SetTextAlign(m.dc, TA_BASELINE);
    SIZE extent{};
    GetTextExtentPoint32A(m.dc, "MMMMMMMM", 8, &extent);
    ASSERT_TRUE(TextOutA(m.dc, 100, 300, "MMMMMMMM", 8));
    const Box b = inkBox(m.dc);
    ASSERT_FALSE(b.empty());
    const double reach = extent.cx / std::sqrt(2.0);
    EXPECT_NEAR(b.right - 100, reach, 12);
    EXPECT_NEAR(300 - b.top, reach, 30);  // plus the glyphs' height across the slope
    EXPECT_GT(b.bottom, 290);
}

// The display is 96 dpi: a height of 0 asks for twelve points there.
TEST(GdiText, DisplayDefaultHeight) {
    HDC display = platform::gdi::createDeviceDC(platform::gdi::display24());
    ASSERT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
    HFONT font = CreateFontA(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(display, font);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(display, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
    SelectObject(display, old);
    DeleteObject(font);
    DeleteDC(display);
}

// Glyphs of hundreds of pixels an em cut by the device's edges, its clip region or an ETO_CLIPPED
// rectangle draw the pixels that the whole glyphs draw there: the run on a small device against
// the same run on a device large enough to hold it whole, aliased and antialiased, upright and
// turned.
TEST(GdiText, GlyphsCutByTheDeviceDrawAsTheWholeGlyphsDo) {
    constexpr int kWidth = 120, kHeight = 90, kPad = 600;
    enum class Cut { kEdges, kClipRegion, kClippedRectangle };
    struct Case {
        const char* name;
        BYTE quality;
        int escapement;
        Cut cut;
    };
    const Case cases[] = {
        {"aliased", NONANTIALIASED_QUALITY, 0, Cut::kEdges},
        {"antialiased", DEFAULT_QUALITY, 0, Cut::kEdges},
        {"aliased, turned", NONANTIALIASED_QUALITY, 450, Cut::kEdges},
        {"antialiased, turned", DEFAULT_QUALITY, 3300, Cut::kEdges},
        {"aliased in a clip region", NONANTIALIASED_QUALITY, 0, Cut::kClipRegion},
        {"antialiased in a clip region", DEFAULT_QUALITY, 0, Cut::kClipRegion},
        {"aliased in its rectangle", NONANTIALIASED_QUALITY, 0, Cut::kClippedRectangle},
        {"antialiased in its rectangle", DEFAULT_QUALITY, 0, Cut::kClippedRectangle},
    };
    const RECT kClip{17, 9, 101, 71};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run from (offset - 70, offset - 60), cut as the case says or whole.
        const auto draw = [&](MemoryDc& m, int offset, Cut cut) {
            ScopedFont f(m.dc, "Times New Roman", -200, c.escapement, FW_NORMAL, ANSI_CHARSET, 0,
                         c.quality);
            if (cut == Cut::kClipRegion) {
                HRGN region = CreateRectRgnIndirect(&kClip);
                SelectClipRgn(m.dc, region);
                DeleteObject(region);
            }
            const UINT options = cut == Cut::kClippedRectangle ? ETO_CLIPPED : 0;
            for (int pass = 0; pass < 2; ++pass)  // the second from the font's images as kept
                ASSERT_TRUE(ExtTextOutA(m.dc, offset - 70, offset - 60, options, &kClip, "Wg@", 3,
                                        nullptr));
        };
        MemoryDc small(kWidth, kHeight);
        MemoryDc large(kWidth + 2 * kPad, kHeight + 2 * kPad);
        draw(small, 0, c.cut);
        draw(large, kPad, Cut::kEdges);
        const auto cut = platform::gdi::surfaceImage(small.dc);
        const auto whole = platform::gdi::surfaceImage(large.dc);
        const COLORREF white = RGB(255, 255, 255);
        // The large device holds the run whole: nothing reaches its edges.
        int on_edges = 0;
        for (int x = 0; x < whole.width; ++x)
            on_edges += (whole.at(x, 0) != white) + (whole.at(x, whole.height - 1) != white);
        for (int y = 0; y < whole.height; ++y)
            on_edges += (whole.at(0, y) != white) + (whole.at(whole.width - 1, y) != white);
        EXPECT_EQ(on_edges, 0);
        int differ = 0, inked = 0, inked_at_the_cut = 0;
        const RECT bounds = c.cut == Cut::kEdges ? RECT{0, 0, kWidth, kHeight} : kClip;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF pixel = cut.at(x, y);
                const bool inside =
                    x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
                differ += pixel != (inside ? whole.at(x + kPad, y + kPad) : white);
                if (pixel == white) continue;
                ++inked;
                inked_at_the_cut += x == bounds.left || y == bounds.top || x == bounds.right - 1 ||
                                    y == bounds.bottom - 1;
            }
        EXPECT_EQ(differ, 0) << inked << " pixels inked";
        // The glyphs were cut: ink on the cut's edges, a good part of the device inked.
        EXPECT_GT(inked_at_the_cut, 10);
        EXPECT_GT(inked, 400);
    }
}

// A font's glyph images are kept up to a budget of bytes: a full cache starts again, and an
// image past the budget on its own is never kept. The images handed out stay whole.
TEST(GdiText, GlyphImagesAreKeptWithinABudget) {
    using platform::gdi::GlyphImage;
    using platform::gdi::GlyphImageCache;
    const auto image = [](std::size_t bytes) {
        auto made = std::make_shared<GlyphImage>();
        made->rendered = true;
        made->coverage.assign(bytes, 0x80);
        return std::shared_ptr<const GlyphImage>(std::move(made));
    };
    GlyphImageCache cache;
    const std::size_t quarter = GlyphImageCache::kBudget / 4;
    std::vector<std::shared_ptr<const GlyphImage>> handed_out;
    for (std::uint32_t glyph = 1; glyph <= 10; ++glyph) {
        handed_out.push_back(image(quarter));
        cache.keep(glyph, handed_out.back());
        EXPECT_LE(cache.bytes, GlyphImageCache::kBudget);
        EXPECT_EQ(cache.bytes, cache.images.size() * quarter);
        EXPECT_TRUE(cache.images.count(glyph));
    }
    cache.keep(11, image(GlyphImageCache::kBudget + 1));
    EXPECT_FALSE(cache.images.count(11));
    EXPECT_LE(cache.bytes, GlyphImageCache::kBudget);
    for (const auto& kept : handed_out) EXPECT_EQ(kept->coverage.size(), quarter);
}
