// The job server end to end: the real spoolhost and jobtool programs on a private runtime
// folder, configuration and printer file. Jobs print to a raster printer whose documents land
// in out/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "job_journal.h"
#include "jobclient/devmode_bytes.h"
#include "jobclient/pdf_records.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/submit_client.h"
#include "platform/base/text.h"
#include "platform/base/tick.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "printing/names.h"
#include "printing/print_spooler.h"
#include "testing/job_server_env.h"
#include "testing/other_users.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How a test's server runs: a lasting one does not close when its queue empties (it serves a
// whole table of cases); one with a file size limit in bytes has a full disk for everything it
// writes.
struct ServerKind {
    bool lasting;
    std::optional<int> file_limit;
};

class IntakeEndToEnd : public ::testing::Test {
protected:
    ~IntakeEndToEnd() override {
        // Whatever server a test left goes with it.
        if (m_server > 0) {
            ::kill(m_server, SIGKILL);
            static_cast<void>(platform::waitForProgram(m_server, 10000));
        }
    }

    fs::path journal() const { return m_env.path() / "config" / "spoolhost" / "queue"; }

    static int run(std::vector<std::string> arguments, int timeout_ms = 120000) {
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments);
        if (!pid) return -1;
        const auto status = platform::waitForProgram(*pid, timeout_ms);
        return status ? *status : -1;
    }

    // A job file of jobtool's sample `sample` for the raster printer.
    fs::path job(const std::string& name, const std::string& sample, int copies = 1) {
        const fs::path path = m_env.path() / (name + ".job");
        const std::vector<std::string> arguments{
            "write", path.string(), "--printer", "Raster",   "--doc",
            name,    "--sample",    sample,      "--copies", std::to_string(copies)};
        EXPECT_EQ(run(arguments), 0);
        return path;
    }

    // A shapes job for the raster printer whose print settings block has the status history
    // flag (its 32-bit value at byte 2571) as given.
    fs::path historyJob(const std::string& name, std::uint32_t history) {
        jobclient::JobFileWriter writer;
        jobclient::DevModeValues paper;
        paper.device_name = "Raster";
        paper.paper_size = 1;
        jobclient::samplePreamble(writer, "Raster", jobclient::devModeBytes(paper), 1);
        std::vector<std::uint8_t> settings(2583, 0);
        for (int i = 0; i < 4; ++i)
            settings[2571 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(history >> (8 * i));
        writer.printSettings(settings);
        jobclient::sampleDocument(writer, platform::utf8ToUtf16(name));
        jobclient::shapesPage(writer, jobclient::sampleShapes(0, 5));
        jobclient::endDocument(writer);
        const fs::path path = m_env.path() / (name + ".job");
        EXPECT_TRUE(writer.save(path));
        return path;
    }

    // The document names of the completed-job list in the registry, as the status window of
    // the printing services reads them.
    static std::vector<std::string> completedDocuments() {
        std::vector<std::string> names;
        HKEY list = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER,
                          "Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\Status\\"
                          "Completed Jobs",
                          0, KEY_READ, &list) != ERROR_SUCCESS)
            return names;
        for (DWORD index = 0;; ++index) {
            char subkey[256] = {};
            DWORD length = sizeof subkey;
            if (RegEnumKeyExA(list, index, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            HKEY entry = nullptr;
            if (RegOpenKeyExA(list, subkey, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
            char document[256] = {};
            DWORD size = sizeof document;
            if (RegQueryValueExA(entry, "Document", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(document), &size) == ERROR_SUCCESS)
                names.emplace_back(document);
            RegCloseKey(entry);
        }
        RegCloseKey(list);
        return names;
    }

    // Submits without waiting; the job id jobtool printed, 0 on failure.
    DWORD submit(const fs::path& file) {
        const fs::path id_file = m_env.path() / ("id-" + file.filename().string());
        const auto pid =
            platform::spawnProgram(JOBTOOL_PATH, {"submit", file.string()}, {id_file, false});
        if (!pid) return 0;
        const auto status = platform::waitForProgram(*pid, 30000);
        if (!status || *status != 0) return 0;
        DWORD id = 0;
        std::ifstream(id_file) >> id;
        return id;
    }

    void startServer(ServerKind how = {false, std::nullopt}) {
        const std::string flags = how.lasting ? "" : "-SelfDestruct";
        std::vector<std::string> arguments;
        if (!flags.empty()) arguments.push_back(flags);
        std::filesystem::path program = SPOOLHOST_PATH;
        if (how.file_limit) {
            // The shell ignores the limit's signal for the server, so that writes fail instead.
            arguments = {"-c",
                         "trap '' XFSZ; ulimit -f " + std::to_string(*how.file_limit / 512) +
                             "; exec \"$0\" " + flags,
                         SPOOLHOST_PATH};
            program = "/bin/sh";
        }
        const auto pid = platform::spawnProgram(program, arguments, {log(), false});
        ASSERT_TRUE(pid);
        m_server = *pid;
        ASSERT_TRUE(until(
            10s, [] { return FindWindowA(nullptr, spoolhost::kMainWindowTitle) != nullptr; }));
    }

    fs::path log() const { return m_env.path() / "spoolhost.log"; }
    std::string logText() const {
        std::ifstream in(log());
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    bool serverAlive() const {
        return m_server > 0 && !platform::waitForProgram(m_server, 0).has_value();
    }

    // A job file of jobtool's sample `sample` with `extra` arguments (an output, a target).
    fs::path jobWith(const std::string& name, const std::string& sample,
                     const std::vector<std::string>& extra) {
        const fs::path path = m_env.path() / (name + ".job");
        std::vector<std::string> arguments{"write", path.string(), "--printer", "Raster",
                                           "--doc", name,          "--sample",  sample};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(arguments), 0);
        return path;
    }

    // True once the journal shows `id` running.
    bool running(DWORD id) const {
        for (const auto& entry : spoolhost::JobJournal(journal()).load())
            if (entry.record.jobId() == id && entry.runs > 0) return true;
        return false;
    }

    std::size_t journalled() const { return spoolhost::JobJournal(journal()).load().size(); }

    // Starts `jobtool submit FILE --wait`, its output going to `answer`, and waits until the
    // server runs the job. The waiter's process id, and the job's id (0 when it did not run).
    struct Waiter {
        int pid = 0;
        DWORD job = 0;
    };
    Waiter startWaiter(const fs::path& file, const fs::path& answer) const {
        Waiter waiter;
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, {"submit", file.string(), "--wait"},
                                                {answer, false});
        if (!pid) return waiter;
        waiter.pid = *pid;
        if (!until(30s, [&] { return (std::ifstream(answer) >> waiter.job) && waiter.job != 0; }) ||
            !until(30s, [&] { return running(waiter.job); }))
            waiter.job = 0;
        return waiter;
    }

    // The documents the printer wrote, of the job file `name` when one is given.
    std::size_t documents(const std::string& name = "") const {
        std::size_t count = 0;
        if (!fs::is_directory(m_env.out())) return 0;
        for (const auto& entry : fs::directory_iterator(m_env.out()))
            if (entry.path().extension() == ".json" &&
                (name.empty() || entry.path().stem().string().ends_with("-" + name)))
                ++count;
        return count;
    }

    template <typename Done>
    static bool until(std::chrono::milliseconds limit, Done done) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // True once every thread of process `pid` is stopped (state T in its stat line).
    static bool allThreadsStopped(int pid) {
        std::error_code error;
        for (const auto& task :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            std::ifstream stat(task.path() / "stat");
            const std::string text((std::istreambuf_iterator<char>(stat)), {});
            const auto close = text.rfind(')');
            if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'T')
                return false;
        }
        return !error;
    }

    // The server's user and system time in clock ticks.
    long cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(m_server) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return utime + stime;
    }

    testing_support::JobServerEnv m_env;
    int m_server = 0;
};

