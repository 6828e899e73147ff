// The assembled job server as a user runs it: the real spoolhost with the printing services
// loaded (form matching, paper feeds, both language bundles), a printer file with the standard
// papers, and jobs written from the record layouts (fixture_job.h) submitted with jobtool. What
// it prints is read back by outside programs (ghostscript, pdftoppm, the PNG pages themselves),
// and what it says is read in its log.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "paper_outputs.h"
#include "platform/base/locale_info.h"
#include "platform/kernel/process.h"
#include "server_fixture.h"
#include "testing/private_cupsd.h"

namespace {

namespace fs = std::filesystem;
namespace fx = spoolhost_fixture;
using namespace std::chrono_literals;
using paper_outputs::nameOf;
using paper_outputs::px;

constexpr fx::Paper kLetterLandscape{"Letter", 10200, 13200, 1, true};

// Pages 1 to 3 of one paper and a landscape page of it: a paper set up again for every page
// must put every page where the first one lies.
const std::vector<fx::FixturePage> kA4Pages{{fx::kA4}, {fx::kA4}, {fx::kA4}, {fx::kA4Landscape}};
const std::vector<fx::FixturePage> kLetterPages{
    {fx::kLetter}, {fx::kLetter}, {fx::kLetter}, {kLetterLandscape}};

// The server's log lines that say nothing: the server's own with no text after its name, and
// message boxes and dialogs without a caption or a text.
std::vector<std::string> unreadableLines(const std::string& log) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)? )");
    for (std::string line; std::getline(lines, line);) {
        // What the line says, past the local time that begins it.
        const std::string said = std::regex_replace(line, stamp, "");
        const bool empty_message =
            said.starts_with("spoolhost:") && said.find_first_not_of(' ', 10) == std::string::npos;
        const bool empty_box =
            (said.starts_with("message box \"") || said.starts_with("dialog \"")) &&
            (said.find("\"\":") != std::string::npos || said.find(":  -> ") != std::string::npos);
        if (empty_message || empty_box) found.push_back(line);
    }
    return found;
}

// The kind of the first status record that ended job `id`, among the JSON lines that
// `jobtool watch` wrote.
std::optional<unsigned> endKind(const fs::path& records, unsigned id) {
    std::ifstream in(records);
    for (std::string line; std::getline(in, line);) {
        unsigned kind = 0, job = 0;
        if (std::sscanf(line.c_str(), "{\"kind\":%u,\"name\":\"%*[^\"]\",\"job\":%u", &kind,
                        &job) == 2 &&
            job == id &&
            (kind == printing::kRecordFinished || kind == printing::kRecordCancelled ||
             kind == printing::kRecordJobError || kind == printing::kRecordOtherError))
            return kind;
    }
    return std::nullopt;
}

struct PrintedAs;
struct Sheet;

class PapersEndToEnd : public spoolhost_e2e::ServerEndToEnd {
protected:
    ~PapersEndToEnd() override {
        if (m_watch > 0) {
            ::kill(m_watch, SIGTERM);
            static_cast<void>(platform::waitForProgram(m_watch, 10000));
        }
    }

    // The printer file: "Raster" (PNG pages) and "PostScript" at `dpi`, each with A4 and Letter.
    void printersAt(int dpi) {
        std::ofstream(m_env.path() / "printers.json") << paper_outputs::printersAt(dpi);
    }

    // A fixture job for the printer of `output` (a PDF goes to a file of its own), its papers
    // set by `papers`.
    fs::path fixtureJob(const std::string& name, fx::Output output, fx::PaperRecords papers,
                        const std::vector<fx::FixturePage>& pages,
                        const std::string& printer = "") {
        const fs::path path = m_env.path() / (name + ".job");
        const std::string to = !printer.empty()
                                   ? printer
                                   : (output == fx::Output::kPostScript ? "PostScript" : "Raster");
        fx::FixtureJob::write(path, to, output, papers, pages, pdfOf(name));
        return path;
    }
    fs::path pdfOf(const std::string& name) const { return m_env.path() / (name + ".pdf"); }

