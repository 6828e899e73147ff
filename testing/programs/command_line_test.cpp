// Every program the build makes, as a user of its Linux peers tries it first: --help answers on
// standard output with status 0, --version names the suite's version, a usage error says what is
// wrong and shows the usage on standard error with status 2, and a typical failure says what
// failed in words, with the path, and its status. One table, one row a program; the build's own
// list of programs (programs.txt) must be the table's, so that no program goes untried.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readWholeFile;
using testing_support::shellQuoted;

struct Outcome {
    int status;  // the exit status; -1 for a signal
    std::string out;
    std::string err;
};

// What a row runs: words after the program, with {D} standing for the test's folder, and
// assignments to put before it.
struct Call {
    std::string environment;
    std::string arguments;
    int status;
    std::vector<std::string> err_words;  // each must be in the standard error
    std::string out_words = "";          // must be in the standard output when not empty
};

struct Row {
    const char* program;              // the file name the build gives it
    std::optional<Call> usage_error;  // none where the command line takes any word
    Call failure;
};

// The rows: the table of the closing note, run.
std::vector<Row> rows() {
    return {
        {"jobtool", Call{"", "frobnicate", 2, {"jobtool: unknown command frobnicate"}},
         Call{"", "cancel 4242", 1, {"jobtool: no such job: 4242"}}},
        // Its switches are fixed: unknown ones are ignored, so it has no usage error.
        {"spoolhost", std::nullopt,
         Call{"FLARION_RUNTIME_DIR={D}/open", "", 1, {"open to group or other users"}}},
        {"prclient", Call{"", "scan", 2, {"prclient: unknown command scan"}},
         Call{"",
              "print --printer Desk --postscript {D}/page.ps",
              1,
              {"the printer Desk takes no PostScript"}}},
        {"lsprinters", Call{"", "--frob", 2, {"lsprinters: unknown argument --frob"}},
         Call{"FLARION_SPOOLER= FLARION_PRINTERS={D}/none.json CUPS_SERVER={D}/no-cups.sock",
              "",
              1,
              {"no printing system answers (error 1722)",
               "the printer file {D}/none.json is not there",
               "the CUPS scheduler at {D}/no-cups.sock does not answer"}}},
        {"prsettings", Call{"", "frob", 2, {"prsettings: unknown command frob"}},
         Call{"",
              "named 'HKEY_CURRENT_USER\\Software\\Missing'",
              1,
              {"cannot open HKEY_CURRENT_USER\\Software\\Missing: no such key"}}},
        {"regtool", Call{"", "frob", 2, {"regtool: unknown command frob"}},
         Call{"",
              "export 'HKCU\\Software\\Missing'",
              1,
              {"regtool: HKCU\\Software\\Missing: no such key (registry error 2)"}}},
        {"pdfprobe", Call{"", "--frob", 2, {"pdfprobe: unknown option --frob"}},
         Call{"",
              "{D}/missing.pdf",
              1,
              {"pdfprobe: {D}/missing.pdf: No such file or directory"},
              "status: 4 (the file cannot be opened for reading)"}},
        {"cvtconv", Call{"", "frob", 2, {"cvtconv: unknown command frob"}},
         Call{"",
              "convert {D}/words.txt {D}/out.srv2",
              1,
              {"cvtconv: {D}/words.txt: convert failed with code 0x8210: the input is not a "
               "picture the metafile reader takes"}}},
        {"msgctl", Call{"", "frob", 2, {"msgctl: unknown command or arguments: frob"}},
         Call{"", "module {D}/missing.nlr", 1, {"msgctl: {D}/missing.nlr"}}},
        {"msghost", Call{"", "frob", 2, {"msghost: unknown command frob"}},
         Call{"",
              "push --product {D}/empty --key K",
              1,
              {"msghost: no product data module (*.NLR) in {D}/empty"}}},
        {"msgserver", Call{"", "--port 1", 2, {"msgserver: unknown option --port"}},
         Call{"",
              "--scenario {D} --cert {D}/missing.pem --key {D}/missing.pem --log {D}/server-log",
              1,
              {"msgserver: the certificate {D}/missing.pem or its key {D}/missing.pem cannot be "
               "used"}}},
        {"wacct", Call{"", "frob", 2, {"wacct: unknown command, or not its arguments: frob"}},
         Call{"", "setting get Missing", 1, {"wacct: setting failed: no such setting"}}},
        {"accountd", Call{"", "--frob x", 2, {"accountd: unknown option --frob"}},
         Call{"",
              "--cert {D}/c.pem --key {D}/k.pem --credentials {D}/missing --tenants {D}/missing",
              1,
              {"accountd: {D}/missing: No such file or directory"}}},
        {"launchpad", Call{"", "--frob", 2, {"launchpad: unknown argument --frob"}},
         Call{"", "--pages {D}/missing.script", 2, {"launchpad: ", "missing.script"}}},
        {"lxbook", Call{"", "frob", 2, {"lxbook: unknown command frob"}},
         Call{"", "check {D}/missing.book", 1, {"lxbook: {D}/missing.book"}}},
        {"lexihost", Call{"", "frob apple", 2, {"lexihost: unknown command frob"}},
         Call{"", "--tool {D}/empty lookup apple", 1, {"lexihost: "}}},
        {"uiscript", Call{"", "--frob about", 2, {"uiscript: unknown option"}},
         Call{"", "--script {D}/missing.script about", 1, {"uiscript: {D}/missing.script"}}},
        {"FlarionNavigator.EXE", Call{"", "", 2, {"FlarionNavigator.EXE: no verb"}},
         Call{"FLARION_NAVIGATOR_LOG={D}/no-folder/navigator.log",
              "/OpenDocument",
              1,
              {"cannot write its log {D}/no-folder/navigator.log: No such file or directory"}}},
        // Its arguments are the download program's own: none is a usage error.
        {"JOV.exe", std::nullopt,
         Call{"FLARION_RECORD_DIR={D}/no-folder",
              "-file=\"{D}/p.xml\" -launch=2",
              1,
              {"JOV.exe: cannot record into {D}/no-folder/argv.txt"}}},
    };
}

