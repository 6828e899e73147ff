// Text as glyph outlines: the native outline's conversion, the outline cache's bound, which runs
// go through outlines, and outline ink against the printer's own device text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "device/graphics_interface.h"
#include "drawkit/base.h"
#include "engine/settings.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/text_records.h"
#include "testing/byte_builder.h"
#include "text/outline_cache.h"
#include "text/paragraph_store.h"
#include "text_fixture.h"

using namespace printing;
using namespace spoolhost;
using spoolhost_test::TextFixture;

namespace {

constexpr DWORD kBlue = 0x64FF0000;  // packed: blue at shade 100
constexpr DWORD kBlack = 0x64000000;

// 16.16 value of an integer plus a fraction.
void fixed(testing_support::ByteBuilder& b, int integer, WORD fraction = 0) {
    b.u16(fraction).u16(static_cast<WORD>(static_cast<SHORT>(integer)));
}

// One contour: a line to (10, 0), a spline through (10, 10) to (0, 10); it does not return to
// its start, so the conversion adds the closing line.
std::vector<BYTE> openContour(DWORD type = TT_POLYGON_TYPE) {
    testing_support::ByteBuilder curves;
    curves.u16(TT_PRIM_LINE).u16(1);
    fixed(curves, 10, 0x8000);
    fixed(curves, 0);
    curves.u16(TT_PRIM_QSPLINE).u16(2);
    fixed(curves, 10);
    fixed(curves, 10);
    fixed(curves, 0);
    fixed(curves, 10);
    testing_support::ByteBuilder b;
    b.u32(static_cast<DWORD>(16 + curves.size())).u32(type);
    fixed(b, 0);
    fixed(b, -1, 0x8000);  // -0.5: its integer part is -1
    b.bytes(curves.data());
    return b.data();
}

ConvertedOutline sized(DWORD size) {
    ConvertedOutline o;
    o.size = size;
    return o;
}

std::unique_ptr<CPrinterGraphicsInterface> drawingOn(TextFixture& t) {
    auto device = std::make_unique<CPrinterGraphicsInterface>(t.engine.engine);
    EXPECT_EQ(device->Initialize(t.printer, 0, 0), 1);
    return device;
}

// A store of `text` with the font's own widths on the printer.
ParagraphStore storeOf(HDC dc, const std::string& text) {
    ParagraphStore s;
    for (char c : text) {
        INT w = 0;
        GetCharWidth32A(dc, static_cast<UINT>(c), static_cast<UINT>(c), &w);
        EXPECT_TRUE(s.addCharacter(static_cast<WORD>(c), static_cast<WORD>(w)));
    }
    return s;
}

int count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

struct Ink {
    int width = 0, height = 0;
    std::vector<bool> on;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               on[static_cast<std::size_t>(y) * width + x];
    }
    int total() const { return static_cast<int>(std::count(on.begin(), on.end(), true)); }
};

Ink inkOf(HDC dc) {
    const auto image = platform::gdi::surfaceImage(dc);
    Ink ink{image.width, image.height, {}};
    ink.on.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            ink.on[static_cast<std::size_t>(y) * image.width + x] =
                image.at(x, y) != RGB(255, 255, 255);
    return ink;
}

// Pixels that are neither the paper's white nor `colour`.
int inkNotOf(HDC dc, COLORREF colour) {
    const auto image = platform::gdi::surfaceImage(dc);
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const COLORREF pixel = image.at(x, y);
            n += pixel != RGB(255, 255, 255) && pixel != colour;
        }
    return n;
}

// Ink of `a` that has no ink of `b` within one pixel.
int strays(const Ink& a, const Ink& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!a.at(x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = b.at(x + dx, y + dy);
            n += !near;
        }
    return n;
}

}  // namespace