    // Starts `jobtool watch`, which writes every status record of the server as a JSON line to
    // records(), once the server runs; true once the server answered it.
    bool startWatch() {
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, {"watch"}, {records(), false});
        if (!pid) return false;
        m_watch = *pid;
        return until(30s, [&] { return fs::exists(records()) && fs::file_size(records()) > 0; });
    }
    fs::path records() const { return m_env.path() / "records.json"; }

    // A job that cannot print, submitted while the watch runs: `jobtool submit --wait` answers
    // 1, the job ended as failed (status record kind 12), not as cancelled, and its file stays.
    void expectFailedAndKept(const fs::path& job) {
        const Submitted submitted = submitAndWait(job);
        EXPECT_EQ(submitted.status, 1);
        EXPECT_TRUE(until(30s, [&] { return endKind(records(), submitted.id).has_value(); }));
        EXPECT_EQ(endKind(records(), submitted.id), printing::kRecordJobError);
        EXPECT_TRUE(fs::exists(job));
    }

    // Prints `pages` to every output with their papers set every way, and checks every page as
    // ghostscript, pdftoppm and the PNG pages show it. At 1200 dpi the PNG pages, which the server
    // rasterises at that resolution and which take most of the case's time, come with their
    // papers set by both records (as jobtool's samples set them) only; PostScript and PDF still
    // come every way.
    void printEverywhere(int dpi, const std::vector<fx::FixturePage>& pages) {
        const std::vector<fx::PaperRecords> every{fx::PaperRecords::kSection,
                                                  fx::PaperRecords::kForm, fx::PaperRecords::kBoth};
        for (const auto output : {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf})
            for (const auto papers : output == fx::Output::kPrinter && dpi > 600
                                         ? std::vector<fx::PaperRecords>{fx::PaperRecords::kBoth}
                                         : every) {
                const std::string name = std::string(pages.front().paper.name) + "-" +
                                         nameOf(output) + "-" +
                                         std::to_string(static_cast<int>(papers));
                SCOPED_TRACE(name + " (" + nameOf(papers) + "), " + std::to_string(dpi) + " dpi");
                fs::remove_all(m_env.out());
                const fs::path job = fixtureJob(name, output, papers, pages);
                ASSERT_EQ(submitAndWait(job).status, 0) << logText();
                const paper_outputs::Rendered rendered = paper_outputs::readBack(
                    output, dpi, m_env.out(), pdfOf(name), m_env.path() / ("read-" + name));
                paper_outputs::checkPages(rendered, pages, output, dpi);
            }
    }

    // A standard paper is the printer's own: no question about it, and every line readable.
    void expectAQuietLog() {
        const std::string log = logText();
        EXPECT_EQ(log.find("message box"), std::string::npos) << log;
        EXPECT_EQ(unreadableLines(log), std::vector<std::string>{}) << log;
    }

    void expectSheets(const PrintedAs& as, const std::string& name, int dpi,
                      const fx::FixturePage& page, int width, int length, const Sheet* paper);
    void printOnPapersThePrinterLacks(int dpi, const std::string& locale);

    int m_watch = 0;
};

// Every page lies where the job puts it, on PNG pages, PostScript and PDF alike, however its
// paper is set (the section record alone, the form record alone, or both), at 300 dpi and at
// 1200: the form record's A4 and Letter are the printer's own, matched by name, and no shift
// of an unmatched paper moves a page, let alone more with every page.
TEST_F(PapersEndToEnd, PagesLieWhereTheJobPutsThemAt300DpiOnA4) {
    printersAt(300);
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    printEverywhere(300, kA4Pages);
    expectAQuietLog();
}

TEST_F(PapersEndToEnd, PagesLieWhereTheJobPutsThemAt300DpiOnLetter) {
    printersAt(300);
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    printEverywhere(300, kLetterPages);
    expectAQuietLog();
}

TEST_F(PapersEndToEnd, PagesLieWhereTheJobPutsThemAt1200DpiOnA4) {
    printersAt(1200);
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    printEverywhere(1200, kA4Pages);
    expectAQuietLog();
}

TEST_F(PapersEndToEnd, PagesLieWhereTheJobPutsThemAt1200DpiOnLetter) {
    printersAt(1200);
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    printEverywhere(1200, kLetterPages);
    expectAQuietLog();
}

// A job that cannot print ends as failed (status record kind 12, `jobtool submit --wait`
// answers 1), never as cancelled or printed, and its file stays to be printed again, whichever
// record sets its paper up; the log says why in words. The server goes on printing.
TEST_F(PapersEndToEnd, AJobForAPrinterThatDoesNotExistFailsAndKeepsItsFile) {
    printersAt(300);
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    ASSERT_TRUE(startWatch());
    for (const auto papers :
         {fx::PaperRecords::kSection, fx::PaperRecords::kForm, fx::PaperRecords::kBoth}) {
        SCOPED_TRACE(nameOf(papers));
        const std::string name = "nowhere-" + std::to_string(static_cast<int>(papers));
        expectFailedAndKept(fixtureJob(name, fx::Output::kPrinter, papers, kA4Pages, "Nowhere"));
    }
    const std::string log = logText();
    EXPECT_NE(log.find("could not be printed"), std::string::npos) << log;
    EXPECT_EQ(unreadableLines(log), std::vector<std::string>{}) << log;
    EXPECT_EQ(submitAndWait(
                  fixtureJob("after", fx::Output::kPrinter, fx::PaperRecords::kBoth, {{fx::kA4}}))
                  .status,
              0);
}

