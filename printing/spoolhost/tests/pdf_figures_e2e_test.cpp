// The figures of a page on every output of the assembled server: bitmaps, arcs, region clips,
// textures, transparent colours and pictures drawn more than once, written from the record
// layouts into one drawing frame (fixture_job.h's byte builder), printed by the real spoolhost
// with jobtool to the PNG printer, the PostScript printer and PDF output, and read back by
// pdftoppm, ghostscript, pdfimages and qpdf. PDF output must draw what the others draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "figure_prints.h"

namespace {

namespace fs = std::filesystem;
namespace fx = spoolhost_fixture;
using namespace figure_prints;
using fx::Frame;
using fx::kClosed;
using fx::kFill;
using fx::kOutline;
using spoolhost_test::near;
using spoolhost_test::pixel;
using spoolhost_test::quoted;
using testing_support::ByteBuilder;
using testing_support::RgbImage;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kYellow = RGB(255, 255, 0), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// The drawing frame's figures, as a case draws them.
using Figures = std::function<void(Frame&)>;

// A place on the page (1/1200 inch from its top left corner) and the colour every output shows
// there.
struct Probe {
    std::int32_t x, y;
    COLORREF colour;
    const char* what;
};

// Pixels of a bitmap's rows, `colours` in quadrants (top left, top right, bottom left, bottom
// right), in format 8 (red, green, blue bytes) or as indexes of format 4.
std::vector<std::uint8_t> quadrants(int side, bool rgb, const std::uint32_t (&values)[4]) {
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint32_t v = values[(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)];
            if (rgb) {
                bits.push_back(GetRValue(v));
                bits.push_back(GetGValue(v));
                bits.push_back(GetBValue(v));
            } else {
                bits.push_back(static_cast<std::uint8_t>(v));
            }
        }
    return bits;
}

// A square bitmap over `box` as code 6 with `first` rows, then code 5 bands of `band` rows
// each, every band repeating the last row of the one before.
void bitmap(Frame& job, fx::Box box, int side, bool rgb, const std::uint32_t (&q)[4], int first,
            int band) {
    const std::uint8_t format = rgb ? 8 : 4;
    const std::size_t row = static_cast<std::size_t>(side) * (rgb ? 3 : 1);
    const std::vector<std::uint8_t> bits = quadrants(side, rgb, q);
    const auto rows = [&](int from, int count) {
        return std::vector<std::uint8_t>(
            bits.begin() + static_cast<std::ptrdiff_t>(row * from),
            bits.begin() + static_cast<std::ptrdiff_t>(row * (from + count)));
    };
    const auto width = static_cast<std::uint32_t>(side);
    bitmapCreate(job, box, width, width, static_cast<std::uint32_t>(first), format, rows(0, first));
    for (int at = first; at < side; at += band - 1) {
        const int count = std::min(band, side - at + 1);
        bitmapContinue(job, width, static_cast<std::uint32_t>(count), format, rows(at - 1, count));
    }
}

// A page's figures, and what every output shows of them.
struct Figure {
    std::string name;
    Figures figures;
    std::vector<Probe> probes;
};

// PNG pages, PostScript output and PDF output.
constexpr unsigned kEveryOutput = kPng | kPostScript | kPdfOutput;

class PdfFiguresEndToEnd : public figure_prints::FigureServer {
protected:
    // The printers' resolution.
    virtual int dpi() const { return 300; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWithPrinters(paper_outputs::printersAt(dpi())));
    }

    // Prints `figures` on `outputs` and reads each page back at 100 dpi.
    std::map<Output, RgbImage> print(const std::string& name, unsigned outputs,
                                     const Figures& figures) {
        return printEverywhere(name, name, outputs, dpi(), paper_outputs::kCheckDpi,
                               figure_prints::fixturePage(figures));
    }

    // Prints a figure on `outputs`, and checks that each shows every probe; answers the PDF
    // file of PDF output.
    fs::path expectEverywhere(const Figure& figure, unsigned outputs = kEveryOutput,
                              int tolerance = 40) {
        const std::map<Output, RgbImage> pages = print(figure.name, outputs, figure.figures);
        for (const auto& [output, page] : pages) {
            SCOPED_TRACE(std::string(nameOf(output)) + " of " + figure.name);
            for (const Probe& probe : figure.probes) {
                const COLORREF seen =
                    pixel(page, paper_outputs::px(probe.x), paper_outputs::px(probe.y));
                EXPECT_TRUE(near(seen, probe.colour, tolerance))
                    << probe.what << ": " << std::hex << seen << " for " << probe.colour;
            }
        }
        return pdfOutputOf(figure.name);
    }

    // `qpdf --check` of a PDF file: what it said, and that it ended with no error or warning.
    static void expectCleanPdf(const fs::path& pdf) {
        const spoolhost_test::ToolRun check = spoolhost_test::run("qpdf --check " + quoted(pdf));
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    }

    // The images `pdfimages -list` finds in a PDF file.
    static int imagesIn(const fs::path& pdf) {
        const spoolhost_test::ToolRun list = spoolhost_test::run("pdfimages -list " + quoted(pdf));
        EXPECT_EQ(list.status, 0) << list.output;
        std::istringstream lines(list.output);
        int images = 0, line_number = 0;
        for (std::string line; std::getline(lines, line);)
            if (++line_number > 2 && !line.empty()) ++images;  // after the two heading lines
        return images;
    }
};

