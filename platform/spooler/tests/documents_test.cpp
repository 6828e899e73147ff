// Printer DCs and their documents, read back by outside tools.
#include <sys/stat.h>

#include <cfenv>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

#include "handles.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "spooler_fixture.h"
#include "testing/other_users.h"

using namespace spooler_test;

namespace {

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class DocumentsTest : public SpoolerTest {};

TEST_F(DocumentsTest, PrinterDCsAreSizedFromTheDevModeAndThePapersMargins) {
    HDC dc = CreateDCA(nullptr, "Laser", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // A4 at 100 dpi: 827 × 1169 pixels; margins 5 mm and 6 mm (20 and 24 pixels).
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 827);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 1169);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 20);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 24);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 827 - 40);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1169 - 48);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
    EXPECT_EQ(GetGraphicsMode(dc), GM_COMPATIBLE);
    const char query[2] = {PASSTHROUGH, 0};
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 2, query, 0, nullptr), 0);

    // Landscape A5 at 200 dpi through ResetDC.
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPaperSize = 11;
    dm.dmPrintQuality = dm.dmYResolution = 200;
    EXPECT_EQ(ResetDCA(dc, &dm), dc);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1654);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 1165);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 200);
    DeleteDC(dc);

    HDC ps = CreateICA(nullptr, "Proof PS", nullptr, nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ExtEscape(ps, QUERYESCSUPPORT, 2, query, 0, nullptr), 1);
    const char eps[2] = {EPSPRINTING, 0};
    EXPECT_EQ(ExtEscape(ps, QUERYESCSUPPORT, 2, eps, 0, nullptr), 1);
    EXPECT_EQ(GetDeviceCaps(ps, NUMCOLORS), 2);
    DOCINFOA info{sizeof(DOCINFOA), "x", nullptr, nullptr, 0};
    EXPECT_LE(StartDocA(ps, &info), 0);  // an information context takes no document
    DeleteDC(ps);

    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, TECHNOLOGY), DT_RASDISPLAY);
    DeleteDC(display);
    EXPECT_EQ(CreateDCA(nullptr, "Nobody", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(DocumentsTest, ATwoPageRasterDocumentIsAPdfThatOutsideToolsRead) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_COPIES;
    dm.dmPaperSize = 11;  // A5
    dm.dmCopies = 3;
    HDC dc = CreateDCA(nullptr, "Laser", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "Two/pages", nullptr, nullptr, 0};
    const int job = StartDocA(dc, &info);
    ASSERT_GT(job, 0);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Each page's rectangle in its own place: a page must not show its predecessor. The
    // second page also sets a pixel, which only its image carries: the document holds one page
    // of paths and one picture.
    const int tops[2] = {200, 500};
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(StartPage(dc), 1);
        // Device pixels of the printable area, 100 dpi.
        const RECT r{100, tops[page], 300, tops[page] + 200};
        FillRect(dc, &r, black);
        if (page == 1) SetPixel(dc, 5, 5, RGB(0, 0, 0));
        ASSERT_EQ(EndPage(dc), 1);
    }
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);

    const auto stem = out() / (std::to_string(job) + "-Twopages");
    const auto pdf = stem.string() + ".pdf";
    int status = 0;
    const std::string check = run("qpdf --check '" + pdf + "'", &status);
    EXPECT_EQ(status, 0) << check;
    const std::string info_text = run("pdfinfo '" + pdf + "'");
    EXPECT_NE(info_text.find("Pages:           2"), std::string::npos) << info_text;
    // A5 is 148 × 210 mm: 419.53 × 595.28 points.
    expectPageSize(info_text, 419.528, 595.276);
    const std::string images = run("pdfimages -list '" + pdf + "'");
    EXPECT_EQ(images.find("\n   1 "), std::string::npos) << images;
    EXPECT_NE(images.find("\n   2 "), std::string::npos) << images;

    // The rectangles lie where they were drawn: offset by the 5 mm margin (20 px at 100 dpi).
    const auto png = folder() / "page";
    run("pdftoppm -r 100 -gray '" + pdf + "' '" + png.string() + "'");
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page + 1);
        const std::string pgm = slurp(png.string() + "-" + std::to_string(page + 1) + ".pgm");
        ASSERT_FALSE(pgm.empty());
        // Binary PGM: "P5\n583 827\n255\n" then the samples.
        std::istringstream head(pgm);
        std::string magic;
        int width = 0, height = 0, depth = 0;
        head >> magic >> width >> height >> depth;
        const std::size_t data = static_cast<std::size_t>(head.tellg()) + 1;
        auto at = [&](int x, int y) {
            return static_cast<unsigned char>(pgm[data + static_cast<std::size_t>(y) * width + x]);
        };
        EXPECT_EQ(width, 583);
        const int top = tops[page];
        const int other = tops[1 - page];
        EXPECT_LT(at(20 + 200, 20 + top + 100), 64);     // inside the rectangle
        EXPECT_GT(at(20 + 95, 20 + top + 100), 192);     // left of it
        EXPECT_GT(at(20 + 200, 20 + top + 205), 192);    // below it
        EXPECT_GT(at(20 + 200, 20 + other + 100), 192);  // the other page's place
    }

    const auto fields = nlohmann::json::parse(slurp(stem.string() + ".json"));
    EXPECT_EQ(fields["paper_size"], 11);
    EXPECT_EQ(fields["copies"], 3);
    EXPECT_EQ(fields["paper_keyword"], "iso_a5_148x210mm");
}