// Eight applications submit five jobs each at once; the first starts the server. Every job
// prints exactly once, and the journal is empty afterwards.
TEST_F(IntakeEndToEnd, ParallelSubmittersPrintEveryJobOnce) {
    std::vector<fs::path> files;
    for (int i = 0; i < 40; ++i) files.push_back(job("job" + std::to_string(i), "shapes"));
    std::atomic<int> failures{0};
    std::vector<std::thread> applications;
    for (int a = 0; a < 8; ++a)
        applications.emplace_back([&, a] {
            for (int j = 0; j < 5; ++j)
                if (run({"submit", files[static_cast<std::size_t>(a * 5 + j)].string(),
                         "--wait"}) != 0)
                    ++failures;
        });
    for (auto& application : applications) application.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(documents(), 40u);
    EXPECT_EQ(journalled(), 0u);
    for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;  // printed: removed
    // Idle with no client: the server goes by itself.
    EXPECT_TRUE(
        until(60s, [] { return FindWindowA(nullptr, spoolhost::kMainWindowTitle) == nullptr; }));
}

// A finished job enters the completed-job list only when its print settings ask for the
// status history.
TEST_F(IntakeEndToEnd, CompletedJobsAreListedWhenTheirSettingsAsk) {
    startServer();
    EXPECT_EQ(run({"submit", historyJob("unlisted", 0).string(), "--wait"}), 0);
    EXPECT_EQ(run({"submit", historyJob("listed", 1).string(), "--wait"}), 0);
    EXPECT_EQ(documents(), 2u);
    EXPECT_EQ(completedDocuments(), std::vector<std::string>{"listed"});
}

