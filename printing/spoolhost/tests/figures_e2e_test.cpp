// Figures of the drawing codes on every output of the assembled server: the real spoolhost with
// the printing services loaded, a printer file with a raster printer (PNG pages and its own PDF)
// and a PostScript printer, PDF output where a figure shows there, and jobs written byte by byte
// from the record layouts submitted with jobtool. Each output is read back at 300 dpi by an
// outside program (the PNG pages themselves, pdftoppm, ghostscript) and checked by the colours of
// known boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "figure_prints.h"

namespace {

namespace fx = spoolhost_fixture;
using namespace figure_prints;
using fx::Frame;
using fx::kFill;
using spoolhost_test::near;
using spoolhost_test::pixel;
using testing_support::ByteBuilder;
using testing_support::RgbImage;

constexpr int kDpi = 300;
// Bitmap format codes: bytes red, green, blue; one byte a palette index.
constexpr std::uint8_t kRgb24 = 8, kPaletted8 = 4;

// A page length in 1/1200 inch as a pixel of the 300 dpi page.
int px(std::int32_t units) { return units * kDpi / 1200; }

constexpr COLORREF kGreen = RGB(0, 160, 0), kMagenta = RGB(200, 0, 200), kBlack = RGB(0, 0, 0),
                   kGrey = RGB(128, 128, 128);
constexpr COLORREF kYellow = RGB(255, 255, 0), kTeal = RGB(0, 128, 128), kRed = RGB(255, 0, 0),
                   kBlue = RGB(0, 0, 255);
constexpr int kWithin = 40;

// Appended piece by piece: gcc 12 at -O3 takes a chain of + on short strings for an overlapping
// copy.
std::string describe(COLORREF c) {
    std::string text = "(";
    text += std::to_string(GetRValue(c));
    text += ", ";
    text += std::to_string(GetGValue(c));
    text += ", ";
    text += std::to_string(GetBValue(c));
    text += ")";
    return text;
}

// The share of the pixels of a box (1/1200 inch, inset by two pixels) near a colour.
double shareOf(const RgbImage& page, const fx::Box& box, COLORREF want) {
    int count = 0, total = 0;
    for (int y = px(box.top) + 2; y < px(box.bottom) - 2; ++y)
        for (int x = px(box.left) + 2; x < px(box.right) - 2; ++x, ++total)
            if (near(pixel(page, x, y), want, kWithin)) ++count;
    return total == 0 ? 0 : static_cast<double>(count) / total;
}

// How much of a box (1/1200 inch, inset by two pixels) a colour covers: the mean of how far each
// pixel's red lies from white's toward the colour's, so that pixels a reader blends count in
// part.
double coverOf(const RgbImage& page, const fx::Box& box, COLORREF want) {
    double sum = 0;
    int total = 0;
    for (int y = px(box.top) + 2; y < px(box.bottom) - 2; ++y)
        for (int x = px(box.left) + 2; x < px(box.right) - 2; ++x, ++total)
            sum += (255.0 - GetRValue(pixel(page, x, y))) / (255.0 - GetRValue(want));
    return total == 0 ? 0 : sum / total;
}

// The colour at the centre of a box.
COLORREF centreOf(const RgbImage& page, const fx::Box& box) {
    return pixel(page, px((box.left + box.right) / 2), px((box.top + box.bottom) / 2));
}

// Figures of the drawing codes, written from their layouts into a fixture page's drawing frame.
using Figures = std::function<void(Frame&)>;

// The outputs a page is read back from: the raster printer's PNG pages and PDF, the PostScript
// printer drawn on by the drawing library (printer output) and written by the server's own
// PostScript output, and PDF output.
constexpr unsigned kPrinters = kPng | kPrinterPdf | kPostScriptPrinter | kPostScript;

class FiguresEndToEnd : public figure_prints::FigureServer {
public:
    using ServerEndToEnd::logText;

    void SetUp() override {
        // The printers print at m_dpi, the raster printer its PDF too; pages are read back at
        // 300 dpi whatever it is.
        ASSERT_NO_FATAL_FAILURE(
            startWithPrinters(paper_outputs::printersAt(m_dpi, "", /*printer_pdf=*/true)));
    }