std::string replaced(std::string text, const std::string& folder) {
    for (std::size_t at = text.find("{D}"); at != std::string::npos; at = text.find("{D}", at))
        text.replace(at, 3, folder);
    return text;
}

class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testing_support::TempDir();
        const fs::path& d = s_dir->path();
        for (const char* folder : {"config", "run", "empty", "open"})
            fs::create_directories(d / folder);
        for (const char* folder : {"config", "run"})
            fs::permissions(d / folder, fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(d / "open", fs::perms(0755), fs::perm_options::replace);
        std::ofstream(d / "printers.json")
            << R"({"printers": [{"name": "Desk", "papers": [{"id": 9, "name": "A4",
                 "size": [2100, 2970]}], "output": {"folder": ")"
            << (d / "out").string() << R"("}}]})";
        std::ofstream(d / "page.ps") << "%!PS\nshowpage\n";
        std::ofstream(d / "words.txt") << "alpha\nbeta\n";
        std::ofstream(d / "small.reg") << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Small]\n\"A\"=\"b\"\n";
        std::ifstream list(PROGRAM_LIST);
        for (std::string line; std::getline(list, line);)
            if (!line.empty()) s_programs[fs::path(line).filename().string()] = line;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Runs a program in the test's own folders, the spooler on the test's printer file.
    // `wrapper` runs the program (words before its path), when not empty.
    static Outcome run(const std::string& program, const std::string& environment,
                       const std::string& arguments, const std::string& wrapper = "") {
        const fs::path& d = s_dir->path();
        const std::string line =
            "FLARION_CONFIG_DIR=" + shellQuoted(d / "config") +
            " FLARION_RUNTIME_DIR=" + shellQuoted(d / "run") +
            " FLARION_SPOOLER=file FLARION_PRINTERS=" + shellQuoted(d / "printers.json") + " " +
            replaced(environment, d.string()) + " timeout 60 " + wrapper + shellQuoted(program) +
            " " + replaced(arguments, d.string()) + " </dev/null >" + shellQuoted(d / "out.txt") +
            " 2>" + shellQuoted(d / "err.txt");
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readWholeFile(d / "out.txt"),
                readWholeFile(d / "err.txt")};
    }

    static testing_support::TempDir* s_dir;
    static std::map<std::string, std::string> s_programs;  // file name -> path
};

