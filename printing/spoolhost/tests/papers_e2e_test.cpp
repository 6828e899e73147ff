// The assembled job server as a user runs it: the real spoolhost with the printing services
// loaded (form matching, paper feeds, both language bundles), a printer file with the standard
// papers, and jobs written from the record layouts (fixture_job.h) submitted with jobtool. What
// it prints is read back by outside programs (ghostscript, pdftoppm, the PNG pages themselves),
// and what it says is read in its log.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "paper_outputs.h"
#include "platform/kernel/process.h"
#include "server_fixture.h"
#include "testing/private_cupsd.h"

namespace {

namespace fs = std::filesystem;
namespace fx = spoolhost_fixture;
using namespace std::chrono_literals;
using paper_outputs::nameOf;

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

}  // namespace