    // The page `figures` print on each of `outputs`, as an outside program reads it at 300 dpi.
    std::map<Output, RgbImage> printed(const std::string& name, const Figures& figures,
                                       unsigned outputs) {
        return printEverywhere(name, name, outputs, m_dpi, kDpi,
                               figure_prints::fixturePage(figures));
    }

protected:
    int m_dpi = 300;
};

// The same figures from printers of 1200 dpi: the PostScript printer, PostScript output and PDF
// output (a colour raster page would take 400 MB there).
class FiguresEndToEndAt1200 : public FiguresEndToEnd {
public:
    FiguresEndToEndAt1200() { m_dpi = 1200; }
};
constexpr unsigned kAt1200 = kPostScriptPrinter | kPostScript | kPdfOutput;

// A bitmap's pixels in quadrants: its width × height pixels in four colours, top left, top
// right, bottom left, bottom right, as RGB bytes or, with `indexes`, as palette indexes 0 to 3.
std::vector<std::uint8_t> quadrants(std::uint32_t width, std::uint32_t height,
                                    const COLORREF (&c)[4], bool indexes = false) {
    std::vector<std::uint8_t> bits;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const int q = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            if (indexes) {
                bits.push_back(static_cast<std::uint8_t>(q));
            } else {
                bits.push_back(GetRValue(c[q]));
                bits.push_back(GetGValue(c[q]));
                bits.push_back(GetBValue(c[q]));
            }
        }
    return bits;
}

// The quarter of a box: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
fx::Box quarter(const fx::Box& b, int q) {
    const std::int32_t mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
    return fx::Box{q % 2 ? mx : b.left, q / 2 ? my : b.top, q % 2 ? b.right : mx,
                   q / 2 ? b.bottom : my};
}

// A bitmap sent as one band (code 6 holding all its rows) prints as one sent in several bands:
// 2 × 2 and 4 × 4 RGB bitmaps and an 8 × 8 paletted one scaled to boxes, on the PNG pages, the
// printer's PDF and PostScript.
void checkBitmaps(FiguresEndToEnd& t, unsigned outputs) {
    const COLORREF colours[4] = {kGreen, kMagenta, kBlack, kGrey};
    // Entries of four bytes (red, green, blue, none), set in place.
    std::vector<std::uint8_t> palette(4 * std::size(colours));
    for (std::size_t i = 0; i < std::size(colours); ++i) {
        palette[4 * i] = GetRValue(colours[i]);
        palette[4 * i + 1] = GetGValue(colours[i]);
        palette[4 * i + 2] = GetBValue(colours[i]);
    }
    struct Case {
        const char* what;
        fx::Box box;
    };
    const std::vector<Case> cases{{"2 x 2 RGB in one band", {1200, 1200, 2400, 2400}},
                                  {"4 x 4 RGB in one band", {3000, 1200, 4200, 2400}},
                                  {"8 x 8 paletted in one band", {4800, 1200, 6000, 2400}},
                                  {"2 x 2 RGB in two bands", {1200, 3000, 2400, 4200}}};
    const std::vector<std::uint8_t> two = quadrants(2, 2, colours);
    const Figures figures = [&](Frame& f) {
        bitmapCreate(f, cases[0].box, 2, 2, 2, kRgb24, two);
        bitmapCreate(f, cases[1].box, 4, 4, 4, kRgb24, quadrants(4, 4, colours));
        jobclient::colorSetPalette(f.job(), 0, palette);
        bitmapCreate(f, cases[2].box, 8, 8, 8, kPaletted8, quadrants(8, 8, colours, true));
        bitmapCreate(f, cases[3].box, 2, 2, 1, kRgb24, {two.begin(), two.begin() + 6});
        bitmapContinue(f, 2, 2, kRgb24, two);
    };

    for (const auto& [output, page] : t.printed("bitmaps", figures, outputs)) {
        for (const Case& c : cases)
            for (int q = 0; q < 4; ++q) {
                const COLORREF seen = centreOf(page, quarter(c.box, q));
                EXPECT_TRUE(near(seen, colours[q], kWithin))
                    << nameOf(output) << ": " << c.what << ", quarter " << q << " shows "
                    << describe(seen);
            }
    }
}

// An enhanced metafile: the header (with its picture frame in hundredths of a millimetre and
// a reference device of 1000 pixels to 254 mm each way), a red rectangle over the frame's top
// left quarter and a blue ellipse over its bottom right quarter, in the reference device's
// pixels.
std::vector<std::uint8_t> enhancedMetafile() {
    ByteBuilder records;
    const auto record = [&](std::uint32_t type, const ByteBuilder& params) {
        records.u32(type).u32(static_cast<std::uint32_t>(8 + params.size())).bytes(params.data());
    };
    // Brush 1 red, brush 2 blue (LOGBRUSH: style 0 solid, colour, hatch).
    record(39, ByteBuilder().u32(1).u32(0).u32(0x0000FF).u32(0));
    record(39, ByteBuilder().u32(2).u32(0).u32(0xFF0000).u32(0));
    record(37, ByteBuilder().u32(0x80000008));  // NULL_PEN
    record(37, ByteBuilder().u32(1));
    record(43, ByteBuilder().i32(0).i32(0).i32(500).i32(500));  // EMR_RECTANGLE
    record(37, ByteBuilder().u32(2));
    record(42, ByteBuilder().i32(500).i32(500).i32(1000).i32(1000));  // EMR_ELLIPSE
    record(14, ByteBuilder().u32(0).u32(16).u32(20));                 // EMR_EOF
    ByteBuilder file;
    file.u32(1).u32(88);                                               // EMR_HEADER, its size
    file.i32(0).i32(0).i32(999).i32(999);                              // bounds, pixels
    file.i32(0).i32(0).i32(25400).i32(25400);                          // frame, 0.01 mm
    file.u32(0x464D4520).u32(0x10000);                                 // signature, version
    file.u32(static_cast<std::uint32_t>(88 + records.size())).u32(9);  // bytes, records
    file.u16(3).u16(0).u32(0).u32(0).u32(0);     // handles, reserved, description, palette
    file.i32(1000).i32(1000).i32(254).i32(254);  // reference device: pixels, millimetres
    file.bytes(records.data());
    return file.data();
}

