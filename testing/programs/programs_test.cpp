// Every command-line program of the tree against what can stand at a path: a folder, a FIFO
// without a writer, an endless device and a full one. Each run must end by itself (the time
// limit only keeps a regression from stalling the suite) and fail with a message: nothing is read
// without bound, no FIFO blocks, a folder aborts nothing, a lost output is never a success, and
// an output path that is not a regular file, or another user's link, is refused and left as it
// was.
//
// The full device is a node of the test's own with the numbers of the system's "full" device,
// made only where the test may make device nodes; those cases are skipped elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/other_users.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using testing_support::readWholeFile;

using testing_support::shellQuoted;

struct Outcome {
    int status;  // the exit status; 124 when the time limit ended it, -1 for a signal
    std::string err;
};

// A small tool folder, books, registry, printers and files that the programs accept, and the
// odd things that stand at paths.
class Programs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testing_support::TempDir();
        const fs::path& d = s_dir->path();
        for (const char* folder : {"config", "run", "folder", "books", "out"})
            fs::create_directories(d / folder);
        for (const char* folder : {"config", "run"})
            fs::permissions(d / folder, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
        s_full = ::mknod((d / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;

        std::ofstream(d / "printers.json")
            << R"({"printers": [{"name": "Desk", "papers": [{"id": 9, "name": "A4",
                 "size": [2100, 2970]}], "output": {"folder": ")"
            << (d / "out").string() << R"("}}]})";
        std::ofstream(d / "words.txt") << "alpha\nbeta\n";
        std::ofstream(d / "contents.json") << R"({"product_code": "PRD", "values": {"a": "b"}})";
        std::ofstream(d / "small.reg") << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Small]\n\"A\"=\"b\"\n";
        // A window and the end record: the smallest metafile.
        std::ofstream(d / "small.wmf", std::ios::binary) << std::string(
            "\x01\x00\x09\x00\x00\x03\x11\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00"
            "\x05\x00\x00\x00\x0c\x02\xe8\x03\xe8\x03\x03\x00\x00\x00\x00\x00",
            34);
        std::ofstream(d / "books" / "davov.ini")
            << "[Books]\nUK=uk.book\nUKSize=" << fs::file_size(FIXTURE_BOOK) << "\n";
        fs::copy_file(FIXTURE_BOOK, d / "books" / "uk.book");
        ASSERT_EQ(std::system(("bash " + shellQuoted(MAKE_TOOL_FOLDER) + " " +
                               shellQuoted(LEXITOOL) + " " + shellQuoted(DAVOV) + " " +
                               shellQuoted(d / "books") + " " + shellQuoted(d / "tool"))
                                  .c_str()),
                  0);
        ASSERT_EQ(run(MSGCTL " module --write " + shellQuoted(d / "contents.json") + " " +
                      shellQuoted(d / "good.nlr"))
                      .status,
                  0);
        ASSERT_EQ(run(REGTOOL " import " + shellQuoted(d / "small.reg")).status, 0);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    static const fs::path& dir() { return s_dir->path(); }

    // Runs a command line made by the test in the test's own folders; standard output goes to
    // `out` (a file of the test when empty).
    static Outcome run(const std::string& command, const std::string& out = "") {
        const fs::path& d = dir();
        const std::string env =
            "FLARION_CONFIG_DIR=" + shellQuoted(d / "config") +
            " FLARION_RUNTIME_DIR=" + shellQuoted(d / "run") +
            " FLARION_SPOOLER=file FLARION_PRINTERS=" + shellQuoted(d / "printers.json") + " ";
        const fs::path err = d / "err.txt";
        // env lets a case put assignments of its own before the program.
        const std::string line = env + "timeout 60 env " + command + " </dev/null >" +
                                 (out.empty() ? shellQuoted(d / "out.txt") : out) + " 2>" +
                                 shellQuoted(err);
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readWholeFile(err)};
    }

    // The book the tool folder names: a link to `target`.
    static void setBook(const fs::path& target) {
        fs::remove_all(dir() / "tool" / "uk.book");
        fs::create_symlink(target, dir() / "tool" / "uk.book");
    }

    // The odd things that stand at an input path.
    static std::vector<fs::path> oddInputs() {
        return {dir() / "folder", dir() / "fifo", "/dev/zero"};
    }

    static testing_support::TempDir* s_dir;
    static bool s_full;
};