TEST_F(DocumentsTest, PassThroughPostScriptIsTheDocument) {
    HDC dc = CreateDCA(nullptr, "Proof PS", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const auto target = folder() / "proof.ps";
    const std::string target_name = target.string();
    DOCINFOA info{sizeof(DOCINFOA), "Proof", target_name.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    auto send = [&](const std::string& text) {
        std::string buffer(2, '\0');
        buffer[0] = static_cast<char>(text.size() & 0xFF);
        buffer[1] = static_cast<char>(text.size() >> 8);
        buffer += text;
        EXPECT_EQ(
            ExtEscape(dc, PASSTHROUGH, static_cast<int>(buffer.size()), buffer.data(), 0, nullptr),
            static_cast<int>(text.size()));
    };
    send("%!PS-Adobe-3.0\n");
    ASSERT_EQ(StartPage(dc), 1);
    send("newpath 72 72 moveto 200 72 lineto 200 200 lineto closepath fill\nshowpage\n");
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    ASSERT_TRUE(std::filesystem::exists(target));
    const std::string document = slurp(target);
    EXPECT_EQ(document.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    // The printer's own DSC document, with the caller's bytes inside its one page.
    EXPECT_NE(document.find("%%Pages: 1\n"), std::string::npos);
    EXPECT_LT(document.find("%%Page: 1 1\n"), document.find("200 200 lineto"));
    int status = 0;
    const std::string gs =
        run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + target_name + "'", &status);
    EXPECT_EQ(status, 0) << gs;
}

TEST_F(DocumentsTest, AnAbortedDocumentLeavesNothingAndFaultKnobsAct) {
    writePrinters(R"({"printers": [{"name": "Slow", "resolutions": [[72, 72]],
        "papers": [{"id": 9, "size": [2100, 2970]}], "output": {"folder": "out", "formats": ["pdf", "png"]},
        "faults": {"change_fp_environment": true, "start_page_delay_ms": 50}}]})");
    HDC dc = CreateDCA(nullptr, "Slow", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "gone", nullptr, nullptr, 0};
    const int round = std::fegetround();
    ASSERT_GT(StartDocA(dc, &info), 0);
    EXPECT_NE(std::fegetround(), round);
    std::fesetround(round);
    EXPECT_EQ(StartPage(dc), 1);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(AbortDoc(dc), 1);
    DeleteDC(dc);
    const auto left = std::filesystem::exists(out())
                          ? std::distance(std::filesystem::directory_iterator(out()), {})
                          : 0;
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder() / "run"));

    // PNG pages beside the PDF when the printer asks for them.
    dc = CreateDCA(nullptr, "Slow", nullptr, nullptr);
    const int job = StartDocA(dc, &info);
    StartPage(dc);
    EndPage(dc);
    EXPECT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    std::fesetround(round);
    EXPECT_TRUE(std::filesystem::exists(out() / (std::to_string(job) + "-gone-001.png")));
    EXPECT_TRUE(std::filesystem::exists(out() / (std::to_string(job) + "-gone.pdf")));
}

