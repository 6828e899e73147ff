#pragma once
// A listener over a private runtime folder, with a host that records what reaches it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "printing/names.h"
#include "spoolhost/submit_slot.h"
#include "submission_listener.h"
#include "testing/runtime_folder.h"

namespace spoolhost_test {

struct RecordingHost : spoolhost::ListenerHost {
    void postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) override {
        {
            const std::lock_guard guard(lock);
            posted.emplace_back(message, wparam, lparam);
        }
        posted_one.notify_all();
    }
    // Waits until `message` has been posted (and not taken yet); false after ten seconds.
    bool waitPosted(UINT message) {
        std::unique_lock guard(lock);
        return posted_one.wait_for(guard, std::chrono::seconds(10), [&] {
            return std::any_of(posted.begin(), posted.end(),
                               [&](const auto& p) { return std::get<0>(p) == message; });
        });
    }
    void cancelRunningJob(DWORD app_code, DWORD job_id) override {
        const std::lock_guard guard(lock);
        cancelled.emplace_back(app_code, job_id);
    }
    void discardJobFile(const std::string& path) override {
        const std::lock_guard guard(lock);
        discarded.push_back(path);
    }
    std::u16string defaultDocumentName() override { return default_name; }
    void pumpMessages() override { ++pumps; }
    // Asked by the listener as its wait passes idle: counted, so that a test can wait for it.
    bool selfDestruct() const override {
        {
            const std::lock_guard guard(idle_lock);
            ++idle_checks;
        }
        idle_checked.notify_all();
        return self_destruct;
    }
    // Waits until the listener has passed its idle check `more` times from now; false after ten
    // seconds.
    bool waitIdleChecks(int more) {
        std::unique_lock guard(idle_lock);
        const int enough = idle_checks + more;
        return idle_checked.wait_for(guard, std::chrono::seconds(10),
                                     [&] { return idle_checks >= enough; });
    }
    HWND mainWindow() const override { return reinterpret_cast<HWND>(std::uintptr_t{0x5151}); }

    std::vector<std::tuple<UINT, WPARAM, LPARAM>> takePosted() {
        const std::lock_guard guard(lock);
        return std::exchange(posted, {});
    }
    std::vector<std::pair<DWORD, DWORD>> takeCancelled() {
        const std::lock_guard guard(lock);
        return std::exchange(cancelled, {});
    }

    std::mutex lock;
    std::condition_variable posted_one;
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> posted;
    std::vector<std::pair<DWORD, DWORD>> cancelled;  // application and job id
    std::vector<std::string> discarded;              // job files
    std::u16string default_name;
    int pumps = 0;
    bool self_destruct = false;
    mutable std::mutex idle_lock;
    mutable std::condition_variable idle_checked;
    mutable int idle_checks = 0;
};

// Builds commands the way an application fills the submit slot.
inline printing::SubmitJobCommand command(const char* name, DWORD job_id = 0,
                                          DWORD app_code = printing::applicationCode("SR9")) {
    printing::SubmitJobCommand c{};
    printing::storeText(c.name, name);
    c.setAppCode(app_code);
    c.setJobId(job_id);
    return c;
}

// The body of a child process that takes the submit area's mutex and stops (SIGSTOP) while it
// holds it, as an application of the user stopped at the wrong moment does: `holding` hears once
// the mutex is held. Killing the child abandons the mutex, which the next taker takes over.
inline std::function<int()> holdSubmitAreaStopped(testing_support::Signal& holding) {
    return [&holding] {
        printing::JobQueueArea area;
        if (!area.Open(printing::kSubmitAreaName, printing::kSubmitMutexName,
                       printing::kSubmitCommandSize, 1, 0, 0, TRUE))
            return 1;
        const auto held = area.lock();
        if (!held) return 2;
        holding.notify();
        ::raise(SIGSTOP);
        return 0;
    };
}

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(listener.Start(), 1); }
    void TearDown() override { listener.Stop(); }

    void print(DWORD job_id, const char* file = "/tmp/job") {
        auto c = command("PRINT", job_id);
        printing::storeText(c.job_file, file);
        EXPECT_TRUE(handOver(c));
    }
    std::vector<DWORD> queuedIds() {
        std::vector<DWORD> ids;
        listener.queuedJobs().Walk(
            [](BYTE* record, void* first, void*) {
                static_cast<std::vector<DWORD>*>(first)->push_back(
                    reinterpret_cast<printing::PrintJobRecord*>(record)->jobId());
                return 0;
            },
            &ids, nullptr);
        return ids;
    }

    testing_support::ScopedRuntimeFolder folder;
    RecordingHost host;
    spoolhost::CPrintJobSubmissionListener listener{host};
};

}  // namespace spoolhost_test
