// The background worker: its stop time-out from the registry, bounded stops, folded wake-ups
// and priorities.
#include "engine/background_execution_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/print_reg_key.h"
#include "platform/kernel/thread.h"
#include "pressroom_test_support.h"
#include "settings/utilities.h"

using pressroom::CBackgroundExecutionManager;
using pressroom::CBackgroundExecutionManagerEx;

namespace {

using Clock = std::chrono::steady_clock;

// A latch the test opens for the worker.
class Gate {
public:
    void open() {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool waitOpen(std::chrono::milliseconds limit) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, limit, [&] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Each step waits (at most 5 s) until the test lets it go, then touches the object's own data.
class SlowWorker final : public CBackgroundExecutionManagerEx {
public:
    SlowWorker()
        : CBackgroundExecutionManagerEx(THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL) {}
    ~SlowWorker() override { Shutdown(); }

    Gate entered;
    Gate release;
    std::atomic<int> steps{0};
    using CBackgroundExecutionManager::SetPriority;

protected:
    void DoWork() override {
        entered.open();
        release.waitOpen(std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_results.push_back(steps.load());  // the owner's data: must still be there
        ++steps;
    }

private:
    std::vector<int> m_results;
};

class BackgroundExecutionTest : public PressroomTest {
protected:
    static std::string timeoutsKey() { return pressroom::GetPressRoomRegistryPath() + "Timeouts"; }
    static void setStopTimeout(DWORD value) {
        foundation::CPrintRegKey key(timeoutsKey().c_str(), 0x2001F);
        ASSERT_TRUE(key.SetDWORD("ThreadWaitForSelectOnInit", value));
    }
};

bool waitFor(const std::function<bool()>& condition) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!condition() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

}  // namespace

TEST_F(BackgroundExecutionTest, FirstStartWritesTheDefaultStopTimeout) {
    SlowWorker worker;
    EXPECT_EQ(worker.GetStopTimeout(), 20000u);
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Start());  // once only
    foundation::CPrintRegKey key(timeoutsKey().c_str(), 0x2001F);
    DWORD value = 0;
    EXPECT_TRUE(key.GetDWORD("ThreadWaitForSelectOnInit", &value));
    EXPECT_EQ(value, 20000u);

    // A value of the wrong type is replaced the same way.
    ASSERT_TRUE(key.SetString("ThreadWaitForSelectOnInit", "100"));
    SlowWorker second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.GetStopTimeout(), 20000u);
    EXPECT_TRUE(key.GetDWORD("ThreadWaitForSelectOnInit", &value));
    worker.Stop();
    second.Stop();
    EXPECT_FALSE(worker.IsStarted());
}

// Stop gives up on a step that goes on, yet the object is not freed under the step: the
// destructor waits until the step has left (the sanitizer sees any use after free).
TEST_F(BackgroundExecutionTest, StopIsBoundedAndDestructionWaitsForTheStep) {
    setStopTimeout(100);
    auto worker = std::make_unique<SlowWorker>();
    ASSERT_TRUE(worker->Start());
    EXPECT_EQ(worker->GetStopTimeout(), 100u);
    worker->Wake();
    ASSERT_TRUE(worker->entered.waitOpen(std::chrono::seconds(5)));

    const auto start = Clock::now();
    worker->Stop();
    const auto stopped = Clock::now() - start;
    EXPECT_GE(stopped, std::chrono::milliseconds(190));  // two waits of 100 ms
    EXPECT_LT(stopped, std::chrono::seconds(3));         // not the 5 s step
    EXPECT_FALSE(worker->IsStarted());
    EXPECT_EQ(worker->steps.load(), 0);

    worker->release.open();
    worker.reset();  // waits for the step, which then touches the object's data
    // A step that was not waited for would touch freed memory now, while the test still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TEST_F(BackgroundExecutionTest, WakeUpsDuringAStepFoldIntoOne) {
    SlowWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.Wake();
    ASSERT_TRUE(worker.entered.waitOpen(std::chrono::seconds(5)));
    worker.Wake();
    worker.Wake();
    worker.release.open();
    EXPECT_TRUE(waitFor([&] { return worker.steps.load() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(worker.steps.load(), 2);
    worker.Wake();
    EXPECT_TRUE(waitFor([&] { return worker.steps.load() == 3; }));
}

TEST_F(BackgroundExecutionTest, PriorityIsStoredOnlyWhileTheWorkerExists) {
    SlowWorker worker;
    EXPECT_EQ(worker.SetPriority(THREAD_PRIORITY_LOWEST), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(worker.SetPriority(THREAD_PRIORITY_IDLE), THREAD_PRIORITY_BELOW_NORMAL);
    worker.RaisePriority();  // nothing to raise yet
    ASSERT_TRUE(worker.Start());
    worker.RaisePriority();
    EXPECT_EQ(worker.SetPriority(THREAD_PRIORITY_NORMAL), THREAD_PRIORITY_NORMAL);
    worker.LowerPriority();
    EXPECT_EQ(worker.SetPriority(THREAD_PRIORITY_BELOW_NORMAL), THREAD_PRIORITY_BELOW_NORMAL);
    worker.Stop();
    EXPECT_EQ(worker.SetPriority(THREAD_PRIORITY_LOWEST), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(worker.SetPriority(THREAD_PRIORITY_LOWEST), THREAD_PRIORITY_BELOW_NORMAL);
}

// A client raises and lowers the worker's priority while its owner starts and stops it: the
// handle it sets the priority through is never one that the stop has closed. (A race on the
// handle under ThreadSanitizer before.)
TEST_F(BackgroundExecutionTest, PriorityChangesWhileTheOwnerStopsTheWorker) {
    SlowWorker worker;
    worker.release.open();
    std::atomic<bool> done{false};
    std::thread client([&] {
        while (!done) {
            worker.RaisePriority();
            worker.LowerPriority();
        }
    });
    int started = 0;
    for (int round = 0; round < 100; ++round) {
        started += worker.Start() ? 1 : 0;
        worker.Wake();
        worker.Stop();
    }
    done = true;
    client.join();
    EXPECT_EQ(started, 100);
    EXPECT_FALSE(worker.IsStarted());
}
