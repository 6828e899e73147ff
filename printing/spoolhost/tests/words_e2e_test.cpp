// What jobtool and the job server say, end to end: the real spoolhost and jobtool on a private
// runtime folder, configuration and printer file, each case a table of what a user does and
// what the programs answer (exit status, the words on standard error, the server's log) and
// what is left on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture_job.h"
#include "jobclient/submit_client.h"
#include "platform/kernel/process.h"
#include "platform/kernel/single_instance.h"
#include "platform/window/window.h"
#include "printing/job_journal.h"
#include "server_fixture.h"
#include "testing/keepless_renames.h"
#include "testing/other_users.h"
#include "testing/private_cupsd.h"
#include "testing/scoped_mount.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string text(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A printer file: "Desk" (the default, PNG pages and a PDF), and "Slow", whose every page starts
// `delay_ms` late, so that a job can be followed, paused and cancelled while it prints.
std::string printers(const fs::path& out, int delay_ms = 3000) {
    return R"({"default": "Desk", "printers": [
        {"name": "Desk", "resolutions": [[100, 100]],
         "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]},
                    {"id": 1, "name": "Letter", "size": [2159, 2794]}],
         "output": {"folder": ")" +
           out.string() + R"(", "formats": ["pdf", "png"]}},
        {"name": "Slow", "resolutions": [[100, 100]],
         "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]},
                    {"id": 1, "name": "Letter", "size": [2159, 2794]}],
         "output": {"folder": ")" +
           out.string() + R"(", "formats": ["pdf"]},
         "faults": {"start_page_delay_ms": )" +
           std::to_string(delay_ms) + R"(}},
        {"name": "Proof", "kind": "postscript", "resolutions": [[300, 300]],
         "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
         "output": {"folder": ")" +
           out.string() + R"("}}]})";
}

// The first line of `log` that holds every one of `parts` in their order; empty when none does.
std::string lineWith(const std::string& log, const std::vector<std::string>& parts) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = 0;
        bool all = true;
        for (const std::string& part : parts) {
            at = line.find(part, at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += part.size();
        }
        if (all) return line;
    }
    return {};
}

class WordsEndToEnd : public spoolhost_e2e::ServerEndToEnd {
protected:
    WordsEndToEnd() { std::ofstream(m_env.path() / "printers.json") << printers(m_env.out()); }
    ~WordsEndToEnd() override {
        for (const int pid : m_started) {
            ::kill(pid, SIGKILL);
            static_cast<void>(platform::waitForProgram(pid, 10000));
        }
    }

    // What the servers logged: the one the test started, and those jobtool started (their log
    // is in the runtime folder).
    std::string logs() const { return logText() + text(m_env.path() / "run" / "spoolhost.log"); }

    fs::path journal() const { return m_env.path() / "config" / "spoolhost" / "queue"; }

    // jobtool with `arguments`: its exit status and all it said.
    struct Said {
        int status;
        std::string words;
    };
    Said jobtool(const std::vector<std::string>& arguments, int timeout_ms = 120000) {
        const fs::path answer = m_env.path() / ("said-" + std::to_string(++m_runs));
        const int status = run(arguments, timeout_ms, answer);
        return {status, text(answer)};
    }
    // Starts jobtool with `arguments` and lets it run; its words go to the file answered.
    fs::path startJobtool(const std::vector<std::string>& arguments) {
        const fs::path answer = m_env.path() / ("said-" + std::to_string(++m_runs));
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments, {answer, false});
        EXPECT_TRUE(pid);
        if (pid) m_started.push_back(*pid);
        return answer;
    }
    // Waits for the jobtool started last to end: its status.
    int finish(int timeout_ms = 300000) {
        if (m_started.empty()) return -1;
        const auto status = platform::waitForProgram(m_started.back(), timeout_ms);
        if (status) m_started.pop_back();
        return status ? *status : -1;
    }

    // A shapes job written by jobtool for `printer` ("" for the default).
    fs::path shapes(const std::string& name, const std::string& printer = "Desk") {
        const fs::path path = m_env.path() / (name + ".job");
        std::vector<std::string> arguments{"write", path.string(), "--doc",
                                           name,    "--sample",    "shapes"};
        if (!printer.empty()) arguments.insert(arguments.end(), {"--printer", printer});
        EXPECT_EQ(jobtool(arguments).status, 0);
        return path;
    }

    bool journalEmpty() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(journal(), ec))
            if (entry.path().extension() == ".job") return false;
        return true;
    }

    // What a job and its waiter are told: `jobtool submit JOB --wait` (`once_queued` runs once
    // the job is in the journal), its id, its status and what its waiter said.
    struct Waited {
        std::string id;
        int status;
        std::string words;
    };
    Waited submitAndWait(const fs::path& job, const std::function<void()>& once_queued = {}) {
        const fs::path waiter = startJobtool({"submit", job.string(), "--wait"});
        const auto id = [&] {
            const std::string words = text(waiter);
            const auto end = words.find('\n');
            return end == std::string::npos ? std::string() : words.substr(0, end);
        };
        EXPECT_TRUE(until(60s, [&] { return !id().empty(); })) << text(waiter) << logs();
        if (once_queued) once_queued();
        const int status = finish();
        return {id(), status, text(waiter)};
    }

    // The line of the log that names job `id` and holds `parts` in their order after it; the
    // waiter quotes it.
    std::string jobLine(const Waited& waited, std::vector<std::string> parts) {
        parts.insert(parts.begin(), "job " + waited.id);
        const std::string line = lineWith(logs(), parts);
        EXPECT_NE(line, "") << logs();
        if (!line.empty()) {
            EXPECT_NE(waited.words.find("    " + line + "\n"), std::string::npos) << waited.words;
        }
        return line;
    }

    std::vector<int> m_started;
    int m_runs = 0;
};

// Without --printer a job is for the printer file's default printer, as jobtool's help says: it
// prints there, and the log's lines on it say which job and font they are about.
TEST_F(WordsEndToEnd, AJobWrittenWithoutAPrinterPrintsOnTheDefaultOne) {
    const fs::path job = shapes("default", "");
    const Said said = jobtool({"submit", job.string(), "--wait"});
    EXPECT_EQ(said.status, 0) << said.words << logs();
    EXPECT_NE(said.words.find("printed: " + m_env.out().string()), std::string::npos) << said.words;
    EXPECT_EQ(logs().find("printer name is invalid"), std::string::npos) << logs();
    // A message that asks nothing is one line that names the job and what it is about, and no
    // "no script to answer it" follows it.
    std::istringstream lines(logs());
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("no script to answer it"), std::string::npos);
        if (line.find("A font of the job is not available") != std::string::npos) {
            EXPECT_NE(line.find(" spoolhost: job "), std::string::npos);
            EXPECT_NE(line.find("another is used. (font "), std::string::npos);
        }
    }
}

// What the server could not read is refused by jobtool before anything reaches the server, as
// lp refuses it: status 1, the path and the reason; no server starts and the journal holds
// nothing.
TEST_F(WordsEndToEnd, ASubmittedFileIsCheckedFirst) {
    const fs::path folder = m_env.path() / "a-folder";
    fs::create_directories(folder);
    const fs::path fifo = m_env.path() / "a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path unreadable = shapes("unreadable");
    fs::permissions(unreadable, fs::perms::none, fs::perm_options::replace);
    struct Case {
        fs::path file;
        const char* reason;
    };
    std::vector<Case> cases{{m_env.path() / "missing.job", "No such file or directory"},
                            {folder, "is a directory, not a regular file"},
                            {fifo, "is a FIFO, not a regular file"},
                            {"/dev/zero", "is a device, not a regular file"}};
    // Root reads every file: the mode keeps nobody out.
    if (::geteuid() != 0) cases.push_back({unreadable, "Permission denied"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const Said said = jobtool({"submit", c.file.string(), "--wait"}, 60000);
        EXPECT_EQ(said.status, 1) << said.words;
        EXPECT_NE(said.words.find(c.file.string() + ": " + c.reason), std::string::npos)
            << said.words;
        EXPECT_NE(said.words.find("nothing was submitted"), std::string::npos) << said.words;
    }
    EXPECT_FALSE(fs::exists(m_env.path() / "run" / "spoolhost.log"))
        << "a server was started: " << logs();
    EXPECT_TRUE(journalEmpty());
}

// A cancelled job's file is deleted, and whoever waits for the job hears so, every time: the
// file goes before the job's end is told.
TEST_F(WordsEndToEnd, ACancelledJobsFileIsGoneWhenItsWaiterHearsOfIt) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path job = shapes("cancelled-" + std::to_string(round), "Slow");
        const fs::path waiter = startJobtool({"submit", job.string(), "--wait"});
        ASSERT_TRUE(until(60s, [&] { return !text(waiter).empty(); })) << logs();
        const std::string id = text(waiter).substr(0, text(waiter).find('\n'));
        const Said cancel = jobtool({"cancel", id});
        EXPECT_EQ(cancel.status, 0) << cancel.words;
        EXPECT_EQ(finish(), 1) << text(waiter);
        EXPECT_NE(text(waiter).find("its file " + job.string() + " is gone"), std::string::npos)
            << text(waiter);
        EXPECT_EQ(text(waiter).find("stays at"), std::string::npos) << text(waiter);
        EXPECT_FALSE(fs::exists(job)) << text(waiter) << logs();
    }
}