// A running job cancelled ends as cancelled (its jobtool --wait answers 1); a queued one
// cancelled never prints and keeps its file; the job behind them prints.
TEST_F(IntakeEndToEnd, CancelRunningAndQueuedJobs) {
    startServer();
    const fs::path id_file = m_env.path() / "id-long";
    const auto waiting = platform::spawnProgram(
        JOBTOOL_PATH, {"submit", job("long", "shapes", 30).string(), "--wait"}, {id_file, false});
    ASSERT_TRUE(waiting);
    DWORD long_id = 0;
    ASSERT_TRUE(until(30s, [&] { return (std::ifstream(id_file) >> long_id) && long_id != 0; }));
    const fs::path second = job("second", "shapes");
    const DWORD second_id = submit(second);
    ASSERT_NE(second_id, 0u);
    ASSERT_TRUE(until(30s, [&] { return running(long_id); }));
    EXPECT_EQ(run({"cancel", std::to_string(second_id)}), 0);
    EXPECT_EQ(run({"cancel", std::to_string(long_id)}), 0);
    EXPECT_EQ(platform::waitForProgram(*waiting, 60000).value(), 1);

    EXPECT_EQ(run({"submit", job("third", "shapes").string(), "--wait"}), 0);
    EXPECT_EQ(documents("third"), 1u);
    EXPECT_EQ(documents("second"), 0u);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// A server killed in the middle of a job: the next submission starts a new one, which prints
// the interrupted job, the one queued behind it and the new one.
TEST_F(IntakeEndToEnd, KilledServerLosesNoJob) {
    const fs::path first = job("interrupted", "shapes", 30);
    const fs::path second = job("queued", "shapes");
    startServer();
    {
        // While this test holds the session's spooler mutex, a running job stops at its first
        // spooler call: it is still printing when the server is killed, however slowly this
        // test gets to look.
        const platform::kernel::UniqueKernelHandle spooler(
            CreateMutexA(nullptr, FALSE, pressroom::kSpoolerMutexName));
        ASSERT_TRUE(spooler);
        ASSERT_EQ(WaitForSingleObject(spooler.get(), 30000), WAIT_OBJECT_0);
        const DWORD interrupted = submit(first);
        const DWORD queued = submit(second);
        const bool killed_running = until(30s, [&] { return running(interrupted); });
        ::kill(m_server, SIGKILL);
        const auto ended = platform::waitForProgram(m_server, 10000);
        ReleaseMutex(spooler.get());
        ASSERT_NE(interrupted, 0u);
        ASSERT_NE(queued, 0u);
        ASSERT_TRUE(killed_running);
        ASSERT_TRUE(ended);
        m_server = 0;
    }
    EXPECT_EQ(documents(), 0u);

    EXPECT_EQ(run({"submit", job("new", "shapes").string(), "--wait"}), 0);
    EXPECT_TRUE(until(60s, [&] { return documents() == 3; })) << documents();
    EXPECT_EQ(documents("interrupted"), 1u);
    EXPECT_EQ(documents("queued"), 1u);
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// The worst moment for a kill: the job's document has just landed in the output folder, and the
// server has not yet let go of the job. The next server must not print it a second time. A few
// rounds, each watching the folder without pause and killing the server the moment the document
// appears.
TEST_F(IntakeEndToEnd, AJobWhoseDocumentLandedIsNeverPrintedAgainAfterAKill) {
    const auto landed = [&](const std::string& name) {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_env.out(), error))
            if (entry.path().filename().string().ends_with("-" + name + ".pdf")) ++count;
        return count;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const std::string name = "landed" + std::to_string(round);
        const fs::path file = job(name, "shapes");
        startServer();
        ASSERT_NE(submit(file), 0u);
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (landed(name) == 0 && std::chrono::steady_clock::now() < end) {
        }
        ::kill(m_server, SIGKILL);
        ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
        m_server = 0;
        ASSERT_EQ(landed(name), 1u);

        // The next server finds the job in its journal.
        startServer();
        EXPECT_EQ(
            run({"submit", job("after" + std::to_string(round), "shapes").string(), "--wait"}), 0);
        EXPECT_EQ(landed(name), 1u) << "printed again after the kill";
        EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
        ::kill(m_server, SIGTERM);
        ASSERT_TRUE(platform::waitForProgram(m_server, 20000));
        m_server = 0;
    }
}