// A printer file that cannot be read leaves no printer: the job fails the same way.
TEST_F(PapersEndToEnd, AJobOnAPrinterFileThatIsNotValidFailsAndKeepsItsFile) {
    std::ofstream(m_env.path() / "printers.json") << "{\"printers\": [ broken";
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    ASSERT_TRUE(startWatch());
    expectFailedAndKept(
        fixtureJob("broken", fx::Output::kPrinter, fx::PaperRecords::kBoth, kA4Pages));
    EXPECT_EQ(unreadableLines(logText()), std::vector<std::string>{}) << logText();
}

// A CUPS queue deleted between two jobs: the first job prints, the second fails and keeps its
// file.
TEST_F(PapersEndToEnd, AJobForACupsQueueDeletedSinceTheLastFailsAndKeepsItsFile) {
    testing_support::PrivateCupsd cups;
    if (!cups.running()) GTEST_SKIP() << cups.error();
    int status = -1;
    const std::string made = cups.command(
        "lpadmin -p Passing -E -v file://" + (cups.folder() / "out" / "passing.prn").string(),
        &status);
    ASSERT_EQ(status, 0) << made;
    cups.command("cupsdisable Passing");  // its jobs wait in the scheduler
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    ASSERT_TRUE(startWatch());

    const fs::path first =
        fixtureJob("first", fx::Output::kPrinter, fx::PaperRecords::kBoth, {{fx::kA4}}, "Passing");
    ASSERT_EQ(submitAndWait(first).status, 0) << logText();
    EXPECT_FALSE(fs::exists(first));

    cups.command("lpadmin -x Passing", &status);
    ASSERT_EQ(status, 0);
    expectFailedAndKept(fixtureJob("second", fx::Output::kPrinter, fx::PaperRecords::kBoth,
                                   {{fx::kA4}}, "Passing"));
    EXPECT_EQ(unreadableLines(logText()), std::vector<std::string>{}) << logText();
}

// --- Papers the printer lacks ------------------------------------------------------------------

constexpr fx::Paper kA3{"A3", 14031, 19843, 8, false};
constexpr fx::Paper kA5Landscape{"A5", 6992, 9921, 11, true};

// A sheet in 0.1 mm as it lies under the page (landscape turned), and its paper's name.
struct Sheet {
    int width;
    int length;
    const char* name;
    short paper_id;
};

// Millimetres to a tenth, as the server's log writes them: 2159 is "215.9", 2100 "210".
std::string millimetres(int tenths) {
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text.append(".").append(std::to_string(tenths % 10));
    return text;
}

// The prints of a job: how it is printed, and the printer it goes to.
struct PrintedAs {
    const char* name;
    fx::Output output;
    const char* printer;
};
constexpr PrintedAs kPrintedAs[] = {
    {"PNG pages and the raster printer's PDF", fx::Output::kPrinter, "Raster"},
    {"PDF output", fx::Output::kPdf, "Raster"},
    {"PostScript output", fx::Output::kPostScript, "PostScript"},
    {"the PostScript printer's own drawing", fx::Output::kPrinter, "PostScript"},
};

// The prints of one page on a paper the printer lacks: each sheet as wide and long as `sheet`
// (pixels of 100 dpi, as the PNG pages, pdftoppm and ghostscript give it, and as pdfinfo gives a
// PDF's in points), the page on it where the job puts it from its top left corner, and the side
// file naming `paper` (the paper's portrait size in 0.1 mm), unless the print is PDF output.
void PapersEndToEnd::expectSheets(const PrintedAs& as, const std::string& name, int dpi,
                                  const fx::FixturePage& page, int width, int length,
                                  const Sheet* paper) {
    fs::remove_all(m_env.out());
    const fs::path job = fixtureJob(name, as.output, fx::PaperRecords::kBoth, {page}, as.printer);
    ASSERT_EQ(submitAndWait(job).status, 0) << logText();
    const bool raster = as.output == fx::Output::kPrinter && std::string(as.printer) == "Raster";
    const fx::Output read_as =
        std::string(as.printer) == "PostScript" ? fx::Output::kPostScript : as.output;
    std::vector<paper_outputs::Rendered> readings{paper_outputs::readBack(
        read_as, dpi, m_env.out(), pdfOf(name), m_env.path() / ("read-" + name))};
    std::vector<fs::path> pdfs;
    if (as.output == fx::Output::kPdf) pdfs.push_back(pdfOf(name));
    if (raster) {
        const auto own = paper_outputs::sortedFiles(m_env.out(), ".pdf");
        ASSERT_EQ(own.size(), 1u);
        pdfs.push_back(own[0]);
        const fs::path work = m_env.path() / ("read-own-" + name);
        readings.push_back(paper_outputs::rendered(
            paper_outputs::renderPdf(own[0], work, paper_outputs::kCheckDpi), work));
    }
    for (const paper_outputs::Rendered& r : readings) {
        EXPECT_EQ(r.problem, "");
        ASSERT_EQ(r.pages.size(), 1u);
        const auto& image = r.pages[0];
        EXPECT_NEAR(image.width, width, 2);
        EXPECT_NEAR(image.height, length, 2);
        const fx::Box& red = fx::kRedRectangle;
        const paper_outputs::InkBox ink =
            paper_outputs::inkIn(image, 0, 0, image.width, px(red.bottom) + 10);
        EXPECT_NEAR(ink.left, px(red.left), 2);
        EXPECT_NEAR(ink.top, px(red.top), 2);
    }
    for (const fs::path& pdf : pdfs) {
        const auto sizes = paper_outputs::pdfPageSizes(pdf, 1);
        EXPECT_NEAR(sizes[0].first, width * 0.72, 1.5) << pdf;
        EXPECT_NEAR(sizes[0].second, length * 0.72, 1.5) << pdf;
    }
    if (paper == nullptr) return;
    // The side file names the printer's paper, whole, and the page's orientation.
    const auto sides = paper_outputs::sortedFiles(m_env.out(), ".json");
    ASSERT_EQ(sides.size(), 1u);
    const auto side = nlohmann::json::parse(std::ifstream(sides[0]));
    EXPECT_EQ(side.at("paper_size"), paper->paper_id);
    EXPECT_EQ(side.at("paper_width"), paper->width);
    EXPECT_EQ(side.at("paper_length"), paper->length);
    EXPECT_EQ(side.at("form_name"), paper->name);
    EXPECT_EQ(side.at("orientation"), page.paper.landscape ? 2 : 1);
}

