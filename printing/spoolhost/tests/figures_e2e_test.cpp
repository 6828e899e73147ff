// Figures of the drawing codes on every output of the assembled server: the real spoolhost with
// the printing services loaded, a printer file with a raster printer (PNG pages and its own PDF)
// and a PostScript printer, PDF output where a figure shows there, and jobs written byte by byte
// from the record layouts submitted with jobtool. Each output is read back at 300 dpi by an
// outside program (the PNG pages themselves, pdftoppm, ghostscript) and checked by the colours of
// known boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "paper_outputs.h"
#include "platform/kernel/process.h"
#include "server_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace fx = spoolhost_fixture;
using spoolhost_test::pixel;
using testing_support::ByteBuilder;
using testing_support::RgbImage;

constexpr int kDpi = 300;
constexpr std::uint16_t kFill = 0x2000;
// Bitmap format codes: bytes red, green, blue; one byte a palette index.
constexpr std::uint8_t kRgb24 = 8, kPaletted8 = 4;

// A page length in 1/1200 inch as a pixel of the 300 dpi page.
int px(std::int32_t units) { return units * kDpi / 1200; }

struct Rgb {
    int r, g, b;
};
constexpr Rgb kGreen{0, 160, 0}, kMagenta{200, 0, 200}, kBlack{0, 0, 0}, kGrey{128, 128, 128};
constexpr Rgb kYellow{255, 255, 0}, kTeal{0, 128, 128}, kRed{255, 0, 0}, kBlue{0, 0, 255};

bool near(COLORREF c, Rgb want, int tolerance = 40) {
    return c != spoolhost_test::kNoPixel && std::abs(GetRValue(c) - want.r) <= tolerance &&
           std::abs(GetGValue(c) - want.g) <= tolerance &&
           std::abs(GetBValue(c) - want.b) <= tolerance;
}