namespace {

// A binary PPM (P6, depth 255) as width, height and RGB bytes.
struct Rgb {
    int width = 0, height = 0;
    std::string bytes;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(bytes.data()) +
               3 * (static_cast<std::size_t>(y) * width + x);
    }
};

Rgb readPpm(const std::string& data) {
    std::istringstream head(data);
    std::string magic;
    Rgb image;
    int depth = 0;
    head >> magic >> image.width >> image.height >> depth;
    if (magic != "P6" || depth != 255) return {};
    const std::size_t start = static_cast<std::size_t>(head.tellg()) + 1;
    image.bytes = data.substr(start);
    if (image.bytes.size() < 3 * static_cast<std::size_t>(image.width) * image.height) return {};
    return image;
}

}  // namespace

TEST_F(DocumentsTest, APageInPathsAndTextLooksAsItsPixelsDo) {
    // The same page twice: as the device's pixels (its PNG) and as the PDF's paths and glyphs
    // drawn by poppler at the device's resolution. Only the edges may differ (poppler smooths
    // them); every shape and letter lies in the same place in the same colour.
    writePrinters(R"({"printers": [{"name": "Both", "resolutions": [[100, 100]],
        "papers": [{"id": 9, "size": [2100, 2970], "margins": [50, 50, 50, 50]}],
        "output": {"folder": "out", "formats": ["pdf", "png"]}}]})");
    HDC dc = CreateDCA(nullptr, "Both", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "twice", nullptr, nullptr, 0};
    const int job = StartDocA(dc, &info);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartPage(dc), 1);
    HPEN pen = CreatePen(PS_SOLID, 4, RGB(0, 0, 160));
    HBRUSH brush = CreateSolidBrush(RGB(220, 40, 40));
    HFONT font =
        CreateFontA(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Liberation Sans");
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_font = SelectObject(dc, font);
    Rectangle(dc, 40, 40, 300, 160);
    Ellipse(dc, 350, 40, 700, 300);
    const POINT star[] = {{100, 400}, {250, 700}, {400, 400}, {60, 600}, {440, 600}};
    Polygon(dc, star, 5);
    MoveToEx(dc, 500, 400, nullptr);
    LineTo(dc, 750, 900);
    SetTextColor(dc, RGB(0, 120, 0));
    const char text[] = "Same page, two ways";
    TextOutA(dc, 60, 800, text, static_cast<int>(sizeof text - 1));
    RECT band{60, 900, 700, 960};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_font);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);

    const auto stem = out() / (std::to_string(job) + "-twice");
    const std::string pdf = stem.string() + ".pdf";
    EXPECT_NE(run("pdftotext '" + pdf + "' -").find(text), std::string::npos);
    EXPECT_EQ(run("pdfimages -list '" + pdf + "' | wc -l"), "2\n");
    const Rgb pixels = readPpm(run("pngtopnm '" + stem.string() + "-001.png'"));
    run("pdftoppm -r 100 '" + pdf + "' '" + (folder() / "drawn").string() + "'");
    const Rgb drawn = readPpm(slurp(folder() / "drawn-1.ppm"));
    ASSERT_GT(pixels.width, 0);
    ASSERT_GT(drawn.width, 0);
    // The printable area starts 5 mm in: 20 pixels at 100 dpi.
    const int margin = 20;
    int ink = 0, differ = 0;
    for (int y = 0; y < pixels.height && y + margin < drawn.height; ++y)
        for (int x = 0; x < pixels.width && x + margin < drawn.width; ++x) {
            const unsigned char* a = pixels.at(x, y);
            const unsigned char* b = drawn.at(x + margin, y + margin);
            if (a[0] + a[1] + a[2] < 3 * 250) ++ink;
            for (int c = 0; c < 3; ++c)
                if (std::abs(a[c] - b[c]) > 96) {
                    ++differ;
                    break;
                }
        }
    ASSERT_GT(ink, 10000);
    EXPECT_LT(differ, ink / 20) << differ << " of " << ink << " inked pixels differ";
}