// An enhanced metafile is fitted to its frame on every output, as the same picture is where it
// lands right: its top left quarter red, its bottom right quarter's centre blue, and nothing
// outside the frame.
void checkMetafile(FiguresEndToEnd& t, unsigned outputs) {
    const fx::Box frame{2400, 2400, 4800, 4800};
    const Figures figures = [&](Frame& f) { metafile(f, 1, frame, enhancedMetafile()); };
    for (const auto& [output, page] : t.printed("emf", figures, outputs)) {
        SCOPED_TRACE(nameOf(output));
        EXPECT_GT(shareOf(page, quarter(frame, 0), kRed), 0.9);
        const COLORREF ellipse = centreOf(page, quarter(frame, 3));
        EXPECT_TRUE(near(ellipse, kBlue, kWithin)) << describe(ellipse);
        // Corners of the bottom right quarter lie outside the ellipse; the top right is empty.
        EXPECT_LT(shareOf(page, quarter(frame, 1), kBlue) + shareOf(page, quarter(frame, 1), kRed),
                  0.01);
        // Above the fixture's word, which stands five inches down.
        const paper_outputs::InkBox ink = paper_outputs::inkIn(page, 0, 0, page.width, px(5200));
        ASSERT_FALSE(ink.empty());
        EXPECT_NEAR(ink.left, px(frame.left), 3);
        EXPECT_NEAR(ink.top, px(frame.top), 3);
        EXPECT_NEAR(ink.right, px(frame.right), 3);
        EXPECT_NEAR(ink.bottom, px(frame.bottom), 3);
    }
}

// A texture (code 50) or a picture fill (code 52) cleared by a record without a picture leaves
// the figures after it in the plain colour: every rectangle after the clearing record black,
// whether the record has no width or no data.
void checkClearedFills(FiguresEndToEnd& t, unsigned outputs) {
    // A picture of yellow and blue squares, large enough to keep both when a texture is scaled
    // to the device.
    const COLORREF squares[4] = {kYellow, kBlue, kBlue, kYellow};
    const std::vector<std::uint8_t> picture = quadrants(16, 16, squares);
    const fx::Box textured{1200, 1200, 2400, 2400}, after_texture{3000, 1200, 4200, 2400},
        after_empty_texture{4800, 1200, 6000, 2400};
    const fx::Box filled{1200, 3000, 2400, 4200}, after_fill{3000, 3000, 4200, 4200},
        after_empty_fill{4800, 3000, 6000, 4200}, marker{6600, 3000, 7800, 4200};
    // The texture's records, then the picture fill's: set, a rectangle, cleared by a record
    // without a width, a rectangle, set again, cleared by a record without data, a rectangle.
    using Fill = void (*)(Frame&, std::uint32_t, std::uint32_t, const std::vector<std::uint8_t>&);
    struct Cleared {
        Fill fill;
        fx::Box set, after_no_width, after_no_data;
    };
    const Cleared fills[] = {{fx::texture, textured, after_texture, after_empty_texture},
                             {fx::pictureFill, filled, after_fill, after_empty_fill}};
    const Figures figures = [&](Frame& f) {
        f.colour(0, kBlack);
        for (const Cleared& c : fills) {
            c.fill(f, 16, 16, picture);
            f.rect(kFill, c.set);
            c.fill(f, 0, 16, {});
            f.rect(kFill, c.after_no_width);
            c.fill(f, 16, 16, picture);
            c.fill(f, 16, 16, {});
            f.rect(kFill, c.after_no_data);
        }
        f.colour(0, kBlack);
        f.rect(kFill, marker);
    };

    for (const auto& [output, page] : t.printed("cleared", figures, outputs)) {
        SCOPED_TRACE(nameOf(output));
        if (output != kPdfOutput && output != kPostScript) {
            // The textured rectangle shows its picture (textures of PDF and PostScript output
            // are another matter).
            EXPECT_GT(shareOf(page, textured, kYellow), 0.2);
            EXPECT_GT(shareOf(page, textured, kBlue), 0.2);
        }
        EXPECT_GT(shareOf(page, filled, kYellow), 0.2);
        EXPECT_GT(shareOf(page, filled, kBlue), 0.2);
        for (const fx::Box& plain :
             {after_texture, after_empty_texture, after_fill, after_empty_fill, marker})
            EXPECT_GT(shareOf(page, plain, kBlack), 0.98)
                << "at " << plain.left << ", " << plain.top << ": "
                << describe(centreOf(page, plain));
    }
    // No record was refused as damaged.
    const std::string log = t.logText();
    EXPECT_EQ(log.find("message box"), std::string::npos) << log;
}

