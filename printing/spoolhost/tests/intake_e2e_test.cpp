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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jobclient/devmode_bytes.h"
#include "jobclient/pdf_records.h"
#include "jobclient/sample_jobs.h"
#include "platform/base/text.h"
#include "platform/base/tick.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "spoolhost/job_journal.h"
#include "spoolhost/names.h"
#include "testing/job_server_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

    void startServer() {
        const auto pid = platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"},
                                                {m_env.path() / "spoolhost.log", false});
        ASSERT_TRUE(pid);
        m_server = *pid;
        ASSERT_TRUE(until(
            10s, [] { return FindWindowA(nullptr, spoolhost::kMainWindowTitle) != nullptr; }));
    }

    // True once the journal shows `id` running.
    bool running(DWORD id) const {
        for (const auto& entry : spoolhost::JobJournal(journal()).load())
            if (entry.record.jobId() == id && entry.runs > 0) return true;
        return false;
    }

    std::size_t journalled() const { return spoolhost::JobJournal(journal()).load().size(); }

    // The documents the printer wrote, of the job file `name` when one is given.
    std::size_t documents(const std::string& name = "") const {
        std::size_t count = 0;
        if (!fs::exists(m_env.out())) return 0;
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
    // Both files exist before the first submission, and the first job is long, so that it is
    // still printing when the test looks for it.
    const fs::path first = job("interrupted", "shapes", 30);
    const fs::path second = job("queued", "shapes");
    startServer();
    const DWORD interrupted = submit(first);
    ASSERT_NE(submit(second), 0u);
    ASSERT_TRUE(until(30s, [&] { return running(interrupted); }));
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    EXPECT_EQ(documents(), 0u);

    EXPECT_EQ(run({"submit", job("new", "shapes").string(), "--wait"}), 0);
    EXPECT_TRUE(until(60s, [&] { return documents() == 3; })) << documents();
    EXPECT_EQ(documents("interrupted"), 1u);
    EXPECT_EQ(documents("queued"), 1u);
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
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

}  // namespace