// When every queued job is paused the queue run ends: the server waits without using the CPU
// until a job is resumed. A SIGTERM ends it.
TEST_F(IntakeEndToEnd, PausedQueueKeepsTheServerIdle) {
    startServer();
    const DWORD long_id = submit(job("long", "shapes", 30));
    const DWORD queued_id = submit(job("waiting", "shapes"));
    ASSERT_TRUE(until(30s, [&] { return running(long_id); }));
    EXPECT_EQ(run({"pause", std::to_string(queued_id)}), 0);
    EXPECT_EQ(run({"cancel", std::to_string(long_id)}), 0);
    ASSERT_TRUE(until(30s, [&] { return !running(long_id); }));
    std::this_thread::sleep_for(300ms);
    const long before = cpuTicks();
    std::this_thread::sleep_for(2s);
    const long spent = cpuTicks() - before;
    EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 5) << "ticks in 2 s: " << spent;
    EXPECT_EQ(documents("waiting"), 0u);

    EXPECT_EQ(run({"resume", std::to_string(queued_id)}), 0);
    EXPECT_TRUE(until(60s, [&] { return documents("waiting") == 1; }));

    ::kill(m_server, SIGTERM);
    const auto status = platform::waitForProgram(m_server, 20000);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    m_server = 0;
}