// A journal lock that cannot be made at all (a link that names nothing, a folder in its place)
// is no other server: the server says what failed, and names no process.
TEST_F(WordsEndToEnd, AJournalLockThatCannotBeMadeIsNamedForWhatItIs) {
    fs::create_directories(journal());
    fs::permissions(m_env.path() / "config" / "spoolhost", fs::perms::owner_all,
                    fs::perm_options::replace);
    fs::permissions(journal(), fs::perms::owner_all, fs::perm_options::replace);
    const fs::path lock = journal() / "server.lock";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a dangling link", [&] { fs::create_symlink(m_env.path() / "nowhere", lock); },
         "is a symbolic link, not a regular file"},
        {"a folder", [&] { fs::create_directory(lock); }, "is a directory, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lock);
        // A process id left in the file by an earlier server, now gone.
        c.make();
        const fs::path said = m_env.path() / (std::string("server-") + c.name + ".log");
        const auto pid = platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"}, {said, false});
        ASSERT_TRUE(pid);
        const auto status = platform::waitForProgram(*pid, 60000);
        ASSERT_TRUE(status) << "the server runs without its journal's lock";
        EXPECT_EQ(*status, 1);
        EXPECT_NE(text(said).find(lock.string() + " cannot be taken: " + c.reason),
                  std::string::npos)
            << text(said);
        EXPECT_EQ(text(said).find("another job server"), std::string::npos) << text(said);
    }
    fs::remove_all(lock);
}

// A stopped server answers nobody, but it runs: jobtool says so, with its process id, and does
// not claim that none runs.
TEST_F(WordsEndToEnd, AStoppedServerIsSaidToRunAndNotAnswer) {
    startServer();
    ASSERT_EQ(::kill(m_server, SIGSTOP), 0);
    const Said said = jobtool({"quit"}, 120000);
    ::kill(m_server, SIGCONT);
    EXPECT_EQ(said.status, 2) << said.words;
    EXPECT_NE(said.words.find("one runs (process " + std::to_string(m_server) +
                              ") but does not answer (it is stopped)"),
              std::string::npos)
        << said.words;
    EXPECT_EQ(said.words.find("none runs"), std::string::npos) << said.words;
}

// A day of servers appended to one log, read as a person reads it: each line begins with its
// local time; each server's run begins with a line that says how many jobs it recovered from
// the journal and ends with one that says how it ended (a quit, the session's end, closed by
// itself); a job is named one way in every line, "job ID ("DOCUMENT", FILE)"; and nothing is
// told by a number in place of words. The printer is the README's own, with A4 alone: the Letter
// samples ask for a paper it does not have, and the log says which paper is used, and why.
TEST_F(WordsEndToEnd, TheLogTellsEachServersRunAndEachJobInWords) {
    std::ofstream(m_env.path() / "printers.json") << R"({"default": "Desk", "printers": [
        {"name": "Desk", "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
         "output": {"folder": ")" + m_env.out().string() +
                                                         R"(", "formats": ["pdf", "png"]}},
        {"name": "Slow", "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
         "output": {"folder": ")" + m_env.out().string() +
                                                         R"(", "formats": ["pdf"]},
         "faults": {"start_page_delay_ms": 3000}}]})";
    const fs::path log = m_env.path() / "run" / "spoolhost.log";
    const auto none_runs = [] {
        return FindWindowA(nullptr, printing::kMainWindowTitle) == nullptr;
    };
    const auto id_of = [](const std::string& words) { return words.substr(0, words.find('\n')); };
    const fs::path left_path = shapes("left", "Slow");
    std::string left_id;

    // The first server, started by jobtool, prints a Letter job and closes by itself.
    const fs::path letter = shapes("letter");
    const Said printed = jobtool({"submit", letter.string(), "--wait"});
    ASSERT_EQ(printed.status, 0) << printed.words << text(log);
    const std::string letter_id = id_of(printed.words);
    ASSERT_TRUE(until(60s, none_runs)) << text(log);

    // The next two are started with the desktop session (their output appended to the log): one
    // is asked to quit, the other ends with the session while a job is on its way.
    std::vector<int> desktop;
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "session");
        // The one before is gone, window and all.
        ASSERT_TRUE(until(60s, none_runs)) << text(log);
        const auto server = platform::spawnProgram(SPOOLHOST_PATH, {}, {log, false});
        ASSERT_TRUE(server);
        m_server = *server;
        desktop.push_back(*server);
        ASSERT_TRUE(until(60s, [&] {
            return text(log).find("started (process " + std::to_string(*server) + ")") !=
                   std::string::npos;
        })) << text(log);
        if (quit) {
            ASSERT_EQ(jobtool({"quit"}).status, 0);
        } else {
            const Said queued = jobtool({"submit", left_path.string()});
            ASSERT_EQ(queued.status, 0) << queued.words;
            left_id = id_of(queued.words);
            ASSERT_EQ(::kill(m_server, SIGTERM), 0);
        }
        const auto status = platform::waitForProgram(m_server, 60000);
        m_server = 0;
        ASSERT_TRUE(status) << text(log);
        EXPECT_EQ(*status, 0) << text(log);
    }

    // The last, started by jobtool, prints the job the session left and one more, and closes by
    // itself.
    ASSERT_TRUE(until(60s, none_runs)) << text(log);
    const Said again = jobtool({"submit", shapes("again").string(), "--wait"});
    ASSERT_EQ(again.status, 0) << again.words << text(log);
    ASSERT_TRUE(until(120s, none_runs)) << text(log);

    const std::string all = text(log);
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)? )");
    // A job's number, and how the line names it: "("DOCUMENT", FILE)", or "(FILE)" before its
    // file was read; the spooler's jobs are its own.
    const std::regex job(R"((spooler )?job (\d+)( \(("[^"]*", )?/[^)]+\))?)");
    std::vector<std::string> runs;  // the start and end lines, in order
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(std::regex_search(line, stamp));
        // An answer's number is no word.
        EXPECT_FALSE(std::regex_search(line, std::regex(R"(-> -?\d)")));
        if (line.find(" spoolhost: started (process ") != std::string::npos ||
            line.find(" spoolhost: ended (process ") != std::string::npos)
            runs.push_back(line);
        if (line.find("spooler: ") != std::string::npos) continue;  // the spooler's numbering
        for (auto it = std::sregex_iterator(line.begin(), line.end(), job);
             it != std::sregex_iterator(); ++it)
            if (!(*it)[1].matched) {
                EXPECT_TRUE((*it)[3].matched) << it->str();
            }
    }
    ASSERT_EQ(runs.size(), 8u) << all;
    const char* const kRuns[][2] = {
        {"started", ": 0 jobs recovered from the journal"}, {"ended", ": closed by itself"},
        {"started", ": 0 jobs recovered from the journal"}, {"ended", ": asked to quit"},
        {"started", ": 0 jobs recovered from the journal"}, {"ended", ": the user's session ended"},
        {"started", ": 1 job recovered from the journal"},  {"ended", ": closed by itself"},
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i]);
        EXPECT_NE(runs[i].find(std::string(" spoolhost: ") + kRuns[i][0] + " (process "),
                  std::string::npos);
        EXPECT_NE(runs[i].find(kRuns[i][1]), std::string::npos);
        // One process from its start to its end.
        const auto process = [](const std::string& line) {
            const auto at = line.find("(process ");
            return line.substr(at, line.find(')', at) - at);
        };
        if (i % 2 == 1) {
            EXPECT_EQ(process(runs[i]), process(runs[i - 1]));
        }
    }
    EXPECT_NE(runs[2].find("(process " + std::to_string(desktop[0]) + ")"), std::string::npos);
    EXPECT_NE(runs[4].find("(process " + std::to_string(desktop[1]) + ")"), std::string::npos);
    const std::string letter_job = "job " + letter_id + " (\"letter\", " + letter.string() + ")";
    EXPECT_NE(lineWith(all, {" spoolhost: " + letter_job + " printed as spooler job "}), "") << all;
    EXPECT_TRUE(namesJob(all, std::stoul(left_id), left_path,
                         " stays in the job journal for the next job server"))
        << all;
    // The paper the job asked for, the one it got, and why, in words.
    EXPECT_NE(lineWith(all, {" spoolhost: " + letter_job + ": ",
                             "The printer \"Desk\" has no paper \"Letter\" (215.9 x 279.4 mm)",
                             "printed on \"A4\" (210 x 297 mm)"}),
              "")
        << all;
    EXPECT_EQ(all.find("\"Note\""), std::string::npos) << all;
}

// A page that cannot be written is named in the log with its path and the system's reason, not
// only by an error number.
TEST_F(WordsEndToEnd, AnOutputThatCannotBeWrittenIsNamedWithItsReason) {
    // A file where the printer's folder should be.
    fs::create_directories(m_env.out().parent_path());
    std::ofstream(m_env.out()) << "in the way";
    const fs::path job = shapes("unwritten");
    const Said said = jobtool({"submit", job.string(), "--wait"});
    EXPECT_EQ(said.status, 1) << said.words;
    const std::string log = logs();
    EXPECT_NE(lineWith(log, {"spooler: printer \"Desk\": job ",
                             ": the page could not be written to " + m_env.out().string() + "/",
                             ": Not a directory"}),
              "")
        << log;
    // jobtool quotes it.
    EXPECT_NE(said.words.find("Not a directory"), std::string::npos) << said.words;
}

