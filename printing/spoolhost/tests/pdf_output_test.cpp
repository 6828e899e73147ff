// PDF jobs through the PDF translator and publisher onto the real writer; the files are checked
// with qpdf and pdfinfo and rendered with pdftoppm.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/printer_translator.h"
#include "engine_fixture.h"
#include "jobclient/text_records.h"
#include "outside_tools.h"
#include "pdf/pdf_translator.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "testing/png_file.h"
#include "testing/temp_dir.h"
#include "text/font_table.h"
#include "text/output_text.h"
#include "text/paragraph_store.h"
#include "transform_scenes.h"

namespace {

using spoolhost_test::kWhite;
using spoolhost_test::near;
using spoolhost_test::pixel;
using spoolhost_test::quoted;
using spoolhost_test::run;
using spoolhost_test::ToolRun;

using spoolhost::CPDFPublisher;
using spoolhost::CPDFQueueCodeTranslator;
using spoolhost::CPDFSettings;

// A settings payload naming `target` as the output target.
std::vector<BYTE> settingsFor(const std::string& target) {
    std::vector<BYTE> bytes(CPDFSettings::kBlockSize, 0);
    platform::putU32(bytes, CPDFSettings::kStrings + 12, CPDFSettings::kBlockSize);
    for (char16_t c : platform::utf8ToUtf16(target)) platform::appendLittle(bytes, c, 2);
    platform::appendLittle(bytes, 0, 2);
    platform::putU32(bytes, CPDFSettings::kTotalSize, static_cast<DWORD>(bytes.size()));
    return bytes;
}

// A record as the handlers receive it: code, spare byte, length, payload.
std::vector<BYTE> record(BYTE code, std::vector<BYTE> payload) {
    std::vector<BYTE> r = {code, 0};
    platform::appendLittle(r, payload.size(), 4);
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

void handle(CPDFQueueCodeTranslator& t, const std::vector<BYTE>& r) {
    if (auto h = t.GetCodeTable().handler(r[0]))
        h(t, r.data(), 1, static_cast<DWORD>(r.size() - 6));
}

// The paper form of a section record (102): letter, portrait.
std::vector<BYTE> letterForm() {
    std::vector<BYTE> form(344, 0);
    printing::storeLe32(&form[260], 13200);  // length
    printing::storeLe32(&form[264], 10200);  // width
    printing::storeLe32(&form[288], 1);      // portrait
    return form;
}

// A PDF job on a letter page at 1200 dpi: the translator, its publisher and a printer DC.
struct PdfJob : spoolhost_test::EngineFixture {
    testing_support::TempDir dir;
    std::filesystem::path pdf = dir.path() / "out.pdf";
    CPDFPublisher publisher{engine};
    std::unique_ptr<CPDFQueueCodeTranslator> translator;
    HDC dc = nullptr;

    // Letter paper on a printer of `dpi` dots per inch.
    explicit PdfJob(int dpi = 1200) {
        job.pageWidth = 10200;
        job.pageHeight = 13200;
        job.landscape = 0;
        job.orientationCode = 1;
        auto profile = platform::gdi::colourPrinter24();
        profile.logpixels_x = profile.logpixels_y = dpi;
        profile.horz_res = 10200 * dpi / 1200;
        profile.vert_res = 13200 * dpi / 1200;
        profile.physical_offset_x = profile.physical_offset_y = 0;
        dc = platform::gdi::createDeviceDC(profile);
        translator = std::make_unique<CPDFQueueCodeTranslator>(engine, publisher);
    }
    ~PdfJob() {
        translator.reset();
        DeleteDC(dc);
    }
    PdfJob(const PdfJob&) = delete;
    PdfJob& operator=(const PdfJob&) = delete;

    CDKBASE& device() { return *translator->GetGraphicsInterface(); }

    // Document start, one page drawn by `draw`, document end; the publisher's Close result.
    template <class Draw>
    int print(Draw draw) {
        engine.engineSettings.PdfSettings().Load(settingsFor(pdf.string()));
        if (translator->BeginDocument() == 0) return -1;
        auto* gi = dynamic_cast<spoolhost::CGraphicsInterface*>(translator->GetGraphicsInterface());
        EXPECT_NE(gi->SetUp({dc, 0, 0}, spoolhost::kColourModeColour), 0);
        auto& table = translator->GetCodeTable();
        table.beginDocument(*translator, 0);
        handle(*translator, record(102, letterForm()));
        table.pageBegin(*translator);
        handle(*translator, record(65, std::vector<BYTE>(26, 0)));
        draw(device());
        handle(*translator, record(70, {}));
        table.pageEnd(*translator);
        table.documentEnd(*translator);
        return translator->EndDocument() != 0 && std::filesystem::exists(pdf) ? 1 : 0;
    }

    // The page rendered at 72 dpi (one pixel per point).
    testing_support::RgbImage render() {
        const auto stem = dir.path() / "page";
        EXPECT_EQ(run("pdftoppm -r 72 -png -singlefile " + quoted(pdf) + " " + quoted(stem)).status,
                  0);
        return testing_support::readRgbPng(stem.string() + ".png")
            .value_or(testing_support::RgbImage{});
    }
};

void fillColour(CDKBASE& d, unsigned short r, unsigned short g, unsigned short b, BYTE slot) {
    d.ColorSetRgbt(r, g, b, 0, 1, slot, 0);
}

TEST(PdfOutput, FiguresLandWhereThePageHasThem) {
    PdfJob job;
    ASSERT_EQ(job.print([](CDKBASE& d) {
        // A red square one inch from the top-left corner.
        fillColour(d, 255, 0, 0, DKSLOT_FILL);
        d.RectSqr(DKPRIM_FILL, 1200, 1200, 2400, 2400);
        // A blue rule three inches down, 1/10 inch thick.
        fillColour(d, 0, 0, 255, DKSLOT_LINE);
        d.LineRect(1200, 3600, 6000, 3720, 1);
        // A green rounded rectangle beside the square.
        fillColour(d, 0, 255, 0, DKSLOT_FILL);
        d.RectRnd(DKPRIM_FILL, 3600, 1200, 6000, 2400, 400, 400);
        // A 16-bit colour: the high bytes.
        d.ColorSet16Flag(1);
        fillColour(d, 0x8000, 0xFF00, 0x0000, DKSLOT_FILL);
        d.RectSqr(DKPRIM_FILL, 1200, 6000, 2400, 7200);
    }),
              1);
    const ToolRun check = run("qpdf --check " + quoted(job.pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    const ToolRun info = run("pdfinfo " + quoted(job.pdf));
    EXPECT_NE(info.output.find("612 x 792 pts"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Creator:         spoolhost"), std::string::npos) << info.output;

    const auto page = job.render();
    ASSERT_EQ(page.width, 612);
    EXPECT_TRUE(near(pixel(page, 108, 108), RGB(255, 0, 0)));
    EXPECT_TRUE(near(pixel(page, 108, 792 - 108), kWhite));  // not upside down
    EXPECT_TRUE(near(pixel(page, 200, 219), RGB(0, 0, 255)));
    EXPECT_TRUE(near(pixel(page, 200, 226), kWhite));
    EXPECT_TRUE(near(pixel(page, 288, 108), RGB(0, 255, 0)));
    EXPECT_TRUE(near(pixel(page, 217, 73), kWhite));  // the rounded corner
    EXPECT_TRUE(near(pixel(page, 108, 396), RGB(0x80, 0xFF, 0)));
}

// Colour maps act on PDF output's colours as on the other outputs': blue through a map that turns
// every value over is yellow; without the map, blue again.
TEST(PdfOutput, ColoursGoThroughTheColourMaps) {
    PdfJob job;
    ASSERT_EQ(job.print([](CDKBASE& d) {
        unsigned char over[256];
        for (int i = 0; i < 256; ++i) over[i] = static_cast<unsigned char>(255 - i);
        d.ColorSetDIX(over, nullptr, nullptr, 0);
        fillColour(d, 0, 0, 255, DKSLOT_FILL);
        d.RectSqr(DKPRIM_FILL, 1200, 1200, 2400, 2400);
        d.ColorSetDIX(nullptr, nullptr, nullptr, 0);
        d.RectSqr(DKPRIM_FILL, 3600, 1200, 4800, 2400);
    }),
              1);
    const auto page = job.render();
    ASSERT_EQ(page.width, 612);
    EXPECT_TRUE(near(pixel(page, 108, 108), RGB(255, 255, 0)));
    EXPECT_TRUE(near(pixel(page, 252, 108), RGB(0, 0, 255)));
}

// Each gradient kind keeps its form. With the centre in the middle of the square, a linear one
// at angle 0 has its first colour along the middle row and its last at the top and bottom; a
// rectangular one (kinds 2 and 7 to 10) has its first colour in the middle and its last at every
// side.
TEST(PdfOutput, GradientsKeepTheirForm) {
    struct Case {
        BYTE kind;
        bool rectangular;
    };
    auto red = [](COLORREF c) { return GetRValue(c) > 200 && GetBValue(c) < 60; };
    auto blue = [](COLORREF c) { return GetBValue(c) > 200 && GetRValue(c) < 60; };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{8, true}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        PdfJob job;
        ASSERT_EQ(job.print([&](CDKBASE& d) {
            const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
            const unsigned short bands = 16;
            d.ColorSetGradient(c.kind, colours, 2, &bands, 0.0f, 0x8000, 0x8000, 0, nullptr,
                               DKSLOT_FILL);
            d.RectSqr(DKPRIM_FILL, 1200, 1200, 3600, 3600);
        }),
                  1);
        const auto page = job.render();
        ASSERT_EQ(page.width, 612);
        // The square spans 72 to 216 points; samples just inside its sides.
        EXPECT_TRUE(red(pixel(page, 144, 144)));
        EXPECT_TRUE(blue(pixel(page, 144, 76)));
        EXPECT_EQ(blue(pixel(page, 76, 144)), c.rectangular);
        EXPECT_EQ(blue(pixel(page, 212, 144)), c.rectangular);
    }
}

// A filled shape's path ends with its fill: a line drawn after it strokes only itself, and
// each segment of a line drawn point by point is stroked once.
TEST(PdfOutput, ALineAfterAFilledShapeStrokesOnlyItself) {
    PdfJob job;
    ASSERT_EQ(job.print([](CDKBASE& d) {
        fillColour(d, 255, 0, 0, DKSLOT_FILL);
        std::array<tagWTFMPOINT, 3> triangle = {{{1200, 1200}, {4800, 1200}, {3000, 4800}}};
        d.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, triangle.data(), 3);
        fillColour(d, 0, 0, 255, DKSLOT_LINE);
        d.MoveTo(1200, 7200);
        d.LineTo(6000, 7200);
        d.LineTo(6000, 9600);
    }),
              1);
    const auto qdf = job.dir.path() / "page.qdf";
    ASSERT_EQ(
        run("qpdf --qdf --object-streams=disable " + quoted(job.pdf) + " " + quoted(qdf)).status,
        0);
    std::ifstream in(qdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every path that is stroked, from the operator before it that is not a path operator.
    std::vector<std::string> strokes;
    for (std::size_t at = text.find(" S"); at != std::string::npos; at = text.find(" S", at + 2)) {
        const std::size_t start = text.find_last_of("QqfFdMwjJG*", at - 1);
        strokes.push_back(text.substr(start + 1, at - start - 1));
    }
    ASSERT_EQ(strokes.size(), 2u) << text;
    for (const std::string& path : strokes) {
        std::size_t moves = 0, lines = 0;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            moves += path.compare(i, 2, " m") == 0;
            lines += path.compare(i, 2, " l") == 0;
        }
        EXPECT_EQ(moves, 1u) << path;
        EXPECT_EQ(lines, 1u) << path;
    }
}

// A figure under a transform pushed and popped again leaves the transform of the figures after
// it as it was: also a transform so small that the drawing library cannot invert it, and one that
// cannot be inverted at all, whose figure has no area and is not drawn. A viewport set under the
// latter leaves no room to draw in, even once the transform is set back, until the pop.
TEST(PdfOutput, ATinyTransformPoppedAgainLeavesTheRestOfThePageInPlace) {
    struct Case {
        const char* name;
        int dpi;
        float scale;
        bool viewport;
    };
    for (const Case& c :
         {Case{"1/2000 at 1200 dpi", 1200, 1.0f / 2000, false},
          Case{"1/2000 at 300 dpi", 300, 1.0f / 2000, false}, Case{"1e-20", 1200, 1e-20f, false},
          Case{"0", 1200, 0.0f, false}, Case{"0, a viewport, set back", 1200, 0.0f, true}}) {
        SCOPED_TRACE(c.name);
        PdfJob job(c.dpi);
        ASSERT_EQ(job.print([&](CDKBASE& d) {
            spoolhost_test::drawAfterATinyTransform(d, c.scale, c.viewport);
        }),
                  1);
        const auto page = job.render();
        ASSERT_EQ(page.width, 612);
        EXPECT_TRUE(near(pixel(page, 108, 108), RGB(255, 0, 0)));
        EXPECT_TRUE(near(pixel(page, 252, 108), RGB(0, 0, 255)));
        EXPECT_TRUE(near(pixel(page, 108, 396), RGB(0, 0, 255)));
        EXPECT_TRUE(near(pixel(page, 252, 252), kWhite));  // no green square
    }
}

// Two rows of two pixels: red over blue, and grey black over white.
const std::vector<BYTE> kRedOverBlue = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
const std::vector<BYTE> kBlackOverWhite = {0, 0, 255, 255};

// The bitmaps land alike on a printer of any resolution, whether the job's page units are the
// device's (units code 2) or not.
TEST(PdfOutput, BitmapsLandUprightWhereTheyWerePlaced) {
    for (const auto& [dpi, units] : {std::pair{1200, 0}, {300, 0}, {300, 2}}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi, units code " + std::to_string(units));
        PdfJob job(dpi);
        job.job.unitsCode = static_cast<BYTE>(units);
        const auto place = [](CDKBASE& d, DKLONG x, BYTE format, const std::vector<BYTE>& bits) {
            void* handle = nullptr;
            ASSERT_EQ(d.BitmapCreate(x, 8400, x + 1200, 9600, 2, 2, format, 0, bits.data(), &handle,
                                     nullptr, 0, nullptr, nullptr),
                      0);
            EXPECT_EQ(d.BitmapPut(handle, nullptr), 0);
            d.BitmapDelete(handle);
        };
        ASSERT_EQ(job.print([&place](CDKBASE& d) {
            place(d, 1200, DKBMF_RGB24, kRedOverBlue);
            place(d, 3600, DKBMF_GRAY8, kBlackOverWhite);
        }),
                  1);
        EXPECT_EQ(run("qpdf --check " + quoted(job.pdf)).status, 0);
        const auto page = job.render();
        ASSERT_EQ(page.width, 612);
        EXPECT_TRUE(near(pixel(page, 108, 515), RGB(255, 0, 0)));
        EXPECT_TRUE(near(pixel(page, 108, 565), RGB(0, 0, 255)));
        EXPECT_TRUE(near(pixel(page, 108, 495), kWhite));
        // Grey rows go out as 8-bit grey (read as 24-bit they would be neither black nor white).
        EXPECT_TRUE(near(pixel(page, 252, 515), RGB(0, 0, 0)));
        EXPECT_TRUE(near(pixel(page, 252, 565), kWhite));
    }
}

// A bitmap turned by 30 degrees fills the box around it, where a mask marks its own pixels: the
// corners of the box outside it stay white on a printer of any resolution, whether the job's page
// units are the device's (units code 2) or not. The inch square turned about (2, 2) inches
// reaches 49 points from its middle along the axes; its box's corners 45 points out lie outside
// it.
TEST(PdfOutput, ATurnedBitmapLeavesTheCornersOfItsBoxWhite) {
    for (const auto& [dpi, units] : {std::pair{1200, 0}, {300, 0}, {300, 2}}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi, units code " + std::to_string(units));
        PdfJob job(dpi);
        job.job.unitsCode = static_cast<BYTE>(units);
        ASSERT_EQ(job.print([](CDKBASE& d) {
            d.TfmTranslate(1, 0, 2400.0, 2400.0);
            d.TfmRotateAngle(1, 0, 30.0f);
            EXPECT_EQ(d.BitmapCreateChunk(-600, -600, 600, 600, 2, 2, 2, DKBMF_RGB24, 0,
                                          kRedOverBlue.data(), nullptr, 0, nullptr),
                      0);
        }),
                  1);
        EXPECT_EQ(run("qpdf --check " + quoted(job.pdf)).status, 0);
        const auto page = job.render();
        ASSERT_EQ(page.width, 612);
        EXPECT_FALSE(near(pixel(page, 144, 144), kWhite));
        for (const auto& [x, y] : {std::pair{99, 99}, {189, 99}, {99, 189}, {189, 189}})
            EXPECT_TRUE(near(pixel(page, x, y), kWhite)) << x << ", " << y;
    }
}

// Setting the clip replaces the clip in force, also one set before a second push, and each pop
// brings back the clip below it: a red square under the second clip shows all of that clip, a
// blue strip after the first pop only the first clip's part, and a band after the second pop
// all of itself.
TEST(PdfOutput, AClipSetAfterASecondPushReplacesTheFirst) {
    for (const int dpi : {1200, 300}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        PdfJob job(dpi);
        ASSERT_EQ(job.print([](CDKBASE& d) {
            const auto clip = [&d](DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
                d.RgnOpen();
                d.RectSqr(DKPRIM_FILL, x1, y1, x2, y2);
                d.RgnSetClip();
            };
            fillColour(d, 255, 0, 0, DKSLOT_FILL);
            d.ClipPush();
            clip(1200, 1200, 2400, 2400);
            d.ClipPush();
            clip(1800, 1800, 3000, 3000);
            d.RectSqr(DKPRIM_FILL, 1200, 1200, 3600, 3600);
            d.ClipPop();
            fillColour(d, 0, 0, 255, DKSLOT_FILL);
            d.RectSqr(DKPRIM_FILL, 1200, 1200, 3600, 1800);
            d.ClipPop();
            d.RectSqr(DKPRIM_FILL, 1200, 4200, 3600, 4800);
        }),
                  1);
        EXPECT_EQ(run("qpdf --check " + quoted(job.pdf)).status, 0);
        const auto page = job.render();
        ASSERT_EQ(page.width, 612);
        EXPECT_TRUE(near(pixel(page, 126, 126), RGB(255, 0, 0)));  // in both clips
        EXPECT_TRUE(near(pixel(page, 162, 162), RGB(255, 0, 0)));  // in the second only
        EXPECT_TRUE(near(pixel(page, 90, 126), kWhite));           // in the first only
        EXPECT_TRUE(near(pixel(page, 200, 200), kWhite));          // in neither
        EXPECT_TRUE(near(pixel(page, 108, 90), RGB(0, 0, 255)));
        EXPECT_TRUE(near(pixel(page, 180, 90), kWhite));
        EXPECT_TRUE(near(pixel(page, 200, 270), RGB(0, 0, 255)));
    }
}

// A texture's tiles are as large on the page whatever the printer's resolution and whether the
// device counts its pixels or the page's own 1/1200 inch (units code 2): a picture of 16 pixels
// comes out about 12 points wide, its left half red and its right half blue.
TEST(PdfOutput, TextureTilesKeepTheirSizeAtEveryResolution) {
    std::vector<BYTE> bits;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            bits.insert(bits.end(), {BYTE(x < 8 ? 255 : 0), 0, BYTE(x < 8 ? 0 : 255)});
    for (const auto& [dpi, units] : {std::pair{100, 2}, {300, 2}, {100, 0}, {300, 0}}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi, units code " + std::to_string(units));
        PdfJob job(dpi);
        job.job.unitsCode = static_cast<BYTE>(units);
        job.job.pageResolutionX = job.job.pageResolutionY = dpi;
        ASSERT_EQ(job.print([&bits](CDKBASE& d) {
            ASSERT_EQ(
                d.TextureCreateAndSet(0, 0x0107, 16, 16, DKBMF_RGB24, 0, bits.data(), nullptr, 0),
                0);
            d.RectSqr(0x2000, 1200, 1200, 3600, 3600);
        }),
                  1);
        const auto page = job.render();
        ASSERT_EQ(page.width, 612);
        // The first tile from the square's left edge at 72 points, then the next one's red.
        EXPECT_TRUE(near(pixel(page, 74, 100), RGB(255, 0, 0)));
        EXPECT_TRUE(near(pixel(page, 80, 100), RGB(0, 0, 255)));
        EXPECT_TRUE(near(pixel(page, 86, 100), RGB(255, 0, 0)));
    }
}

// An enhanced metafile of one red rectangle filling its frame.
std::vector<BYTE> redMetafile() {
    const RECT frame{0, 0, 1000, 1000};  // 0.01 mm
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 100, 100};
    FillRect(recorder, &all, red);
    DeleteObject(red);
    HENHMETAFILE metafile = CloseEnhMetaFile(recorder);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(metafile, 0, nullptr));
    GetEnhMetaFileBits(metafile, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(metafile);
    return bytes;
}

spoolhost::MetafileBlock metafileBlock(std::vector<BYTE> bits, LONG x1, LONG y1, LONG x2, LONG y2) {
    spoolhost::MetafileBlock block;
    block.open = true;
    block.kind = 1;
    block.x1 = x1, block.y1 = y1, block.x2 = x2, block.y2 = y2;
    block.written = static_cast<DWORD>(bits.size());
    block.bits = std::move(bits);
    return block;
}

TEST(PdfOutput, MetafilesBecomeImagesOverTheirFrame) {
    PdfJob job;
    ASSERT_EQ(job.print([&job](CDKBASE&) {
        job.translator->DrawingState().metafile =
            metafileBlock(redMetafile(), 1200, 1200, 2400, 2400);
        handle(*job.translator, record(91, {}));
        // A frame whose bitmap would pass 64 megapixels is refused, and nothing is drawn.
        job.translator->DrawingState().metafile =
            metafileBlock(redMetafile(), 0, 0, 1200 * 1000, 1200 * 1000);
        handle(*job.translator, record(91, {}));
    }),
              1);
    EXPECT_EQ(job.services.errors, std::vector<DWORD>{spoolhost::kMessageMetafileStep});
    // The report names the call that could not be made.
    EXPECT_EQ(job.services.extras,
              (std::vector<std::pair<std::string, bool>>{{"CreateDIBSection", true}}));
    const auto page = job.render();
    ASSERT_EQ(page.width, 612);
    EXPECT_TRUE(near(pixel(page, 108, 108), RGB(255, 0, 0)));
    EXPECT_TRUE(near(pixel(page, 108, 160), kWhite));
    EXPECT_TRUE(near(pixel(page, 300, 300), kWhite));
}

TEST(PdfOutput, AJobWithoutATargetWritesNothing) {
    PdfJob job;
    ASSERT_EQ(job.print([](CDKBASE& d) { d.RectSqr(DKPRIM_FILL, 0, 0, 100, 100); }), 1);
    const auto written = std::filesystem::file_size(job.pdf);
    // The next job sends no PDF options: it must not write over the last job's file.
    job.engine.engineSettings.ResetJobInputs();
    EXPECT_EQ(job.translator->BeginDocument(), 0);
    EXPECT_EQ(std::filesystem::file_size(job.pdf), written);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(job.dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(PdfOutput, ColoursUseTheCommonRecordLayout) {
    PdfJob job;
    job.engine.engineSettings.PdfSettings().Load(settingsFor(job.pdf.string()));
    ASSERT_EQ(job.translator->BeginDocument(), 1);
    auto* gi = dynamic_cast<spoolhost::CGraphicsInterface*>(job.translator->GetGraphicsInterface());
    ASSERT_NE(gi->SetUp({job.dc, 0, 0}, spoolhost::kColourModeColour), 0);
    // Slot 2 (the line) at byte 6, foreground at byte 7, then red, green, blue, transparency.
    const auto rgbt = record(14, {DKSLOT_LINE, 1, 10, 0, 20, 0, 30, 0, 0, 0});
    const spoolhost::QueueCodeHandler outputs[] = {
        job.translator->GetCodeTable().handler(14),
        spoolhost::CPrinterQueueCodeTranslator::PrinterTable().handler(14)};
    for (const auto handler : outputs) {
        job.device().ColorSetRgbt(0, 0, 0, 0, 1, DKSLOT_LINE, 0);
        handler(*job.translator, rgbt.data(), 1, 10);
        unsigned char r = 0, g = 0, b = 0, t = 0;
        job.device().ColorQueryRgbt8(&r, &g, &b, &t, 1, DKSLOT_LINE);
        EXPECT_EQ(r, 10);
        EXPECT_EQ(g, 20);
        EXPECT_EQ(b, 30);
    }
    job.translator->EndDocument();
}

// A PDF job that measures on its 1200 dpi printer, with font 1 defined: Liberation Sans at
// 600/3600 inch, turned by `escapement`.
struct PdfTextJob : PdfJob {
    platform::fonts::UniqueTztDocument document{platform::fonts::tztNewDocument(dc)};
    spoolhost::CFontTable fonts{engine};

    explicit PdfTextJob(std::int32_t escapement = 0) {
        job.printerDC = dc;
        job.pageResolutionX = job.pageResolutionY = 1200;
        EXPECT_TRUE(platform::fonts::tztdocAssociateDevice(document.get(), "Laser", dc));
        fonts.SetDocument(document.get());
        engine.fontTable = &fonts;
        jobclient::JobFileWriter w;
        const std::size_t head = w.bytes().size();
        jobclient::text::fontDefine(w, {.identifier = 1,
                                        .face = "Liberation Sans",
                                        .height = -600,
                                        .size = 600,
                                        .escapement = escapement});
        EXPECT_EQ(fonts.DefineFont(0, std::span(w.bytes()).subspan(head)), 1);
    }
    ~PdfTextJob() { engine.fontTable = nullptr; }
};

TEST(PdfOutput, TextGoesAsGlyphRunsOfEmbeddedFaces) {
    PdfTextJob job;
    auto& fonts = job.fonts;
    fonts.SelectOutputFont(1, 1);
    ASSERT_NE(fonts.CurrentFont(), nullptr);
    ASSERT_EQ(fonts.CurrentFont()->logFont.lfHeight, -200);  // 12 points on the printer
    // The face's own advances at 200 units to the em, so that the glyphs neither overlap nor
    // drift apart.
    platform::fonts::FontRequest request;
    request.face_name = "Liberation Sans";
    request.height = -200;
    auto face = platform::fonts::Font::open(request);
    ASSERT_TRUE(face);
    spoolhost::ParagraphStore paragraph;
    LONG total = 0;
    for (char16_t c : std::u16string(u"Hello PDF")) {
        const auto width = static_cast<WORD>(face->charWidth(c).value_or(0) + 0.5);
        total += width;
        ASSERT_TRUE(paragraph.addCharacter(c, width));
    }
    ASSERT_EQ(job.print([&](CDKBASE&) {
        job.job.textX = 1200;
        job.job.textY = 2400;
        job.translator->OutputTextRun(0, paragraph.count(), paragraph, 0, 0, 0, 0);
    }),
              1);
    EXPECT_EQ(job.job.textX, 1200 + total);
    fonts.FreeAllFonts();
    const ToolRun text = run("pdftotext " + quoted(job.pdf) + " -");
    EXPECT_NE(text.output.find("Hello PDF"), std::string::npos) << text.output;
    const ToolRun embedded = run("pdffonts " + quoted(job.pdf));
    EXPECT_NE(embedded.output.find("LiberationSans"), std::string::npos) << embedded.output;
    EXPECT_NE(embedded.output.find("yes yes"), std::string::npos) << embedded.output;
}

// A font with an escapement of 90 degrees writes up the page from the text position: the glyphs
// turned counterclockwise, each above the one before, and the position moved up by the run's
// advance.
TEST(PdfOutput, TextRunsAlongTheFontsEscapement) {
    for (const std::int32_t escapement : {0, 900}) {
        SCOPED_TRACE(escapement);
        PdfTextJob job(escapement);
        job.fonts.SelectOutputFont(1, 1);
        ASSERT_NE(job.fonts.CurrentFont(), nullptr);
        spoolhost::ParagraphStore paragraph;
        for (char16_t c : std::u16string(u"Hello PDF")) ASSERT_TRUE(paragraph.addCharacter(c, 100));
        ASSERT_EQ(job.print([&](CDKBASE&) {
            job.job.textX = 1200;
            job.job.textY = 6000;
            job.translator->OutputTextRun(0, paragraph.count(), paragraph, 0, 0, 0, 0);
        }),
                  1);
        EXPECT_EQ(job.job.textX, escapement == 0 ? 2100 : 1200);
        EXPECT_EQ(job.job.textY, escapement == 0 ? 6000 : 5100);
        job.fonts.FreeAllFonts();
        // The ink's bounds at 72 dpi; the text position is at (72, 360).
        const auto page = job.render();
        int left = page.width, right = -1, top = page.height, bottom = -1;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (!near(pixel(page, x, y), kWhite)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0);
        SCOPED_TRACE(std::to_string(left) + " " + std::to_string(top) + " " +
                     std::to_string(right) + " " + std::to_string(bottom));
        if (escapement == 0) {
            EXPECT_GT(right - left, 2 * (bottom - top));
            EXPECT_NEAR(left, 72, 3);
            EXPECT_LE(bottom, 364);
        } else {
            EXPECT_GT(bottom - top, 2 * (right - left));
            EXPECT_NEAR(bottom, 360, 3);  // from the position up the page
            EXPECT_GE(top, 300);
            EXPECT_LE(right, 76);  // the glyphs stand left of their baseline
        }
    }
}

// Revised text of a job printed without colour gets a grey bar behind it from where the text
// stood to where a tab or gap moves it, as on the printers.
TEST(PdfOutput, RevisedTextWithoutColourGetsItsGreyBar) {
    PdfTextJob job;
    auto& fonts = job.fonts;
    ASSERT_EQ(job.print([&](CDKBASE&) {
        fonts.SelectOutputFont(1, 1);
        job.job.textX = 1200;
        job.job.textY = 2400;
        const auto& table = job.translator->GetCodeTable();
        table.textDecoration(*job.translator, spoolhost::kAttrRevision);
        table.textMoveTo(*job.translator, 3600, 2400, 1);  // a tab to 3 inches
        table.textAdvance(*job.translator, 1200, 0, 1);    // a gap of an inch
        table.textDecoration(*job.translator, 0);
        table.textAdvance(*job.translator, 1200, 0, 1);  // not revised
    }),
              1);
    fonts.FreeAllFonts();
    const auto page = job.render();
    ASSERT_EQ(page.width, 612);
    // One pixel a point: the bar runs from 1 inch to 4 inches, above the baseline at 2 inches.
    for (const int x : {80, 150, 280})
        EXPECT_TRUE(near(pixel(page, x, 140), RGB(0xE6, 0xE6, 0xE6))) << x;
    EXPECT_TRUE(near(pixel(page, 60, 140), kWhite));
    EXPECT_TRUE(near(pixel(page, 310, 140), kWhite));
}

TEST(PdfLinks, TargetTexts) {
    struct Case {
        const char* name;
        const char* type;
        const char* server;
        const char* share;
        const char* folder;
        const char* file;
        const char* want;
    };
    const Case cases[] = {
        {"URL without a scheme", "URL", "", "", "", "www.example.com/a b",
         "http://www.example.com/a%20b"},
        {"URL kept", "URL", "", "", "", "https://example.com/x", "https://example.com/x"},
        {"file URL with a path", "URL", "", "", "", "file:///tmp/a", "file:///tmp/a"},
        {"file URL with a drive", "URL", "", "", "", "file://c:\\docs\\a.txt",
         "file:///c:/docs/a.txt"},
        {"file URL past a dot", "URL", "", "", "", "file://a.b|c", "file:///a.b|c"},
        {"UNC", "UNC", "server", "share", "dir", "f.txt", "file://///server/share/dir/f.txt"},
        {"UNC without a folder", "UNC", "server", "share", "", "f.txt",
         "file://///server/share/f.txt"},
        {"local file", "DOC", "", "C", "My Docs", "a.doc", "file:///C|/My%20Docs/a.doc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> block(printing::LinkTargetBlock::kSize, 0);
        const auto put = [&](std::size_t at, const char* text) {
            std::copy(text, text + std::strlen(text),
                      block.begin() + static_cast<std::ptrdiff_t>(at));
        };
        put(printing::LinkTargetBlock::kType, c.type);
        put(printing::LinkTargetBlock::kServer, c.server);
        put(printing::LinkTargetBlock::kShare, c.share);
        put(printing::LinkTargetBlock::kFolder, c.folder);
        put(printing::LinkTargetBlock::kFile, c.file);
        EXPECT_EQ(spoolhost::linkTargetText(block), c.want);
    }
    EXPECT_EQ(spoolhost::bookmarkTargetText(0, "Intro"), "_PAGE0#Intro");
}

TEST(PdfLinks, LinksAndDestinationsReachTheFile) {
    PdfJob job;
    ASSERT_EQ(job.print([&job](CDKBASE& d) {
        d.RectSqr(DKPRIM_FILL, 0, 0, 100, 100);
        job.job.textX = 1200;
        job.job.textY = 2400;
        job.translator->AddDestination("Intro");
        job.translator->BeginLink(2, "Intro", {}, 240);
        job.job.textX = 3600;
        job.translator->EndLink();
        std::vector<BYTE> block(printing::LinkTargetBlock::kSize, 0);
        std::memcpy(block.data() + printing::LinkTargetBlock::kType, "URL", 3);
        std::memcpy(block.data() + printing::LinkTargetBlock::kFile, "example.com", 11);
        job.job.textY = 4800;
        job.translator->BeginLink(1, "", block, 240);
        job.job.textX = 6000;
        job.translator->EndLink();
    }),
              1);
    EXPECT_EQ(run("qpdf --check " + quoted(job.pdf)).status, 0);
    const ToolRun dests = run("pdfinfo -dests " + quoted(job.pdf));
    EXPECT_NE(dests.output.find("Intro"), std::string::npos) << dests.output;
    const ToolRun json = run("qpdf --json " + quoted(job.pdf));
    EXPECT_NE(json.output.find("http://example.com"), std::string::npos);
    EXPECT_NE(json.output.find("/Link"), std::string::npos);
}

// Text positions far off the page on a 300 dpi printer, whose device units are four of the
// writer's: a link and a destination there stay at the far edge (the position saturates), never
// wrap round to the other side of the page.
TEST(PdfLinks, PositionsFarOffThePageStayOnTheirSide) {
    PdfJob job(300);
    constexpr LONG kFar = 0x7FFFFF00;
    ASSERT_EQ(job.print([&job](CDKBASE& d) {
        d.RectSqr(DKPRIM_FILL, 0, 0, 100, 100);
        job.job.textX = kFar;
        job.job.textY = 600;
        job.translator->AddDestination("Far");
        job.translator->BeginLink(2, "Far", {}, 240);
        job.job.textX = kFar + 100;
        job.translator->EndLink();
    }),
              1);
    EXPECT_EQ(run("qpdf --check " + quoted(job.pdf)).status, 0);
    // Every annotation's rectangle lies right of the page's left edge.
    const ToolRun json = run("qpdf --json " + quoted(job.pdf));
    std::size_t rects = 0;
    for (std::size_t at = json.output.find("\"/Rect\": ["); at != std::string::npos;
         at = json.output.find("\"/Rect\": [", at + 1)) {
        ++rects;
        double left = 0, bottom = 0, right = 0, top = 0;
        ASSERT_EQ(std::sscanf(json.output.c_str() + at + 10, " %lf , %lf , %lf , %lf", &left,
                              &bottom, &right, &top),
                  4)
            << json.output.substr(at, 120);
        EXPECT_GT(left, 612.0) << json.output.substr(at, 120);
        EXPECT_GE(right, left);
    }
    EXPECT_GE(rects, 1u) << json.output;
}

}  // namespace