testing_support::TempDir* CommandLine::s_dir = nullptr;
std::map<std::string, std::string> CommandLine::s_programs;

TEST_F(CommandLine, TheTableHoldsEveryProgramTheBuildMakes) {
    std::set<std::string> table;
    for (const Row& row : rows()) table.insert(row.program);
    std::set<std::string> built;
    for (const auto& [name, path] : s_programs) built.insert(name);
    EXPECT_EQ(table, built);
}

TEST_F(CommandLine, EveryProgramAnswersHelpVersionUsageErrorsAndFailures) {
    const std::string folder = s_dir->path().string();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.program);
        const auto found = s_programs.find(row.program);
        ASSERT_NE(found, s_programs.end()) << "not in the build's list of programs";
        const std::string& program = found->second;

        const Outcome help = run(program, "", "--help");
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + row.program, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");

        const Outcome version = run(program, "", "--version");
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, std::string(row.program) + " (Flarion companion suite) 14.0.0.0\n");
        EXPECT_EQ(version.err, "");

        if (row.usage_error) {
            const Call& c = *row.usage_error;
            const Outcome wrong = run(program, c.environment, c.arguments);
            EXPECT_EQ(wrong.status, 2) << wrong.err;
            EXPECT_EQ(wrong.out, "");
            for (const std::string& words : c.err_words)
                EXPECT_NE(wrong.err.find(replaced(words, folder)), std::string::npos) << wrong.err;
            EXPECT_NE(wrong.err.find(std::string("usage: ") + row.program), std::string::npos)
                << wrong.err;
        }

        const Call& c = row.failure;
        const Outcome failed = run(program, c.environment, c.arguments);
        EXPECT_EQ(failed.status, c.status) << failed.err;
        for (const std::string& words : c.err_words)
            EXPECT_NE(failed.err.find(replaced(words, folder)), std::string::npos) << failed.err;
        if (!c.out_words.empty()) {
            EXPECT_NE(failed.out.find(replaced(c.out_words, folder)), std::string::npos)
                << failed.out;
        }
        EXPECT_EQ(failed.err.find("AddressSanitizer"), std::string::npos) << failed.err;
    }
}