// A full disk under the PostScript a job passes through: the log says which file could not take
// the bytes and why, not only an error number.
TEST_F(WordsEndToEnd, AFullDiskUnderAJobsPostScriptIsNamedWithItsReason) {
    const fs::path job = m_env.path() / "proof.job";
    ASSERT_EQ(jobtool({"write", job.string(), "--printer", "Proof", "--sample", "shapes",
                       "--copies", "20"})
                  .status,
              0);
    startServer({true, 40 * 1024});
    const fs::path said = m_env.path() / "said-proof";
    EXPECT_EQ(run({"submit", job.string(), "--wait"}, 120000, said), 1) << text(said);
    EXPECT_NE(lineWith(logs(), {"spooler: printer \"Proof\": job ", ": the document",
                                (m_env.path() / "run").string(), ": File too large"}),
              "")
        << logs();
    EXPECT_TRUE(fs::exists(job));
    EXPECT_TRUE(serverAlive());
}

// Outputs are 0644 and the folders the server makes 0755, each less the umask: readable by all
// under 022 and 000, by the user alone under 077.
TEST_F(WordsEndToEnd, OutputsAndTheirFoldersFollowTheUmask) {
    struct Case {
        mode_t umask;
        fs::perms file;
        fs::perms folder;
    };
    const Case cases[] = {{000, fs::perms(0644), fs::perms(0755)},
                          {022, fs::perms(0644), fs::perms(0755)},
                          {077, fs::perms(0600), fs::perms(0700)}};
    for (const Case& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        fs::remove_all(m_env.out());
        const fs::path job = shapes("modes-" + std::to_string(c.umask));
        // The server jobtool starts takes jobtool's umask, which is this process's.
        const mode_t before = ::umask(c.umask);
        const Said said = jobtool({"submit", job.string(), "--wait"});
        ::umask(before);
        ASSERT_EQ(said.status, 0) << said.words << logs();
        EXPECT_EQ(fs::status(m_env.out()).permissions(), c.folder);
        int files = 0;
        for (const auto& entry : fs::directory_iterator(m_env.out())) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(fs::status(entry).permissions(), c.file);
            ++files;
        }
        EXPECT_GE(files, 3);  // the PDF, its side file and a page at least
        // The server ends with its queue; the next takes the next umask.
        ASSERT_TRUE(
            until(60s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) == nullptr; }));
    }
}

// The README's second example, taken from the README and run by a shell as a reader would run
// it (the printer file holds its slow printer): a job followed by a watch in the background,
// paused, resumed and cancelled by its id, and the server asked to quit. Every command answers
// 0, the watch sees the cancel and ends with the server, and the cancelled job's file is gone.
TEST_F(WordsEndToEnd, TheReadmesSecondExampleWorksAsWritten) {
    const std::string readme = text(README_PATH);
    const auto section = readme.find("### Print, wait, watch, cancel");
    ASSERT_NE(section, std::string::npos);
    // The section's code blocks (lines indented by four blanks in a row); the example is the
    // last, and writes its job first.
    std::vector<std::string> blocks{""};
    std::istringstream lines(readme.substr(section, readme.find("\n#", section + 1) - section));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("    "))
            blocks.back() += line.substr(4) + "\n";
        else if (!blocks.back().empty())
            blocks.emplace_back();
    }
    std::erase(blocks, "");
    ASSERT_FALSE(blocks.empty());
    const std::string example = blocks.back();
    ASSERT_EQ(example.rfind("jobtool write report.job", 0), 0u) << example;
    const fs::path said = m_env.path() / "example.txt";
    const auto shell = platform::spawnProgram(
        "/bin/sh",
        {"-c", "set -e; cd \"$0\"; PATH=\"$1:$PATH\"\n" + example + "wait $!\n",
         m_env.path().string(), fs::path(JOBTOOL_PATH).parent_path().string()},
        {said, false});
    ASSERT_TRUE(shell);
    m_started.push_back(*shell);
    EXPECT_EQ(finish(180000), 0) << example << text(said) << logs();
    // The watch may start after the pause: the cancel it sees.
    const std::string records = text(m_env.path() / "records.json");
    EXPECT_NE(records.find("\"name\":\"cancelled\""), std::string::npos) << records;
    EXPECT_FALSE(fs::exists(m_env.path() / "report.job")) << "a cancelled job's file stays";
}

// A job given to a CUPS queue is named in the log as CUPS names it; one left in a stopped queue
// is said to wait there, and lpstat shows it there under that name.
TEST_F(WordsEndToEnd, AJobInACupsQueueIsNamedAsCupsNamesIt) {
    testing_support::PrivateCupsd cups;
    if (!cups.running()) GTEST_SKIP() << cups.error();
    int status = -1;
    const std::string made = cups.command(
        "lpadmin -p Waiting -E -v file://" + (cups.folder() / "out" / "waiting.prn").string(),
        &status);
    ASSERT_EQ(status, 0) << made;
    cups.command("cupsdisable Waiting");
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
    const fs::path job = shapes("queued", "Waiting");
    const Said said = jobtool({"submit", job.string(), "--wait"});
    ASSERT_EQ(said.status, 0) << said.words << logs();
    const std::string line =
        lineWith(logs(), {" queued as Waiting-", ", where it waits: the queue is stopped"});
    ASSERT_NE(line, "") << logs();
    const auto name = line.find("Waiting-");
    const std::string queued = line.substr(name, line.find(',', name) - name);
    // lpstat's first word of the job's line is its name.
    EXPECT_EQ(cups.command("lpstat -o Waiting").rfind(queued + " ", 0), 0u)
        << queued << ": " << cups.command("lpstat -o Waiting");
    EXPECT_NE(said.words.find("went to its CUPS queue as " + queued +
                              ", where it waits: the queue is stopped"),
              std::string::npos)
        << said.words;
}

// A stalled scheduler (stopped with SIGSTOP) fails a job after its first missed deadline, not
// after one for each of the job's dozen calls; jobtool says what the log says, not that the job
// was refused.
TEST_F(WordsEndToEnd, AStalledSchedulerFailsTheJobAtItsFirstMissedDeadline) {
    testing_support::PrivateCupsd cups;
    if (!cups.running()) GTEST_SKIP() << cups.error();
    int status = -1;
    const std::string made = cups.command(
        "lpadmin -p Stalled -E -v file://" + (cups.folder() / "out" / "stalled.prn").string(),
        &status);
    ASSERT_EQ(status, 0) << made;
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
    const fs::path job = shapes("stalled", "Stalled");
    // A server that has printed before the scheduler stalls, and one that meets the stall with
    // its first job (its printing services start then).
    for (const bool started_before : {true, false}) {
        SCOPED_TRACE(started_before ? "server started before the stall" : "server started in it");
        // A lasting server, its log where jobtool reads it.
        if (!started_before) {
            ASSERT_TRUE(cups.pause());
        }
        const auto server = platform::spawnProgram(SPOOLHOST_PATH, {},
                                                   {m_env.path() / "run" / "spoolhost.log", false});
        ASSERT_TRUE(server);
        m_server = *server;
        ASSERT_TRUE(until(60s, [] {
            return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr;
        })) << logs();
        if (started_before) {
            ASSERT_TRUE(cups.pause());
        }
        const auto start = std::chrono::steady_clock::now();
        const Said said = jobtool({"submit", job.string(), "--wait"}, 300000);
        const auto took = std::chrono::steady_clock::now() - start;
        cups.resume();
        EXPECT_EQ(said.status, 1) << said.words << logs();
        // Not a speed goal: one deadline is 10 s, and a job that waited on each of its calls
        // took 60 to 90.
        EXPECT_LT(took, 40s) << said.words << logs();
        EXPECT_EQ(said.words.find("refused"), std::string::npos) << said.words;
        // Which printing system did not answer, as the log says it.
        EXPECT_NE(lineWith(said.words, {"the CUPS scheduler at " + cups.server(), " answer"}), "")
            << said.words << logs();
        EXPECT_TRUE(fs::exists(job));
        ::kill(m_server, SIGKILL);
        static_cast<void>(platform::waitForProgram(m_server, 10000));
        m_server = 0;
        ASSERT_TRUE(
            until(30s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) == nullptr; }));
    }
}

