#pragma once
// The job server end to end: the real spoolhost and jobtool programs (JOBTOOL_PATH and
// SPOOLHOST_PATH) on a private runtime folder, configuration and printer file. A test starts
// the server itself, or leaves it to its first jobtool submission; the server's standard error,
// its log, goes to log().
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/process.h"
#include "platform/window/window.h"
#include "printing/names.h"
#include "testing/job_server_env.h"

namespace spoolhost_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How a test's server runs: a lasting one does not close when its queue empties (it serves a
// whole table of cases); one with a file size limit in bytes has a full disk for everything it
// writes.
struct ServerKind {
    bool lasting;
    std::optional<int> file_limit;
};

class ServerEndToEnd : public ::testing::Test {
protected:
    ~ServerEndToEnd() override {
        // Whatever server a test left goes with it.
        if (m_server > 0) {
            ::kill(m_server, SIGKILL);
            static_cast<void>(platform::waitForProgram(m_server, 10000));
        }
    }

    // jobtool's exit status (-1 when it did not end in time); what it said goes to `answer`.
    static int run(std::vector<std::string> arguments, int timeout_ms = 120000,
                   const fs::path& answer = {}) {
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments, {answer, false});
        if (!pid) return -1;
        const auto status = platform::waitForProgram(*pid, timeout_ms);
        return status ? *status : -1;
    }

    // `jobtool submit FILE --wait`: its exit status, and the job's id it printed.
    struct Submitted {
        int status;
        unsigned id;
    };
    Submitted submitAndWait(const fs::path& file) {
        const fs::path answer = m_env.path() / ("answer-" + file.filename().string());
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, {"submit", file.string(), "--wait"},
                                                {answer, false});
        if (!pid) return {-1, 0};
        const auto status = platform::waitForProgram(*pid, 300000);
        unsigned id = 0;
        std::ifstream(answer) >> id;
        return {status ? *status : -1, id};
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
        // A server built with the sanitizers starts slowly on a busy machine: a generous bound.
        // Its window comes first; it has started whole (its submit area made) once it says so.
        const std::string started = "spoolhost: started (process " + std::to_string(m_server) + ")";
        ASSERT_TRUE(until(60s, [&] {
            return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr &&
                   logText().find(started) != std::string::npos;
        })) << logText();
    }

    // A self-closing server in a process-id namespace of its own, where its id is the same as
    // that of every other server started so (the first process of a namespace), logging where
    // jobtool reads the log. False, with the reason in `why`, where no namespace can be made.
    bool startServerInOwnPidNamespace(std::string* why) {
        const auto way = pidNamespaceWay();
        if (!way) {
            *why = "unshare cannot make a process-id namespace here";
            return false;
        }
        std::vector<std::string> arguments = *way;
        arguments.insert(arguments.end(), {SPOOLHOST_PATH, "-SelfDestruct"});
        const auto pid = platform::spawnProgram("/usr/bin/unshare", arguments,
                                                {m_env.path() / "run" / "spoolhost.log", false});
        if (!pid) {
            *why = "unshare cannot make a process-id namespace here";
            return false;
        }
        m_server = *pid;
        if (until(60s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr; }))
            return true;
        *why = "the server in its own namespace did not start";
        return false;
    }
    // The arguments of unshare that run a program as the first process of a process-id
    // namespace of its own (its process id 1, as every other program run so); none where no
    // namespace can be made. Root makes one directly; another user only within a user namespace
    // of its own, which keeps its user id.
    static std::optional<std::vector<std::string>> pidNamespaceWay() {
        const std::vector<std::vector<std::string>> ways{
            {"--pid", "--fork", "--kill-child"},
            {"--user", "--map-current-user", "--pid", "--fork", "--kill-child"}};
        for (const auto& way : ways) {
            std::vector<std::string> probe = way;
            probe.push_back("true");
            const auto tried = platform::spawnProgram("/usr/bin/unshare", probe, {});
            if (!tried) continue;
            const auto status = platform::waitForProgram(*tried, 30000);
            if (status && *status == 0) return way;
        }
        return std::nullopt;
    }

    fs::path log() const { return m_env.path() / "spoolhost.log"; }
    std::string logText() const {
        std::ifstream in(log());
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Whether a line of `log` names job `id` of `file` as the server names a job ("job ID (FILE)",
    // with its document's name before the file once the file was read) and goes on with `what`.
    static bool namesJob(const std::string& log, unsigned id, const fs::path& file,
                         const std::string& what) {
        const std::string job = "job " + std::to_string(id) + " (";
        const std::string rest = file.string() + ")" + what;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(job);
            if (at != std::string::npos && line.find(rest, at) != std::string::npos) return true;
        }
        return false;
    }
    bool serverAlive() const {
        return m_server > 0 && !platform::waitForProgram(m_server, 0).has_value();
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

    testing_support::JobServerEnv m_env;
    int m_server = 0;
};

}  // namespace spoolhost_e2e