TEST_F(DocumentsTest, APrinterOfPngPagesAloneWritesNoPdfUnlessTheCallerNamesAFile) {
    writePrinters(R"({"printers": [{"name": "Pictures", "resolutions": [[72, 72]],
        "papers": [{"id": 9, "size": [2100, 2970]}], "output": {"folder": "out", "formats": ["png"]}}]})");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        const auto target = folder() / "named.pdf";
        HDC dc = CreateDCA(nullptr, "Pictures", nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        const std::string output = target.string();
        DOCINFOA info{sizeof(DOCINFOA), "pictures", named ? output.c_str() : nullptr, nullptr, 0};
        const int job = StartDocA(dc, &info);
        ASSERT_GT(job, 0);
        StartPage(dc);
        Rectangle(dc, 10, 10, 100, 100);
        EndPage(dc);
        ASSERT_EQ(EndDoc(dc), 1) << GetLastError();
        DeleteDC(dc);
        const auto stem = out() / (std::to_string(job) + "-pictures");
        EXPECT_TRUE(std::filesystem::exists(stem.string() + "-001.png"));
        EXPECT_FALSE(std::filesystem::exists(stem.string() + ".pdf"));
        EXPECT_EQ(std::filesystem::exists(target), named);
        // The side file alone tells that the document is complete.
        EXPECT_EQ(std::filesystem::exists(stem.string() + ".json"), !named);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder() / "run"));
}