std::string describe(COLORREF c) {
    return "(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

// The share of the pixels of a box (1/1200 inch, inset by two pixels) near a colour.
double shareOf(const RgbImage& page, const fx::Box& box, Rgb want) {
    int count = 0, total = 0;
    for (int y = px(box.top) + 2; y < px(box.bottom) - 2; ++y)
        for (int x = px(box.left) + 2; x < px(box.right) - 2; ++x, ++total)
            if (near(pixel(page, x, y), want)) ++count;
    return total == 0 ? 0 : static_cast<double>(count) / total;
}

// How much of a box (1/1200 inch, inset by two pixels) a colour covers: the mean of how far each
// pixel's red lies from white's toward the colour's, so that pixels a reader blends count in
// part.
double coverOf(const RgbImage& page, const fx::Box& box, Rgb want) {
    double sum = 0;
    int total = 0;
    for (int y = px(box.top) + 2; y < px(box.bottom) - 2; ++y)
        for (int x = px(box.left) + 2; x < px(box.right) - 2; ++x, ++total)
            sum += (255.0 - GetRValue(pixel(page, x, y))) / (255.0 - want.r);
    return total == 0 ? 0 : sum / total;
}

// The colour at the centre of a box.
COLORREF centreOf(const RgbImage& page, const fx::Box& box) {
    return pixel(page, px((box.left + box.right) / 2), px((box.top + box.bottom) / 2));
}

// Records of the drawing codes, written from their layouts.
class Figures {
public:
    void colour(std::uint8_t slot, Rgb c, bool foreground = true, std::uint16_t transparency = 0) {
        add(14, ByteBuilder()
                    .u8(slot)
                    .u8(foreground ? 1 : 0)
                    .u16(static_cast<std::uint16_t>(c.r))
                    .u16(static_cast<std::uint16_t>(c.g))
                    .u16(static_cast<std::uint16_t>(c.b))
                    .u16(transparency));
    }
    void rectangle(const fx::Box& b) {
        add(36, ByteBuilder().u16(kFill).i32(b.left).i32(b.top).i32(b.right).i32(b.bottom));
    }
    // Code 6: a bitmap over `box` whose first band holds `rows` of its `height` rows; indexed
    // pixels take the drawing palette.
    void bitmapFirstBand(const fx::Box& box, std::uint32_t width, std::uint32_t height,
                         std::uint32_t rows, std::uint8_t format,
                         const std::vector<std::uint8_t>& bits) {
        ByteBuilder p;
        p.i32(box.left).i32(box.top).i32(box.right).i32(box.bottom);
        p.u32(width).u32(height).u32(rows).u8(format).u32(0);
        p.u16(0).u8(0).u32(static_cast<std::uint32_t>(bits.size())).u16(0).u32(0);  // no list
        p.bytes(bits);
        add(6, p);
    }
    // Code 13: the drawing palette from index 0, four bytes an entry (red, green, blue, flag).
    void palette(const std::vector<std::uint8_t>& entries) {
        add(13,
            ByteBuilder().u8(0).u16(static_cast<std::uint16_t>(entries.size() / 4)).bytes(entries));
    }
    // Code 5: the next band, its first row the last row of the band before.
    void bitmapBand(std::uint32_t width, std::uint32_t rows, std::uint8_t format,
                    const std::vector<std::uint8_t>& bits) {
        ByteBuilder p;
        p.u32(width).u32(rows).u8(format).u8(0).u32(static_cast<std::uint32_t>(bits.size())).u32(0);
        p.bytes(bits);
        add(5, p);
    }
    // Code 50: a texture of the fill slot, or with no picture a cleared one.
    void texture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb) {
        ByteBuilder p;
        p.u8(0).u8(0).u8(0).u8(7).u32(width).u32(height).u8(8).u8(0);
        p.u32(0).u32(static_cast<std::uint32_t>(rgb.size())).bytes(rgb);
        add(50, p);
    }
    // Code 52: a picture fill of the fill slot stretched over each figure (kind 7), or with no
    // picture a cleared one.
    void pictureFill(std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& rgb) {
        ByteBuilder p;
        p.u8(0).u8(7).u32(std::bit_cast<std::uint32_t>(0.0f)).u32(width).u32(height);
        p.u8(8).u8(0).u8(0).u8(0).u16(0).u32(static_cast<std::uint32_t>(rgb.size())).bytes(rgb);
        add(52, p);
    }
    // Code 29: a pattern of the fill slot, `width` pixels wide (a multiple of 8), its rows of
    // width / 8 bytes one after the other.
    void pattern(std::uint32_t width, const std::vector<std::uint8_t>& bits) {
        ByteBuilder p;
        p.u8(0).u32(width).u32(static_cast<std::uint32_t>(bits.size() / (width / 8)));
        p.u8(0).u8(0).bytes(bits);
        add(29, p);
    }
    // Codes 89, 90 and 91: a metafile of `kind` (1 enhanced) over `frame`.
    void metafile(std::uint8_t kind, const fx::Box& frame, const std::vector<std::uint8_t>& bits) {
        ByteBuilder begin;
        begin.u8(kind).i32(frame.left).i32(frame.top).i32(frame.right).i32(frame.bottom);
        begin.u32(static_cast<std::uint32_t>(bits.size()));
        add(89, begin);
        add(90, ByteBuilder().u32(static_cast<std::uint32_t>(bits.size())).bytes(bits));
        add(91, ByteBuilder());
    }

    void add(std::uint8_t code, const ByteBuilder& payload) {
        m_records.emplace_back(code, payload);
    }
    const std::vector<std::pair<std::uint8_t, ByteBuilder>>& records() const { return m_records; }

private:
    std::vector<std::pair<std::uint8_t, ByteBuilder>> m_records;
};

// One Letter page whose drawing frame (1/1200 inch from the page's top left) holds the figures,
// and the fixture's word below them.
void writeJob(const fs::path& path, const std::string& printer, fx::Output output,
              const fs::path& pdf, const Figures& figures) {
    fx::FixturePage page{fx::kLetter};
    page.figures = figures.records();
    fx::FixtureJob::write(path, printer, output, fx::PaperRecords::kBoth, {page}, pdf);
}