// A pattern with a transparent background paints its foreground over what lies under it, on
// every output: a teal hatch of vertical stripes over a yellow box shows both colours, and the
// PostScript printer names no raster operation it left out.
void checkTransparentPattern(FiguresEndToEnd& t, unsigned outputs) {
    const fx::Box box{1200, 1200, 3600, 3600};
    // Vertical stripes of 16 device pixels, wide enough to read back at 300 dpi from a printer
    // of 1200.
    std::vector<std::uint8_t> stripes;
    for (int row = 0; row < 8; ++row) stripes.insert(stripes.end(), {0xFF, 0xFF, 0, 0});
    const Figures figures = [&](Frame& f) {
        f.colour(0, kYellow);
        f.rect(kFill, box);
        f.colour(0, kTeal);
        f.colour(0, 255, 255, 255, 255, false);
        jobclient::patternSet(f.job(), fx::kFillSlot, 32, stripes);
        f.rect(kFill, box);
    };
    for (const auto& [output, page] : t.printed("pattern", figures, outputs)) {
        SCOPED_TRACE(nameOf(output));
        const double teal = shareOf(page, box, kTeal), yellow = shareOf(page, box, kYellow);
        EXPECT_GT(teal, 0.3);
        EXPECT_LT(teal, 0.7);
        EXPECT_GT(yellow, 0.3);
        EXPECT_LT(yellow, 0.7);
    }
    const std::string log = t.logText();
    EXPECT_EQ(log.find("cannot be written"), std::string::npos) << log;
}

// An 8 x 8 pattern of half foreground (squares of four pixels) with a transparent background
// covers half of its box on every output that draws patterns, also where the printer's pixels
// are no larger than the reading's: painted as rectangles of its pixels, the pattern grows on
// the PostScript printer, where ghostscript paints every pixel that a rectangle touches.
void checkHalfPattern(FiguresEndToEnd& t, unsigned outputs) {
    const fx::Box box{1200, 1200, 3600, 3600};
    const Figures figures = [&](Frame& f) {
        f.colour(0, kTeal);
        f.colour(0, 255, 255, 255, 255, false);
        jobclient::patternSet(f.job(), fx::kFillSlot, 8,
                              {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F});
        f.rect(kFill, box);
    };
    for (const auto& [output, page] : t.printed("half", figures, outputs)) {
        SCOPED_TRACE(nameOf(output));
        EXPECT_NEAR(coverOf(page, box, kTeal), 0.5, 0.1);
    }
}

TEST_F(FiguresEndToEnd, ABitmapInOneBandPrintsOnEveryOutput) { checkBitmaps(*this, kPrinters); }

TEST_F(FiguresEndToEnd, AnEnhancedMetafileFillsItsFrameOnEveryOutput) {
    checkMetafile(*this, kEvery);
}

TEST_F(FiguresEndToEnd, AClearedTextureOrPictureFillIsCleared) { checkClearedFills(*this, kEvery); }

// PDF output fills a patterned area with its colour; PostScript output's patterns are another
// matter.
TEST_F(FiguresEndToEnd, APatternWithATransparentBackgroundPaintsItsForeground) {
    checkTransparentPattern(*this, kPng | kPrinterPdf | kPostScriptPrinter);
}

// PDF output fills a patterned area with its colour.
TEST_F(FiguresEndToEnd, AHalfForegroundPatternCoversHalfItsBox) {
    checkHalfPattern(*this, kPrinters);
}

// At 1200 dpi: bitmaps (PDF output's bitmaps are another matter), metafiles, cleared fills and
// patterns, a half-foreground one on both PostScript outputs.
TEST_F(FiguresEndToEndAt1200, EveryFigurePrintsAt1200Dpi) {
    checkBitmaps(*this, kPostScriptPrinter | kPostScript);
    checkMetafile(*this, kAt1200);
    checkClearedFills(*this, kAt1200);
    checkTransparentPattern(*this, kPostScriptPrinter);
    checkHalfPattern(*this, kPostScriptPrinter | kPostScript);
}

}  // namespace