// A file that is no job file, a job file of another version and one that ends inside its
// 16-byte header: the job fails, the log says which it is with the path, and the file stays as
// it was, to be looked at.
TEST_F(WordsEndToEnd, AFileThatIsNoWholeJobFileIsNamedForWhatItIs) {
    const std::string job = text(shapes("whole"));
    ASSERT_GT(job.size(), 16u);
    std::string other_version = job;
    other_version[8] = static_cast<char>(other_version[8] ^ 0x5A);
    struct Case {
        const char* name;
        std::string bytes;
        // The words of the job's line after its path; the words it must not hold.
        std::string after_path;
        const char* not_said;
    };
    const Case cases[] = {
        {"empty", "", " is 0 bytes long, shorter than the 16-byte header", nullptr},
        {"8 bytes", job.substr(0, 8), " is 8 bytes long, shorter than the 16-byte header", nullptr},
        {"10 bytes", job.substr(0, 10), " is 10 bytes long, shorter than the 16-byte header",
         nullptr},
        {"a text file", "Dear reader,\nthis letter is no print job at all.\n", " is not a job file",
         "of this version"},
        {"a PDF",
         "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\ntrailer\n<< /Root 1 0 R "
         ">>\n%%EOF\n",
         " is not a job file", "of this version"},
        {"another version", other_version, "", " is not a job file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_env.path() / (std::string(c.name) + ".job");
        std::ofstream(file, std::ios::binary) << c.bytes;
        const Waited waited = submitAndWait(file);
        EXPECT_EQ(waited.status, 1) << waited.words << logs();
        const std::string line =
            c.after_path.empty()
                ? jobLine(waited,
                          {"The job file is not a print job of this version. " + file.string()})
                : jobLine(waited, {file.string() + c.after_path});
        if (c.not_said != nullptr) {
            EXPECT_EQ(line.find(c.not_said), std::string::npos) << line;
        }
        EXPECT_EQ(text(file), c.bytes) << "the file does not stay as it was";
    }
}

// A job that passes PostScript through to a printer that takes none is cancelled by the server
// itself, as the printer refuses the bytes: nobody asked for it, so the log says why, with the
// job and the printer, and the waiter says that the server cancelled it and quotes the line.
// Printer data given as text, and a printer-data file.
TEST_F(WordsEndToEnd, AJobTheServerCancelsItselfIsToldWhy) {
    namespace fx = spoolhost_fixture;
    const fs::path data = m_env.path() / "printer-data.ps";
    std::ofstream(data) << "%!PS\n/Helvetica findfont 12 scalefont setfont\n";
    struct Case {
        const char* name;
        testing_support::ByteBuilder payload;
    };
    const Case cases[] = {
        {"printer data text", testing_support::ByteBuilder().u8(1).text("%!PS passed through\n")},
        {"a printer-data file", testing_support::ByteBuilder().u8(0).text(data.string()).u8(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path job = m_env.path() / (std::string(c.name) + ".job");
        fx::FixturePage page{fx::kA4};
        page.figures = [&](fx::Frame& frame) { frame.record(61, c.payload); };
        fx::FixtureJob::write(job, "Desk", fx::Output::kPrinter, fx::PaperRecords::kBoth, {page});
        const Waited waited = submitAndWait(job);
        EXPECT_EQ(waited.status, 1) << waited.words << logs();
        jobLine(waited, {"Printer \"Desk\" takes no pass-through PostScript"});
        EXPECT_NE(waited.words.find("did not print: the job server cancelled it"),
                  std::string::npos)
            << waited.words;
    }
}

// A job that writes its own PDF is told where it went, as a job printed on a printer is: on the
// default printer, and on a printer that makes PNG pages only. A job with no page at all says so.
TEST_F(WordsEndToEnd, AJobsOwnPdfIsToldWhereItWent) {
    namespace fx = spoolhost_fixture;
    std::ofstream(m_env.path() / "printers.json") << R"({"default": "Desk", "printers": [
        {"name": "Desk", "resolutions": [[100, 100]],
         "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
         "output": {"folder": ")" + m_env.out().string() +
                                                         R"(", "formats": ["pdf", "png"]}},
        {"name": "Pages", "resolutions": [[100, 100]],
         "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
         "output": {"folder": ")" + m_env.out().string() +
                                                         R"(", "formats": ["png"]}}]})";
    struct Case {
        const char* name;
        std::function<void(const fs::path& job)> write;
        // Where jobtool says it printed: the PDF target, or "no pages".
        std::string printed;
    };
    const auto written = [&](std::vector<std::string> arguments) {
        return [this, arguments](const fs::path& job) {
            std::vector<std::string> all{"write", job.string()};
            all.insert(all.end(), arguments.begin(), arguments.end());
            ASSERT_EQ(jobtool(all).status, 0);
        };
    };
    const fs::path own = m_env.path() / "own.pdf";
    const fs::path pages = m_env.path() / "pages.pdf";
    const Case cases[] = {
        {"the default printer",
         written({"--sample", "shapes", "--output", "pdf", "--pdf", own.string()}), own.string()},
        {"a PNG printer",
         written({"--sample", "shapes", "--printer", "Pages", "--output", "pdf", "--pdf",
                  pages.string()}),
         pages.string()},
        {"no pages",
         [](const fs::path& job) {
             fx::FixtureJob none;
             none.preamble("Desk", fx::Output::kPrinter, fx::kA4);
             none.end();
             none.save(job);
         },
         "no pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path job = m_env.path() / (std::string(c.name) + ".job");
        c.write(job);
        const Waited waited = submitAndWait(job);
        EXPECT_EQ(waited.status, 0) << waited.words << logs();
        EXPECT_NE(waited.words.find("jobtool: job " + waited.id + " printed: " + c.printed + "\n"),
                  std::string::npos)
            << waited.words << logs();
        if (c.printed != "no pages") {
            EXPECT_TRUE(fs::exists(c.printed));
        }
    }
}

// A full disk under a job's own PDF: the log gives the system's reason with the path, not a
// guess.
TEST_F(WordsEndToEnd, AFullDiskUnderAJobsOwnPdfIsNamedWithItsReason) {
    const fs::path job = m_env.path() / "own.job";
    const fs::path target = m_env.path() / "own.pdf";
    ASSERT_EQ(jobtool({"write", job.string(), "--sample", "report", "--output", "pdf", "--pdf",
                       target.string()})
                  .status,
              0);
    // The report's PDF (its picture above all) is larger than this.
    startServer({true, 24 * 1024});
    const Waited waited = submitAndWait(job);
    EXPECT_EQ(waited.status, 1) << waited.words;
    const std::string line =
        lineWith(logs(), {"the document " + target.string(), "not written: File too large"});
    EXPECT_NE(line, "") << logs();
    EXPECT_EQ(logs().find("is the disk full?"), std::string::npos) << logs();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(job));
}

// A job whose pages ran and whose delivery the server could not note in its journal (a folder
// stands where the note goes) failed after it started printing: its waiter is not told that it
// failed before, and is told what the log says.
TEST_F(WordsEndToEnd, AJobThatFailedAtItsDeliveryIsNotToldItFailedBeforeStarting) {
    const fs::path job = shapes("delivered", "Slow");
    const Waited waited = submitAndWait(job, [&] {
        // The job's journal entry, taken: its delivery note goes beside it.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(journal(), ec))
            if (entry.path().extension() == ".job") {
                fs::path note = entry.path();
                note.replace_extension(".out");
                fs::create_directories(note / "in-the-way");
            }
    });
    EXPECT_EQ(waited.status, 1) << waited.words << logs();
    EXPECT_EQ(waited.words.find("before it started printing"), std::string::npos) << waited.words;
    jobLine(waited, {"its output was dropped", ".out"});
    EXPECT_TRUE(fs::exists(job));
}

}  // namespace

