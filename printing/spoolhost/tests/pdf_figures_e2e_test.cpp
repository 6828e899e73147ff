// The figures of a page on every output of the assembled server: bitmaps, arcs, region clips,
// textures, transparent colours and pictures drawn more than once, written from the record
// layouts into one drawing frame (fixture_job.h's byte builder), printed by the real spoolhost
// with jobtool to the PNG printer, the PostScript printer and PDF output, and read back by
// pdftoppm, ghostscript, pdfimages and qpdf. PDF output must draw what the others draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "paper_outputs.h"
#include "platform/kernel/process.h"
#include "server_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace fx = spoolhost_fixture;
using paper_outputs::nameOf;
using spoolhost_test::near;
using spoolhost_test::pixel;
using spoolhost_test::quoted;
using testing_support::ByteBuilder;

constexpr std::uint16_t kFill = 0x2000, kClosed = 0x4000, kOutline = 0x8000;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kYellow = RGB(255, 255, 0), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// The drawing frame's records (code and payload), in the order a case writes them.
struct Frame {
    std::vector<std::pair<std::uint8_t, ByteBuilder>> records;
    void record(std::uint8_t code, const ByteBuilder& payload) {
        records.emplace_back(code, payload);
    }
};
using Figures = std::function<void(Frame&)>;

// A place on the page (1/1200 inch from its top left corner) and the colour every output shows
// there.
struct Probe {
    std::int32_t x, y;
    COLORREF colour;
    const char* what;
};

ByteBuilder f32(ByteBuilder&& b, float v) {
    return std::move(b.u32(std::bit_cast<std::uint32_t>(v)));
}

// Code 14: a colour of slot `slot` (0 fill, 2 line), 8-bit components, with its transparency.
void colour(Frame& job, std::uint8_t slot, COLORREF c, std::uint16_t transparency = 0) {
    job.record(14, ByteBuilder()
                       .u8(slot)
                       .u8(1)
                       .u16(GetRValue(c))
                       .u16(GetGValue(c))
                       .u16(GetBValue(c))
                       .u16(transparency));
}

// Code 36: a rectangle.
void rectangle(Frame& job, std::uint16_t flags, fx::Box b) {
    job.record(36, ByteBuilder().u16(flags).i32(b.left).i32(b.top).i32(b.right).i32(b.bottom));
}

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
    const std::vector<std::uint8_t> head = rows(0, first);
    ByteBuilder p;
    p.i32(box.left).i32(box.top).i32(box.right).i32(box.bottom).i32(side).i32(side).i32(first);
    p.u8(format).u32(0).u16(0).u8(0).u32(static_cast<std::uint32_t>(head.size())).u16(0).u32(0);
    p.bytes(head);
    job.record(6, p);
    for (int at = first; at < side; at += band - 1) {
        const int count = std::min(band, side - at + 1);
        const std::vector<std::uint8_t> more = rows(at - 1, count);
        job.record(5, ByteBuilder()
                          .i32(side)
                          .i32(count)
                          .u8(format)
                          .u8(0)
                          .u32(static_cast<std::uint32_t>(more.size()))
                          .u32(0)
                          .bytes(more));
    }
}

// Code 1: an arc, a full ellipse when start equals end; closed, arc kind 0 is a pie and kind 1 a
// chord.
void arc(Frame& job, std::uint16_t flags, std::int32_t cx, std::int32_t cy, std::int32_t rx,
         std::int32_t ry, float start, float end, std::uint16_t kind) {
    ByteBuilder p;
    p.u16(flags).i32(cx).i32(cy).i32(rx).i32(ry);
    p = f32(std::move(p), start);
    p = f32(std::move(p), end);
    p = f32(std::move(p), 0.0f);
    job.record(1, p.u16(kind));
}

// A page's figures, and what every output shows of them.
struct Figure {
    std::string name;
    Figures figures;
    std::vector<Probe> probes;
};

constexpr fx::Output kEveryOutput[] = {fx::Output::kPrinter, fx::Output::kPostScript,
                                       fx::Output::kPdf};

class PdfFiguresEndToEnd : public spoolhost_e2e::ServerEndToEnd {
protected:
    // The printers' resolution.
    virtual int dpi() const { return 300; }

    void SetUp() override {
        std::ofstream(m_env.path() / "printers.json") << paper_outputs::printersAt(dpi());
        ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    }