// Failures a user meets in the first hour, each told on standard error in words: what failed,
// with the path, and why, as the system says it (permission denied, no such file). Files that
// cannot be read are read by the program without the right to pass over file modes, so that a
// test run as root sees what a user sees.
TEST_F(CommandLine, FailuresSayWhatFailedAndWhy) {
    const fs::path& d = s_dir->path();
    for (const char* name : {"locked.reg", "locked.nlr", "locked.wmf", "locked.script"}) {
        std::ofstream(d / name) << "locked\n";
        fs::permissions(d / name, fs::perms::none, fs::perm_options::replace);
    }
    std::ofstream(d / "words.pdf") << std::string(300, 'w') << "\n";
    fs::create_directories(d / "locked-folder");
    fs::permissions(d / "locked-folder", fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    const std::string no_override =
        ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
    struct Case {
        const char* program;
        std::string arguments;
        int status;
        std::vector<std::string> err_words;
        bool unreadable = false;  // run without the right to read any file
    };
    const Case cases[] = {
        {"prsettings", "ranges abc", 1, {"prsettings: \"abc\" is not valid page ranges"}},
        {"prsettings",
         "named 'HKCU\\Software\\Missing'",
         1,
         {"cannot open HKEY_CURRENT_USER\\Software\\Missing: no such key"}},
        {"pdfprobe", "{D}/words.pdf", 1, {"pdfprobe: {D}/words.pdf: not a PDF file", "(status 9)"}},
        {"wacct", "key sub user", 1, {"wacct: key failed: no account service is set up"}},
        {"msgctl", "module {D}/locked.nlr", 1, {"msgctl: {D}/locked.nlr: Permission denied"}, true},
        {"regtool", "import {D}/locked.reg", 1, {"{D}/locked.reg: Permission denied"}, true},
        {"cvtconv",
         "convert {D}/locked.wmf {D}/out.srv2",
         1,
         {"{D}/locked.wmf: Permission denied"},
         true},
        {"uiscript",
         "--script {D}/locked.script about",
         1,
         {"uiscript: {D}/locked.script: Permission denied"},
         true},
        {"lexihost",
         "--tool {D}/nonexistent lookup apple",
         1,
         {"lexihost: the tool folder {D}/nonexistent: No such file or directory"}},
        {"lxbook",
         "build --dialect XX -o {D}/out.book",
         2,
         {"lxbook: unknown dialect XX (US or UK)", "usage: lxbook"}},
        {"lxbook", "build -o {D}/out.book", 2, {"lxbook: no --dialect US|UK"}},
        {"msghost", "push", 2, {"msghost: no --product FOLDER", "usage: msghost"}},
        {"msghost", "push --product {D}/empty --key", 2, {"msghost: --key needs a value"}},
        // What the conversion could not read is named, and a file the system refused is named
        // with the system's reason.
        {"cvtconv",
         "convert {D}/words.txt {D}/out.srv2",
         1,
         {"cvtconv: {D}/words.txt: convert failed with code 0x8210: the input is not a picture"}},
        {"msgserver",
         "--scenario {D} --cert {D}/missing.pem --key {D}/missing.pem --log {D}/words.txt",
         1,
         {"msgserver: {D}/words.txt: cannot be made a folder: Not a directory"}},
        {"msgserver",
         "--scenario {D} --cert {D}/missing.pem --key {D}/missing.pem --log {D}/locked-folder",
         1,
         {"msgserver: {D}/locked-folder/requests.log: Permission denied"},
         true},
        {"accountd",
         "--cert {D}/c.pem --key {D}/k.pem --credentials {D}/missing --tenants {D}/words.txt",
         1,
         {"accountd: {D}/missing: No such file or directory"}},
        {"accountd",
         "--cert {D}/c.pem --key {D}/k.pem --credentials {D}/words.txt --tenants {D}/locked.reg",
         1,
         {"accountd: {D}/locked.reg: Permission denied"},
         true},
        {"accountd",
         "--cert {D}/c.pem --key {D}/k.pem --credentials {D}/words.txt --tenants {D}/words.txt "
         "--log {D}/no-folder/accounts.log",
         1,
         {"accountd: {D}/no-folder/accounts.log: No such file or directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        const std::string& program = s_programs.at(c.program);
        const Outcome outcome =
            run(program, "", c.arguments, c.unreadable ? no_override : std::string());
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        for (const std::string& words : c.err_words)
            EXPECT_NE(outcome.err.find(replaced(words, d.string())), std::string::npos)
                << outcome.err;
        EXPECT_EQ(outcome.err.find("cannot be opened\n"), std::string::npos) << outcome.err;
    }
}

// Each allocation of a program's main thread made to fail in turn, from the first to the last
// one a run makes: the program ends by itself, with status 0 (it did without) or 1 and "out of
// memory" as its last words, never by std::terminate or a signal. A library preloaded into the
// program makes the chosen allocation fail and marks that it did; the first run without the mark
// made fewer allocations than the one chosen, and ends the walk. What a failing process leaves
// unfreed on its way out is not the question here: the leak check is off.
TEST_F(CommandLine, AFailedAllocationEndsAProgramWithAMessage) {
    struct Case {
        const char* program;
        std::string arguments;
        int stride;  // every n-th allocation, to keep a long walk short
    };
    const Case cases[] = {
        {"lsprinters", "", 2},
        {"regtool", "import " + shellQuoted(s_dir->path() / "small.reg"), 3},
        {"pdfprobe", shellQuoted(FIXTURE_PDF), 3},
    };
    const fs::path mark = s_dir->path() / "failed";
    for (const Case& c : cases) {
        const std::string& program = s_programs.at(c.program);
        int walked = 0;
        for (int before = 0;; before += c.stride) {
            fs::remove(mark);
            const std::string environment =
                "LD_PRELOAD=" + shellQuoted(FAILING_ALLOCATIONS) +
                " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 FLARION_FAIL_ALLOCATION=" +
                std::to_string(before) + " FLARION_FAIL_ALLOCATION_MARK=" + shellQuoted(mark);
            const Outcome outcome = run(program, environment, c.arguments);
            // A program that carries its sanitizer runtime inside (clang links it statically)
            // answers operator new itself, before any preloaded library: nothing fails at all.
            if (before == 0 && !fs::exists(mark)) {
                GTEST_SKIP() << c.program << " did not take the preloaded operator new: its "
                             << "sanitizer runtime is linked in (a clang build); a gcc build "
                             << "walks its allocations";
            }
            if (!fs::exists(mark)) {
                EXPECT_EQ(outcome.status, 0) << outcome.err;
                break;
            }
            ++walked;
            SCOPED_TRACE(std::string(c.program) + ", allocation " + std::to_string(before + 1));
            EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.err;
            // The message may be the answer itself: pdfprobe's record says "out of memory".
            if (outcome.status == 1) {
                EXPECT_FALSE(outcome.err.empty() && outcome.out.empty());
                // Whatever the program made of it, its last words say what ran short.
                EXPECT_TRUE(outcome.err.ends_with(std::string(c.program) + ": out of memory\n"))
                    << outcome.err;
            }
            EXPECT_EQ(outcome.err.find("terminate called"), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.err.find("AddressSanitizer"), std::string::npos) << outcome.err;
            // Nothing else holds the test's store: a failed allocation is not another program.
            EXPECT_EQ(outcome.err.find("kept it busy"), std::string::npos) << outcome.err;
            if (HasFailure()) break;  // one failing point says enough
        }
        // The walk reached the program's own work, not only its start.
        EXPECT_GT(walked, 10) << c.program;
    }
}

// Each thread a program starts made to fail in turn, from the first to the last one a run
// starts, as the C library fails one whose stack it cannot map: the program ends by itself, with
// status 0 (it did without) or 1 and "out of memory" as its last words, never by std::terminate
// or a signal, and never with the message of another failure alone (a start that failed, a
// dialog that cannot be opened). The preloaded library fails the chosen thread and marks that it
// did; the first run without the mark started fewer threads than the one chosen.
TEST_F(CommandLine, AThreadThatCannotBeMadeEndsAProgramWithOutOfMemory) {
    struct Case {
        const char* program;
        std::string arguments;
    };
    const fs::path& d = s_dir->path();
    std::ofstream(d / "ok.script") << "ok\n";
    const Case cases[] = {
        {"prclient", "list"},
        {"prclient", "print --printer Desk --pages 2"},
        {"uiscript", "--script " + shellQuoted(d / "ok.script") + " about"},
    };
    const fs::path mark = d / "failed";
    for (const Case& c : cases) {
        const std::string& program = s_programs.at(c.program);
        int walked = 0;
        for (int before = 0;; ++before) {
            fs::remove(mark);
            const std::string environment =
                "LD_PRELOAD=" + shellQuoted(FAILING_ALLOCATIONS) +
                " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 FLARION_FAIL_THREAD=" +
                std::to_string(before) + " FLARION_FAIL_ALLOCATION_MARK=" + shellQuoted(mark);
            const Outcome outcome = run(program, environment, c.arguments);
            if (before == 0 && !fs::exists(mark)) {
                GTEST_SKIP() << c.program << " did not take the preloaded pthread_create: its "
                             << "sanitizer runtime is linked in";
            }
            if (!fs::exists(mark)) {
                EXPECT_EQ(outcome.status, 0) << outcome.err;
                break;
            }
            ++walked;
            SCOPED_TRACE(std::string(c.program) + " " + c.arguments + ", thread " +
                         std::to_string(before + 1));
            EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.err;
            if (outcome.status == 1) {
                const std::string last = std::string(c.program) + ": out of memory\n";
                EXPECT_TRUE(outcome.err.ends_with(last)) << outcome.err;
            }
            EXPECT_EQ(outcome.err.find("terminate called"), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.err.find("AddressSanitizer"), std::string::npos) << outcome.err;
            if (HasFailure()) break;  // one failing point says enough
        }
        // The walk reached the threads of the printing services, not only the first.
        EXPECT_GT(walked, 1) << c.program << " " << c.arguments;
    }
}

}  // namespace