namespace {

// The id that `jobtool submit` printed on its first line; empty while it has printed none.
std::string printedId(const std::string& words) {
    const auto end = words.find('\n');
    if (end == std::string::npos) return {};
    const std::string id = words.substr(0, end);
    return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos ? id : "";
}

// The parts of a line of the server about job `id` of `file`: "job ID (FILE): " (with its
// document's name before the file once the file was read), then `what`.
std::vector<std::string> aboutJob(const std::string& id, const fs::path& file,
                                  const std::string& what) {
    return {" spoolhost: job " + id + " (", file.string() + "): ", what};
}

// A job that fails names itself and what it is about in the log (its file and the system's
// reason, or its printer), and its waiter quotes that line, not the lines of the job that
// printed before it; the shapes sample selects only a font it defines. Each case is submitted
// with --wait; the cases whose file changes at its turn wait behind a job on the slow printer.
TEST_F(WordsEndToEnd, AFailedJobsLogLineNamesWhatItIsAboutAndItsWaiterQuotesIt) {
    using Parts = std::vector<std::string>;

    struct Case {
        const char* name;
        const char* printer;
        // Done to the job's file once it is queued, while the job ahead of it prints; none: no
        // job ahead.
        std::function<void(const fs::path&)> at_its_turn;
        int status;
        // The parts of the job's log line, in order, given its id and its file; none: the job
        // prints.
        std::function<Parts(const std::string&, const fs::path&)> line;
    };
    std::vector<Case> cases{
        {"deleted", "Desk", [](const fs::path& file) { fs::remove(file); }, 1,
         [](const std::string& id, const fs::path& file) {
             return aboutJob(id, file, file.string() + ": No such file or directory");
         }},
        {"nowhere", "Nowhere", nullptr, 1,
         [](const std::string& id, const fs::path& file) {
             return aboutJob(id, file, "\"Nowhere\": The printer name is invalid.");
         }},
        {"replaced", "Desk",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         1,
         [](const std::string& id, const fs::path& file) {
             return aboutJob(id, file, file.string() + ": is a directory, not a regular file");
         }},
        {"shapes", "Desk", nullptr, 0, nullptr},
    };
    // Root reads every file: the mode keeps nobody out.
    if (::geteuid() != 0)
        cases.push_back({"unreadable", "Desk",
                         [](const fs::path& file) {
                             fs::permissions(file, fs::perms::none, fs::perm_options::replace);
                         },
                         1,
                         [](const std::string& id, const fs::path& file) {
                             return aboutJob(id, file, file.string() + ": Permission denied");
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path job = shapes(c.name, c.printer);
        std::string ahead;
        if (c.at_its_turn) {
            const Said submitted =
                jobtool({"submit", shapes(std::string(c.name) + "-ahead", "Slow").string()});
            ASSERT_EQ(submitted.status, 0) << submitted.words;
            ahead = printedId(submitted.words);
        }
        const fs::path waiter = startJobtool({"submit", job.string(), "--wait"});
        ASSERT_TRUE(until(60s, [&] { return !printedId(text(waiter)).empty(); })) << logs();
        const std::string id = printedId(text(waiter));
        if (c.at_its_turn) c.at_its_turn(job);
        EXPECT_EQ(finish(), c.status) << text(waiter) << logs();
        const std::string words = text(waiter);
        const std::string log = logs();
        if (c.line) {
            const std::string line = lineWith(log, c.line(id, job));
            EXPECT_NE(line, "") << log;
            if (!line.empty()) {
                EXPECT_NE(words.find("    " + line + "\n"), std::string::npos) << words;
            }
        }
        // Not a word of the job that printed before it.
        if (!ahead.empty()) {
            EXPECT_EQ(words.find("job " + ahead), std::string::npos) << words;
            EXPECT_EQ(words.find(" written to "), std::string::npos) << words;
        }
    }
    EXPECT_EQ(logs().find("A font of the job is not available"), std::string::npos) << logs();
    // The printer is named wherever its reason is given.
    std::istringstream lines(logs());
    for (std::string line; std::getline(lines, line);)
        if (line.find("printer name is invalid") != std::string::npos) {
            EXPECT_NE(line.find("\"Nowhere\""), std::string::npos) << line;
        }
}

// One status record of `jobtool watch`: what a listener reads of it.
struct WatchedRecord {
    std::string name;
    std::string job;
    std::string document;
    std::string page;
    std::string percent;
    std::string queued;
    bool operator==(const WatchedRecord&) const = default;
};

// The value of `field` in a JSON line of `jobtool watch`, as written (a string's quotes
// dropped; the documents here have no escapes).
std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    auto at = line.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

std::vector<WatchedRecord> watched(const std::string& records) {
    std::vector<WatchedRecord> all;
    std::istringstream lines(records);
    for (std::string line; std::getline(lines, line);)
        all.push_back({field(line, "name"), field(line, "job"), field(line, "document"),
                       field(line, "page"), field(line, "percent"), field(line, "queued")});
    return all;
}

// `jobtool watch` shows one record per change. A 2-page job on the slow printer (its first
// page starts 30 s late, time enough for three jobtool runs on a busy machine) is cancelled in
// its first page, and a job queued behind it is cancelled first: each has exactly one cancelled
// record, and two records in a row of one job are never the same in kind, page, percent, queue
// count and document. Nothing of the running job's second page is told, and its percent never goes
// back.
TEST_F(WordsEndToEnd, WatchShowsOneRecordPerChange) {
    std::ofstream(m_env.path() / "printers.json") << printers(m_env.out(), 30000);
    startServer({true, std::nullopt});
    const fs::path watch = startJobtool({"watch"});
    // Its first record, the server's idle answer, says the watch is listening.
    ASSERT_TRUE(until(30s, [&] { return !text(watch).empty(); })) << logs();
    const Said running = jobtool({"submit", shapes("running", "Slow").string()});
    ASSERT_EQ(running.status, 0) << running.words;
    const std::string running_id = printedId(running.words);
    // Its first page read (past a fifth of its file), the job waits for the page to start.
    ASSERT_TRUE(until(120s, [&] {
        for (const WatchedRecord& r : watched(text(watch)))
            if (r.job == running_id && r.name == "percent" && std::stoi(r.percent) >= 20)
                return true;
        return false;
    })) << text(watch);
    const Said queued = jobtool({"submit", shapes("queued", "Slow").string()});
    ASSERT_EQ(queued.status, 0) << queued.words;
    const std::string queued_id = printedId(queued.words);
    EXPECT_EQ(jobtool({"cancel", queued_id}).status, 0);
    EXPECT_EQ(jobtool({"cancel", running_id}).status, 0);
    // The running job ends in a moment once its page has started: the server is idle after it.
    ASSERT_TRUE(until(120s, [&] {
        const std::string seen = text(watch);
        const auto end = seen.find("\"cancelled\",\"job\":" + running_id + ",");
        return end != std::string::npos &&
               seen.find("\"idle\",\"job\":0,", end) != std::string::npos;
    })) << text(watch);
    EXPECT_EQ(jobtool({"quit"}).status, 0);
    EXPECT_EQ(finish(60000), 0) << "the watch did not end with its server";

    const std::string all = text(watch);
    const std::vector<WatchedRecord> records = watched(all);
    for (const std::string& job : {running_id, queued_id}) {
        SCOPED_TRACE("job " + job);
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [&](const WatchedRecord& r) {
                                    return r.job == job && r.name == "cancelled";
                                }),
                  1)
            << all;
    }
    int of_the_job = 0;
    int percent = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const WatchedRecord& r = records[i];
        SCOPED_TRACE("record " + std::to_string(i + 1));
        if (i > 0 && records[i - 1].job == r.job) {
            EXPECT_FALSE(records[i - 1] == r) << all;
        }
        if (r.job != running_id) continue;
        ++of_the_job;
        EXPECT_EQ(r.page, "1") << all;
        if (r.name != "percent") continue;
        EXPECT_GE(std::stoi(r.percent), percent) << all;
        percent = std::stoi(r.percent);
    }
    // Its start, its preamble's and first page's percent steps (each step told once, so at most
    // a hundred), a few state changes and its end: nothing told twice.
    EXPECT_LE(of_the_job, 115) << all;
}

