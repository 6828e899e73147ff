// prclient end to end through pressroom.so and the printer file: the PDF and PostScript it makes
// are checked with qpdf, pdfinfo and Ghostscript.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "print_client_support.h"

using namespace print_client_test;

namespace {

// Each test runs prclient as a child process and judges it by its exit status, its merged output
// and the files its printers leave in the profile's "out" folder. The fixture makes a private
// profile, points FLARION_PRINTERS at a copy of printers.json inside it and selects the "file"
// spooler; the child learns of these only through its environment, so they must be set before
// prclient() is called. Tests that expect a document look it up with outputs() and pass it to
// qpdf, pdfinfo or gs through shell(), so those tools must be installed.
class PrintClientTest : public ::testing::Test {
protected:
    PrintClientTest()
        : m_printers("FLARION_PRINTERS", (m_profile.folder() / "printers.json").string()),
          m_choice("FLARION_SPOOLER", "file") {
        // This overload throws when the source is missing, so a wrong PRCLIENT_DATA fails the
        // fixture before a test body runs. PRCLIENT_DATA has to be a string literal, as it is
        // joined to the next one.
        std::filesystem::copy_file(PRCLIENT_DATA "/printers.json",
                                   m_profile.folder() / "printers.json");
    }

    const Profile& profile() const { return m_profile; }

private:
    // Must stay the first member: the initializer of m_printers calls m_profile.folder(), and
    // members are initialized in declaration order.
    Profile m_profile;
    testing_support::ScopedEnv m_printers;
    testing_support::ScopedEnv m_choice;
};

TEST_F(PrintClientTest, UsageErrorsExitWithTwo) {
    // The rows are, in turn: no command, an unknown command, an option that list refuses, a count
    // below one, a bad value, and an option without its value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"scan"},
        {"list", "--landscape"},
        {"print", "--copies", "0"},
        {"print", "--duplex", "sideways"},
        {"print", "--printer"},
    };
    for (const auto& args : cases) {
        const Outcome run = prclient(args);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos);
    }
}