TEST_F(DocumentsTest, AnInformationContextAnswersAsItsPrintersDcDoes) {
    // Its page is made only when a call needs it, and is then the same, white page as the DC's:
    // on a printer (24 bits, made white at once) and on the display (32 bits, whitened), also
    // after a reset. Text measures the same on both.
    DEVMODEA turned{};
    turned.dmSize = sizeof(DEVMODEA);
    turned.dmFields = DM_ORIENTATION;
    turned.dmOrientation = DMORIENT_LANDSCAPE;
    for (const char* device : {"Laser", "DISPLAY"})
        for (const bool reset : {false, true}) {
            SCOPED_TRACE(std::string(device) + (reset ? ", reset" : ""));
            const bool printer = std::string_view(device) != "DISPLAY";
            HDC dc = CreateDCA(nullptr, device, nullptr, nullptr);
            HDC ic = CreateICA(nullptr, device, nullptr, nullptr);
            ASSERT_NE(dc, nullptr);
            ASSERT_NE(ic, nullptr);
            if (reset && printer) {
                ASSERT_EQ(ResetDCA(dc, &turned), dc);
                ASSERT_EQ(ResetDCA(ic, &turned), ic);
            }
            for (const int cap :
                 {HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY, PHYSICALOFFSETX, BITSPIXEL, TECHNOLOGY})
                EXPECT_EQ(GetDeviceCaps(ic, cap), GetDeviceCaps(dc, cap)) << cap;
            RECT dc_box{}, ic_box{};
            EXPECT_EQ(GetClipBox(ic, &ic_box), GetClipBox(dc, &dc_box));
            EXPECT_EQ(ic_box.right, dc_box.right);
            EXPECT_EQ(ic_box.bottom, dc_box.bottom);
            HFONT font = CreateFontA(-GetDeviceCaps(dc, LOGPIXELSY) / 6, 0, 0, 0, FW_NORMAL, 0, 0,
                                     0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
            TEXTMETRICA dc_metrics{}, ic_metrics{};
            SIZE dc_extent{}, ic_extent{};
            const char text[] = "The quick brown fox, 0123";
            for (auto [context, metrics, extent] : {std::tuple{dc, &dc_metrics, &dc_extent},
                                                    std::tuple{ic, &ic_metrics, &ic_extent}}) {
                HGDIOBJ old = SelectObject(context, font);
                EXPECT_TRUE(GetTextMetricsA(context, metrics));
                EXPECT_TRUE(GetTextExtentPoint32A(context, text, sizeof text - 1, extent));
                SelectObject(context, old);
            }
            EXPECT_EQ(ic_metrics.tmHeight, dc_metrics.tmHeight);
            EXPECT_EQ(ic_metrics.tmAscent, dc_metrics.tmAscent);
            EXPECT_EQ(ic_metrics.tmAveCharWidth, dc_metrics.tmAveCharWidth);
            EXPECT_EQ(ic_extent.cx, dc_extent.cx);
            EXPECT_EQ(ic_extent.cy, dc_extent.cy);
            EXPECT_GT(ic_extent.cx, 0);
            DeleteObject(font);
            EXPECT_EQ(GetPixel(ic, 10, 10), RGB(255, 255, 255));
            EXPECT_EQ(GetPixel(ic, 10, 10), GetPixel(dc, 10, 10));
            const RECT r{5, 5, 20, 20};
            FillRect(ic, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            EXPECT_EQ(GetPixel(ic, 10, 10), RGB(0, 0, 0));
            EXPECT_EQ(GetPixel(ic, 30, 30), RGB(255, 255, 255));
            DeleteDC(ic);
            DeleteDC(dc);
        }
}

namespace {

// One page of a document named "links" on `printer`, with `plant` called once the job's id is
// known (before anything is written); whether EndDoc said the document was delivered.
bool printLinks(
    const char* printer, const char* output,
    const std::function<void(int job)>& plant = [](int) {}) {
    HDC dc = CreateDCA(nullptr, printer, nullptr, nullptr);
    if (dc == nullptr) return false;
    DOCINFOA info{sizeof(DOCINFOA), "links", output, nullptr, 0};
    const int job = StartDocA(dc, &info);
    plant(job);
    StartPage(dc);
    Rectangle(dc, 10, 10, 100, 100);
    EndPage(dc);
    const bool delivered = job > 0 && EndDoc(dc) == 1;
    DeleteDC(dc);
    return delivered;
}

}  // namespace

// Every file a printer writes (the document, its PNG pages, the side file, a file the caller
// names) is 0644 less the umask, and the folder it makes for them 0755 less the umask: readable
// by all unless the umask says otherwise.
TEST_F(DocumentsTest, OutputsAndTheirFolderFollowTheUmask) {
    writePrinters(R"({"printers": [
        {"name": "Pictures", "resolutions": [[72, 72]], "papers": [{"id": 9, "size": [2100, 2970]}],
         "output": {"folder": "out/made", "formats": ["pdf", "png"]}},
        {"name": "Proof PS", "kind": "postscript", "resolutions": [[72, 72]],
         "papers": [{"id": 9, "size": [2100, 2970]}], "output": {"folder": "out/made"}}]})");
    const struct {
        mode_t umask;
        unsigned file;
        unsigned folder;
    } cases[] = {{000, 0644, 0755}, {022, 0644, 0755}, {027, 0640, 0750}, {077, 0600, 0700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
        std::filesystem::remove_all(out());
        const auto named = folder() / "named.pdf";
        std::filesystem::remove(named);
        const mode_t umask_before = ::umask(c.umask);
        EXPECT_TRUE(printLinks("Pictures", nullptr));
        EXPECT_TRUE(printLinks("Proof PS", nullptr));
        EXPECT_TRUE(printLinks("Pictures", named.c_str()));
        ::umask(umask_before);
        for (const auto& made : {out(), out() / "made"})
            EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms(c.folder))
                << made;
        std::vector<std::filesystem::path> files{named};
        for (const auto& entry : std::filesystem::directory_iterator(out() / "made"))
            files.push_back(entry);
        // PDF, page and side file; PostScript and side file; a page, and the named file.
        EXPECT_EQ(files.size(), 7u);
        for (const auto& file : files) {
            SCOPED_TRACE(file.string());
            EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(c.file));
        }
    }
}