// What keeps a document from its printer is said first, in the spooler's words: which printer
// file cannot be used and why, or which file could not be written and the system's reason, never
// only the number of an error or the words of another system.
TEST_F(WordsEndToEnd, WhatKeepsADocumentFromItsPrinterIsSaidFirst) {
    struct Case {
        const char* name;
        const char* printer;
        std::function<void()> break_it;  // done once the job is written
        std::vector<std::string> parts;  // of the job's log line, in order
    };
    const fs::path printer_file = m_env.path() / "printers.json";
    const std::string out = m_env.out().string();
    const std::vector<Case> cases{
        {"broken",
         "Desk",
         [&] { std::ofstream(printer_file) << "{\"printers\": [ broken"; },
         {"Printer \"Desk\": the printer file " + printer_file.string() + " cannot be used: "}},
        {"pages",
         "Desk",
         [&] { std::ofstream(m_env.out()) << "in the way"; },
         {"Printer \"Desk\": the page could not be written to " + out + "/", ": Not a directory"}},
        {"document",
         "Proof",
         [&] { std::ofstream(m_env.out()) << "in the way"; },
         {"Printer \"Proof\": the document could not be written to " + out, ": Not a directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(printer_file) << printers(m_env.out());
        std::error_code ec;
        fs::remove_all(m_env.out(), ec);
        const fs::path job = shapes(c.name, c.printer);
        c.break_it();
        const Said said = jobtool({"submit", job.string(), "--wait"});
        EXPECT_EQ(said.status, 1) << said.words;
        const std::string log = logs();
        const std::string line = lineWith(log, c.parts);
        EXPECT_NE(line, "") << log;
        EXPECT_EQ(line.find("Error 1013"), std::string::npos) << line;
        // The system's code words, when kept, come after what they are about.
        EXPECT_LT(line.find(c.parts.front()), line.find("The RPC server is unavailable")) << line;
        if (!line.empty()) {
            EXPECT_NE(said.words.find(line), std::string::npos) << said.words;
        }
    }
}

// A window of the server's title that takes no command (one this test holds, which takes
// nothing; a server whose intake stopped is the same to jobtool): jobtool says what it waited
// for and for how long it did, not a time it did not wait nor a guess at why.
TEST_F(WordsEndToEnd, ACommandNotTakenIsToldWithWhatWasWaitedForAndHowLong) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = "WordsSilentServer";
    RegisterClassA(&window_class);
    const HWND silent = CreateWindowExA(0, "WordsSilentServer", printing::kMainWindowTitle,
                                        WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(silent, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const Said said = jobtool({"quit"});
    const auto waited = std::chrono::steady_clock::now() - start;
    DestroyWindow(silent);
    EXPECT_EQ(said.status, 2) << said.words;
    std::smatch told;
    ASSERT_TRUE(std::regex_search(
        said.words, told,
        std::regex("the job server did not take the command to quit in the ([0-9]+) s jobtool "
                   "waited for it: it runs and is not stopped, but took no command from its "
                   "submit area meanwhile")))
        << said.words;
    EXPECT_GE(std::stoi(told[1]), 10) << said.words;
    EXPECT_LE(std::chrono::seconds(std::stoi(told[1])), waited) << said.words;
    for (const char* guess : {"within", "stopped, or held up by its disk", "none runs"}) {
        EXPECT_EQ(said.words.find(guess), std::string::npos) << said.words;
    }
}

// A runtime folder that takes no file (read-only, as a file system turns on errors; full): the
// waiter's status listener cannot be made there, and jobtool says so with the folder and the
// system's reason, and that nothing was submitted; nothing is. The server in the full one goes
// on. (A folder with a server in it cannot be turned read-only here: the server keeps files there
// open for writing.)
TEST_F(WordsEndToEnd, ARuntimeFolderThatTakesNoFileIsNamedWithItsReason) {
    const fs::path runtime = m_env.path() / "run";
    struct Case {
        const char* name;
        bool full;
        const char* reason;
    };
    const Case cases[] = {{"read-only", false, "Read-only file system"},
                          {"full", true, "No space left on device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        auto disk = c.full ? testing_support::ScopedMount::tmpfs(runtime, 1 << 20, &why)
                           : testing_support::ScopedMount::bind(runtime, &why);
        if (!disk) GTEST_SKIP() << why;
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        const fs::path job = shapes(std::string("untaken-") + c.name);
        if (c.full) {
            // One that stays: a server that closed by itself would leave room behind it.
            startServer({true, std::nullopt});
            std::ofstream filler(runtime / "filler", std::ios::binary);
            const std::string block(64 << 10, 'x');
            for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
        } else {
            ASSERT_TRUE(until(10s, [&] { return disk->setReadOnly(true); }));
        }
        const Said said = jobtool({"submit", job.string(), "--wait"});
        EXPECT_EQ(said.status, 2) << said.words;
        EXPECT_NE(said.words.find("no status listener could be made in the runtime folder " +
                                  runtime.string() + ": " + c.reason + "; nothing was submitted"),
                  std::string::npos)
            << said.words << logs();
        EXPECT_TRUE(journalEmpty());
        EXPECT_TRUE(fs::exists(job));
        if (c.full) {
            // Its shared areas took their pages as they were made: it goes on.
            EXPECT_TRUE(serverAlive()) << logs();
            ::kill(m_server, SIGKILL);
            static_cast<void>(platform::waitForProgram(m_server, 10000));
            m_server = 0;
        } else {
            EXPECT_TRUE(disk->setReadOnly(false));
        }
    }
}

// jobtool write without a sample makes a whole job file without a page: its own server prints it
// on every kind of printer, and its waiter says so, "printed: no pages"; the server does not take
// it for a file whose writer stopped.
TEST_F(WordsEndToEnd, AJobWrittenWithoutASamplePrintsNoPages) {
    for (const char* printer : {"Desk", "Proof"}) {
        SCOPED_TRACE(printer);
        const fs::path job = m_env.path() / (std::string("no-pages-") + printer + ".job");
        ASSERT_EQ(jobtool({"write", job.string(), "--printer", printer}).status, 0);
        const Said said = jobtool({"submit", job.string(), "--wait"});
        EXPECT_EQ(said.status, 0) << said.words << logs();
        EXPECT_NE(said.words.find(" printed: no pages"), std::string::npos) << said.words;
        EXPECT_EQ(logs().find("ends before its document does"), std::string::npos) << logs();
    }
}

// jobtool quit with no server running says that none runs, and starts none only to stop it.
TEST_F(WordsEndToEnd, QuitWithNoServerSaysNoneRunsAndStartsNone) {
    const Said said = jobtool({"quit"});
    EXPECT_EQ(said.status, 0) << said.words;
    EXPECT_NE(said.words.find("no job server runs: there is none to quit"), std::string::npos)
        << said.words;
    EXPECT_FALSE(fs::exists(m_env.path() / "run" / "spoolhost.log")) << logs();
    EXPECT_EQ(FindWindowA(nullptr, printing::kMainWindowTitle), nullptr);
}

}  // namespace

namespace {

// Where each record of the job file `bytes` begins, and its payload's length: read from the
// frame as the applications write it (the first record's offset at byte 4 of the 16-byte header;
// each record a code byte, a spare byte and a 32-bit payload length before its payload).
struct FramedRecord {
    std::size_t at;
    int code;
    std::size_t length;
};
std::vector<FramedRecord> framedRecords(const std::string& bytes) {
    const auto le32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::vector<FramedRecord> records;
    for (std::size_t at = le32(4); at + 6 <= bytes.size();) {
        records.push_back({at, static_cast<unsigned char>(bytes[at]), le32(at + 2)});
        at += 6 + records.back().length;
    }
    return records;
}

// A job file cut short, by a writer that stopped (or one that wrote its header alone), prints
// nothing, wherever it was cut (in a record's head or payload, inside its end record too), and
// its log says just that, in one line that its waiter quotes: the file ends before its document
// does, or is shorter than its header. It is no job file of another version, and no damaged
// record whose page alone is left out. The file stays as it was.
TEST_F(WordsEndToEnd, AJobFileCutShortIsToldSoAndNothingElse) {
    const std::string job = text(shapes("whole"));
    const std::vector<FramedRecord> records = framedRecords(job);
    ASSERT_GT(records.size(), 4u);
    ASSERT_EQ(records.back().code, 69) << "the document's end record";
    // The first record of the document's pages (after the preamble, which the document's name,
    // code 64, ends) and the last one before the end record that has a payload to cut into.
    const auto named = std::find_if(records.begin(), records.end(),
                                    [](const FramedRecord& r) { return r.code == 64; });
    ASSERT_NE(named, records.end());
    const auto in_pages = std::find_if(records.rbegin() + 1, records.rend(),
                                       [](const FramedRecord& r) { return r.length >= 2; });
    ASSERT_GT(in_pages->at, named->at);
    const auto preamble = records.front();
    ASSERT_GE(preamble.length, 2u);
    // The report, and a job without a page, whose end record follows its preamble.
    const fs::path report_path = m_env.path() / "report.job";
    ASSERT_EQ(jobtool({"write", report_path.string(), "--sample", "report"}).status, 0);
    const std::string report = text(report_path);
    const fs::path pageless_path = m_env.path() / "pageless.job";
    ASSERT_EQ(jobtool({"write", pageless_path.string(), "--printer", "Desk"}).status, 0);
    const std::string pageless = text(pageless_path);
    for (const std::string* whole : {&report, &pageless}) {
        ASSERT_FALSE(framedRecords(*whole).empty());
        ASSERT_EQ(framedRecords(*whole).back().code, 69) << "the document's end record";
        ASSERT_EQ(framedRecords(*whole).back().at + 6, whole->size());
    }
    struct Case {
        std::string name;
        const std::string* whole;  // the job file
        std::size_t size;          // its first bytes
        // The words of the job's line before its file's path and after it, in order.
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const std::vector<std::string> ends = {"The job file ends before its document does",
                                           "nothing of it is printed, and the file stays: "};
    std::vector<Case> cases = {
        {"shorter than its header",
         &job,
         10,
         {"The job could not be printed."},
         {" is 10 bytes long, shorter than the 16-byte header", "nothing of it is printed"}},
        {"its header alone", &job, 16, ends, {" (nothing follows its header)"}},
        {"cut in its preamble's first record",
         &job,
         preamble.at + 6 + preamble.length / 2,
         ends,
         {}},
        {"cut in a record of its pages", &job, in_pages->at + 6 + in_pages->length / 2, ends, {}},
        {"cut in the head of a record of its pages", &job, in_pages->at + 3, ends, {}},
    };
    // The end record is a 6-byte head: a file cut inside it is cut as much as one cut earlier.
    for (const auto& [name, whole] : {std::pair{"shapes", &job}, std::pair{"report", &report},
                                      std::pair{"without a page", &pageless}})
        for (std::size_t short_by = 1; short_by <= 5; ++short_by)
            cases.push_back({std::string(name) + ", " + std::to_string(short_by) +
                                 " bytes short, inside its end record",
                             whole,
                             whole->size() - short_by,
                             ends,
                             {}});
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_env.path() / ("cut-" + std::to_string(++count) + ".job");
        const std::string bytes = c.whole->substr(0, c.size);
        std::ofstream(file, std::ios::binary) << bytes;
        const Waited waited = submitAndWait(file);
        EXPECT_EQ(waited.status, 1) << waited.words << logs();
        std::vector<std::string> parts = c.before;
        parts.push_back(file.string());
        parts.insert(parts.end(), c.after.begin(), c.after.end());
        const std::string line = jobLine(waited, parts);
        // The job's every line: none of another version, none of a damaged record.
        std::istringstream lines(logs());
        for (std::string each; std::getline(lines, each);) {
            if (each.find("job " + waited.id + " (") == std::string::npos) continue;
            SCOPED_TRACE(each);
            EXPECT_EQ(each.find("of this version"), std::string::npos);
            EXPECT_EQ(each.find("damaged record"), std::string::npos);
            EXPECT_EQ(each.find("rest of the page"), std::string::npos);
        }
        EXPECT_EQ(text(file), bytes) << "the file does not stay as it was";
    }
}

// A job is named by its file until its file has named its document, and by that document from
// then on, as every line of the log names it: a job that the session's end left queued is
// "job ID (FILE)" in the line that says so, and "job ID ("DOCUMENT", FILE)" once the next server
// has read and printed it; never by the name it was given as it came ("Untitled", for jobtool
// gives none), nor by two documents.
TEST_F(WordsEndToEnd, AJobIsNamedByItsFileUntilItsFileNamesItsDocument) {
    startServer({true, std::nullopt});
    const fs::path ahead = shapes("ahead", "Slow");
    const fs::path queued = shapes("queued");
    const Said first = jobtool({"submit", ahead.string()});
    ASSERT_EQ(first.status, 0) << first.words;
    const Said second = jobtool({"submit", queued.string()});
    ASSERT_EQ(second.status, 0) << second.words;
    ASSERT_EQ(::kill(m_server, SIGTERM), 0);
    ASSERT_TRUE(platform::waitForProgram(m_server, 60000)) << logs();
    m_server = 0;
    // The next server, which jobtool starts, prints the two in their order before this one.
    const fs::path last = shapes("last");
    const Said flushed = jobtool({"submit", last.string(), "--wait"});
    ASSERT_EQ(flushed.status, 0) << flushed.words << logs();

    const std::string log = logs();
    const std::string id = printedId(second.words);
    EXPECT_NE(lineWith(log, {" spoolhost: job " + id + " (" + queued.string() +
                             ") stays in the job journal for the next job server"}),
              "")
        << log;
    EXPECT_NE(
        lineWith(log, {" spoolhost: job " + id + " (\"queued\", " + queued.string() + ") printed"}),
        "")
        << log;
    const std::map<std::string, std::string> documents{
        {printedId(first.words), "ahead"}, {id, "queued"}, {printedId(flushed.words), "last"}};
    const std::regex named(R"re(job (\d+) \("([^"]*)", )re");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        for (auto it = std::sregex_iterator(line.begin(), line.end(), named);
             it != std::sregex_iterator(); ++it) {
            SCOPED_TRACE(line);
            const auto document = documents.find((*it)[1]);
            if (document != documents.end()) {
                EXPECT_EQ((*it)[2], document->second);
            }
        }
    EXPECT_EQ(log.find("Untitled"), std::string::npos) << log;
}

// A server sent a fault's signal (here: SIGSEGV from this process) ends with the signal, and its
// log's last line says so, its time first, as every line of the log begins: under the server's
// own name, which signal and from which process, not a fault of its own at an address (where
// the sender's process id would be read as one).
TEST_F(WordsEndToEnd, AServersFaultIsLoggedWithItsTime) {
    const fs::path log = m_env.path() / "run" / "spoolhost.log";
    const auto server = platform::spawnProgram(SPOOLHOST_PATH, {}, {log, false});
    ASSERT_TRUE(server);
    m_server = *server;
    ASSERT_TRUE(until(60s, [&] {
        return text(log).find("started (process " + std::to_string(m_server) + ")") !=
               std::string::npos;
    })) << text(log);
    ASSERT_EQ(::kill(m_server, SIGSEGV), 0);
    const auto status = platform::waitForProgram(m_server, 60000);
    m_server = 0;
    ASSERT_TRUE(status) << text(log);
    EXPECT_EQ(*status, 128 + SIGSEGV) << text(log);
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*)");
    std::istringstream lines(text(log));
    std::string last;
    for (std::string line; std::getline(lines, line); last = line) {
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
    EXPECT_TRUE(last.ends_with(" spoolhost: SIGSEGV sent by process " + std::to_string(::getpid()) +
                               "; ending the process"))
        << text(log);
    EXPECT_EQ(text(log).find("flarion: fault"), std::string::npos) << text(log);
}

// What stands where a page goes is said, with the reason, never only "the image could not be
// made". A FIFO or a folder put at the next page of a two-page job while it prints takes that
// name: the log says by what, and where the job's files went on, and the job prints. A link of
// another user on the way to the printer's folder is not followed: the job fails, and the log and
// its waiter say why.
TEST_F(WordsEndToEnd, WhatStandsWhereAPageGoesIsSaid) {
    namespace fx = spoolhost_fixture;
    const auto printer = [&](const fs::path& folder) {
        std::ofstream(m_env.path() / "printers.json") << R"({"default": "Pages", "printers": [
            {"name": "Pages", "resolutions": [[100, 100]],
             "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
             "output": {"folder": ")" + folder.string() + R"(", "formats": ["pdf", "png"]},
             "faults": {"start_page_delay_ms": 3000}}]})";
    };
    printer(m_env.out());
    // A printed job's file goes: each case has its own.
    const auto two_pages = [&](const std::string& name) {
        const fs::path job = m_env.path() / (name + ".job");
        fx::FixtureJob::write(job, "Pages", fx::Output::kPrinter, fx::PaperRecords::kSection,
                              {fx::FixturePage{fx::kA4}, fx::FixturePage{fx::kA4}});
        return job;
    };
    const std::string me = std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::function<int(const fs::path&)> put;
        const char* taken_by;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600); }, "a FIFO"},
        {"a folder", [](const fs::path& at) { return ::mkdir(at.c_str(), 0700); }, "a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(m_env.out(), ec);
        const std::size_t before = logs().size();
        const fs::path job = two_pages(c.name);
        const fs::path waiter = startJobtool({"submit", job.string(), "--wait"});
        std::string number;
        ASSERT_TRUE(until(120s,
                          [&] {
                              for (const auto& entry : fs::directory_iterator(m_env.out(), ec)) {
                                  const std::string name = entry.path().filename().string();
                                  if (name.ends_with("-papers-001.png"))
                                      number = name.substr(0, name.find('-'));
                              }
                              return !number.empty();
                          }))
            << text(waiter) << logs();
        const fs::path taken = m_env.out() / (number + "-papers-002.png");
        ASSERT_EQ(c.put(taken), 0);
        EXPECT_EQ(finish(), 0) << text(waiter) << logs();
        const std::string log = logs().substr(before);
        EXPECT_NE(lineWith(log, {"spooler: printer \"Pages\": job ",
                                 taken.string() + ": the name is taken by " + c.taken_by +
                                     " (uid " + me + ")"}),
                  "")
            << log;
        EXPECT_NE(lineWith(log, {"spooler: printer \"Pages\": job ",
                                 ": its files move on to the number "}),
                  "")
            << log;
        EXPECT_EQ(log.find("the image could not be made"), std::string::npos) << log;
    }

    if (!testing_support::canActAsOtherUsers()) return;  // only root makes another user's link
    const fs::path real = m_env.path() / "real";
    fs::create_directories(real / "out");
    const fs::path via = m_env.path() / "via";
    const uid_t other = testing_support::kOtherUser;
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(other, real, via));
    printer(via / "out");
    SCOPED_TRACE("a link of another user on the way");
    const Said said = jobtool({"submit", two_pages("through-a-link").string(), "--wait"});
    EXPECT_EQ(said.status, 1) << said.words;
    const std::string line = lineWith(
        logs(),
        {"Printer \"Pages\": the page could not be written: " + (via / "out").string() + "/",
         "-papers-001.png: goes through a link of another user (uid " + std::to_string(other) +
             "), not followed"});
    EXPECT_NE(line, "") << logs();
    if (!line.empty()) {
        EXPECT_NE(said.words.find(line), std::string::npos) << said.words;
    }
    EXPECT_EQ(logs().find("the image could not be made"), std::string::npos) << logs();
    EXPECT_TRUE(fs::is_empty(real / "out"));
}

