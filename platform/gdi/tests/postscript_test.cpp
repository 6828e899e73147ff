// The PostScript printer: documents checked by ghostscript's rendering and ps2pdf, not by our
// own reading of PostScript.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "testing/png_file.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace gdi = platform::gdi;

namespace {

using testing_support::ToolRun;

ToolRun run(const std::string& command) { return testing_support::runTool(command); }

// Keeps what the printer hands to the spooler.
class Capture : public gdi::DocumentSink {
public:
    int begin(const DOCINFOA&) override { return 7; }
    bool startPage() override { return true; }
    bool page(const gdi::PageImage& image, const gdi::PageDrawing&, const gdi::DeviceProfile&,
              bool) override {
        ++pages;
        raster_width = image.width();
        return true;
    }
    bool end(const gdi::DocumentBytes& bytes) override {
        document = bytes.text();
        return true;
    }
    void abort() override {}
    std::string document;
    int pages = 0;
    int raster_width = -1;
};

void send(HDC dc, const std::string& text) {
    std::string buffer(2, '\0');
    buffer[0] = static_cast<char>(text.size() & 0xFF);
    buffer[1] = static_cast<char>(text.size() >> 8);
    buffer += text;
    ASSERT_EQ(
        ExtEscape(dc, PASSTHROUGH, static_cast<int>(buffer.size()), buffer.data(), 0, nullptr),
        static_cast<int>(text.size()));
}

// An inch square page at 1200 dpi, all of it printable.
gdi::DeviceProfile inchPrinter() {
    gdi::DeviceProfile p = gdi::postScriptPrinter1200();
    p.physical_width = p.physical_height = 1200;
    p.horz_res = p.vert_res = 1200;
    p.physical_offset_x = p.physical_offset_y = 0;
    return p;
}

struct Picture : testing_support::RgbImage {
    COLORREF at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

// ghostscript's rendering of a document (100 dpi unless given); the output names any error.
Picture render(const std::string& document, const std::filesystem::path& folder,
               std::string* output, int dpi = 100) {
    const auto ps = folder / "doc.ps";
    const auto ppm = folder / "page.ppm";
    std::ofstream(ps, std::ios::binary) << document;
    const ToolRun r =
        run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(dpi) +
            " -sOutputFile='" + ppm.string() + "' '" + ps.string() + "'");
    *output = std::to_string(r.status) + ": " + r.output;
    std::optional<testing_support::RgbImage> image = testing_support::readRgbPpm(ppm);
    return image ? Picture{std::move(*image)} : Picture{};
}

bool near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 12 &&
           std::abs(GetGValue(a) - GetGValue(b)) <= 12 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 12;
}

class PostScriptPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        dc = gdi::createDeviceDC(inchPrinter());
        ASSERT_NE(dc, nullptr);
        gdi::setDocumentSink(dc, capture);
    }
    void TearDown() override {
        DeleteDC(dc);
        gdi::resetSystem();
    }
    // Ends the page and the document: ghostscript's rendering of it, its messages in `output`.
    Picture finished(std::string* output) {
        EXPECT_EQ(EndPage(dc), 1);
        EXPECT_EQ(EndDoc(dc), 1);
        return render(capture->document, dir.path(), output);
    }
    testing_support::TempDir dir;
    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    HDC dc = nullptr;
};