TEST(NativeOutline, ConvertsContoursIntoJoinedRecords) {
    const auto converted = convertNativeOutline(openContour(), false);
    ASSERT_TRUE(converted.has_value());
    const auto& r = converted->records;
    ASSERT_EQ(r.size(), 3u);
    const auto points = [](const OutlineRecord& rec) {
        std::vector<std::pair<DKLONG, DKLONG>> out;
        for (const auto& p : rec.points) out.emplace_back(p.x, p.y);
        return out;
    };
    using P = std::vector<std::pair<DKLONG, DKLONG>>;
    EXPECT_EQ(r[0].kind, kOutlinePolyline);
    EXPECT_EQ(points(r[0]), (P{{0, -1}, {10, 0}}));
    EXPECT_EQ(r[1].kind, kOutlineBSpline);
    EXPECT_EQ(points(r[1]), (P{{10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(points(r[2]), (P{{0, 10}, {0, -1}}));  // back to the start
    EXPECT_TRUE(r[0].opens_contour);
    EXPECT_FALSE(r[1].opens_contour || r[2].opens_contour);
    EXPECT_EQ(converted->size, 4u + (6 + 16) + (6 + 24) + (6 + 16));

    // Another contour type is taken in single-byte mode only; broken data never.
    EXPECT_TRUE(convertNativeOutline(openContour(25), false).has_value());
    EXPECT_FALSE(convertNativeOutline(openContour(25), true).has_value());
    auto data = openContour();
    EXPECT_FALSE(convertNativeOutline(std::span(data).first(data.size() - 1), false).has_value());
    data[0] = 8;  // a contour shorter than its header
    EXPECT_FALSE(convertNativeOutline(data, false).has_value());
    data = openContour();
    data[16 + 2] = 200;  // a line of 200 points in 8 bytes
    EXPECT_FALSE(convertNativeOutline(data, false).has_value());
    EXPECT_TRUE(convertNativeOutline({}, false)->records.empty());  // a space
}

TEST(NativeOutline, ASplineBackToItsStartIsCutAtItsFirstImpliedPoint) {
    using P = std::vector<tagWTFMPOINT>;
    EXPECT_FALSE(closedSplineCut(P{{0, 0}, {4, 0}, {0, 0}}));          // out and back
    EXPECT_FALSE(closedSplineCut(P{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));  // open
    const auto cut = closedSplineCut(P{{0, 0}, {4, 0}, {4, 4}, {0, 0}});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->x, 4);
    EXPECT_EQ(cut->y, 2);
}

// One font in many sizes stays within the limit; with several fonts the oldest goes first.
TEST(OutlineCache, StaysWithinItsLimitWhateverTheFontCount) {
    OutlineCache cache;
    LOGFONTA font{};
    for (LONG height = 1; height <= 400; ++height) {
        font.lfHeight = height;
        const OutlineFontKey key = outlineFontKey(font);
        for (UINT c = 'a'; c <= 'z'; ++c)
            ASSERT_NE(cache.add(key, GlyphKey{c, 300, 300, {}, 0}, sized(400)), nullptr);
        ASSERT_LE(cache.totalSize(), OutlineCache::kLimit);
    }
    cache.clear();
    font.lfHeight = 10;
    const OutlineFontKey a = outlineFontKey(font);
    font.lfHeight = 20;
    const OutlineFontKey b = outlineFontKey(font);
    const GlyphKey x{'x', 300, 300, {}, 0};
    ASSERT_NE(cache.add(a, x, sized(20000)), nullptr);
    ASSERT_NE(cache.add(b, x, sized(20000)), nullptr);
    ASSERT_NE(cache.find(a, x), nullptr);  // b is now the older
    EXPECT_EQ(cache.hits(), 1u);
    ASSERT_NE(cache.add(a, GlyphKey{'y', 300, 300, {}, 0}, sized(20000)), nullptr);
    EXPECT_EQ(cache.find(b, x), nullptr);
    EXPECT_NE(cache.find(a, x), nullptr);
    EXPECT_EQ(cache.totalSize(), 40000u);
    // An outline beyond the limit by itself is still kept for its use.
    EXPECT_NE(cache.add(b, x, sized(60000)), nullptr);
    EXPECT_EQ(cache.totalSize(), 60000u);
}

// Which runs the printer gets as device text and which as outlines: filled outlines ink as much
// as device text, outlined text only its edges.
TEST(OutlineText, ColourOnAMonochromePrinterGoesThroughOutlines) {
    struct Case {
        const char* name;
        bool monochrome;
        DWORD colour;
        DWORD attributes;
        bool outlines;
    };
    const Case cases[] = {
        {"blue on monochrome", true, kBlue, 0, true},
        {"black on monochrome", true, kBlack, 0, false},
        {"blue on colour", false, kBlue, 0, false},
        {"black on colour", false, kBlack, 0, false},
        {"outlined black", false, kBlack, kAttrOutline, true},
    };
    std::map<std::string, int> inks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFixture t(c.monochrome ? platform::gdi::monochromePrinter600()
                                   : platform::gdi::colourPrinter24());
        t.engine.engine.drawingState.drawing = drawingOn(t);
        if (c.monochrome) t.engine.job.deviceFlags |= kDeviceFlagMonochrome;
        ASSERT_TRUE(t.useFont(5, "Arial", -80));
        t.output.TextColor(c.colour);
        t.engine.job.textDecoration = c.attributes;
        t.engine.job.textX = 100;
        t.engine.job.textY = 300;
        const ParagraphStore s = storeOf(t.printer, "HH");
        platform::gdi::setJournal(t.printer, true);
        t.output.OutputTextRun(0, s.count(), s, 0, 0, kRunWidthsHoldExtras);
        const auto lines = platform::gdi::journal(t.printer);
        EXPECT_EQ(count(lines, "ExtTextOutA(") == 0, c.outlines) << ::testing::PrintToString(lines);
        inks[c.name] = inkOf(t.printer).total();
        // The second H comes from the cache.
        EXPECT_EQ(t.output.Outlines().glyphCount(), c.outlines ? 1u : 0u);
        EXPECT_EQ(t.output.Outlines().hits(), c.outlines ? 1u : 0u);
        t.engine.engine.drawingState.drawing.reset();
    }
    EXPECT_GT(inks["black on monochrome"], 1000);
    EXPECT_NEAR(inks["blue on monochrome"], inks["black on monochrome"],
                inks["black on monochrome"] / 5);
    EXPECT_GT(inks["outlined black"], 0);
    EXPECT_LT(inks["outlined black"], inks["black on colour"] / 2);
}

// Filled outlines put their ink where the printer's own text would, within one pixel, along
// the escapement, for TrueType and Type 1 faces alike. Text between the right angles always goes
// through outlines; there the reference is the printer's text placed by its baseline.
TEST(OutlineText, InkMatchesDeviceText) {
    for (const char* face : {"Liberation Serif", "Nimbus Roman"})
        for (const LONG escapement : {0, 900, 1800, 2700, 450, 3150}) {
            SCOPED_TRACE(testing::Message() << face << " " << escapement);
            Ink inks[2];
            for (int outlines = 0; outlines < 2; ++outlines) {
                TextFixture t;
                if (outlines) {
                    t.engine.engine.drawingState.drawing = drawingOn(t);
                    t.engine.job.jobFlags |= kJobFlagScaled;  // outlines whatever the colour
                }
                // This application's fonts keep the escapement of their description.
                t.engine.services.appCode = applicationCode("SR9");
                ASSERT_TRUE(t.useFont(5, face, -60, escapement));
                if (!outlines && escapement % 900 != 0) SetTextAlign(t.printer, TA_BASELINE);
                t.output.TextColor(kBlue);
                t.engine.job.textX = 500;
                t.engine.job.textY = 300;
                const ParagraphStore s = storeOf(t.printer, "Rag& Bok");
                platform::gdi::setJournal(t.printer, true);
                t.output.OutputTextRun(0, s.count(), s, 0, 0, kRunWidthsHoldExtras);
                EXPECT_EQ(count(platform::gdi::journal(t.printer), "ExtTextOutA(") == 0,
                          outlines == 1);
                inks[outlines] = inkOf(t.printer);
                t.engine.engine.drawingState.drawing.reset();
            }
            ASSERT_GT(inks[0].total(), 500);
            EXPECT_LE(strays(inks[1], inks[0]), inks[0].total() / 100);
            EXPECT_LE(strays(inks[0], inks[1]), inks[0].total() / 100);
        }
}

// On a scaled page the glyphs scale with it, unevenly too: their outlines come from the font at
// the display's resolution brought to the page's size, and the page's mapping scales them as it
// scales everything else. The reference is the printer's own text in a font scaled by the same
// factors, placed by its baseline.
TEST(OutlineText, ScaledPagesScaleTheGlyphs) {
    struct Case {
        int sx, sy;  // viewport extents over a window of 1000 by 1000
    };
    for (const Case c : {Case{2000, 1000}, Case{1000, 2000}, Case{1500, 2500}, Case{1500, 1500}}) {
        SCOPED_TRACE(::testing::Message() << c.sx << " x " << c.sy);
        TextFixture t;
        t.engine.engine.drawingState.drawing = drawingOn(t);
        // An uneven page goes through outlines whatever the colour; an even one for blue on a
        // monochrome printer.
        if (c.sx != c.sy)
            t.engine.job.jobFlags |= kJobFlagScaled;
        else
            t.engine.job.deviceFlags |= kDeviceFlagMonochrome;
        ASSERT_TRUE(t.useFont(5, "Liberation Sans", -40));
        const ParagraphStore s = storeOf(t.printer, "Rag& Bok");
        TEXTMETRICA tm{};
        GetTextMetricsA(t.printer, &tm);
        SetMapMode(t.printer, MM_ANISOTROPIC);
        SetWindowExtEx(t.printer, 1000, 1000, nullptr);
        SetViewportExtEx(t.printer, c.sx, c.sy, nullptr);
        t.output.TextColor(kBlue);
        t.engine.job.textX = 100;
        t.engine.job.textY = 150;
        platform::gdi::setJournal(t.printer, true);
        t.output.OutputTextRun(0, s.count(), s, 0, 0, kRunWidthsHoldExtras);
        EXPECT_EQ(count(platform::gdi::journal(t.printer), "ExtTextOutA("), 0);
        const Ink outlines = inkOf(t.printer);

        TextFixture reference;
        LOGFONTA lf{};
        lf.lfHeight = -40 * c.sy / 1000;
        lf.lfWidth = tm.tmAveCharWidth * c.sx / 1000;
        std::strcpy(lf.lfFaceName, "Liberation Sans");
        HFONT stretched = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(reference.printer, stretched);
        SetTextAlign(reference.printer, TA_BASELINE);
        SetTextColor(reference.printer, RGB(0, 0, 255));
        SetBkMode(reference.printer, TRANSPARENT);
        std::vector<INT> widths;  // each glyph where the page's mapping puts it
        LONG pen = 0;
        for (WORD i = 0; i < s.count(); ++i) {
            const LONG next = pen + s.widths[i];
            widths.push_back(next * c.sx / 1000 - pen * c.sx / 1000);
            pen = next;
        }
        const std::string text = "Rag& Bok";
        ExtTextOutA(reference.printer, 100 * c.sx / 1000, 150 * c.sy / 1000, 0, nullptr,
                    text.data(), static_cast<UINT>(text.size()), widths.data());
        SelectObject(reference.printer, old);
        DeleteObject(stretched);
        const Ink device = inkOf(reference.printer);
        ASSERT_GT(device.total(), 500);
        // Filled outlines ink a little less than the rasteriser's glyphs at their thin strokes.
        EXPECT_LE(strays(outlines, device), device.total() / 50);
        EXPECT_LE(strays(device, outlines), device.total() / 50);
    }
}

// A glyph run's matrix shapes its glyphs and turns its baseline. Upright glyphs at one size in
// plain black, or filled without an outline colour, are the printer's own text in a font of the
// height the matrix gives, in the fill colour when colours are printed; any other glyphs are
// outlines. The reference is the printer's text in a font of the same height, width and
// escapement, placed by its baseline with the run's advances, in the ink's colour.
TEST(OutlineText, GlyphRunMatrixShapesTheGlyphs) {
    struct Case {
        const char* name;
        double sx, sy;
        int degrees;
        DWORD colour;
        bool device_text;
        COLORREF ink;
        // The colour only in the drawing's fill, its outline transparent and the printer's text
        // colour left black, as the drawing's own colour records leave them.
        bool fill_only = false;
        bool colour_printing = false;
    };
    const Case cases[] = {
        {"twice the size, black", 2, 2, 0, kBlack, true, RGB(0, 0, 0)},
        {"twice the size, blue", 2, 2, 0, kBlue, false, RGB(0, 0, 255)},
        {"stretched", 2, 1, 0, kBlack, false, RGB(0, 0, 0)},
        {"turned a right angle", 1, 1, 90, kBlack, false, RGB(0, 0, 0)},
        {"turned 30 degrees and widened", 1.5, 1, 30, kBlue, false, RGB(0, 0, 255)},
        {"blue fill, printed in colour", 2, 2, 0, kBlue, true, RGB(0, 0, 255), true, true},
        {"blue fill, printed in black", 2, 2, 0, kBlue, true, RGB(0, 0, 0), true, false},
    };
    const std::string text = "Rag& Bok";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFixture t;
        t.engine.engine.drawingState.drawing = drawingOn(t);
        ASSERT_TRUE(t.useFont(5, "Liberation Sans", -50));
        if (c.fill_only) {
            CDKBASE& dk = *t.engine.engine.drawingState.drawing;
            dk.ColorSetRgbt(0, 0, 255, 0, 1, 1, 0);
            dk.ColorSetTran(255, 1, 3);
        } else {
            t.output.TextColor(c.colour);
        }
        if (c.colour_printing) {
            PrintSettingsBlock settings;
            settings.setValue(PrintSettingsBlock::kColourMode, 1);
            t.engine.engine.engineSettings.SetPrintSettings(settings);
        }
        const COLORREF text_colour = GetTextColor(t.printer);
        // Advances in 1/1200 inch, whole pixels at 300 dpi.
        std::vector<std::uint16_t> glyphs;
        std::vector<std::int16_t> advances;
        std::vector<INT> pixels;
        for (char ch : text) {
            INT w = 0;
            GetCharWidth32A(t.printer, static_cast<UINT>(ch), static_cast<UINT>(ch), &w);
            pixels.push_back(static_cast<INT>(std::lround(w * c.sx)));
            glyphs.push_back(static_cast<std::uint16_t>(ch));
            advances.push_back(static_cast<std::int16_t>(pixels.back() * 4));
        }
        const double a = c.degrees * std::numbers::pi / 180;
        const auto fixed = [](double v) {
            return static_cast<std::int32_t>(std::lround(v * 65536));
        };
        jobclient::JobFileWriter w;
        jobclient::text::glyphFont(w, 5, 600, 600);  // the font's own size: 50 pixels
        jobclient::text::glyphRun(w, 400, 1200,
                                  {fixed(std::cos(a) * c.sx), fixed(std::sin(a) * c.sx),
                                   fixed(-std::sin(a) * c.sy), fixed(std::cos(a) * c.sy)},
                                  glyphs, advances);
        const auto r = spoolhost_test::recordsOf(w);
        platform::gdi::setJournal(t.printer, true);
        t.output.GlyphFont(std::span<const BYTE>(r[0]).subspan(6));
        t.output.GlyphOutline(std::span<const BYTE>(r[1]).subspan(6));
        EXPECT_EQ(count(platform::gdi::journal(t.printer), "ExtTextOutA("), c.device_text ? 1 : 0);
        EXPECT_EQ(GetTextColor(t.printer), text_colour);
        EXPECT_EQ(inkNotOf(t.printer, c.ink), 0);
        const Ink run = inkOf(t.printer);
        t.engine.engine.drawingState.drawing.reset();

        TextFixture reference;
        LOGFONTA lf{};
        std::strcpy(lf.lfFaceName, "Liberation Sans");
        lf.lfHeight = -2048;  // the face's em: its average width in its own units
        HFONT em = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(reference.printer, em);
        TEXTMETRICA units{};
        GetTextMetricsA(reference.printer, &units);
        lf.lfHeight = static_cast<LONG>(std::lround(-50 * c.sy));
        lf.lfWidth = c.sx == c.sy
                         ? 0
                         : static_cast<LONG>(std::lround(units.tmAveCharWidth * c.sx * 50 / 2048));
        lf.lfEscapement = lf.lfOrientation = c.degrees * 10;
        HFONT shaped = CreateFontIndirectA(&lf);
        SelectObject(reference.printer, shaped);
        SetTextAlign(reference.printer, TA_BASELINE);
        SetTextColor(reference.printer, c.ink);
        SetBkMode(reference.printer, TRANSPARENT);
        ExtTextOutA(reference.printer, 100, 300, 0, nullptr, text.data(),
                    static_cast<UINT>(text.size()), pixels.data());
        SelectObject(reference.printer, old);
        DeleteObject(em);
        DeleteObject(shaped);
        const Ink device = inkOf(reference.printer);
        ASSERT_GT(device.total(), 500);
        EXPECT_LE(strays(run, device), device.total() / 50);
        EXPECT_LE(strays(device, run), device.total() / 50);
    }
}