    // One letter page whose drawing frame holds `figures`, for the printer of `output`.
    fs::path job(const std::string& name, fx::Output output, const Figures& figures) {
        const fs::path path = m_env.path() / (name + ".job");
        fx::FixturePage page{fx::kLetter};
        Frame frame;
        figures(frame);
        page.figures = std::move(frame.records);
        fx::FixtureJob::write(path, output == fx::Output::kPostScript ? "PostScript" : "Raster",
                              output, fx::PaperRecords::kBoth, {page}, pdfOf(name));
        return path;
    }
    fs::path pdfOf(const std::string& name) const { return m_env.path() / (name + ".pdf"); }

    int submit(const fs::path& file) {
        return run({"submit", file.string(), "--wait"}, 300000,
                   m_env.path() / ("answer-" + file.filename().string()));
    }

    // Prints `figures` on `output` and reads the page back at 100 dpi.
    paper_outputs::Rendered print(const std::string& name, fx::Output output,
                                  const Figures& figures) {
        fs::remove_all(m_env.out());
        const std::string full = name + "-" + nameOf(output);
        EXPECT_EQ(submit(job(full, output, figures)), 0) << logText();
        return paper_outputs::readBack(output, dpi(), m_env.out(), pdfOf(full),
                                       m_env.path() / ("read-" + full));
    }

