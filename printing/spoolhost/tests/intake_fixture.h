#pragma once
// The intake end to end: the real spoolhost and jobtool programs on a private runtime folder,
// configuration and printer file, with what the intake tests look at (the journal, the
// documents the raster printer wrote in out/, the servers that run).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/queue_code_processor.h"
#include "fixture_job.h"
#include "jobclient/devmode_bytes.h"
#include "jobclient/pdf_records.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/submit_client.h"
#include "listener_fixture.h"
#include "platform/base/text.h"
#include "platform/base/tick.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "printing/job_journal.h"
#include "printing/names.h"
#include "printing/print_spooler.h"
#include "server_fixture.h"
#include "testing/other_users.h"
#include "testing/runtime_folder.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace spoolhost_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every core busy while it lives, so that the server's threads and its clients interleave as on
// a loaded machine.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~BusyCores() {
        m_stop = true;
        for (auto& thread : m_threads) thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class IntakeEndToEnd : public spoolhost_e2e::ServerEndToEnd {
protected:
    fs::path journal() const { return m_env.path() / "config" / "spoolhost" / "queue"; }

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
        jobclient::shapesFont(writer);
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
        for (const auto& entry : printing::JobJournal(journal()).load())
            if (entry.record.jobId() == id && entry.runs > 0) return true;
        return false;
    }

    std::size_t journalled() const { return printing::JobJournal(journal()).load().size(); }

    // The printer file anew: "Raster", and a printer of each name of `late` whose pages start that
    // many milliseconds late (the server sleeps in its main thread meanwhile).
    void printersWithLatePages(const std::vector<std::pair<std::string, int>>& late) const {
        const auto printer = [&](const std::string& name, const std::string& faults) {
            return R"({"name": ")" + name + R"(", "resolutions": [[100, 100]],
                "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
                "output": {"folder": ")" +
                   m_env.out().string() + R"("})" + faults + "}";
        };
        std::string printers = R"({"default": "Raster", "printers": [)" + printer("Raster", "");
        for (const auto& [name, delay_ms] : late)
            printers += ",\n" + printer(name, R"(, "faults": {"start_page_delay_ms": )" +
                                                  std::to_string(delay_ms) + "}");
        std::ofstream(m_env.path() / "printers.json") << printers << "]}";
    }

    // The runs begun on job `id` that the journal counts; -1 when it does not hold the job.
    long runsOf(DWORD id) const {
        for (const auto& entry : printing::JobJournal(journal()).load())
            if (entry.record.jobId() == id) return static_cast<long>(entry.runs);
        return -1;
    }

    // The job servers that run in this test's runtime folder, whoever started them.
    std::vector<int> serversHere() const {
        std::vector<int> pids;
        const std::string runtime = "FLARION_RUNTIME_DIR=" + (m_env.path() / "run").string();
        const fs::path program = fs::weakly_canonical(SPOOLHOST_PATH);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            std::error_code unreadable;
            if (name.find_first_not_of("0123456789") != std::string::npos ||
                fs::read_symlink(entry.path() / "exe", unreadable) != program)
                continue;
            std::ifstream environment(entry.path() / "environ", std::ios::binary);
            std::string variable;
            while (std::getline(environment, variable, '\0')) {
                if (variable != runtime) continue;
                pids.push_back(std::stoi(name));
                break;
            }
        }
        return pids;
    }

    // Holds the session's spooler mutex: a running job then stops at its first spooler call, and
    // stays running however slowly the test gets to look.
    struct SpoolerHold {
        SpoolerHold() : mutex(CreateMutexA(nullptr, FALSE, pressroom::kSpoolerMutexName)) {
            held = mutex && WaitForSingleObject(mutex.get(), 30000) == WAIT_OBJECT_0;
        }
        ~SpoolerHold() { release(); }
        void release() {
            if (held) ReleaseMutex(mutex.get());
            held = false;
        }
        platform::kernel::UniqueKernelHandle mutex;
        bool held = false;
    };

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

    static std::string text(const fs::path& file) { return testing_support::readWholeFile(file); }

    // A random test's seed: FLARION_TEST_SEED when it is set, else a fresh one; printed either
    // way, so that a failing run can be replayed.
    static unsigned testSeed() {
        const char* given = std::getenv("FLARION_TEST_SEED");
        const unsigned seed = given != nullptr
                                  ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                  : std::random_device{}();
        std::printf("seed %u (FLARION_TEST_SEED=%u replays it)\n", seed, seed);
        return seed;
    }
};

}  // namespace spoolhost_e2e