testing_support::TempDir* Programs::s_dir = nullptr;
bool Programs::s_full = false;

// The program ended by itself, failed, and (unless it answers on its standard output) said why.
void expectRefused(const Outcome& run, bool message = true) {
    EXPECT_NE(run.status, 124) << "it did not end by itself";
    EXPECT_NE(run.status, 0);
    EXPECT_GT(run.status, 0) << "it ended by a signal: " << run.err;
    if (message) {
        EXPECT_FALSE(run.err.empty());
    }
    EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
}

TEST_F(Programs, InputsThatAreNoRegularFileAreRefusedInTime) {
    const std::string out = shellQuoted(dir() / "made");
    // {P} stands for the odd path; a program with no message of its own answers on stdout.
    struct Case {
        const char* program;
        std::string arguments;  // before the path, after it
        std::string after;
        bool message;
    };
    const std::string tool = shellQuoted(dir() / "tool");
    const std::vector<Case> cases = {
        {LSPRINTERS, "", "", true},  // the printer file: set below through the environment
        {PRCLIENT, "list", "", true},
        {PRCLIENT, "print --postscript", "", true},
        {MSGCTL, "module", "", true},
        {MSGCTL, "module --write", out, true},
        {MSGCTL, "condition --manifest", "true", true},
        {MSGCTL, "push --product " + shellQuoted(dir()) + " --key K --pages", "", true},
        {LXBOOK, "check", "", true},
        {LXBOOK, "headwords", "", true},
        {LXBOOK, "build --dialect US -o " + out + " --words", "", true},
        {LEXIHOST, "--tool " + tool + " --dialect UK lookup apple", "", true},  // the book
        {WACCT, "signin --pages", "", true},
        {LAUNCHPAD, "--pages", "", true},
        {CVTCONV, "import", out, true},
        {CVTCONV, "dump", "", true},
        {REGTOOL, "import", "", true},
        {PDFPROBE, "", "", false},
        {UISCRIPT, "--script", "calendar", true},
        {UISCRIPT, "--registry", "calendar", true},
        {UISCRIPT, "--printers", "calendar", true},
    };
    for (const fs::path& odd : oddInputs()) {
        for (const Case& c : cases) {
            std::string command = std::string(c.program) + " " + c.arguments;
            const bool printer_file = c.program == std::string(LSPRINTERS) || c.arguments == "list";
            const bool book = c.program == std::string(LEXIHOST);
            if (printer_file) {
                command = "FLARION_PRINTERS=" + shellQuoted(odd) + " " + command;
            } else if (book) {
                setBook(odd);
            } else {
                command += ' ' + shellQuoted(odd);
                command += ' ';
                command += c.after;
            }
            SCOPED_TRACE(command);
            expectRefused(run(command), c.message);
            EXPECT_FALSE(fs::exists(dir() / "made"));
        }
    }
    setBook(dir() / "books" / "uk.book");
}

// An input uiscript cannot read is named once, with the reason, not a second time by the caller.
TEST_F(Programs, UiscriptNamesAnUnreadableInputOnce) {
    const std::string missing = shellQuoted(dir() / "missing");
    for (const char* option : {"--script", "--registry", "--printers"}) {
        SCOPED_TRACE(option);
        const Outcome outcome =
            run(std::string(UISCRIPT) + " " + option + " " + missing + " calendar");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find("missing"), std::string::npos) << outcome.err;
    }
}

TEST_F(Programs, AnAnswerLostOnAFullStandardOutputIsAFailure) {
    if (!s_full) GTEST_SKIP() << "no device node can be made here";
    setBook(dir() / "books" / "uk.book");
    const std::string tool = shellQuoted(dir() / "tool");
    const std::vector<std::string> commands = {
        std::string(LSPRINTERS) + " --json",
        std::string(LSPRINTERS),
        std::string(PRCLIENT) + " list --json",
        std::string(PRSETTINGS) + " forms",
        std::string(PRSETTINGS) + " ranges 1-3",
        std::string(MSGCTL) + " module " + shellQuoted(dir() / "good.nlr"),
        std::string(MSGCTL) + " qmxcmd 'qmx://x?a=b'",
        std::string(LXBOOK) + " check " + shellQuoted(FIXTURE_BOOK),
        std::string(LXBOOK) + " headwords " + shellQuoted(FIXTURE_BOOK),
        std::string(LEXIHOST) + " --tool " + tool + " --dialect UK lookup apple",
        std::string(REGTOOL) + " export 'HKEY_CURRENT_USER\\Small'",
        std::string(PDFPROBE) + " " + shellQuoted(FIXTURE_PDF),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // Each succeeds with an ordinary standard output.
        EXPECT_EQ(run(command).status, 0) << readWholeFile(dir() / "err.txt");
        const Outcome lost = run(command, shellQuoted(dir() / "full"));
        expectRefused(lost);
        EXPECT_NE(lost.err.find("cannot write the standard output"), std::string::npos) << lost.err;
    }
}