// A link another user put where a file the caller names goes is never followed: the job fails
// and the file it names is left as it was. A link of the user's own is followed to the file it
// names. A link of another user where one of the printer's own files goes only takes that name:
// the job's files move on to the next free number, and the link is left as it was.
TEST_F(DocumentsTest, OutputsFollowOnlyTheUsersOwnLinks) {
    writePrinters(R"({"printers": [{"name": "Pictures", "resolutions": [[72, 72]],
        "papers": [{"id": 9, "size": [2100, 2970]}], "output": {"folder": "out", "formats": ["pdf", "png"]}}]})");
    std::filesystem::create_directories(out());
    const auto mine = folder() / "mine.pdf";
    std::ofstream(mine) << "old";
    std::filesystem::create_symlink(mine, folder() / "link.pdf");
    const std::string link = (folder() / "link.pdf").string();
    ASSERT_TRUE(printLinks("Pictures", link.c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(slurp(mine).rfind("%PDF-", 0), 0u);
    std::filesystem::remove_all(out());
    std::filesystem::create_directories(out());

    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "a link of another user can only be made by root";
    const auto victim = folder() / "victim";
    std::ofstream(victim) << "victim";
    const auto foreign = folder() / "foreign.pdf";
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(testing_support::kOtherUser, victim, foreign));
    const std::string foreign_name = foreign.string();
    struct Case {
        const char* name;
        const char* output;   // DOCINFO's
        const char* planted;  // the end of the printer's file name where a link waits
    };
    const Case cases[] = {
        {"a file the caller names", foreign_name.c_str(), nullptr},
        {"the document", nullptr, ".pdf"},
        {"a page", nullptr, "-001.png"},
        {"the side file", nullptr, ".json"},
    };
    std::vector<std::filesystem::path> planted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool delivered = printLinks("Pictures", c.output, [&](int job) {
            if (!c.planted) return;
            planted.push_back(out() / (std::to_string(job) + "-links" + c.planted));
            ASSERT_TRUE(testing_support::makeLinkOwnedBy(testing_support::kOtherUser, victim,
                                                         planted.back()));
        });
        EXPECT_EQ(delivered, c.planted != nullptr);
        EXPECT_EQ(slurp(victim), "victim");
    }
    for (const auto& path : planted) {
        SCOPED_TRACE(path.string());
        EXPECT_TRUE(std::filesystem::is_symlink(path));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(foreign));
}