TEST_F(PrintClientTest, ListsThePrintersOfThePrinterFile) {
    const Outcome plain = prclient({"list"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    // The whole output is compared, so the order of the printers counts, and so would a stray
    // warning, as shell() merges standard error into it.
    EXPECT_EQ(plain.output, "* PDF Folder\n  PostScript Folder\n");

    const Outcome json = prclient({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.output;
    EXPECT_EQ(json.output,
              "[{\"name\": \"PDF Folder\", \"default\": true, \"current\": true}, "
              "{\"name\": \"PostScript Folder\", \"default\": false, \"current\": false}]\n");
}

TEST_F(PrintClientTest, AFailingStepIsNamedWithItsResult) {
    const Outcome run = prclient({"print", "--printer", "No Such Printer"});
    EXPECT_EQ(run.status, 1);
    // The match stops at "0x", so the test pins the step's name but not the value of the result
    // code.
    EXPECT_NE(run.output.find("prclient: SelectPrinter failed: 0x"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("no printer \"No Such Printer\""), std::string::npos) << run.output;
    // PostScript goes only to a printer that takes it: the raster printer is refused at once.
    const auto own = profile().folder() / "own.ps";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before prclient reads it.
    std::ofstream(own) << "newpath 72 72 moveto 144 144 lineto stroke\n";
    const Outcome raster =
        prclient({"print", "--printer", "PDF Folder", "--postscript", own.string()});
    EXPECT_EQ(raster.status, 1);
    EXPECT_NE(raster.output.find("the printer PDF Folder takes no PostScript"), std::string::npos)
        << raster.output;
    // outputs() also gives an empty list when the "out" folder was never made, so this holds
    // whether or not prclient created it.
    EXPECT_TRUE(profile().outputs(".pdf").empty());
    const Outcome missing = prclient({"list", "--pressroom", "/nonexistent/pressroom.so"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("loading /nonexistent/pressroom.so failed"), std::string::npos);
}

// Without printers (the printer file missing, or not valid) every command explains it alike:
// the printer file it looked for and why it cannot be used, not the failing call's code.
TEST_F(PrintClientTest, WithoutPrintersEveryCommandSaysWhereItLooked) {
    const auto folder = profile().folder();
    std::ofstream(folder / "broken.json") << "{\"printers\": [";
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string why;
    };
    // An empty `why` leaves the reason unchecked: for broken.json only the path and the space
    // after it must appear, so the wording of the parse error may change.
    const Case cases[] = {
        {"a missing printer file", folder / "missing.json", "is not there"},
        {"a printer file that is not valid", folder / "broken.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's FLARION_PRINTERS for one case; it leaves scope before the next
        // case sets its own.
        const testing_support::ScopedEnv printers("FLARION_PRINTERS", c.file.string());
        const std::string looked = "the printer file " + c.file.string() + " " + c.why;
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"list"}, std::vector<std::string>{"print"},
              std::vector<std::string>{"print", "--form", "Letter", "--pages", "2"}}) {
            SCOPED_TRACE(command.size() > 1 ? "print with options" : command.front());
            const Outcome run = prclient(command);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("prclient: the spooler lists no printers: "),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find(looked), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find(" failed: 0x"), std::string::npos) << run.output;
        }
    }
}

TEST_F(PrintClientTest, TwoA4PagesToThePdfPrinter) {
    const Outcome run =
        prclient({"print", "--printer", "PDF Folder", "--form", "A4", "--pages", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto pdfs = profile().outputs(".pdf");
    // Two pages must share one file. This is an ASSERT because pdfs[0] is read next.
    ASSERT_EQ(pdfs.size(), 1u);
    const Outcome check = shell("qpdf --check " + quoted(pdfs[0].string()));
    EXPECT_EQ(check.status, 0) << check.output;
    const Outcome info = shell("pdfinfo " + quoted(pdfs[0].string()));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("(A4)"), std::string::npos) << info.output;
}

TEST_F(PrintClientTest, LandscapeLetterTurnsThePage) {
    // No --printer is given, so the job goes to the default printer, PDF Folder, and a .pdf is
    // expected.
    const Outcome run =
        prclient({"print", "--form", "Letter", "--landscape", "--copies", "2", "--duplex", "long"});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto pdfs = profile().outputs(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    const Outcome info = shell("pdfinfo " + quoted(pdfs[0].string()));
    // Letter is 8.5 x 11 inches, which at 72 points an inch is 612 x 792; landscape swaps the two.
    // Copies and duplex are checked only as far as the run succeeding with a single file.
    EXPECT_NE(info.output.find("792 x 612 pts"), std::string::npos) << info.output;
}

TEST_F(PrintClientTest, ThePostScriptPrinterDrawsAndPassesPostScriptThrough) {
    const auto own = profile().folder() / "own.ps";
    std::ofstream(own) << "newpath 72 72 moveto 144 144 lineto stroke\n";
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--postscript", own.string()}}) {
        std::vector<std::string> args = {
            "print", "--printer", "PostScript Folder", "--form", "Letter", "--pages", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome run = prclient(args);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    const auto files = profile().outputs(".ps");
    // One file for each run. own.ps is not counted, as it lies beside "out" and not in it.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const Outcome gs =
            shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + quoted(file.string()));
        EXPECT_EQ(gs.status, 0) << gs.output;
        // With -q the interpreter prints no banner, so any text here comes from the document or
        // from an error in it.
        EXPECT_EQ(gs.output, "");
    }
    int passed_through = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("144 144 lineto") != std::string::npos) ++passed_through;
    }
    // Directory order is unspecified, so the files are counted rather than picked by index: the
    // drawn document must lack the line and the passed-through one must have it.
    EXPECT_EQ(passed_through, 1) << "the file's PostScript reaches one document";
}

}  // namespace