TEST_F(PostScriptPrinter, DrawingCallsAndPassThroughGoOutInCallOrder) {
    DOCINFOA info{sizeof(DOCINFOA), "Proof (one) \\ \x01", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    send(dc, "% setup from the caller\n");
    ASSERT_EQ(StartPage(dc), 1);
    // Quarter squares of the inch page (device pixels, y down): top-left red by a brush,
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old_brush = SelectObject(dc, red);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, 601, 601);
    // then the caller's own PostScript paints the top-right green,
    send(dc, "0 255 0 c 600 0 600 600 rf\n");
    // then a blue square over the middle, which the bytes above must not hide,
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(dc, blue);
    Rectangle(dc, 500, 100, 701, 301);
    // the bottom-left quarter a 2 × 2 bitmap (bottom row red, green; top row blue, white),
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[1];
    } dib{{40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0}, {}};
    const std::uint8_t bits[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    EXPECT_EQ(StretchDIBits(dc, 0, 600, 600, 600, 0, 0, 2, 2, bits,
                            reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY),
              2);
    // and the bottom-right quarter a black fill clipped to its left half.
    IntersectClipRect(dc, 600, 600, 900, 1200);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    RECT all{600, 600, 1200, 1200};
    FillRect(dc, &all, black);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    for (HGDIOBJ o :
         {static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(blue), static_cast<HGDIOBJ>(black)})
        DeleteObject(o);

    const std::string& doc = capture->document;
    EXPECT_EQ(capture->pages, 1);
    EXPECT_EQ(capture->raster_width, 0);  // no page image for a PostScript printer
    EXPECT_EQ(doc.rfind("%!PS-Adobe-3.0\n%%Title: (Proof \\(one\\) \\\\ \\001)\n", 0), 0u)
        << doc.substr(0, 200);
    EXPECT_NE(doc.find("%%Pages: 1\n"), std::string::npos);
    EXPECT_NE(doc.find("%%BoundingBox: 0 0 72 72\n"), std::string::npos);
    const auto setup = doc.find("% setup from the caller");
    const auto page = doc.find("%%Page: 1 1");
    const auto green = doc.find("0 255 0 c 600 0 600 600 rf");
    const auto blue_fill = doc.find("0 0 255 c");
    ASSERT_NE(setup, std::string::npos);
    EXPECT_LT(setup, page);
    EXPECT_LT(page, green);
    EXPECT_LT(green, blue_fill);
    EXPECT_NE(doc.find("%%EOF\n"), std::string::npos);

    std::string output;
    const Picture p = render(doc, dir.path(), &output);
    ASSERT_EQ(p.width, 100) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_TRUE(near(p.at(20, 20), RGB(255, 0, 0)));
    EXPECT_TRUE(near(p.at(80, 10), RGB(0, 255, 0)));
    EXPECT_TRUE(near(p.at(55, 20), RGB(0, 0, 255)));  // over both, drawn last
    EXPECT_TRUE(near(p.at(45, 20), RGB(0, 0, 255)));
    EXPECT_TRUE(near(p.at(12, 88), RGB(255, 0, 0)));  // bitmap bottom-left
    EXPECT_TRUE(near(p.at(37, 88), RGB(0, 255, 0)));  // bottom-right
    EXPECT_TRUE(near(p.at(12, 62), RGB(0, 0, 255)));  // top-left
    EXPECT_TRUE(near(p.at(37, 62), RGB(255, 255, 255)));
    EXPECT_TRUE(near(p.at(65, 80), RGB(0, 0, 0)));
    EXPECT_TRUE(near(p.at(85, 80), RGB(255, 255, 255)));  // outside the clip

    const auto ps = dir.path() / "doc.ps";
    const auto pdf = dir.path() / "doc.pdf";
    const ToolRun convert = run("ps2pdf '" + ps.string() + "' '" + pdf.string() + "'");
    ASSERT_EQ(convert.status, 0) << convert.output;
    const ToolRun info_run = run("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info_run.output.find("72 x 72 pts"), std::string::npos) << info_run.output;
}

// The caller's PostScript may leave a scale and a colour of its own in effect (a page placed in
// a cell of its sheet, a figure's transform, the colour of its text): what the context draws
// itself still lands in the page's device pixels in its own colour, and the caller's next
// PostScript finds its own scale and colour as it left them.
TEST_F(PostScriptPrinter, DrawingsKeepOutOfTheCallersTransformAndColour) {
    DOCINFOA info{sizeof(DOCINFOA), "state", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    send(dc, "0.5 0.5 sc 0 255 0 c\n");
    // The top-left quarter, red, in device pixels.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT quarter{0, 0, 600, 600};
    FillRect(dc, &quarter, red);
    DeleteObject(red);
    // At half scale: device pixels 0 to 300 across and 300 to 600 down, still green.
    send(dc, "0 600 600 600 rf\n");
    std::string output;
    const Picture p = finished(&output);
    ASSERT_EQ(p.width, 100) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_TRUE(near(p.at(37, 12), RGB(255, 0, 0)));  // the whole quarter, not a sixteenth
    EXPECT_TRUE(near(p.at(12, 37), RGB(0, 255, 0)));
    EXPECT_TRUE(near(p.at(37, 37), RGB(255, 0, 0)));
    EXPECT_TRUE(near(p.at(75, 75), RGB(255, 255, 255)));
}

TEST_F(PostScriptPrinter, ThePrologsProceduresRunInGhostscript) {
    DOCINFOA info{sizeof(DOCINFOA), "prolog", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    // Gradients: linear from white at the top edge to black at the bottom of the top band;
    // radial and rectangular below; then a pattern, text and an EPS.
    send(dc,
         "mcm pop bzcl 255 255 255 0 0 0 0.5 0 0 0 32 [] np 0 0 m 1200 0 li 1200 300 li "
         "0 300 li cp gf\n"
         "/cml 0 def 0 255 0.5 0.5 2 0 16 [] np 0 300 m 600 300 li 600 600 li 0 600 li cp gf\n"
         "/cml 1 def 255 0 0 0 0 255 0.5 0.5 6 0 16 [] np 600 300 m 1200 300 li 1200 600 li "
         "600 600 li cp gf\n"
         "0 0 255 c [[255 0 0] null] <AA55AA55AA55AA55> 100 100 8 8 setpat "
         "0 600 600 300 rf unsetpat\n"
         "128 gd 10 w 600 950 m 1150 950 li s bzcl\n"
         "0 g /Helvetica 100 ff 50 1100 m (Ab) S 10 0 (Ab) A 0 0 32 (A b) W 0 0 32 1 0 (A b) AW\n"
         "BeginEPSF 0 0 m 10 10 li stroke showpage EndEPSF 255 0 0 c 1150 1150 40 40 rf\n");
    std::string output;
    const Picture p = finished(&output);
    ASSERT_EQ(p.width, 100) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_GT(GetRValue(p.at(50, 1)), 200);  // linear: white at the centre line (top edge)
    EXPECT_LT(GetRValue(p.at(50, 23)), 60);  // black at the far side
    EXPECT_LT(GetRValue(p.at(25, 37)), GetRValue(p.at(2, 27)));   // radial: dark centre
    EXPECT_GT(GetRValue(p.at(75, 37)), GetBValue(p.at(75, 37)));  // rectangular: red centre
    EXPECT_GT(GetBValue(p.at(99, 26)), GetRValue(p.at(99, 26)));  // blue sides
    EXPECT_TRUE(near(p.at(97, 97), RGB(255, 0, 0)));              // drawing goes on after the EPS
    // Text stands upright: the capital's top is above its baseline, nearer the top of the band.
    int ink_top = 100, ink_bottom = -1;
    for (int y = 80; y < 100; ++y)
        for (int x = 4; x < 12; ++x)
            if (GetRValue(p.at(x, y)) < 100) {
                ink_top = std::min(ink_top, y);
                ink_bottom = std::max(ink_bottom, y);
            }
    EXPECT_LT(ink_top, ink_bottom);
    EXPECT_LE(ink_bottom, 92);  // the baseline is at 1100/12 = 91.7
}

TEST_F(PostScriptPrinter, RasterOperationsThatNeedThePageAreLeftOut) {
    DOCINFOA info{sizeof(DOCINFOA), "rops", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(dc, green);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 600, 600, PATCOPY));
    EXPECT_TRUE(PatBlt(dc, 0, 0, 600, 600, DSTINVERT));  // needs the page: left out
    EXPECT_TRUE(PatBlt(dc, 600, 600, 600, 600, WHITENESS));
    SelectObject(dc, old);
    DeleteObject(green);
    std::string output;
    const Picture p = finished(&output);
    ASSERT_EQ(p.width, 100) << output;
    EXPECT_TRUE(near(p.at(25, 25), RGB(0, 255, 0)));
}

// A page painted yellow, and an 8 by 8 mask of rows of four white pixels, then four black ones
// (words of 16 bits a row), selected into a memory DC, with a teal brush on the page. The drawing
// library gives a printer that takes PostScript the pattern's colour as the text colour: the
// source is still a mask. All goes back as it was when the object goes.
class TealMaskOverYellow {
public:
    TealMaskOverYellow(HDC dc, int size) : m_dc(dc) {
        m_old = SelectObject(dc, m_yellow);
        EXPECT_TRUE(PatBlt(dc, 0, 0, size, size, PATCOPY));
        m_old_bitmap = SelectObject(m_memory, m_mask);
        SelectObject(dc, m_teal);
        SetTextColor(dc, RGB(0, 128, 128));
        SetBkColor(dc, RGB(255, 255, 255));
    }
    ~TealMaskOverYellow() {
        SelectObject(m_dc, m_old);
        SelectObject(m_memory, m_old_bitmap);
        DeleteDC(m_memory);
        DeleteObject(m_mask);
        DeleteObject(m_yellow);
        DeleteObject(m_teal);
    }
    TealMaskOverYellow(const TealMaskOverYellow&) = delete;
    TealMaskOverYellow& operator=(const TealMaskOverYellow&) = delete;
    HDC source() const { return m_memory; }

private:
    static constexpr std::uint8_t kRows[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0,
                                               0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0};
    HDC m_dc;
    HBRUSH m_yellow = CreateSolidBrush(RGB(255, 255, 0));
    HBRUSH m_teal = CreateSolidBrush(RGB(0, 128, 128));
    HBITMAP m_mask = CreateBitmap(8, 8, 1, 1, kRows);
    HDC m_memory = CreateCompatibleDC(m_dc);
    HGDIOBJ m_old = nullptr;
    HGDIOBJ m_old_bitmap = nullptr;
};

// A source used as a mask for the pattern (raster operation 0xB8, as a hatch with a
// transparent background is painted) paints the pattern where the source is black and keeps the
// page where it is white: a teal stripe beside the yellow page.
TEST_F(PostScriptPrinter, ASourceMaskPaintsThePatternWhereItIsBlack) {
    DOCINFOA info{sizeof(DOCINFOA), "mask", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    {
        const TealMaskOverYellow mask(dc, 600);
        EXPECT_TRUE(StretchBlt(dc, 0, 0, 600, 600, mask.source(), 0, 0, 8, 8, 0x00B8074A));
    }
    std::string output;
    const Picture p = finished(&output);
    ASSERT_EQ(p.width, 100) << output;
    EXPECT_TRUE(near(p.at(12, 25), RGB(255, 255, 0))) << output;
    EXPECT_TRUE(near(p.at(37, 25), RGB(0, 128, 128))) << output;
    EXPECT_TRUE(near(p.at(75, 25), RGB(255, 255, 255))) << output;
    EXPECT_EQ(capture->document.find("cannot"), std::string::npos);
}

// Such a mask goes out as an image mask of the pixels it paints, in their one colour, mirrored
// where the blit mirrors it and cut by the clip: the top half a mirrored copy (teal on the left),
// the bottom-left quarter an upright one whose teal half the clip cuts short.
TEST_F(PostScriptPrinter, AMaskIsAnImageMaskMirroredAndClippedAsTheBlitSays) {
    DOCINFOA info{sizeof(DOCINFOA), "mask image", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    {
        const TealMaskOverYellow mask(dc, 1200);
        EXPECT_TRUE(StretchBlt(dc, 1200, 0, -1200, 600, mask.source(), 0, 0, 8, 8, 0x00B8074A));
        IntersectClipRect(dc, 0, 600, 450, 1200);
        EXPECT_TRUE(StretchBlt(dc, 0, 600, 600, 600, mask.source(), 0, 0, 8, 8, 0x00B8074A));
    }
    std::string output;
    const Picture p = finished(&output);
    ASSERT_EQ(p.width, 100) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    const std::string page = capture->document.substr(capture->document.find("%%Page: 1 1"));
    std::size_t masks = 0;
    for (std::size_t at = page.find(" 1bitmaskimage\n"); at != std::string::npos;
         at = page.find(" 1bitmaskimage\n", at + 1))
        ++masks;
    EXPECT_EQ(masks, 2u) << page;
    EXPECT_TRUE(near(p.at(25, 25), RGB(0, 128, 128)));
    EXPECT_TRUE(near(p.at(75, 25), RGB(255, 255, 0)));
    EXPECT_TRUE(near(p.at(12, 75), RGB(255, 255, 0)));
    EXPECT_TRUE(near(p.at(31, 75), RGB(0, 128, 128)));
    EXPECT_TRUE(near(p.at(44, 75), RGB(255, 255, 0)));  // past the clip
    EXPECT_TRUE(near(p.at(75, 75), RGB(255, 255, 0)));
}

// Each page asks for its own paper, also the third, whose paper is the second's: taken out of
// the document alone (its prolog and set-up, then the page), it still prints on its paper.
TEST_F(PostScriptPrinter, APageAfterAResetHasItsOwnPaper) {
    DOCINFOA info{sizeof(DOCINFOA), "two papers", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    ASSERT_EQ(EndPage(dc), 1);
    gdi::DeviceProfile wide = inchPrinter();
    wide.physical_width = wide.horz_res = 2400;
    ASSERT_TRUE(gdi::resetDeviceDC(dc, wide));
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(StartPage(dc), 1);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT right{1800, 0, 2400, 1200};
        FillRect(dc, &right, red);
        DeleteObject(red);
        ASSERT_EQ(EndPage(dc), 1);
    }
    ASSERT_EQ(EndDoc(dc), 1);
    const std::string& doc = capture->document;
    const auto sizes = [this](const std::string& name, const std::string& document) {
        const auto ps = dir.path() / (name + ".ps");
        const auto pdf = dir.path() / (name + ".pdf");
        std::ofstream(ps, std::ios::binary) << document;
        const ToolRun convert = run("ps2pdf '" + ps.string() + "' '" + pdf.string() + "'");
        EXPECT_EQ(convert.status, 0) << convert.output;
        return run("pdfinfo -f 1 -l 3 '" + pdf.string() + "'").output;
    };
    const std::string all = sizes("three", doc);
    EXPECT_NE(all.find("Pages:           3"), std::string::npos) << all;
    EXPECT_NE(all.find("Page    1 size:  72 x 72 pts"), std::string::npos) << all;
    EXPECT_NE(all.find("Page    2 size:  144 x 72 pts"), std::string::npos) << all;
    EXPECT_NE(all.find("Page    3 size:  144 x 72 pts"), std::string::npos) << all;

    const std::size_t first = doc.find("%%Page: 1 1\n");
    const std::size_t third = doc.find("%%Page: 3 3\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    const std::string alone = sizes("third", doc.substr(0, first) + doc.substr(third));
    EXPECT_NE(alone.find("Pages:           1"), std::string::npos) << alone;
    EXPECT_NE(alone.find("Page    1 size:  144 x 72 pts"), std::string::npos) << alone;
}

// Text of a few kinds: red and underlined, blue turned by 90 degrees, and green clipped to the
// left half of its box, in Liberation Serif a quarter inch high on the inch page.
void drawSampleText(HDC dc) {
    HFONT upright = CreateFontA(-300, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, ANSI_CHARSET, 0, 0, 0,
                                0, "Liberation Serif");
    HFONT turned = CreateFontA(-300, 0, 900, 900, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0,
                               0, 0, 0, "Liberation Serif");
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, upright);
    SetTextColor(dc, RGB(255, 0, 0));
    TextOutA(dc, 60, 80, "Ag\xE9&", 4);
    SetTextColor(dc, RGB(0, 160, 0));
    const RECT half{60, 500, 400, 900};
    ExtTextOutA(dc, 60, 520, ETO_CLIPPED, &half, "WWWW", 4, nullptr);
    SelectObject(dc, turned);
    SetTextColor(dc, RGB(0, 0, 255));
    TextOutA(dc, 850, 1100, "Rag", 3);
    SelectObject(dc, old);
    DeleteObject(upright);
    DeleteObject(turned);
}

// Pixels of a 300-dpi picture: 0 white, else 1 red, 2 green, 3 blue, 4 anything else.
int inkClass(COLORREF c) {
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    if (r > 200 && g > 200 && b > 200) return 0;
    if (r > 200 && g < 60 && b < 60) return 1;
    if (r < 60 && g > 120 && b < 60) return 2;
    if (r < 60 && g < 60 && b > 200) return 3;
    return 4;
}

TEST_F(PostScriptPrinter, TextIsFilledGlyphOutlinesWhereTheRasterPrinterDrawsIt) {
    DOCINFOA info{sizeof(DOCINFOA), "text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    drawSampleText(dc);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    const std::string& doc = capture->document;
    // Curves, not a raster of rectangles.
    EXPECT_NE(doc.find(" cv "), std::string::npos);
    EXPECT_EQ(doc.find(" rf\n"), std::string::npos) << doc.substr(0, 2000);

    // The same calls on a 24-bit printer of the same page, reduced to 300 dpi.
    gdi::DeviceProfile raster_profile = inchPrinter();
    raster_profile.postscript = false;
    raster_profile.escapes.clear();
    HDC raster = gdi::createDeviceDC(raster_profile);
    ASSERT_NE(raster, nullptr);
    drawSampleText(raster);
    const gdi::SurfaceImage image = gdi::surfaceImage(raster);
    DeleteDC(raster);
    ASSERT_EQ(image.width, 1200);
    // A reduced pixel is covered by a colour that paints half of it, touched by one that paints
    // a sixteenth (ghostscript paints every pixel a fill touches).
    std::vector<int> covered_by(300 * 300, 0), touched_by(300 * 300, 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            int counts[5] = {};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) ++counts[inkClass(image.at(4 * x + dx, 4 * y + dy))];
            const int most = static_cast<int>(std::max_element(counts + 1, counts + 5) - counts);
            if (counts[most] >= 8) covered_by[y * 300 + x] = most;
            if (counts[most] >= 1) touched_by[y * 300 + x] = most;
        }

    std::string output;
    const Picture p = render(doc, dir.path(), &output, 300);
    ASSERT_EQ(p.width, 300) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    // Each inked pixel of one picture has its colour within one pixel in the other.
    auto near_in = [](auto&& at, int x, int y, int colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < 300 && v < 300 && at(u, v) == colour) return true;
            }
        return false;
    };
    const auto got = [&](int x, int y) { return inkClass(p.at(x, y)); };
    const auto covered = [&](int x, int y) { return covered_by[y * 300 + x]; };
    const auto touched = [&](int x, int y) { return touched_by[y * 300 + x]; };
    int inked[4] = {}, stray = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            if (const int c = got(x, y); c != 0) {
                if (c < 4) ++inked[c];
                if (!near_in(touched, x, y, c)) ++stray;
            }
            if (const int c = covered(x, y); c != 0 && !near_in(got, x, y, c)) ++stray;
        }
    EXPECT_GT(inked[1], 300);
    EXPECT_GT(inked[2], 300);
    EXPECT_GT(inked[3], 300);
    EXPECT_EQ(stray, 0);
    // The clipped run stops at its box's right edge (x 400 of 1200 is 100 at 300 dpi).
    for (int y = 125; y < 225; ++y)
        for (int x = 101; x < 300; ++x) ASSERT_NE(got(x, y), 2) << x << "," << y;
}

// Text backgrounds take the caller's background colour, which the page's one bit a pixel cannot
// hold: ExtTextOut's opaque rectangle and TextOut's cell in the opaque mode, both yellow, under
// black letters a tenth of an inch high.
TEST_F(PostScriptPrinter, TextBackgroundsAreTheCallersColour) {
    DOCINFOA info{sizeof(DOCINFOA), "backgrounds", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    HFONT font = CreateFontA(-120, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0,
                             0, "Liberation Sans");
    const HGDIOBJ old = SelectObject(dc, font);
    SetBkColor(dc, RGB(255, 255, 0));
    const RECT box{100, 100, 1100, 400};
    ASSERT_TRUE(ExtTextOutA(dc, 120, 120, ETO_OPAQUE, &box, "HI", 2, nullptr));
    SetBkMode(dc, OPAQUE);
    ASSERT_TRUE(TextOutA(dc, 100, 700, "HIXE HIXE HIXE", 14));
    SelectObject(dc, old);
    DeleteObject(font);
    std::string output;
    const Picture p = finished(&output);
    ASSERT_EQ(p.width, 100) << output;
    // At 100 dpi: the rectangle is (8, 8)-(92, 33), its letters near its top left corner; the
    // cell is about 11 pixels high from y 58, the letters inside it.
    for (const auto& [x, y] : {std::pair{60, 20}, {88, 30}, {20, 30}})
        EXPECT_TRUE(near(p.at(x, y), RGB(255, 255, 0))) << x << ", " << y;
    int yellow = 0, black = 0;
    for (int y = 59; y < 68; ++y)
        for (int x = 9; x < 60; ++x) {
            yellow += near(p.at(x, y), RGB(255, 255, 0));
            black += GetRValue(p.at(x, y)) < 128;
        }
    EXPECT_GT(yellow, 51 * 9 / 3);
    EXPECT_GT(black, 20);
    EXPECT_TRUE(near(p.at(50, 50), RGB(255, 255, 255)));
    EXPECT_TRUE(near(p.at(50, 80), RGB(255, 255, 255)));
}

}  // namespace

// An extended pen's caps, joins and user dashes on the inch page at 1200 dpi, read at 100 dpi
// (a ghostscript pixel is 12 device pixels): a flat end stops at its point, a square one passes
// it by half the width, a mitre fills the corner's tip and a bevel cuts it, a user style leaves
// its gaps. Probes keep clear of where the round forms would touch, so each fails drawn round.
TEST_F(PostScriptPrinter, ExtendedPensKeepTheirCapsJoinsAndDashes) {
    constexpr COLORREF kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);
    // A line 144 wide from (240, 432) to (960, 432); a corner 144 wide from (240, 960) east to
    // (720, 960) and north to (720, 600), its outside to the bottom right.
    const std::vector<POINT> line{{240, 432}, {960, 432}},
        corner{{240, 960}, {720, 960}, {720, 600}};
    struct Case {
        const char* name;
        DWORD style;
        std::vector<DWORD> user;
        const std::vector<POINT>* points;
        std::vector<std::array<int, 2>> blue, white;  // ghostscript's pixels
    };
    const Case cases[] = {
        {"flat ends", PS_ENDCAP_FLAT, {}, &line, {{22, 36}, {78, 36}}, {{18, 36}, {81, 36}}},
        {"square ends", PS_ENDCAP_SQUARE, {}, &line, {{14, 30}, {85, 30}}, {{12, 36}, {88, 36}}},
        {"a mitre join",
         PS_ENDCAP_FLAT | PS_JOIN_MITER,
         {},
         &corner,
         {{65, 85}, {64, 84}},
         {{18, 80}}},
        {"a bevel join",
         PS_ENDCAP_FLAT | PS_JOIN_BEVEL,
         {},
         &corner,
         {{55, 75}},
         {{64, 84}, {65, 85}}},
        {"a user style",
         PS_ENDCAP_FLAT | PS_USERSTYLE,
         {96, 96},
         &line,
         {{24, 36}, {40, 36}, {56, 36}},
         {{32, 36}, {48, 36}, {64, 36}}},
    };
    const LOGBRUSH brush{BS_SOLID, kBlue, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DOCINFOA info{sizeof(DOCINFOA), c.name, nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(dc, &info), 0);
        ASSERT_EQ(StartPage(dc), 1);
        HPEN pen =
            ExtCreatePen(PS_GEOMETRIC | c.style, 144, &brush, static_cast<DWORD>(c.user.size()),
                         c.user.empty() ? nullptr : c.user.data());
        ASSERT_NE(pen, nullptr);
        HGDIOBJ old = SelectObject(dc, pen);
        EXPECT_TRUE(Polyline(dc, c.points->data(), static_cast<int>(c.points->size())));
        SelectObject(dc, old);
        DeleteObject(pen);
        std::string output;
        const Picture p = finished(&output);
        ASSERT_EQ(p.width, 100) << output;
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
        for (const auto& [x, y] : c.blue) EXPECT_TRUE(near(p.at(x, y), kBlue)) << x << ", " << y;
        for (const auto& [x, y] : c.white) EXPECT_TRUE(near(p.at(x, y), kWhite)) << x << ", " << y;
    }
}