    // Prints a figure on `outputs`, and checks that each shows every probe; answers the PDF
    // file of PDF output.
    fs::path expectEverywhere(const Figure& figure,
                              std::span<const fx::Output> outputs = kEveryOutput,
                              int tolerance = 40) {
        const std::string& name = figure.name;
        const std::vector<Probe>& probes = figure.probes;
        for (const auto output : outputs) {
            SCOPED_TRACE(std::string(nameOf(output)) + " output of " + name);
            const paper_outputs::Rendered page = print(name, output, figure.figures);
            EXPECT_EQ(page.problem, "");
            if (page.pages.size() != 1) {
                ADD_FAILURE() << page.pages.size() << " pages";
                continue;
            }
            for (const Probe& probe : probes) {
                const COLORREF seen =
                    pixel(page.pages[0], paper_outputs::px(probe.x), paper_outputs::px(probe.y));
                const auto apart = [&](int a, int b) { return std::abs(a - b) > tolerance; };
                EXPECT_FALSE(apart(GetRValue(seen), GetRValue(probe.colour)) ||
                             apart(GetGValue(seen), GetGValue(probe.colour)) ||
                             apart(GetBValue(seen), GetBValue(probe.colour)))
                    << probe.what << ": " << std::hex << seen << " for " << probe.colour;
            }
        }
        return pdfOf(name + "-" + nameOf(fx::Output::kPdf));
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
                colour(job, 0, kBlue);
                arc(job, kFill, 2400, 2400, 1200, 600, 0.0f, 0.0f, 0);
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
        std::vector<std::vector<bool>> inked;
        for (const auto output :
             {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
            SCOPED_TRACE(nameOf(output));
            const paper_outputs::Rendered page = print(c.name, output, [&](Frame& job) {
                colour(job, 0, kRed);
                arc(job, kFill | kClosed, 3600, 3600, 1200, 1200, 0.0f, 90.0f, c.kind);
            });
            EXPECT_EQ(page.problem, "");
            ASSERT_EQ(page.pages.size(), 1u);
            // Each quarter at 500 units from the centre along both axes, then at 800 (inside
            // the circle, beyond the chord).
            std::vector<bool> quarters;
            for (const int d : {500, 800})
                for (const auto& [dx, dy] : {std::pair{1, -1}, {-1, -1}, {-1, 1}, {1, 1}})
                    quarters.push_back(
                        paper_outputs::ink(pixel(page.pages[0], paper_outputs::px(3600 + dx * d),
                                                 paper_outputs::px(3600 + dy * d))));
            EXPECT_EQ(std::count(quarters.begin(), quarters.begin() + 4, true), c.near_centre);
            EXPECT_EQ(std::count(quarters.begin() + 4, quarters.end(), true), c.near_rim);
            inked.push_back(quarters);
        }
        ASSERT_EQ(inked.size(), 3u);
        EXPECT_EQ(inked[1], inked[0]) << "PostScript against PNG";
        EXPECT_EQ(inked[2], inked[0]) << "PDF against PNG";
    }
}

// A region made the clip (codes 8, 39, 36, 41, then 9): a rectangle drawn across it shows only
// inside it; after the clip is popped, a rectangle outside it is drawn whole.
Figure regionClip() {
    return {"clip",
            [](Frame& job) {
                job.record(8, ByteBuilder());
                job.record(39, ByteBuilder());
                rectangle(job, kFill, {2400, 2400, 3600, 3600});
                job.record(41, ByteBuilder());
                colour(job, 0, kRed);
                rectangle(job, kFill, {1200, 1200, 4800, 4800});
                job.record(9, ByteBuilder());
                colour(job, 0, kBlue);
                rectangle(job, kFill, {1200, 6000, 2400, 7200});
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
    const auto run_case = [&](fx::Output output) {
        return print("texture", output, [&](Frame& job) {
            colour(job, 0, kBlack);
            ByteBuilder p;
            p.u8(0).u8(0).u8(0).u8(7).u32(32).u32(32).u8(8).u8(0).u32(0);
            p.u32(static_cast<std::uint32_t>(bits.size())).bytes(bits);
            job.record(50, p);
            rectangle(job, kFill, {1200, 1200, 6000, 5500});
        });
    };
    for (const auto output : {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
        SCOPED_TRACE(nameOf(output));
        const paper_outputs::Rendered page = run_case(output);
        EXPECT_EQ(page.problem, "");
        ASSERT_EQ(page.pages.size(), 1u);
        int red = 0, yellow = 0, black = 0, all = 0;
        // Above the fixture page's word.
        for (int y = paper_outputs::px(1300); y < paper_outputs::px(5400); ++y)
            for (int x = paper_outputs::px(1300); x < paper_outputs::px(5900); ++x) {
                const COLORREF c = pixel(page.pages[0], x, y);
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
    for (const auto output : {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
        SCOPED_TRACE(nameOf(output));
        const paper_outputs::Rendered page = print("pattern", output, [](Frame& job) {
            colour(job, 0, kRed);
            job.record(14, ByteBuilder().u8(0).u8(0).u16(255).u16(255).u16(0).u16(0));
            ByteBuilder p;
            p.u8(0).u32(8).u32(8).u8(0).u8(0);
            for (int row = 0; row < 8; ++row) p.u8(row < 4 ? 0xFF : 0x00);
            job.record(29, p);
            rectangle(job, kFill, {1200, 1200, 6000, 5500});
        });
        EXPECT_EQ(page.problem, "");
        ASSERT_EQ(page.pages.size(), 1u);
        // Pixels of the fill's colour alone, and pixels left white, among all of the area's.
        int plain = 0, white = 0, all = 0;
        for (int y = paper_outputs::px(1300); y < paper_outputs::px(5400); ++y)
            for (int x = paper_outputs::px(1300); x < paper_outputs::px(5900); ++x) {
                const COLORREF c = pixel(page.pages[0], x, y);
                ++all;
                plain += GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60;
                white += c == kWhite;
            }
        EXPECT_EQ(white, 0);
        if (output == fx::Output::kPdf)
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
                colour(job, 0, kRed, 200);
                rectangle(job, kFill, {1200, 1200, 2400, 2400});
                colour(job, 0, kRed);
                job.record(15, ByteBuilder().u8(0).u8(1).u16(255));
                rectangle(job, kFill, {3600, 1200, 4800, 2400});
                colour(job, 2, kBlue, 128);
                job.record(32, ByteBuilder().u8(2).u16(120).u16(120));
                rectangle(job, kOutline, {1200, 3600, 2400, 4800});
                colour(job, 2, kBlue);
                job.record(15, ByteBuilder().u8(2).u8(1).u16(255));
                rectangle(job, kOutline, {3600, 3600, 4800, 4800});
                // Opaque again: the marker shows.
                colour(job, 0, kGreen);
                rectangle(job, kFill, {6000, 1200, 7200, 2400});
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
                ByteBuilder p;
                p.u8(0).u8(3);
                p = f32(std::move(p), 0.0f);
                p.u32(8).u32(8).u8(8).u8(0).u8(0).u8(0).u16(0);
                p.u32(static_cast<std::uint32_t>(bits.size())).bytes(bits);
                job.record(52, p);
                for (const fx::Box& b : boxes) rectangle(job, kFill, b);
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
    constexpr fx::Output kVectorOutputs[] = {fx::Output::kPostScript, fx::Output::kPdf};
    for (const Figure& figure :
         {bandedBitmaps(), ellipse(), regionClip(), transparentColours(), pictureThrice()}) {
        SCOPED_TRACE(figure.name);
        expectCleanPdf(expectEverywhere(figure, kVectorOutputs));
    }
}

}  // namespace
