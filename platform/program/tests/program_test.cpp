// The conventions every program shares, run in a child process as a program's main would run
// them: what goes to which stream, and the exit status. This test program carries the version
// resource 1.2.3.4 (its CMakeLists.txt).
#include "platform/program/program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "failing_allocations.h"
#include "platform/base/fault_signals.h"
#include "platform/base/memory_shortage.h"
#include "testing/temp_dir.h"

namespace {

constexpr platform::ProgramText kDemo{"demo", "demo [--loud] FILE\ndemo list\n",
                                      "Does nothing with FILE.\n\nExit status: 0 done.\n"};

struct Outcome {
    int status;  // the exit status; -1 for a signal
    std::string out;
    std::string err;
};

// runProgram as a program's main calls it: nothing above it catches what it lets through (as
// the test framework around a test would).
int runAsMain(int argc, char** argv, int (*body)(int, char**)) noexcept {
    const int status = platform::runProgram(kDemo, argc, argv, body);
    std::fflush(nullptr);
    return status;
}

// Runs `body` through runProgram with `arguments` in a child whose standard output and error go
// to files, and answers what it printed and how it ended.
Outcome runAsProgram(const std::vector<std::string>& arguments, int (*body)(int, char**)) {
    testing_support::TempDir dir;
    const std::string out = (dir.path() / "out").string();
    const std::string err = (dir.path() / "err").string();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            std::_Exit(99);
        std::setvbuf(stderr, nullptr, _IONBF, 0);  // as a program's standard error is
        std::vector<std::string> words = {"demo"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::_Exit(runAsMain(static_cast<int>(words.size()), argv.data(), body));
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing_support::readWholeFile(out),
            testing_support::readWholeFile(err)};
}

int succeeds(int, char**) {
    std::printf("ran\n");
    return 0;
}

int refusesItsArguments(int argc, char** argv) {
    return platform::usageError(kDemo, std::string("unknown argument ") + argv[argc - 1]);
}

[[gnu::noinline]] void allocationFails() { throw std::bad_alloc(); }

int runsOutOfMemory(int, char**) {
    allocationFails();
    return 0;
}

int runsOutOfMemoryOnAThread(int, char**) {
    std::thread(allocationFails).join();
    return 0;
}

void mayNotThrow() noexcept { allocationFails(); }
int runsOutOfMemoryWhereNothingMayThrow(int, char**) {
    mayNotThrow();
    return 0;
}

[[gnu::noinline]] void threadCannotBeMade() {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

int cannotMakeAThread(int, char**) {
    threadCannotBeMade();
    return 0;
}

int cannotMakeAThreadOnAnotherThread(int, char**) {
    std::thread(threadCannotBeMade).join();
    return 0;
}

// A layer that catches the failed allocation and answers an error of its own, which the program
// tells in its words and fails of.
int failsOfAnAllocationALayerCaught(int, char**) {
    try {
        testing_support::failAllocationAfter(0);
        static_cast<void>(std::make_unique<int>(1));
    } catch (const std::bad_alloc&) {
        std::fputs("demo: the start failed: 0x8000FFFF\n", stderr);
        return 1;
    }
    return 0;
}

// A layer that could not make a thread and answers an error of its own.
int failsOfAThreadALayerCouldNotMake(int, char**) {
    platform::noteMemoryShortage();
    std::fputs("demo: the dialog cannot be opened\n", stderr);
    return 1;
}

// The same layer, but the program does without: it succeeds, and says nothing of memory.
int doesWithoutTheThread(int, char**) {
    platform::noteMemoryShortage();
    std::printf("ran\n");
    return 0;
}

int failsOtherwise(int, char**) { throw std::runtime_error("not memory"); }

int failsOfAnotherSystemError(int, char**) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), "not memory");
}

TEST(Program, AnswersHelpAndVersionOnStandardOutput) {
    const std::string usage =
        "usage: demo [--loud] FILE\n"
        "       demo list\n"
        "       demo --help | --version\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, usage + "\nDoes nothing with FILE.\n\nExit status: 0 done.\n", ""},
        {"help after other words",
         {"list", "--loud", "--help"},
         0,
         usage + "\nDoes nothing with FILE.\n\nExit status: 0 done.\n",
         ""},
        {"version", {"--version"}, 0, "demo (Flarion companion suite) 1.2.3.4\n", ""},
        {"after a lone --, a file's name", {"--", "--help"}, 0, "ran\n", ""},
        {"neither", {"file"}, 0, "ran\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runAsProgram(c.arguments, succeeds);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(Program, AUsageErrorSaysWhyAndShowsTheUsageOnStandardError) {
    const Outcome run = runAsProgram({"--quiet"}, refusesItsArguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "demo: unknown argument --quiet\n"
              "usage: demo [--loud] FILE\n"
              "       demo list\n"
              "       demo --help | --version\n");
}

// Help written to a full device did not reach its reader: a failure, as for any answer.
TEST(Program, HelpThatCannotBeWrittenIsAFailure) {
    testing_support::TempDir dir;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen("/dev/full", "w", stdout) ||
            !std::freopen((dir.path() / "err").c_str(), "w", stderr))
            std::_Exit(99);
        char name[] = "demo";
        char help[] = "--help";
        char* argv[] = {name, help, nullptr};
        std::_Exit(runAsMain(2, argv, succeeds));
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_NE(testing_support::readWholeFile(dir.path() / "err")
                  .find("demo: cannot write the standard output"),
              std::string::npos);
}