// The quadrants of the bitmaps and where their middles lie in their boxes.
constexpr std::uint32_t kRgbQuadrants[4] = {kRed, kGreen, kBlue, kYellow};
// Default palette indexes: red, green, blue, yellow.
constexpr std::uint32_t kIndexQuadrants[4] = {13, 11, 10, 15};

std::vector<Probe> quadrantProbes(fx::Box b, const char* what) {
    const std::int32_t w = b.right - b.left, h = b.bottom - b.top;
    return {{b.left + w / 4, b.top + h / 4, kRed, what},
            {b.left + 3 * w / 4, b.top + h / 4, kGreen, what},
            {b.left + w / 4, b.top + 3 * h / 4, kBlue, what},
            {b.left + 3 * w / 4, b.top + 3 * h / 4, kYellow, what}};
}

std::vector<Probe> joined(std::vector<std::vector<Probe>> lists) {
    std::vector<Probe> all;
    for (auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Bitmaps that come as code 6 with code 5 bands after it, 24-bit and paletted, each shown
// whole and the right way up.
Figure bandedBitmaps() {
    const fx::Box rgb{1200, 1200, 3600, 3600}, indexed{4800, 1200, 7200, 3600};
    return {
        "banded",
        [=](Frame& job) {
            bitmap(job, rgb, 4, true, kRgbQuadrants, 2, 3);
            bitmap(job, indexed, 8, false, kIndexQuadrants, 3, 3);
        },
        joined({quadrantProbes(rgb, "24-bit bitmap"), quadrantProbes(indexed, "8-bit bitmap")})};
}

// PDF output holds the bitmaps as images.
TEST_F(PdfFiguresEndToEnd, BitmapsInSeveralBandsPrintOnEveryOutput) {
    EXPECT_GE(imagesIn(expectEverywhere(bandedBitmaps())), 2);
}

// The same bitmaps in one band (code 6 alone), as small pictures usually come.
TEST_F(PdfFiguresEndToEnd, BitmapsInOneBandPrintOnEveryOutput) {
    const fx::Box small{1200, 1200, 3600, 3600}, rgb{4800, 1200, 7200, 3600},
        indexed{1200, 4800, 3600, 7200};
    const fs::path pdf = expectEverywhere(
        {"one-band",
         [&](Frame& job) {
             bitmap(job, small, 2, true, kRgbQuadrants, 2, 2);
             bitmap(job, rgb, 4, true, kRgbQuadrants, 4, 2);
             bitmap(job, indexed, 8, false, kIndexQuadrants, 8, 2);
         },
         joined({quadrantProbes(small, "2x2 bitmap"), quadrantProbes(rgb, "4x4 bitmap"),
                 quadrantProbes(indexed, "8x8 bitmap")})});
    EXPECT_GE(imagesIn(pdf), 3);
}

// A filled ellipse: an arc whose start equals its end.
Figure ellipse() {
    return {"ellipse",
            [](Frame& job) {
                job.colour(0, kBlue);
                job.arc(kFill, 2400, 2400, 1200, 600, 0.0f, 0.0f, 0);
            },
            {{2400, 2400, kBlue, "ellipse's middle"},
             {1500, 2400, kBlue, "ellipse's left end"},
             {1400, 1900, kWhite, "outside the ellipse's corner"},
             {2400, 1700, kWhite, "above the ellipse"}}};
}

TEST_F(PdfFiguresEndToEnd, AnEllipsePrintsOnEveryOutput) { expectEverywhere(ellipse()); }

// A closed quarter arc filled: a pie (arc kind 0) inks one quarter of its circle, near its
// centre and near its rim; a chord (arc kind 1) only near the rim. Every output inks the same
// places.
TEST_F(PdfFiguresEndToEnd, PiesAndChordsInkTheSamePlacesOnEveryOutput) {
    struct Case {
        const char* name;
        std::uint16_t kind;
        int near_centre, near_rim;  // quarters inked
    };
    for (const Case c : {Case{"pie", 0, 1, 1}, Case{"chord", 1, 0, 1}}) {
        SCOPED_TRACE(c.name);
        const std::map<Output, RgbImage> pages = print(c.name, kEveryOutput, [&](Frame& job) {
            job.colour(0, kRed);
            job.arc(kFill | kClosed, 3600, 3600, 1200, 1200, 0.0f, 90.0f, c.kind);
        });
        ASSERT_EQ(pages.size(), 3u);
        std::map<Output, std::vector<bool>> inked;
        for (const auto& [output, page] : pages) {
            SCOPED_TRACE(nameOf(output));
            // Each quarter at 500 units from the centre along both axes, then at 800 (inside
            // the circle, beyond the chord).
            std::vector<bool> quarters;
            for (const int d : {500, 800})
                for (const auto& [dx, dy] : {std::pair{1, -1}, {-1, -1}, {-1, 1}, {1, 1}})
                    quarters.push_back(paper_outputs::ink(pixel(
                        page, paper_outputs::px(3600 + dx * d), paper_outputs::px(3600 + dy * d))));
            EXPECT_EQ(std::count(quarters.begin(), quarters.begin() + 4, true), c.near_centre);
            EXPECT_EQ(std::count(quarters.begin() + 4, quarters.end(), true), c.near_rim);
            inked[output] = quarters;
        }
        ASSERT_EQ(inked.size(), 3u);
        EXPECT_EQ(inked[kPostScript], inked[kPng]) << "PostScript against PNG";
        EXPECT_EQ(inked[kPdfOutput], inked[kPng]) << "PDF against PNG";
    }
}

// A region made the clip (codes 8, 39, 36, 41, then 9): a rectangle drawn across it shows only
// inside it; after the clip is popped, a rectangle outside it is drawn whole.
Figure regionClip() {
    return {"clip",
            [](Frame& job) {
                job.record(8, ByteBuilder());
                job.record(39, ByteBuilder());
                job.rect(kFill, {2400, 2400, 3600, 3600});
                job.record(41, ByteBuilder());
                job.colour(0, kRed);
                job.rect(kFill, {1200, 1200, 4800, 4800});
                job.record(9, ByteBuilder());
                job.colour(0, kBlue);
                job.rect(kFill, {1200, 6000, 2400, 7200});
            },
            {{3000, 3000, kRed, "inside the clip"},
             {1800, 1800, kWhite, "outside the clip, above and left"},
             {4200, 4200, kWhite, "outside the clip, below and right"},
             {1800, 6600, kBlue, "after the clip was popped"}}};
}

TEST_F(PdfFiguresEndToEnd, ARegionClipHoldsOnEveryOutput) { expectEverywhere(regionClip()); }

// A texture (code 50) of two colours fills a rectangle with both, never solid black.
TEST_F(PdfFiguresEndToEnd, ATextureFillsOnEveryOutput) {
    // 32 x 32 pixels: the left half red, the right half yellow.
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const COLORREF c = x < 16 ? kRed : kYellow;
            bits.insert(bits.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    const std::map<Output, RgbImage> pages = print("texture", kEveryOutput, [&](Frame& job) {
        job.colour(0, kBlack);
        texture(job, 32, 32, bits);
        job.rect(kFill, {1200, 1200, 6000, 5500});
    });
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& [output, page] : pages) {
        SCOPED_TRACE(nameOf(output));
        int red = 0, yellow = 0, black = 0, all = 0;
        // Above the fixture page's word.
        for (int y = paper_outputs::px(1300); y < paper_outputs::px(5400); ++y)
            for (int x = paper_outputs::px(1300); x < paper_outputs::px(5900); ++x) {
                const COLORREF c = pixel(page, x, y);
                ++all;
                red += GetRValue(c) > 180 && GetGValue(c) < 90 && GetBValue(c) < 90;
                yellow += GetRValue(c) > 180 && GetGValue(c) > 180 && GetBValue(c) < 90;
                black += GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60;
            }
        EXPECT_GT(red, all / 5);
        EXPECT_GT(yellow, all / 5);
        EXPECT_EQ(black, 0);
    }
}

// A pattern (code 29) of stripes: PNG and PostScript show its two colours, PDF output fills the
// area with the fill's colour alone, as it does on purpose.
TEST_F(PdfFiguresEndToEnd, APatternIsPlainColourOnPdfOutputOnly) {
    const std::map<Output, RgbImage> pages = print("pattern", kEveryOutput, [](Frame& job) {
        job.colour(0, kRed);
        job.colour(0, 255, 255, 0, 0, false);
        std::vector<std::uint8_t> stripes;
        for (int row = 0; row < 8; ++row) stripes.push_back(row < 4 ? 0xFF : 0x00);
        jobclient::patternSet(job.job(), fx::kFillSlot, 8, stripes);
        job.rect(kFill, {1200, 1200, 6000, 5500});
    });
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& [output, page] : pages) {
        SCOPED_TRACE(nameOf(output));
        // Pixels of the fill's colour alone, and pixels left white, among all of the area's.
        int plain = 0, white = 0, all = 0;
        for (int y = paper_outputs::px(1300); y < paper_outputs::px(5400); ++y)
            for (int x = paper_outputs::px(1300); x < paper_outputs::px(5900); ++x) {
                const COLORREF c = pixel(page, x, y);
                ++all;
                plain += GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60;
                white += c == kWhite;
            }
        EXPECT_EQ(white, 0);
        if (output == kPdfOutput)
            EXPECT_EQ(plain, all);
        else
            EXPECT_LT(plain, all * 3 / 4);  // the stripes' second colour shows, or blends in
    }
}

// Colours with a transparency over 127 (code 14, or code 15 on an opaque colour), for a fill
// and for a line, draw nothing; opaque figures around them still show.
Figure transparentColours() {
    return {"transparent",
            [](Frame& job) {
                job.colour(0, kRed, 200);
                job.rect(kFill, {1200, 1200, 2400, 2400});
                job.colour(0, kRed);
                job.record(15, ByteBuilder().u8(0).u8(1).u16(255));
                job.rect(kFill, {3600, 1200, 4800, 2400});
                job.colour(2, kBlue, 128);
                job.record(32, ByteBuilder().u8(2).u16(120).u16(120));
                job.rect(kOutline, {1200, 3600, 2400, 4800});
                job.colour(2, kBlue);
                job.record(15, ByteBuilder().u8(2).u8(1).u16(255));
                job.rect(kOutline, {3600, 3600, 4800, 4800});
                // Opaque again: the marker shows.
                job.colour(0, kGreen);
                job.rect(kFill, {6000, 1200, 7200, 2400});
            },
            {{1800, 1800, kWhite, "fill transparent by code 14"},
             {4200, 1800, kWhite, "fill transparent by code 15"},
             {1200, 4200, kWhite, "line transparent by code 14"},
             {3600, 4200, kWhite, "line transparent by code 15"},
             {6600, 1800, kGreen, "opaque marker"}}};
}

TEST_F(PdfFiguresEndToEnd, TransparentColoursDrawNothingOnEveryOutput) {
    expectEverywhere(transparentColours());
}

// One picture fill (code 52) drawn into three rectangles: each shows the picture.
Figure pictureThrice() {
    const std::vector<std::uint8_t> bits = quadrants(8, true, kRgbQuadrants);
    const fx::Box boxes[3] = {
        {1200, 1200, 2400, 2400}, {3600, 1200, 4800, 2400}, {6000, 1200, 7200, 2400}};
    std::vector<Probe> probes;
    for (const fx::Box& b : boxes) {
        const std::vector<Probe> q = quadrantProbes(b, "picture fill");
        probes.insert(probes.end(), q.begin(), q.end());
    }
    return {"picture",
            [=](Frame& job) {
                constexpr std::uint8_t kContained = 3;  // each copy of the picture within its box
                jobclient::bitmapSet(job.job(), fx::kFillSlot, kContained, 0.0f, 8, 8, bits);
                for (const fx::Box& b : boxes) job.rect(kFill, b);
            },
            probes};
}

// The PDF names the picture once among the page's resources.
TEST_F(PdfFiguresEndToEnd, APictureDrawnMoreThanOncePassesQpdf) {
    expectCleanPdf(expectEverywhere(pictureThrice()));
}

// At 1200 dpi the raster printer prints in black and white: PostScript and PDF output carry the
// figures' colours.
class PdfFiguresAt1200Dpi : public PdfFiguresEndToEnd {
protected:
    int dpi() const override { return 1200; }
};

TEST_F(PdfFiguresAt1200Dpi, FiguresPrintOnPostScriptAndPdfOutput) {
    constexpr unsigned kVectorOutputs = kPostScript | kPdfOutput;
    for (const Figure& figure :
         {bandedBitmaps(), ellipse(), regionClip(), transparentColours(), pictureThrice()}) {
        SCOPED_TRACE(figure.name);
        expectCleanPdf(expectEverywhere(figure, kVectorOutputs));
    }
}

}  // namespace