// An A3 page and an A5 landscape page, on printers of A4 and Letter, print on a whole paper the
// printer has, the locale's: on the raster printer (PNG pages and its own PDF) and on the
// PostScript printer (PostScript output and its own drawing). PDF output, which prints on no
// paper, keeps the page's own size. The log says which paper the job asked for and which whole
// paper it got.
void PapersEndToEnd::printOnPapersThePrinterLacks(int dpi, const std::string& locale) {
    const testing_support::ScopedEnv in_locale("FLARION_LOCALE", locale);
    const bool letter = locale.starts_with("en_US");
    if (platform::currentLocale().telephone_prefix != (letter ? "1" : "49"))
        GTEST_SKIP() << "the locale " << locale << " is not installed";
    std::ofstream(m_env.path() / "printers.json")
        << paper_outputs::printersAt(dpi, "", /*printer_pdf=*/true);
    ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    const Sheet paper = letter ? Sheet{2159, 2794, "Letter", 1} : Sheet{2100, 2970, "A4", 9};
    const auto pixels = [](int tenths) { return static_cast<int>(std::lround(tenths / 2.54)); };
    for (const fx::Paper& asked : {kA3, kA5Landscape}) {
        const fx::FixturePage page{asked};
        const int across = asked.landscape ? paper.length : paper.width;
        const int down = asked.landscape ? paper.width : paper.length;
        for (const PrintedAs& as : kPrintedAs) {
            const std::string name = std::string(asked.name) + "-" +
                                     std::to_string(&as - kPrintedAs) + "-" + std::to_string(dpi);
            SCOPED_TRACE(std::string(asked.name) + (asked.landscape ? " landscape, " : ", ") +
                         as.name + ", " + std::to_string(dpi) + " dpi, " + locale);
            if (as.output == fx::Output::kPdf)
                expectSheets(as, name, dpi, page, px(asked.landscape ? asked.length : asked.width),
                             px(asked.landscape ? asked.width : asked.length), nullptr);
            else
                expectSheets(as, name, dpi, page, pixels(across), pixels(down), &paper);
        }
        const std::string said = std::string("the job is printed on \"") + paper.name + "\" (" +
                                 millimetres(across) + " x " + millimetres(down) + " mm).";
        EXPECT_NE(logText().find(said), std::string::npos) << said << "\n" << logText();
    }
    EXPECT_EQ(logText().find("printed on paper of"), std::string::npos) << logText();
    EXPECT_EQ(unreadableLines(logText()), std::vector<std::string>{}) << logText();
}

// An A3 page and an A5 landscape page on printers of A4 and Letter: in a German locale on A4,
// at 300 dpi, and in an American one on Letter, at 1200 dpi.
TEST_F(PapersEndToEnd, APaperThePrinterLacksPrintsOnTheLocalesPaperAt300Dpi) {
    printOnPapersThePrinterLacks(300, "de_DE.UTF-8");
}

TEST_F(PapersEndToEnd, APaperThePrinterLacksPrintsOnTheLocalesPaperAt1200Dpi) {
    printOnPapersThePrinterLacks(1200, "en_US.UTF-8");
}

}  // namespace