// A job whose output does not reach its destination whole is reported failed to the submitter
// (jobtool --wait answers 1), its job file stays, and the server's log says why.
TEST_F(IntakeEndToEnd, AJobWhoseOutputIsLostIsReportedFailed) {
    startServer({true, std::nullopt});
    const fs::path folder_target = m_env.path() / "a folder.pdf";
    fs::create_directories(folder_target);
    struct Case {
        const char* name;
        std::function<fs::path()> make;
    };
    const Case cases[] = {
        {"the printer's output folder is a file",
         [&] {
             std::ofstream(m_env.out()) << "not a folder";
             return job("to-a-file", "shapes");
         }},
        {"the PDF target's folder is missing",
         [&] {
             return jobWith("pdf-nowhere", "text",
                            {"--output", "pdf", "--pdf", (m_env.path() / "no/x.pdf").string()});
         }},
        {"the PDF target is a folder",
         [&] {
             return jobWith("pdf-folder", "text",
                            {"--output", "pdf", "--pdf", folder_target.string()});
         }},
        {"the job file is cut short",
         [&] {
             const fs::path path = job("cut", "shapes");
             fs::resize_file(path, 400);
             return path;
         }},
        {"the job file is a header alone",
         [&] {
             const fs::path path = job("header", "shapes");
             fs::resize_file(path, 16);
             return path;
         }},
        {"the job file is a header and garbage",
         [&] {
             const fs::path path = job("garbage", "shapes");
             fs::resize_file(path, 16);
             std::ofstream(path, std::ios::app | std::ios::binary) << std::string(500, '\x5A');
             return path;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t log_before = logText().size();
        const fs::path path = c.make();
        EXPECT_EQ(run({"submit", path.string(), "--wait"}, 60000), 1);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_GT(logText().size(), log_before) << "nothing in the log";
        EXPECT_EQ(documents(), 0u);
        fs::remove_all(m_env.out());
    }
    EXPECT_TRUE(serverAlive()) << logText();
    // The server goes on printing.
    EXPECT_EQ(run({"submit", job("after", "shapes").string(), "--wait"}), 0);
    EXPECT_EQ(documents("after"), 1u);
}

// A full disk, for the printer's pages, its staged document and a PDF target alike: the job is
// reported failed, the server keeps running, and no cut document is left.
TEST_F(IntakeEndToEnd, AFullDiskFailsTheJobAndNotTheServer) {
    // Outputs of many pages, far larger than the limit; the server's own shared areas fit.
    const fs::path raster = job("raster", "shapes", 20);
    const fs::path pdf =
        jobWith("pdf", "text",
                {"--copies", "20", "--output", "pdf", "--pdf", (m_env.path() / "t.pdf").string()});
    startServer({true, 40 * 1024});
    for (const auto& path : {raster, pdf}) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_EQ(run({"submit", path.string(), "--wait"}, 60000), 1);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_TRUE(serverAlive()) << logText();
    }
    EXPECT_EQ(documents(), 0u);
    EXPECT_FALSE(fs::exists(m_env.path() / "t.pdf"));
}

// A configuration folder open to other users would leave the server without its journal: it
// does not start, and says how to mend the folder.
TEST_F(IntakeEndToEnd, AJournalFolderThatCannotBeKeptStopsTheServer) {
    fs::permissions(m_env.path() / "config", fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::add);
    const auto pid = platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"}, {log(), false});
    ASSERT_TRUE(pid);
    const auto status = platform::waitForProgram(*pid, 20000);
    ASSERT_TRUE(status) << "the server runs without its journal";
    EXPECT_NE(*status, 0);
    EXPECT_NE(logText().find("chmod 700"), std::string::npos) << logText();
}

// jobtool --wait follows its job when the server dies under it: it starts a new server, which
// prints the job from its journal, and answers with the job's end. Documents that killed
// servers left half-made are removed when a server starts.
TEST_F(IntakeEndToEnd, AWaiterFollowsItsJobToTheNextServer) {
    const fs::path file = job("followed", "shapes", 30);
    startServer();
    const Waiter waiting = startWaiter(file, m_env.path() / "id-followed");
    ASSERT_NE(waiting.job, 0u);
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    // What a killed server leaves in the runtime folder (no process has this id).
    const fs::path abandoned = m_env.path() / "run" / "spool-99999999-7.pdf";
    std::ofstream(abandoned) << "%PDF-1.5 cut";

    const auto status = platform::waitForProgram(waiting.pid, 120000);
    ASSERT_TRUE(status) << "the waiter did not follow its job";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(documents("followed"), 1u);
    EXPECT_FALSE(fs::exists(abandoned));
}

// A job that servers died on twice is not run again: the next server keeps its file and
// reports it failed, also to the submitter that follows the job there after the server started,
// and jobtool --wait says so at once instead of waiting for its restarts to run out.
TEST_F(IntakeEndToEnd, AJobTwoServersDiedOnFailsItsWaiterPromptly) {
    const fs::path file = job("deadly", "shapes", 30);
    startServer();
    const fs::path answer = m_env.path() / "answer-deadly";
    const Waiter waiting = startWaiter(file, answer);
    ASSERT_NE(waiting.job, 0u);
    const DWORD id = waiting.job;
    // The waiter holds still while its server dies under the job a second time: the journal
    // counts the runs as two dead servers leave them.
    ASSERT_EQ(::kill(waiting.pid, SIGSTOP), 0);
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    spoolhost::JobJournal dead(journal());
    DWORD runs = 0;
    for (const auto& entry : dead.load())
        if (entry.record.jobId() == id) dead.markRunning(entry.record);
    for (const auto& entry : spoolhost::JobJournal(journal()).load())
        if (entry.record.jobId() == id) runs = entry.runs;
    ASSERT_EQ(runs, 2u);
    ASSERT_EQ(::kill(waiting.pid, SIGCONT), 0);

    const auto start = std::chrono::steady_clock::now();
    const auto status = platform::waitForProgram(waiting.pid, 120000);
    const auto spent = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(status) << "the waiter never ended";
    EXPECT_EQ(*status, 1);
    // Restarts running out take about a minute and a half of idle time-outs; a prompt answer
    // takes a second or two.
    EXPECT_LT(spent, 20s) << "the waiter learnt its job's end only when its restarts ran out";
    std::ifstream in(answer);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("and it was not run again; its file stays at " + file.string()),
              std::string::npos)
        << text;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(documents("deadly"), 0u);
    EXPECT_EQ(journalled(), 0u);
}