// A folder whose file system takes neither renameat2's RENAME_NOREPLACE nor links cannot take a
// printer's file without perhaps replacing one that another process put there meanwhile: the
// job fails, and the log and its waiter say so and name the file, not only "Operation not
// permitted". The server runs under a filter that answers those calls as such a file system does.
TEST_F(WordsEndToEnd, AFolderThatCannotKeepANameSaysSo) {
    struct Case {
        const char* printer;
        std::string what;  // the words before the path
        const char* ending;
    };
    const std::string out = m_env.out().string() + "/";
    const Case cases[] = {
        {"Desk", "the page could not be written: cannot write " + out, "-001.png"},
        {"Proof", "the document was not delivered: cannot write " + out, ".ps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        const fs::path job = shapes(std::string("unkept-") + c.printer, c.printer);
        const fs::path answer = m_env.path() / (std::string("said-unkept-") + c.printer);
        const int status = testing_support::runWithoutKeepingRenames([&] {
            return run({"submit", job.string(), "--wait"}, 120000, answer);
        });
        ASSERT_NE(status, -1) << "a seccomp filter cannot be set here";
        EXPECT_EQ(status, 1) << text(answer);
        const std::string line = lineWith(
            logs(), {"Printer \"" + std::string(c.printer) + "\": " + c.what,
                     std::string(c.ending) +
                         ": the file system of its folder cannot place a file without perhaps "
                         "replacing one there: it takes neither a rename that keeps what is at "
                         "the name nor a link (Operation not permitted)"});
        EXPECT_NE(line, "") << logs();
        if (!line.empty()) {
            EXPECT_NE(text(answer).find(line), std::string::npos) << text(answer);
        }
        // Nothing of the job is left in the folder.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_env.out(), ec))
            EXPECT_EQ(entry.path().filename().string().find("unkept"), std::string::npos)
                << entry.path();
        // The server, filtered too, closes with its queue: the next case starts its own.
        ASSERT_TRUE(
            until(60s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) == nullptr; }));
    }
}

