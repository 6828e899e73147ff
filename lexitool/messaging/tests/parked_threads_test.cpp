// Parked threads and the module's unload check: a finished thread is joined, one still working
// keeps the module, and a thread whose last steps park another never holds the check for good.
#include "messaging/parked_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Joins whatever the case left parked, so that the next case starts with an empty list.
void drain() {
    for (int i = 0; i < 500 && !VTRQMX::JoinFinishedThreads(); ++i)
        std::this_thread::sleep_for(10ms);
}

TEST(ParkedThreads, WorkingThreadsStayAndFinishedOnesAreJoined) {
    std::promise<void> release;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([go = release.get_future(), done = std::move(done)]() mutable {
        go.wait();
        done.set_value();
    });
    VTRQMX::ParkThread(std::move(worker), std::move(finished));
    EXPECT_FALSE(VTRQMX::JoinFinishedThreads());
    release.set_value();
    drain();
    EXPECT_TRUE(VTRQMX::JoinFinishedThreads());
}

// A parked retrieval thread that holds the last engine reference reports its work done, then
// destroys the engine, which parks the engine's own probe thread. The unload check that joins
// it meanwhile must not hold the list the destruction needs. (It waited for ever before.)
TEST(ParkedThreads, AThreadThatParksAnotherOnItsWayOutIsJoined) {
    std::promise<void> probe_release;
    auto check_started = std::make_shared<std::promise<void>>();
    std::future<void> check_running = check_started->get_future();
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread retrieval([done = std::move(done), check_running = std::move(check_running),
                           probe_go = probe_release.get_future()]() mutable {
        done.set_value();
        // As the engine's destructor runs: the check has begun joining this thread by now.
        check_running.wait();
        std::this_thread::sleep_for(200ms);
        std::promise<void> probe_done;
        std::future<void> probe_finished = probe_done.get_future();
        std::thread probe([go = std::move(probe_go), probe_done = std::move(probe_done)]() mutable {
            go.wait();
            probe_done.set_value();
        });
        VTRQMX::ParkThread(std::move(probe), std::move(probe_finished));
    });
    VTRQMX::ParkThread(std::move(retrieval), std::move(finished));

    // Detached, so that a check that never answers fails the case instead of hanging it.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> check = answer->get_future();
    std::thread([check_started, answer] {
        check_started->set_value();
        answer->set_value(VTRQMX::JoinFinishedThreads());
    }).detach();
    const bool answered = check.wait_for(60s) == std::future_status::ready;
    probe_release.set_value();
    ASSERT_TRUE(answered) << "the unload check waits for ever";
    EXPECT_FALSE(check.get()) << "the probe is still parked";
    drain();
    EXPECT_TRUE(VTRQMX::JoinFinishedThreads());
}

}  // namespace