// Anything another process puts at a name of a job's files while it prints (a file, a folder, a
// FIFO, a link of the user's own) takes that name: the job's files, the pages already written
// with them, move on to the next free number, whole, and what was put there is left as it was,
// never followed or opened.
TEST_F(DocumentsTest, AnythingAtAJobsNameMeanwhileMovesItsFilesOn) {
    writePrinters(R"({"printers": [
        {"name": "Pages", "resolutions": [[72, 72]], "papers": [{"id": 9, "size": [2100, 2970]}],
         "output": {"folder": "out", "formats": ["pdf", "png"]}},
        {"name": "Proof PS", "kind": "postscript", "resolutions": [[72, 72]],
         "papers": [{"id": 9, "size": [2100, 2970]}], "output": {"folder": "out"}}]})");
    const auto victim = folder() / "victim";
    std::ofstream(victim) << "victim";
    struct Kind {
        const char* name;
        std::function<void(const std::filesystem::path&)> put;
    };
    const Kind kinds[] = {
        {"a file", [](const auto& p) { std::ofstream(p) << "theirs"; }},
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }},
        {"a FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link", [&](const auto& p) { std::filesystem::create_symlink(victim, p); }},
    };
    struct Name {
        const char* printer;
        const char* ending;  // of the file name taken
        std::vector<const char*> files;
    };
    const Name names[] = {
        {"Pages", ".pdf", {".pdf", ".json", "-001.png", "-002.png"}},
        {"Pages", ".json", {".pdf", ".json", "-001.png", "-002.png"}},
        {"Pages", "-002.png", {".pdf", ".json", "-001.png", "-002.png"}},
        {"Proof PS", ".ps", {".ps", ".json"}},
        {"Proof PS", ".json", {".ps", ".json"}},
    };
    for (const Name& n : names) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(n.printer) + ", " + k.name + " at " + n.ending);
            std::error_code ec;
            std::filesystem::remove_all(out(), ec);
            std::filesystem::create_directories(out());
            HDC dc = CreateDCA(nullptr, n.printer, nullptr, nullptr);
            ASSERT_NE(dc, nullptr);
            DOCINFOA info{sizeof(DOCINFOA), "report", nullptr, nullptr, 0};
            const int job = StartDocA(dc, &info);
            ASSERT_GT(job, 0);
            const auto taken = out() / (std::to_string(job) + "-report" + n.ending);
            for (int page = 0; page < 2; ++page) {
                // Once the first page is written, as another user sees the job's number.
                if (page == 1) k.put(taken);
                StartPage(dc);
                Rectangle(dc, 10, 10, 100 + page * 50, 100);
                EndPage(dc);
            }
            EXPECT_EQ(EndDoc(dc), 1) << GetLastError();
            DeleteDC(dc);
            const auto type = std::filesystem::symlink_status(taken).type();
            EXPECT_NE(type, std::filesystem::file_type::not_found);
            // What was put there is there as it was, and nothing of the job's is left under the
            // number.
            std::set<std::string> numbers;
            for (const auto& entry : std::filesystem::directory_iterator(out())) {
                const std::string name = entry.path().filename().string();
                numbers.insert(name.substr(0, name.find('-')));
            }
            EXPECT_EQ(numbers.size(), 2u);
            for (const auto& entry : std::filesystem::directory_iterator(out())) {
                if (entry.path().filename().string().starts_with(std::to_string(job) + "-")) {
                    EXPECT_EQ(entry.path(), taken);
                }
            }
            EXPECT_EQ(slurp(victim), "victim");
            if (type == std::filesystem::file_type::regular) {
                EXPECT_EQ(slurp(taken), "theirs");
            }
            // The job's files whole under the other number.
            numbers.erase(std::to_string(job));
            ASSERT_EQ(numbers.size(), 1u);
            const std::string stem = (out() / (*numbers.begin() + "-report")).string();
            for (const char* file : n.files) {
                SCOPED_TRACE(file);
                EXPECT_TRUE(std::filesystem::is_regular_file(stem + file));
            }
            int status = -1;
            const auto read =
                run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" + stem + n.files[0] + "'",
                    &status);
            EXPECT_EQ(status, 0) << read;
            if (std::string(n.files[0]) == ".pdf") {
                EXPECT_NE(run("pdfinfo '" + stem + ".pdf'").find("Pages:           2"),
                          std::string::npos);
            }
        }
    }
}