// The outputs a page is read back from: the raster printer's PNG pages and PDF, the PostScript
// printer drawn on by the drawing library (printer output) and written by the server's own
// PostScript output, and PDF output.
enum class Output { kPng, kPrinterPdf, kPostScriptPrinter, kPostScriptOutput, kPdfOutput };
const char* nameOf(Output o) {
    switch (o) {
        case Output::kPng:
            return "PNG";
        case Output::kPrinterPdf:
            return "the printer's PDF";
        case Output::kPostScriptPrinter:
            return "the PostScript printer";
        case Output::kPostScriptOutput:
            return "PostScript output";
        case Output::kPdfOutput:
            return "PDF output";
    }
    return "";
}
const std::vector<Output> kPrinters{Output::kPng, Output::kPrinterPdf, Output::kPostScriptPrinter,
                                    Output::kPostScriptOutput};
std::vector<Output> everyOutput() {
    std::vector<Output> all = kPrinters;
    all.push_back(Output::kPdfOutput);
    return all;
}

class FiguresEndToEnd : public spoolhost_e2e::ServerEndToEnd {
public:
    using ServerEndToEnd::logText;

    void SetUp() override {
        // The printers print at m_dpi; pages are read back at 300 dpi whatever it is.
        const std::string resolution =
            "[[" + std::to_string(m_dpi) + ", " + std::to_string(m_dpi) + "]]";
        const std::string letter = R"([{"id": 1, "name": "Letter", "size": [2159, 2794]}])";
        std::ofstream(m_env.path() / "printers.json") << R"({"default": "Raster", "printers": [
          {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
           "resolutions": )" + resolution + R"(, "papers": )" +
                                                             letter + R"(,
           "output": {"folder": "out", "formats": ["png", "pdf"]}},
          {"name": "PostScript", "kind": "postscript", "port": "spool:ps",
           "resolutions": )" + resolution + R"(, "papers": )" +
                                                             letter +
                                                             R"(, "output": {"folder": "out"}}]})";
        ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    }

    int submitAndWait(const fs::path& file) {
        const fs::path answer = m_env.path() / ("answer-" + file.filename().string());
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, {"submit", file.string(), "--wait"},
                                                {answer, false});
        if (!pid) return -1;
        const auto status = platform::waitForProgram(*pid, 300000);
        return status ? *status : -1;
    }

    // The page `figures` print on each of `outputs`, as an outside program reads it at 300 dpi.
    std::map<Output, RgbImage> printEverywhere(const std::string& name, const Figures& figures,
                                               const std::vector<Output>& outputs) {
        std::map<Output, RgbImage> pages;
        const auto wanted = [&](Output o) {
            return std::find(outputs.begin(), outputs.end(), o) != outputs.end();
        };
        const auto read = [&](Output output, fx::Output kind, const fs::path& pdf) {
            if (!wanted(output)) return;
            const fs::path work =
                m_env.path() / ("read-" + name + "-" + std::to_string(int(output)));
            const paper_outputs::Rendered r =
                paper_outputs::readBack(kind, m_dpi, m_env.out(), pdf, work, kDpi);
            EXPECT_EQ(r.problem, "") << nameOf(output);
            EXPECT_EQ(r.pages.size(), 1u) << nameOf(output);
            if (r.pages.size() == 1) pages[output] = r.pages[0];
        };
        struct Run {
            Output first;
            const char* printer;
            fx::Output kind;
        };
        for (const Run run : {Run{Output::kPng, "Raster", fx::Output::kPrinter},
                              Run{Output::kPostScriptPrinter, "PostScript", fx::Output::kPrinter},
                              Run{Output::kPostScriptOutput, "PostScript", fx::Output::kPostScript},
                              Run{Output::kPdfOutput, "Raster", fx::Output::kPdf}}) {
            if (!wanted(run.first) && !(run.first == Output::kPng && wanted(Output::kPrinterPdf)))
                continue;
            fs::remove_all(m_env.out());
            const std::string tag = name + "-" + std::to_string(int(run.first));
            const fs::path job = m_env.path() / (tag + ".job");
            const fs::path pdf = m_env.path() / (tag + ".pdf");
            writeJob(job, run.printer, run.kind, pdf, figures);
            EXPECT_EQ(submitAndWait(job), 0) << logText();
            switch (run.first) {
                case Output::kPng: {
                    read(Output::kPng, fx::Output::kPrinter, {});
                    const auto documents = paper_outputs::sortedFiles(m_env.out(), ".pdf");
                    EXPECT_EQ(documents.size(), 1u);
                    if (documents.size() == 1)
                        read(Output::kPrinterPdf, fx::Output::kPdf, documents[0]);
                    break;
                }
                case Output::kPdfOutput:
                    read(Output::kPdfOutput, fx::Output::kPdf, pdf);
                    break;
                default:
                    read(run.first, fx::Output::kPostScript, {});
                    break;
            }
        }
        return pages;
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
const std::vector<Output> kAt1200{Output::kPostScriptPrinter, Output::kPostScriptOutput,
                                  Output::kPdfOutput};

// A bitmap's pixels in quadrants: its width × height pixels in four colours, top left, top
// right, bottom left, bottom right, as RGB bytes or, with `indexes`, as palette indexes 0 to 3.
std::vector<std::uint8_t> quadrants(std::uint32_t width, std::uint32_t height, const Rgb (&c)[4],
                                    bool indexes = false) {
    std::vector<std::uint8_t> bits;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const int q = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            if (indexes) {
                bits.push_back(static_cast<std::uint8_t>(q));
            } else {
                bits.push_back(static_cast<std::uint8_t>(c[q].r));
                bits.push_back(static_cast<std::uint8_t>(c[q].g));
                bits.push_back(static_cast<std::uint8_t>(c[q].b));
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
void checkBitmaps(FiguresEndToEnd& t, const std::vector<Output>& outputs) {
    const Rgb colours[4] = {kGreen, kMagenta, kBlack, kGrey};
    std::vector<std::uint8_t> palette;
    for (const Rgb& c : colours)
        palette.insert(palette.end(),
                       {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                        static_cast<std::uint8_t>(c.b), 0});
    struct Case {
        const char* what;
        fx::Box box;
    };
    const std::vector<Case> cases{{"2 x 2 RGB in one band", {1200, 1200, 2400, 2400}},
                                  {"4 x 4 RGB in one band", {3000, 1200, 4200, 2400}},
                                  {"8 x 8 paletted in one band", {4800, 1200, 6000, 2400}},
                                  {"2 x 2 RGB in two bands", {1200, 3000, 2400, 4200}}};
    Figures figures;
    figures.bitmapFirstBand(cases[0].box, 2, 2, 2, kRgb24, quadrants(2, 2, colours));
    figures.bitmapFirstBand(cases[1].box, 4, 4, 4, kRgb24, quadrants(4, 4, colours));
    figures.palette(palette);
    figures.bitmapFirstBand(cases[2].box, 8, 8, 8, kPaletted8, quadrants(8, 8, colours, true));
    const std::vector<std::uint8_t> two = quadrants(2, 2, colours);
    figures.bitmapFirstBand(cases[3].box, 2, 2, 1, kRgb24, {two.begin(), two.begin() + 6});
    figures.bitmapBand(2, 2, kRgb24, two);

    for (const auto& [output, page] : t.printEverywhere("bitmaps", figures, outputs)) {
        for (const Case& c : cases)
            for (int q = 0; q < 4; ++q) {
                const COLORREF seen = centreOf(page, quarter(c.box, q));
                EXPECT_TRUE(near(seen, colours[q]))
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
void checkMetafile(FiguresEndToEnd& t, const std::vector<Output>& outputs) {
    const fx::Box frame{2400, 2400, 4800, 4800};
    Figures figures;
    figures.metafile(1, frame, enhancedMetafile());
    for (const auto& [output, page] : t.printEverywhere("emf", figures, outputs)) {
        SCOPED_TRACE(nameOf(output));
        EXPECT_GT(shareOf(page, quarter(frame, 0), kRed), 0.9);
        const COLORREF ellipse = centreOf(page, quarter(frame, 3));
        EXPECT_TRUE(near(ellipse, kBlue)) << describe(ellipse);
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
void checkClearedFills(FiguresEndToEnd& t, const std::vector<Output>& outputs) {
    // A picture of yellow and blue squares, large enough to keep both when a texture is scaled
    // to the device.
    const Rgb squares[4] = {kYellow, kBlue, kBlue, kYellow};
    const std::vector<std::uint8_t> picture = quadrants(16, 16, squares);
    const fx::Box textured{1200, 1200, 2400, 2400}, after_texture{3000, 1200, 4200, 2400},
        after_empty_texture{4800, 1200, 6000, 2400};
    const fx::Box filled{1200, 3000, 2400, 4200}, after_fill{3000, 3000, 4200, 4200},
        after_empty_fill{4800, 3000, 6000, 4200}, marker{6600, 3000, 7800, 4200};
    Figures figures;
    figures.colour(0, kBlack);
    figures.texture(16, 16, picture);
    figures.rectangle(textured);
    figures.texture(0, 16, {});
    figures.rectangle(after_texture);
    figures.texture(16, 16, picture);
    figures.texture(16, 16, {});  // no data
    figures.rectangle(after_empty_texture);
    figures.pictureFill(16, 16, picture);
    figures.rectangle(filled);
    figures.pictureFill(0, 16, {});
    figures.rectangle(after_fill);
    figures.pictureFill(16, 16, picture);
    figures.pictureFill(16, 16, {});  // no data
    figures.rectangle(after_empty_fill);
    figures.colour(0, kBlack);
    figures.rectangle(marker);

    for (const auto& [output, page] : t.printEverywhere("cleared", figures, outputs)) {
        SCOPED_TRACE(nameOf(output));
        if (output != Output::kPdfOutput && output != Output::kPostScriptOutput) {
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
void checkTransparentPattern(FiguresEndToEnd& t, const std::vector<Output>& outputs) {
    const fx::Box box{1200, 1200, 3600, 3600};
    Figures figures;
    figures.colour(0, kYellow);
    figures.rectangle(box);
    figures.colour(0, kTeal);
    figures.colour(0, {255, 255, 255}, false, 255);
    // Vertical stripes of 16 device pixels, wide enough to read back at 300 dpi from a printer
    // of 1200.
    std::vector<std::uint8_t> stripes;
    for (int row = 0; row < 8; ++row) stripes.insert(stripes.end(), {0xFF, 0xFF, 0, 0});
    figures.pattern(32, stripes);
    figures.rectangle(box);
    for (const auto& [output, page] : t.printEverywhere("pattern", figures, outputs)) {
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
void checkHalfPattern(FiguresEndToEnd& t, const std::vector<Output>& outputs) {
    const fx::Box box{1200, 1200, 3600, 3600};
    Figures figures;
    figures.colour(0, kTeal);
    figures.colour(0, {255, 255, 255}, false, 255);
    figures.pattern(8, {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F});
    figures.rectangle(box);
    for (const auto& [output, page] : t.printEverywhere("half", figures, outputs)) {
        SCOPED_TRACE(nameOf(output));
        EXPECT_NEAR(coverOf(page, box, kTeal), 0.5, 0.1);
    }
}

TEST_F(FiguresEndToEnd, ABitmapInOneBandPrintsOnEveryOutput) { checkBitmaps(*this, kPrinters); }

TEST_F(FiguresEndToEnd, AnEnhancedMetafileFillsItsFrameOnEveryOutput) {
    checkMetafile(*this, everyOutput());
}

TEST_F(FiguresEndToEnd, AClearedTextureOrPictureFillIsCleared) {
    checkClearedFills(*this, everyOutput());
}

// PDF output fills a patterned area with its colour; PostScript output's patterns are another
// matter.
TEST_F(FiguresEndToEnd, APatternWithATransparentBackgroundPaintsItsForeground) {
    checkTransparentPattern(*this, {Output::kPng, Output::kPrinterPdf, Output::kPostScriptPrinter});
}

// PDF output fills a patterned area with its colour.
TEST_F(FiguresEndToEnd, AHalfForegroundPatternCoversHalfItsBox) {
    checkHalfPattern(*this, kPrinters);
}

// At 1200 dpi: bitmaps (PDF output's bitmaps are another matter), metafiles, cleared fills and
// patterns, a half-foreground one on both PostScript outputs.
TEST_F(FiguresEndToEndAt1200, EveryFigurePrintsAt1200Dpi) {
    checkBitmaps(*this, {Output::kPostScriptPrinter, Output::kPostScriptOutput});
    checkMetafile(*this, kAt1200);
    checkClearedFills(*this, kAt1200);
    checkTransparentPattern(*this, {Output::kPostScriptPrinter});
    checkHalfPattern(*this, {Output::kPostScriptPrinter, Output::kPostScriptOutput});
}

}  // namespace
