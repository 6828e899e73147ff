// PostScript jobs through the PostScript publisher on the PostScript printer at 1200 dpi: the
// text it sends, and whole documents rendered with ghostscript.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "drawkit/memory.h"
#include "postscript_job.h"
#include "testing/byte_builder.h"
#include "transform_scenes.h"

namespace {

using spoolhost_test::count;
using spoolhost_test::fontRecord;
using spoolhost_test::kWhite;
using spoolhost_test::near;
using spoolhost_test::pixel;
using spoolhost_test::PsDrawing;
using spoolhost_test::PsJob;
using spoolhost_test::run;

// Where the printable area's top-left corner falls on a page rendered at 72 dpi.
struct Corner {
    int x;
    int y;
};
Corner printableCorner() {
    const auto profile = platform::gdi::postScriptPrinter1200();
    return Corner{profile.physical_offset_x * 72 / 1200, profile.physical_offset_y * 72 / 1200};
}

// The first four ASCII85 digits of one R, G, B sample, as a picture of one pixel sends it.
std::string firstSample(BYTE r, BYTE g, BYTE b) {
    std::uint32_t v = (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (b << 8);
    std::string out(5, '!');
    for (int i = 4; i >= 0; --i, v /= 85)
        out[static_cast<std::size_t>(i)] = static_cast<char>('!' + v % 85);
    return out.substr(0, 4);
}

TEST(PostScriptPassThrough, LongTextsGoInPiecesOf1019) {
    PsJob job;
    platform::gdi::setJournal(job.dc, true);
    for (const std::size_t length : {std::size_t{1024}, std::size_t{1025}, std::size_t{2100}}) {
        SCOPED_TRACE(length);
        platform::gdi::clearJournal(job.dc);
        const std::string before = job.sent();
        EXPECT_EQ(job.publisher.SendText(std::string(length, 'x')), 1);
        std::vector<std::string> escapes;
        for (const auto& line : platform::gdi::journal(job.dc))
            if (line.rfind("ExtEscape", 0) == 0) escapes.push_back(line);
        const std::size_t want = length <= 1024 ? 1 : (length + 1018) / 1019;
        EXPECT_EQ(escapes.size(), want);
        EXPECT_EQ(job.sent().size() - before.size(), length);
    }
    const std::string before = job.sent();
    job.publisher.SendNumber(-42);
    EXPECT_EQ(job.sent().substr(before.size()), "-42 ");
}

TEST(PostScriptPublisher, SendsStateOnlyWhenItChanges) {
    PsJob job;
    CDKBASE& d = job.device();
    d.ColorSetRgbt(255, 0, 0, 0, 1, DKSLOT_LINE, 0);
    d.MoveTo(0, 0);
    d.LineTo(100, 0);
    d.MoveTo(0, 10);
    d.LineTo(100, 10);
    EXPECT_EQ(count(job.sent(), "setrgbcolor"), 1u) << job.sent();
    EXPECT_EQ(count(job.sent(), " sd\n"), 1u);

    // A fill that is also stroked is bracketed, and the colour cache follows the bracket: the
    // stroke in the fill's colour is sent again after the "gr".
    d.ColorSetRgbt(0, 0, 255, 0, 1, DKSLOT_FILL, 0);
    d.ColorSetRgbt(0, 0, 255, 0, 1, DKSLOT_LINE, 0);
    const std::size_t from = job.sent().size();
    d.RectSqr(DKPRIM_FILL | DKPRIM_OUTLINE, 0, 0, 100, 100);
    const std::string rect = job.sent().substr(from);
    EXPECT_NE(rect.find("gs\n0.000000 0.000000 1.000000 setrgbcolor\nf"), std::string::npos)
        << rect;
    EXPECT_NE(rect.find("gr\n0.000000 0.000000 1.000000 setrgbcolor\n"), std::string::npos) << rect;

    // A dash set and cleared again is sent both times.
    const unsigned short dashes[] = {30, 10};
    d.LineSetStyle(dashes, 2, 0, 0, DKSLOT_LINE);
    d.LineTo(200, 200);
    d.LineSetStyle(nullptr, 0, 0, 0, DKSLOT_LINE);
    d.LineTo(300, 200);
    const std::string all = job.sent();
    EXPECT_NE(all.find("[30 10 ] 0 sd\n"), std::string::npos);
    EXPECT_EQ(all.rfind("[] 0 sd\n"), all.rfind(" sd\n") - 4) << all;
}

TEST(PostScriptPublisher, ANonSquarePatternGoesAsASquare) {
    PsJob job;
    CDKBASE& d = job.device();
    // 8 pixels wide (one byte a row), 4 rows: widened to an 8 x 8 cell, one bit a device pixel
    // (the figure is drawn in device pixels here).
    const unsigned char bits[4] = {0xF0, 0x0F, 0xAA, 0x55};
    ASSERT_EQ(d.PatternSet(bits, 8, 4, 0, 0, DKSLOT_FILL), 0);
    d.RectSqr(DKPRIM_FILL, 0, 0, 100, 100);
    const std::string sent = job.sent();
    EXPECT_NE(sent.find("<F00FAA55F00FAA55>\n8.000 8.000 8 8 setpat\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("unsetpat\n"), std::string::npos);
}

// The share of inked pixels in the box around a page's ink, less `inset` pixels at each edge.
double inkedShare(const testing_support::RgbImage& page, int inset) {
    int left = page.width, top = page.height, right = -1, bottom = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (!near(pixel(page, x, y), kWhite)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    int all = 0, inked = 0;
    for (int y = top + inset; y <= bottom - inset; ++y)
        for (int x = left + inset; x <= right - inset; ++x, ++all)
            inked += !near(pixel(page, x, y), kWhite);
    return all == 0 ? 0 : static_cast<double>(inked) / all;
}

// An 8 x 8 pattern of half foreground with a transparent background covers half of its box on
// a PostScript printer of 300 dpi, drawn by PostScript output or by the printer itself, and
// whether ghostscript renders the page at the printer's resolution or at a third of it: the
// pattern's pixels must not grow into their neighbours, as rectangles of them do where
// PostScript paints every pixel that a figure touches.
TEST(PostScriptPatterns, AHalfForegroundPatternCoversHalfItsBox) {
    struct Pattern {
        const char* name;
        std::array<unsigned char, 8> rows;
    };
    const Pattern patterns[] = {
        {"squares of four pixels", {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}},
        {"single pixels", {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    };
    platform::gdi::DeviceProfile printer = platform::gdi::postScriptPrinter24();  // 300 dpi
    printer.postscript = true;
    for (const PsDrawing drawing : {PsDrawing::kPublisher, PsDrawing::kPrinter})
        for (const Pattern& pattern : patterns)
            for (const int dpi : {300, 100}) {
                SCOPED_TRACE(std::string(drawing == PsDrawing::kPrinter ? "the printer's drawing"
                                                                        : "PostScript output") +
                             ", " + pattern.name + ", rendered at " + std::to_string(dpi) + " dpi");
                PsJob job(printer, drawing);
                const auto page = job.page(
                    [&](CDKBASE& d) {
                        d.ColorSetRgbt(0, 128, 128, 0, 1, DKSLOT_FILL, 0);
                        d.ColorSetRgbt(255, 255, 255, 255, 0, DKSLOT_FILL, 0);  // transparent
                        ASSERT_EQ(d.PatternSet(pattern.rows.data(), 8, 8, 0, 0, DKSLOT_FILL), 0);
                        d.RectSqr(DKPRIM_FILL, 300, 300, 900, 900);
                    },
                    dpi);
                ASSERT_GT(page.width, 0);
                EXPECT_NEAR(inkedShare(page, 2), 0.5, 0.1);
            }
}

TEST(PostScriptPages, FiguresRenderWhereThePageHasThem) {
    PsJob job;
    const auto page = job.page([](CDKBASE& d) {
        d.ColorSetRgbt(255, 0, 0, 0, 1, DKSLOT_FILL, 0);
        // Two figures under one transform: both moved by it, once.
        d.TfmTranslate(1, 0, 1200.0, 1200.0);
        d.RectSqr(DKPRIM_FILL, 0, 0, 1200, 1200);
        d.RectSqr(DKPRIM_FILL, 2400, 0, 3600, 1200);
        d.TfmTranslate(1, 2, 0.0, 0.0);
        // A rule and a rounded rectangle, which PostScript once left out.
        d.ColorSetRgbt(0, 0, 255, 0, 1, DKSLOT_LINE, 0);
        d.LineRect(1200, 3600, 6000, 3720, 1);
        d.ColorSetRgbt(0, 255, 0, 0, 1, DKSLOT_FILL, 0);
        d.RectRnd(DKPRIM_FILL, 1200, 4800, 3600, 6000, 400, 400);
    });
    ASSERT_GT(page.width, 0);
    // The printable area starts at the paper's top-left corner plus the printer's offset.
    const auto [ox, oy] = printableCorner();
    EXPECT_TRUE(near(pixel(page, ox + 108, oy + 108), RGB(255, 0, 0)));
    EXPECT_TRUE(near(pixel(page, ox + 252, oy + 108), RGB(255, 0, 0)));
    EXPECT_TRUE(near(pixel(page, ox + 36, oy + 36), kWhite));
    EXPECT_TRUE(near(pixel(page, ox + 180, oy + 108), kWhite));
    EXPECT_TRUE(near(pixel(page, ox + 200, oy + 219), RGB(0, 0, 255)));
    EXPECT_TRUE(near(pixel(page, ox + 144, oy + 324), RGB(0, 255, 0)));
    EXPECT_TRUE(near(pixel(page, ox + 73, oy + 289), kWhite));  // the rounded corner
}

// A line drawn point by point: each LineTo strokes its own segment from where the last one
// ended, so every segment prints.
TEST(PostScriptPages, ALineDrawnPointByPointPrintsEverySegment) {
    PsJob job;
    const auto page = job.page([](CDKBASE& d) {
        d.ColorSetRgbt(0, 0, 255, 0, 1, DKSLOT_LINE, 0);
        d.MoveTo(1200, 1200);
        d.LineTo(6000, 1200);
        d.LineTo(6000, 6000);
        d.LineTo(1200, 6000);
    });
    ASSERT_GT(page.width, 0);
    const auto [ox, oy] = printableCorner();
    // The middle of each segment: across the top, down the right, back along the bottom.
    EXPECT_TRUE(near(pixel(page, ox + 216, oy + 72), RGB(0, 0, 255)));
    EXPECT_TRUE(near(pixel(page, ox + 360, oy + 216), RGB(0, 0, 255)));
    EXPECT_TRUE(near(pixel(page, ox + 216, oy + 360), RGB(0, 0, 255)));
}

// A figure under a transform pushed and popped again leaves the transform of the figures after
// it as it was: also a transform so small that the drawing library cannot invert it, and one that
// cannot be inverted at all, whose figure has no area and is not drawn. A viewport set under the
// latter leaves no room to draw in, even once the transform is set back, until the pop.
TEST(PostScriptPages, ATinyTransformPoppedAgainLeavesTheRestOfThePageInPlace) {
    struct Case {
        const char* name;
        float scale;
        bool viewport;
    };
    for (const Case& c : {Case{"1/2000", 1.0f / 2000, false}, Case{"1e-20", 1e-20f, false},
                          Case{"0", 0.0f, false}, Case{"0, a viewport, set back", 0.0f, true}}) {
        SCOPED_TRACE(c.name);
        PsJob job;
        const auto page = job.page(
            [&](CDKBASE& d) { spoolhost_test::drawAfterATinyTransform(d, c.scale, c.viewport); });
        ASSERT_GT(page.width, 0);
        const auto [ox, oy] = printableCorner();
        EXPECT_TRUE(near(pixel(page, ox + 108, oy + 108), RGB(255, 0, 0)));
        EXPECT_TRUE(near(pixel(page, ox + 252, oy + 108), RGB(0, 0, 255)));
        EXPECT_TRUE(near(pixel(page, ox + 108, oy + 396), RGB(0, 0, 255)));
        EXPECT_TRUE(near(pixel(page, ox + 252, oy + 252), kWhite));  // no green square
    }
}

TEST(PostScriptPages, BitmapsGoAsColourImages) {
    PsJob job;
    // Red over blue, two pixels a row.
    const std::vector<BYTE> bits = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    const auto page = job.page([&bits](CDKBASE& d) {
        void* handle = nullptr;
        ASSERT_EQ(d.BitmapCreate(1200, 1200, 2400, 2400, 2, 2, DKBMF_RGB24, 0, bits.data(), &handle,
                                 nullptr, 0, nullptr, nullptr),
                  0);
        d.BitmapPut(handle, nullptr);
        d.BitmapDelete(handle);
        const std::vector<BYTE> grey = {0, 0, 255, 255};
        handle = nullptr;
        ASSERT_EQ(d.BitmapCreate(3600, 1200, 4800, 2400, 2, 2, DKBMF_GRAY8, 0, grey.data(), &handle,
                                 nullptr, 0, nullptr, nullptr),
                  0);
        d.BitmapPut(handle, nullptr);
        d.BitmapDelete(handle);
    });

    EXPECT_NE(job.keeper->document.find("colorimage"), std::string::npos);
    const auto [ox, oy] = printableCorner();
    EXPECT_TRUE(near(pixel(page, ox + 108, oy + 85), RGB(255, 0, 0)));
    EXPECT_TRUE(near(pixel(page, ox + 108, oy + 130), RGB(0, 0, 255)));
    EXPECT_TRUE(near(pixel(page, ox + 108, oy + 60), kWhite));
    EXPECT_TRUE(near(pixel(page, ox + 252, oy + 85), RGB(0, 0, 0)));
    EXPECT_TRUE(near(pixel(page, ox + 252, oy + 130), kWhite));
}

// A bitmap turned by 30 degrees fills the box around it, and the mask the library made with it
// marks its own pixels: put with that mask, the corners of the box outside it stay white. The
// inch square turned about (2, 2) inches reaches 49 points from its middle along the axes; its
// box's corners 45 points out lie outside it.
TEST(PostScriptPages, ATurnedBitmapPutWithItsMaskLeavesTheCornersOfItsBoxWhite) {
    PsJob job;
    const std::vector<BYTE> bits = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    const auto page = job.page([&bits](CDKBASE& d) {
        d.TfmTranslate(1, 0, 2400.0, 2400.0);
        d.TfmRotateAngle(1, 0, 30.0f);
        void* handle = nullptr;
        unsigned char* mask = nullptr;
        ASSERT_EQ(d.BitmapCreate(-600, -600, 600, 600, 2, 2, DKBMF_RGB24, 0, bits.data(), &handle,
                                 nullptr, 0, nullptr, &mask),
                  0);
        ASSERT_NE(mask, nullptr);
        d.BitmapPut(handle, mask);
        d.BitmapDelete(handle);
        dkWinMemFree(mask);
    });
    const auto [ox, oy] = printableCorner();
    EXPECT_FALSE(near(pixel(page, ox + 144, oy + 144), kWhite));
    for (const auto& [x, y] : {std::pair{99, 99}, {189, 99}, {99, 189}, {189, 189}})
        EXPECT_TRUE(near(pixel(page, ox + x, oy + y), kWhite)) << x << ", " << y;
}

// Setting the clip replaces the clip in force, also one set before a second push, and each pop
// brings back the clip below it: a red square under the second clip shows all of that clip, a
// blue strip after the first pop only the first clip's part, and a band after the second pop
// all of itself.
TEST(PostScriptPages, AClipSetAfterASecondPushReplacesTheFirst) {
    PsJob job;
    const auto page = job.page([](CDKBASE& d) {
        const auto clip = [&d](DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
            d.RgnOpen();
            d.RectSqr(DKPRIM_FILL, x1, y1, x2, y2);
            d.RgnSetClip();
        };
        d.ColorSetRgbt(255, 0, 0, 0, 1, DKSLOT_FILL, 0);
        d.ClipPush();
        clip(1200, 1200, 2400, 2400);
        d.ClipPush();
        clip(1800, 1800, 3000, 3000);
        d.RectSqr(DKPRIM_FILL, 1200, 1200, 3600, 3600);
        d.ClipPop();
        d.ColorSetRgbt(0, 0, 255, 0, 1, DKSLOT_FILL, 0);
        d.RectSqr(DKPRIM_FILL, 1200, 1200, 3600, 1800);
        d.ClipPop();
        d.RectSqr(DKPRIM_FILL, 1200, 4200, 3600, 4800);
    });
    const auto [ox, oy] = printableCorner();
    EXPECT_TRUE(near(pixel(page, ox + 126, oy + 126), RGB(255, 0, 0)));  // in both clips
    EXPECT_TRUE(near(pixel(page, ox + 162, oy + 162), RGB(255, 0, 0)));  // in the second only
    EXPECT_TRUE(near(pixel(page, ox + 90, oy + 126), kWhite));           // in the first only
    EXPECT_TRUE(near(pixel(page, ox + 200, oy + 200), kWhite));          // in neither
    EXPECT_TRUE(near(pixel(page, ox + 108, oy + 90), RGB(0, 0, 255)));
    EXPECT_TRUE(near(pixel(page, ox + 180, oy + 90), kWhite));
    EXPECT_TRUE(near(pixel(page, ox + 200, oy + 270), RGB(0, 0, 255)));
}

// 1 x 1 8-bit DIBs placed as the drawing library places them, each in a block exactly as long
// as its header and colour table, so that a read past them is caught.
TEST(PostScriptPages, PlacedBitmapsAreReadNoFurtherThanTheirHeaderHolds) {
    struct Case {
        const char* name;
        std::uint32_t header_size;
        std::int32_t height;
        std::uint32_t colours_used;
        BYTE index;        // the one pixel
        std::string want;  // the sample sent; empty when nothing is drawn
    };
    const Case cases[] = {
        {"index within the table", 40, 1, 2, 1, firstSample(0x11, 0x22, 0x33)},
        {"index past a short table", 40, 1, 2, 200, firstSample(0, 0, 0)},
        {"lowest height", 40, INT32_MIN, 2, 0, ""},
        {"header longer than any", 0x7FFFFF00, 1, 2, 0, ""},
        {"header shorter than the fields", 12, 1, 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsJob job;
        std::vector<BYTE> info(40 + 4 * 2, 0);
        const auto put32 = [&info](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) info[at + i] = static_cast<BYTE>(v >> (8 * i));
        };
        put32(0, c.header_size);
        put32(4, 1);
        put32(8, static_cast<std::uint32_t>(c.height));
        put32(12, 1 | (8u << 16));  // one plane, 8 bits
        put32(32, c.colours_used);
        put32(40, 0x00000000);  // entry 0 black
        put32(44, 0x00112233);  // entry 1: blue 0x33, green 0x22, red 0x11
        const std::vector<BYTE> rows = {c.index, 0, 0, 0};
        const spoolhost::CPublisher::PlacedImage image{
            reinterpret_cast<const BITMAPINFO*>(info.data()), rows.data(), 0, 0, 100, 100};
        const std::size_t from = job.sent().size();
        job.publisher.placeImage(nullptr, image);
        const std::string sent = job.sent().substr(from);
        if (c.want.empty()) {
            EXPECT_EQ(sent, "");
            continue;
        }
        const std::size_t at = sent.find("false 3 colorimage\n");
        ASSERT_NE(at, std::string::npos) << sent;
        EXPECT_EQ(sent.substr(at + 19, 4), c.want) << sent;
    }
}

// The packed DIB of a device bitmap: its 24-bit rows follow the colour table colours-used
// declares, which no pixel indexes.
TEST(PostScriptPages, DeviceBitmapRowsFollowTheTableTheirHeaderDeclares) {
    for (const std::uint32_t colours_used : {0u, 2u}) {
        SCOPED_TRACE(colours_used);
        testing_support::ByteBuilder dib;
        dib.u32(40).u32(1).u32(1).u16(1).u16(24).u32(0).fill(12).u32(colours_used).u32(0);
        dib.fill(4 * colours_used, 0x77);
        dib.u8(0x33).u8(0x22).u8(0x11).u8(0);  // blue, green, red, the row's padding
        // A device bitmap's bits point to its descriptor, whose first field points to the DIB.
        const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data().data());
        tagWDKBITMAP record{};
        record.bits = reinterpret_cast<unsigned char*>(&info);
        record.flags = DKBM_DEVICE;
        record.width = record.height = 100;
        DKPS context{};
        PsJob job;
        const std::size_t from = job.sent().size();
        EXPECT_EQ(job.publisher.PutBitmap(&context, &record, nullptr), 0);
        const std::string sent = job.sent().substr(from);
        const std::size_t at = sent.find("false 3 colorimage\n");
        ASSERT_NE(at, std::string::npos) << sent;
        EXPECT_EQ(sent.substr(at + 19, 4), firstSample(0x11, 0x22, 0x33)) << sent;
    }
}

// 1-bit DIBs just past the pixels an output expands, their rows all there: left out (a picture
// fill then takes its fallback colour) instead of expanded into gigabytes of samples.
TEST(PostScriptPages, PicturesOfMorePixelsThanOutputsExpandAreLeftOut) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
    };
    const Case cases[] = {{"widest", 65535, 1025}, {"square", 8193, 8193}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ByteBuilder info;
        info.u32(40).u32(c.width).u32(c.height).u16(1).u16(1).u32(0).fill(12).u32(2).u32(0);
        info.u32(0x00000000).u32(0x00FFFFFF);  // black, white
        const std::size_t stride = (c.width + 31) / 32 * 4;
        const std::vector<BYTE> rows(stride * c.height, 0x55);
        const spoolhost::CPublisher::PlacedImage image{
            reinterpret_cast<const BITMAPINFO*>(info.data().data()), rows.data(), 0, 0, 100, 100};
        PsJob job;
        const std::size_t from = job.sent().size();
        job.publisher.placeImage(nullptr, image);
        EXPECT_FALSE(job.publisher.drawPictureCopies(image, {{0, 0, 100, 100}}));
        EXPECT_EQ(job.sent().substr(from), "");
    }
}

TEST(PostScriptFonts, NamesFromTheJobsFaces) {
    struct Case {
        const char* name;
        const char* face;
        LONG weight;
        bool italic;
        int kind;
        DWORD options;
        const char* want;
    };
    const Case cases[] = {
        {"bold italic", "Liberation Sans", 700, true, 4, 0, "LiberationSans-BoldItalic"},
        {"regular italic", "Liberation Sans", 400, true, 4, 0, "LiberationSans-NormalItalic"},
        {"light", "Times", 300, false, 4, 0, "Times-Light"},
        {"bitmap face with its size", "Small Fonts", 400, false, 2, 0, "SmallFonts-240"},
        {"outline face as bitmap", "Arial", 400, false, 4, 0x200, "Arial-240"},
        {"delimiters and controls dropped",
         "A(b)/c%\x01"
         "d{e}",
         400, false, 4, 0, "Abcde"},
        {"printer font: no name here", "Courier", 400, false, 3, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spoolhost::PostScriptFontName(fontRecord(c.face, c.weight, c.italic, c.kind, 240),
                                                c.options),
                  c.want);
    }
    // h = h * 33 + lower-case c + 8 * kind.
    EXPECT_EQ(spoolhost::FontHash("Ab", 4), (('a' + 32) * 33) + 'b' + 32);
    EXPECT_EQ(spoolhost::FontHash("AB", 4), spoolhost::FontHash("ab", 4));
}

TEST(PostScriptFonts, StringsAndSelections) {
    const BYTE text[] = {'a', '(', ')', '\\', 233, 10, '~'};
    EXPECT_EQ(spoolhost::PostScriptString(text), "a\\(\\)\\\\\\351\\012~");

    PsJob job;
    spoolhost::CPostScriptFontManager fonts;
    const auto bold = fontRecord("Liberation Sans", 700, false, 4, 240);
    const auto regular = fontRecord("Liberation Sans", 400, false, 4, 240);
    const std::size_t from = job.sent().size();
    EXPECT_EQ(fonts.SelectFont(job.publisher, bold, 0), 1);
    EXPECT_EQ(fonts.SelectFont(job.publisher, bold, 0), 1);
    EXPECT_EQ(fonts.SelectFont(job.publisher, regular, 0), 1);
    EXPECT_EQ(fonts.SelectFont(job.publisher, fontRecord("Courier", 400, false, 3, 240), 0), 0);
    EXPECT_EQ(job.sent().substr(from), "/LiberationSans-Bold 240 ff\n/LiberationSans 240 ff\n");
}

TEST(PostScriptColours, GreyLevelAndLuminance) {
    EXPECT_EQ(spoolhost::GreyLevel(255, 255, 255), 255);
    EXPECT_EQ(spoolhost::GreyLevel(255, 0, 0), 76);
    EXPECT_EQ(spoolhost::Luminance16(65535, 65535, 65535), 65535);
    EXPECT_EQ(spoolhost::Luminance16(0, 65535, 0) >> 8, 151);
}

}  // namespace