// A stopped server (SIGSTOP) does not take a command: its sender gives up and takes the command
// back, so the server, once continued, never prints it; the job sent again prints once.
TEST_F(IntakeEndToEnd, AStoppedServerNeverPrintsACommandItsSenderWithdrew) {
    const fs::path file = job("withdrawn", "shapes");
    startServer();
    jobclient::SubmitClient client;
    ASSERT_TRUE(client.open());
    // A command the server takes first: once it has, its listener waits for the next one and
    // holds no lock of the submit area, so the stop cannot leave the area locked.
    ASSERT_TRUE(
        client.submit(jobclient::makeCommand("CONNECT", spoolhost::applicationCode("SR9")), 10000));
    ASSERT_TRUE(client.waitTaken(10000));
    ASSERT_EQ(::kill(m_server, SIGSTOP), 0);
    // The stop reaches each thread in its own time: none may still run when the command goes.
    ASSERT_TRUE(until(10s, [&] { return allThreadsStopped(m_server); }));
    jobclient::PrintRequest request;
    request.job_id = jobclient::newJobId();
    request.job_file = file.string();
    ASSERT_TRUE(client.submit(jobclient::makePrintCommand(request), 1000));
    EXPECT_FALSE(client.waitTaken(500));
    ASSERT_EQ(::kill(m_server, SIGCONT), 0);

    EXPECT_EQ(run({"submit", file.string(), "--wait"}), 0);
    EXPECT_EQ(documents("withdrawn"), 1u);
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// Outputs go through links of the user's own and never through another user's: jobtool's job
// file and the server's PDF, with the links in a folder everyone may write in. The file another
// user's link names is left as it was, and the log says why the job failed.
TEST_F(IntakeEndToEnd, OutputsFollowOnlyTheUsersOwnLinks) {
    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "a link of another user can only be made by root";
    const fs::path shared = m_env.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
    const fs::path victim = m_env.path() / "victim";
    std::ofstream(victim) << "victim";
    const uid_t other = testing_support::kOtherUser;
    for (const char* name : {"foreign.pdf", "foreign.job"})
        ASSERT_TRUE(testing_support::makeLinkOwnedBy(other, victim, shared / name));
    const fs::path mine = m_env.path() / "mine.pdf";
    std::ofstream(mine) << "old";
    fs::create_symlink(mine, shared / "own.pdf");

    EXPECT_NE(run({"write", (shared / "foreign.job").string(), "--printer", "Raster"}), 0);
    startServer({true, std::nullopt});
    const std::size_t log_before = logText().size();
    const fs::path refused =
        jobWith("refused", "text", {"--output", "pdf", "--pdf", (shared / "foreign.pdf").string()});
    EXPECT_EQ(run({"submit", refused.string(), "--wait"}, 60000), 1);
    EXPECT_NE(logText().find("is a link of another user", log_before), std::string::npos)
        << logText();
    EXPECT_EQ(testing_support::readWholeFile(victim), "victim");

    const fs::path followed =
        jobWith("followed", "text", {"--output", "pdf", "--pdf", (shared / "own.pdf").string()});
    EXPECT_EQ(run({"submit", followed.string(), "--wait"}, 60000), 0);
    EXPECT_TRUE(fs::is_symlink(shared / "own.pdf"));
    const auto check =
        testing_support::runTool("qpdf --check " + testing_support::shellQuoted(mine));
    EXPECT_EQ(check.status, 0) << check.output;
    for (const char* name : {"foreign.pdf", "foreign.job"})
        EXPECT_TRUE(fs::is_symlink(shared / name)) << name;
}

// jobtool run by an ordinary user: its own link is followed, another user's is not, and the file
// that one names keeps what it held.
TEST_F(IntakeEndToEnd, JobtoolOfAnOrdinaryUserWritesOnlyThroughItsOwnLinks) {
    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "another user's process can only be made by root";
    const uid_t user = testing_support::kOrdinaryUser;
    fs::permissions(m_env.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path home = m_env.path() / "home";
    fs::create_directory(home);
    const fs::path kept = home / "kept";
    std::ofstream(kept) << "kept";
    const fs::path shared = m_env.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
    for (const fs::path& path : {home, kept}) ASSERT_EQ(::chown(path.c_str(), user, user), 0);
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(user, kept, shared / "own.job"));
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(testing_support::kOtherUser, kept,
                                                 shared / "foreign.job"));
    const auto write = [&](const char* name) {
        return testing_support::runAsUser(user, [&] {
            const std::string target = (shared / name).string();
            const char* const argv[] = {JOBTOOL_PATH, "write",  target.c_str(),
                                        "--printer",  "Raster", nullptr};
            ::execv(JOBTOOL_PATH, const_cast<char* const*>(argv));
            return 127;
        });
    };
    EXPECT_NE(write("foreign.job"), 0);
    EXPECT_EQ(testing_support::readWholeFile(kept), "kept");
    EXPECT_EQ(write("own.job"), 0);
    EXPECT_EQ(testing_support::readWholeFile(kept).rfind("\xFFSRK", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(shared / "own.job"));
}

}  // namespace