// Processes whose ids agree in their low 14 bits (3000 and 19384, as a machine meets within
// hours) number their jobs alike. A document never takes the place of a file in its printer's
// folder: not one of its name there when the job begins, and not one that another process puts
// there while the job prints; its files, pages and side file with them, take the next free
// number.
TEST_F(DocumentsTest, ADocumentNeverTakesThePlaceOfAFileThere) {
    writePrinters(R"({"printers": [
        {"name": "Pages", "resolutions": [[72, 72]], "papers": [{"id": 9, "size": [2100, 2970]}],
         "output": {"folder": "out", "formats": ["pdf", "png"]}},
        {"name": "Proof PS", "kind": "postscript", "resolutions": [[72, 72]],
         "papers": [{"id": 9, "size": [2100, 2970]}], "output": {"folder": "out"}}]})");
    struct Case {
        const char* printer;
        const char* extension;
        bool meanwhile;  // the other file comes while the job prints, else before it begins
    };
    const auto print = [](const char* printer, const std::function<void(int)>& meanwhile) {
        HDC dc = CreateDCA(nullptr, printer, nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        DOCINFOA info{sizeof(DOCINFOA), "report", nullptr, nullptr, 0};
        const int job = StartDocA(dc, &info);
        EXPECT_GT(job, 0);
        if (meanwhile) meanwhile(job);
        StartPage(dc);
        Rectangle(dc, 10, 10, 100, 100);
        EndPage(dc);
        EXPECT_EQ(EndDoc(dc), 1) << GetLastError();
        DeleteDC(dc);
        return job;
    };
    // The numbers that begin the names of the folder's files, each with its files' bytes.
    const auto files = [&] {
        std::map<std::string, std::string> named;
        for (const auto& entry : std::filesystem::directory_iterator(out()))
            named[entry.path().filename().string()] = slurp(entry.path());
        return named;
    };
    for (const Case& c : {Case{"Pages", ".pdf", false}, Case{"Pages", ".pdf", true},
                          Case{"Proof PS", ".ps", false}, Case{"Proof PS", ".ps", true}}) {
        SCOPED_TRACE(std::string(c.printer) + (c.meanwhile ? ", meanwhile" : ", before"));
        std::error_code ec;
        std::filesystem::remove_all(out(), ec);
        platform::spooler::numberJobsAs(3000);
        const int first = print(c.printer, nullptr);
        ASSERT_EQ(first, (3000 << 16) | 1);
        if (c.meanwhile) std::filesystem::remove_all(out(), ec);
        const std::string other = "another process's document";
        platform::spooler::numberJobsAs(19384);
        const int second = print(c.printer, [&](int job) {
            if (!c.meanwhile) return;
            std::filesystem::create_directories(out());
            std::ofstream(out() / (std::to_string(job) + "-report" + c.extension)) << other;
        });
        platform::spooler::numberJobsAs(std::nullopt);
        if (!c.meanwhile) {
            EXPECT_NE(second, first);
        }
        const auto left = files();
        // What was there first is there as it was: the first document, or the other file.
        if (c.meanwhile) {
            EXPECT_EQ(left.at(std::to_string(second) + "-report" + c.extension), other);
        }
        // Each document whole, under a number of its own with its side file (and its page).
        std::set<std::string> numbers;
        for (const auto& [name, bytes] : left) {
            if (!name.ends_with(c.extension) || bytes == other) continue;
            const std::string number = name.substr(0, name.find('-'));
            numbers.insert(number);
            EXPECT_EQ(name, number + "-report" + c.extension);
            EXPECT_TRUE(left.contains(number + "-report.json")) << name;
            if (std::string(c.printer) == "Pages") {
                EXPECT_TRUE(left.contains(number + "-report-001.png")) << name;
            }
            int status = -1;
            const auto read = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" +
                                      (out() / name).string() + "'",
                                  &status);
            EXPECT_EQ(status, 0) << name << ": " << read;
        }
        EXPECT_EQ(numbers.size(), c.meanwhile ? 1u : 2u);
        // No page or side file is left under the number another file took.
        if (c.meanwhile) {
            for (const auto& [name, bytes] : left)
                EXPECT_TRUE(!name.starts_with(std::to_string(second) + "-") ||
                            name.ends_with(c.extension))
                    << name;
        }
    }
}