// Words about each job by what is its own: a job is named by its own id and file in the log and
// to its waiter, whatever else runs or shares its id.
//
// - A job refused while another runs (its journal entry cannot be written) is logged under its
//   own name, its waiter quotes that line, and learns of the refusal at once, however long the
//   running job keeps the main thread (its page starts 12 s late), rather than that the job may
//   still print.
// - A job cancelled while another job of its id (another file) waits is told cancelled, not that
//   it may still print once the journal can be written again: the journal can be, and the job
//   it still holds is the other one.
TEST_F(WordsEndToEnd, EachJobIsToldOfByItsOwnNameAndEnd) {
    std::ofstream(m_env.path() / "printers.json") << printers(m_env.out(), 12000);
    // What a case did: its waiter's status and words, the job's id and file, and the other job's
    // file (the running one, or the one of the same id).
    struct Told {
        int status;
        std::string words, id;
        fs::path file, other;
    };
    const auto running = [&](const fs::path& file) -> std::optional<std::uint64_t> {
        for (const auto& entry : printing::JobJournal(journal()).load())
            if (printing::loadText(entry.record.job_file) == file.string() && entry.runs > 0)
                return entry.sequence;
        return std::nullopt;
    };
    const auto refusedWhileAnotherRuns = [&]() -> Told {
        const fs::path slow = shapes("slow", "Slow");
        EXPECT_EQ(jobtool({"submit", slow.string()}).status, 0) << logs();
        std::optional<std::uint64_t> sequence;
        EXPECT_TRUE(until(60s, [&] { return (sequence = running(slow)).has_value(); })) << logs();
        // The next job's entry cannot be written: a folder stands where it goes.
        char name[32];
        std::snprintf(name, sizeof name, "%016llu.offer",
                      static_cast<unsigned long long>(sequence.value_or(0) + 1));
        fs::create_directories(journal() / name / "in the way");
        std::this_thread::sleep_for(1s);  // the running job's page is late by now
        const fs::path refused = shapes("refused");
        const fs::path waiter = startJobtool({"submit", refused.string(), "--wait"});
        const int status = finish();
        fs::remove_all(journal() / name);
        EXPECT_TRUE(until(120s, [&] { return journalEmpty(); })) << logs();
        // A refused job's id is not printed: the log's lines name it with its file.
        std::smatch named;
        const std::string log = logs();
        std::regex_search(log, named, std::regex("job ([0-9]+) \\(" + refused.string() + "\\)"));
        return {status, text(waiter), named.empty() ? "?" : named[1].str(), refused, slow};
    };
    const auto cancelledBesideItsId = [&]() -> Told {
        const fs::path ahead = shapes("ahead-of-mine", "Slow");
        EXPECT_EQ(jobtool({"submit", ahead.string()}).status, 0) << logs();
        const fs::path mine = shapes("mine");
        const fs::path theirs = shapes("theirs");
        const fs::path waiter = startJobtool({"submit", mine.string(), "--wait"});
        DWORD id = 0;
        EXPECT_TRUE(until(60s, [&] { return (std::ifstream(waiter) >> id) && id != 0; }))
            << text(waiter);
        EXPECT_TRUE(until(60s, [&] {
            printing::PrintJobRecord job{};
            job.setAppCode(printing::applicationCode("SR9"));
            job.setJobId(id);
            printing::storeText(job.job_file, mine.string());
            return printing::JobJournal(journal()).holds(job);
        })) << logs();
        // Another job of the application with the same id, as a process id used again (or the
        // first process of another process-id namespace) gives it.
        jobclient::PrintRequest request;
        request.job_id = id;
        request.job_file = theirs.string();
        jobclient::SubmitClient client;
        EXPECT_TRUE(client.open() && client.submit(jobclient::makePrintCommand(request), 10000) &&
                    client.waitTaken(10000) == jobclient::SubmitClient::Taken::Yes);
        const Said cancelled = jobtool({"cancel", std::to_string(id), mine.string()});
        EXPECT_EQ(cancelled.status, 0) << cancelled.words << logs();
        const int status = finish();
        EXPECT_TRUE(until(120s, [&] { return journalEmpty(); })) << logs();
        return {status, text(waiter), std::to_string(id), mine, theirs};
    };
    struct Case {
        const char* name;
        std::function<Told()> act;
        int status;
        // Written with "ID", "FILE" and "OTHER" for the job's id and file and the other's file.
        std::vector<std::string> said, unsaid;
        std::vector<std::string> logged, unlogged;
    };
    const Case cases[] = {
        {"refused while another job runs",
         refusedWhileAnotherRuns,
         1,
         {"refused it before starting it (job ID (FILE)", "job ID (FILE) was refused: "},
         {"OTHER): ", "did not note the job", "may still print"},
         {"spoolhost: job ID (FILE): ", "job ID (FILE) was refused: "},
         {"OTHER): ", "job ID (FILE) was refused"}},
        {"cancelled while another job of its id waits",
         cancelledBesideItsId,
         1,
         {"job ID did not print: it was cancelled"},
         {"may still print", "OTHER"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Told told = c.act();
        const auto fill = [&](std::string words) {
            for (const auto& [mark, value] :
                 {std::pair<std::string, std::string>{"OTHER", told.other.string()},
                  {"FILE", told.file.string()},
                  {"ID", told.id}})
                for (auto at = words.find(mark); at != std::string::npos;
                     at = words.find(mark, at + value.size()))
                    words.replace(at, mark.size(), value);
            return words;
        };
        EXPECT_EQ(told.status, c.status) << told.words << logs();
        for (const std::string& words : c.said)
            EXPECT_NE(told.words.find(fill(words)), std::string::npos) << fill(words) << "\n"
                                                                       << told.words;
        for (const std::string& words : c.unsaid)
            EXPECT_EQ(told.words.find(fill(words)), std::string::npos) << told.words;
        std::vector<std::string> logged, unlogged;
        for (const std::string& part : c.logged) logged.push_back(fill(part));
        for (const std::string& part : c.unlogged) unlogged.push_back(fill(part));
        if (!logged.empty()) EXPECT_NE(lineWith(logs(), logged), "") << logs();
        if (!unlogged.empty()) EXPECT_EQ(lineWith(logs(), unlogged), "") << logs();
    }
}

}  // namespace

namespace {

// What the server says of what other processes do to it, and of its own start.

// A server started in the moment the one before it ends (its window gone, its process not yet:
// here the test holds the runtime folder's lock, as that process does until it has ended) waits
// for it to go and then starts, and says so, rather than end at once and say nothing, as if a
// server ran.
TEST_F(WordsEndToEnd, AServerStartedAsTheOneBeforeItEndsStartsOnceThatOneHasGone) {
    const fs::path log = m_env.path() / "run" / "spoolhost.log";
    platform::UniqueFd ending = platform::lockFile(m_env.path() / "run" / "spoolhost.lock");
    ASSERT_TRUE(ending);
    const auto server = platform::spawnProgram(SPOOLHOST_PATH, {}, {log, false});
    ASSERT_TRUE(server);
    m_server = *server;
    // Time enough to reach the lock, however busy the machine.
    EXPECT_FALSE(until(5s, [&] { return platform::waitForProgram(m_server, 0).has_value(); }))
        << "it ended while the one before it was ending: " << text(log);
    ending.reset();
    EXPECT_TRUE(until(60s, [&] {
        return text(log).find("started (process " + std::to_string(m_server) + ")") !=
               std::string::npos;
    })) << text(log);
}

// A process that asks the server to close again and again while a job runs (WM_CLOSE, as a
// desktop's close does) is answered as the first time: nobody sees the hidden server's question,
// so the log says it once, and once the job has ended how many more closes were answered so.
// The job goes on and prints.
TEST_F(WordsEndToEnd, ClosesAskedAgainWhileAJobRunsAreSaidOnce) {
    startServer({true, std::nullopt});
    const fs::path job = shapes("asked", "Slow");
    constexpr int kCloses = 200;
    const Waited waited = submitAndWait(job, [&] {
        // Once it runs: its pages start 3 s late.
        ASSERT_TRUE(until(60s, [&] {
            for (const auto& entry : printing::JobJournal(journal()).load())
                if (entry.runs > 0) return true;
            return false;
        })) << logs();
        const HWND server = FindWindowA(nullptr, printing::kMainWindowTitle);
        ASSERT_NE(server, nullptr);
        for (int i = 0; i < kCloses; ++i) {
            EXPECT_TRUE(PostMessageA(server, WM_CLOSE, 0, 0));
        }
    });
    EXPECT_EQ(waited.status, 0) << waited.words << logs();
    EXPECT_TRUE(serverAlive()) << logs();
    const std::string all = logs();
    std::size_t asked = 0;
    for (std::size_t at = all.find("Close the print server all the same?"); at != std::string::npos;
         at = all.find("Close the print server all the same?", at + 1))
        ++asked;
    EXPECT_EQ(asked, 1u) << all;
    EXPECT_NE(lineWith(all, {"spoolhost: job " + waited.id + " (",
                             ": asked " + std::to_string(kCloses - 1) +
                                 " more times to close the server while it ran; each was "
                                 "answered as the first (\"No\"), without another message box"}),
              "")
        << all;
}

// A waiter stopped while its job printed, and continued once the log had grown by many lines (a
// busy day's other jobs, 2000 lines here), says where its job printed, as every waiter does: it
// looks for its job's lines since it submitted the job, not among the last lines alone.
TEST_F(WordsEndToEnd, AWaiterContinuedLongAfterItsJobEndedSaysWhereItPrinted) {
    const fs::path job = shapes("stopped", "Slow");
    const fs::path log = m_env.path() / "run" / "spoolhost.log";
    const fs::path said = startJobtool({"submit", job.string(), "--wait"});
    ASSERT_TRUE(until(60s, [&] { return text(said).find('\n') != std::string::npos; }))
        << text(said);
    const std::string id = text(said).substr(0, text(said).find('\n'));
    // Stopped while its job's first page waits 3 s to start.
    ASSERT_EQ(::kill(m_started.back(), SIGSTOP), 0);
    ASSERT_TRUE(until(120s, [&] {
        return lineWith(text(log), {"spoolhost: job " + id + " (", " printed as spooler job "}) !=
               "";
    })) << text(log);
    {
        std::ofstream others(log, std::ios::app);
        for (int i = 0; i < 1000; ++i)
            others << "2026-12-18 10:00:00.000 spoolhost: job " << 5000 + i
                   << " (\"other\", /tmp/other.job) printed as spooler job " << 7000 + i
                   << "\n2026-12-18 10:00:00.000 spooler: printer \"Desk\": job " << 7000 + i
                   << " written to /tmp/out/" << 7000 + i << "-other.pdf\n";
    }
    ASSERT_EQ(::kill(m_started.back(), SIGCONT), 0);
    EXPECT_EQ(finish(), 0) << text(said) << logs();
    EXPECT_NE(text(said).find("jobtool: job " + id + " printed: " + m_env.out().string() + "/"),
              std::string::npos)
        << text(said) << logs();
}

}  // namespace