TEST(Program, AFailedAllocationEndsWithAMessageAndStatusOne) {
    struct Case {
        const char* name;
        int (*body)(int, char**);
    };
    const Case cases[] = {
        {"in the program's own work", runsOutOfMemory},
        {"on another thread", runsOutOfMemoryOnAThread},
        {"in a function that may not throw", runsOutOfMemoryWhereNothingMayThrow},
        {"a thread that cannot be made", cannotMakeAThread},
        {"a thread that cannot be made, on another thread", cannotMakeAThreadOnAnotherThread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runAsProgram({}, c.body);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "demo: out of memory\n");
    }
    // Any other escaping exception still ends the program as an error of the program: by abort.
    for (const auto body : {failsOtherwise, failsOfAnotherSystemError}) {
        const Outcome other = runAsProgram({}, body);
        EXPECT_EQ(other.status, -1);
        EXPECT_NE(other.err.find("not memory"), std::string::npos) << other.err;
    }
}

// A layer turned the shortage into an error of its own: the program's failure ends with the
// words of running out of memory after its own, and status 1. One that did without succeeds.
TEST(Program, AFailureAfterMemoryRanShortEndsWithOutOfMemory) {
    struct Case {
        const char* name;
        int (*body)(int, char**);
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"an allocation that a layer caught", failsOfAnAllocationALayerCaught, 1, "",
         "demo: the start failed: 0x8000FFFF\ndemo: out of memory\n"},
        {"a thread that a layer could not make", failsOfAThreadALayerCouldNotMake, 1, "",
         "demo: the dialog cannot be opened\ndemo: out of memory\n"},
        {"a thread the program did without", doesWithoutTheThread, 0, "ran\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runAsProgram({}, c.body);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// Messages written in pieces, several lines at once and from another thread: each line begins
// with the local time once.
int writesStampedLines(int, char**) {
    platform::stampStandardErrorLines();
    std::fprintf(stderr, "demo: one\ndemo: two, ");
    std::fprintf(stderr, "still two\n");
    std::thread([] {
        for (int i = 0; i < 50; ++i) std::fprintf(stderr, "demo: thread %d\n", i);
    }).join();
    std::fputs("demo: last\n", stderr);
    return 0;
}

TEST(Program, StampedStandardErrorBeginsEachLineWithItsLocalTime) {
    const Outcome run = runAsProgram({}, writesStampedLines);
    EXPECT_EQ(run.status, 0);
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} demo: [a-z, 0-9]+)");
    std::istringstream lines(run.err);
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        texts.push_back(line.size() > 24 ? line.substr(24) : line);
    }
    ASSERT_EQ(texts.size(), 53u) << run.err;
    EXPECT_EQ(texts[0], "demo: one");
    EXPECT_EQ(texts[1], "demo: two, still two");
    EXPECT_EQ(texts[52], "demo: last");
}

// A program that stamps its lines, in a zone five and a half hours east of UTC, writes a line and
// then faults.
int faultsAfterAStampedLine(int, char**) {
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    platform::stampStandardErrorLines();
    platform::installFaultHandlers();
    std::fputs("demo: about to fault\n", stderr);
    __builtin_trap();  // a fault of its own: a signal raise() sends is told as sent
}

// The fault's line, which its handler writes past the stamping stream, begins with its local
// time as every other line does: the same zone, the same moment as the line before it.
TEST(Program, AFaultsLineBeginsWithItsLocalTime) {
    const Outcome run = runAsProgram({}, faultsAfterAStampedLine);
    EXPECT_EQ(run.status, -1) << run.err;
    const std::regex stamped(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.\d{3} (.*))");
    std::istringstream lines(run.err);
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);) texts.push_back(line);
    ASSERT_EQ(texts.size(), 2u) << run.err;
    std::smatch said, fault;
    ASSERT_TRUE(std::regex_match(texts[0], said, stamped)) << texts[0];
    ASSERT_TRUE(std::regex_match(texts[1], fault, stamped)) << texts[1];
    EXPECT_EQ(said[2], "demo: about to fault");
    EXPECT_TRUE(std::string(fault[2]).starts_with("flarion: fault 0xC000001D (SIGILL)"))
        << texts[1];
    // To the second, but for a second that turned between the two lines.
    const auto seconds = [](const std::string& stamp) {
        tm fields{};
        ::strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
        return ::timegm(&fields);
    };
    const auto apart = seconds(fault[1]) - seconds(said[1]);
    EXPECT_GE(apart, 0) << run.err;
    EXPECT_LE(apart, 1) << run.err;
}

TEST(Program, NamedOptionsTakeOneValueEach) {
    struct Case {
        std::vector<std::string> words;
        std::map<std::string, std::string> values;
        std::string error;
    };
    const Case cases[] = {
        {{}, {}, ""},
        {{"--cert", "c.pem", "--log", "l"}, {{"--cert", "c.pem"}, {"--log", "l"}}, ""},
        {{"--cert", "a", "--cert", "b"}, {{"--cert", "b"}}, ""},
        {{"--port", "1"}, {}, "unknown option --port"},
        {{"--cert"}, {}, "--cert needs a value"},
        {{"c.pem"}, {}, "unknown option c.pem"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"demo"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        const auto values =
            platform::optionValues(static_cast<int>(argv.size()), argv.data(), {"--cert", "--log"});
        if (c.error.empty()) {
            ASSERT_TRUE(values) << values.error();
            EXPECT_EQ(*values, c.values);
        } else {
            ASSERT_FALSE(values);
            EXPECT_EQ(values.error(), c.error);
        }
    }
}

}  // namespace