TEST_F(Programs, AnOutputPathThatIsNoRegularFileIsLeftAsItWas) {
    setBook(dir() / "books" / "uk.book");
    std::vector<fs::path> targets = {dir() / "folder", dir() / "fifo"};
    if (s_full) targets.push_back(dir() / "full");
    const std::string tool = shellQuoted(dir() / "tool");
    const std::vector<std::string> commands = {
        std::string(MSGCTL) + " module --write " + shellQuoted(dir() / "contents.json"),
        std::string(LXBOOK) + " build --words " + shellQuoted(dir() / "words.txt") +
            " --dialect US -o",
        std::string(LEXIHOST) + " --tool " + tool + " --dialect UK lookup apple --html",
        std::string(REGTOOL) + " export 'HKEY_CURRENT_USER\\Small'",
        std::string(CVTCONV) + " import " + shellQuoted(dir() / "small.wmf"),
        std::string(JOBTOOL) + " write",
    };
    for (const fs::path& target : targets) {
        const auto type = fs::symlink_status(target).type();
        for (const std::string& command : commands) {
            SCOPED_TRACE(command + " " + target.string());
            const Outcome refused = run(command + " " + shellQuoted(target));
            expectRefused(refused);
            EXPECT_NE(refused.err.find("not a regular file"), std::string::npos) << refused.err;
            EXPECT_EQ(fs::symlink_status(target).type(), type);
        }
    }
    // Another user's link to a file of the user's is refused, by every program: the file keeps
    // what it held (its owner's link in a shared folder must not make them replace it).
    if (testing_support::canActAsOtherUsers()) {
        const fs::path victim = dir() / "victim";
        std::ofstream(victim) << "victim";
        const fs::path foreign = dir() / "foreign";
        ASSERT_TRUE(testing_support::makeLinkOwnedBy(testing_support::kOtherUser, victim, foreign));
        for (const std::string& command : commands) {
            SCOPED_TRACE(command + " " + foreign.string());
            const Outcome refused = run(command + " " + shellQuoted(foreign));
            expectRefused(refused);
            EXPECT_NE(refused.err.find("is a link of another user"), std::string::npos)
                << refused.err;
            EXPECT_TRUE(fs::is_symlink(foreign));
        }
        EXPECT_EQ(readWholeFile(victim), "victim");
    }
    // The user's own link to a regular file is followed: the file is replaced and the link stays.
    std::ofstream(dir() / "old.book") << "old";
    fs::create_symlink(dir() / "old.book", dir() / "link.book");
    ASSERT_EQ(run(std::string(LXBOOK) + " build --words " + shellQuoted(dir() / "words.txt") +
                  " --dialect US -o " + shellQuoted(dir() / "link.book"))
                  .status,
              0);
    EXPECT_TRUE(fs::is_symlink(dir() / "link.book"));
    EXPECT_EQ(readWholeFile(dir() / "old.book").rfind("LXBOOK 1\n", 0), 0u);
}

TEST_F(Programs, TheJobServerSaysWhyItsRuntimeFolderIsRefused) {
    const fs::path open_folder = dir() / "open-run";
    fs::create_directories(open_folder);
    fs::permissions(open_folder, fs::perms(0755), fs::perm_options::replace);
    const Outcome refused =
        run("FLARION_RUNTIME_DIR=" + shellQuoted(open_folder) + " " + std::string(SPOOLHOST));
    expectRefused(refused);
    EXPECT_NE(refused.err.find("open to group or other users"), std::string::npos) << refused.err;
}

}  // namespace
