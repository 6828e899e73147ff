// The messaging factory the lexitool module exports, the start of a retrieval and the parking of
// a thread, under failing allocations: each allocation they make is made to fail in turn, and
// each time they answer instead of letting an exception out into the host or ending the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "failing_allocations.h"
#include "messaging/interfaces.h"
#include "messaging/messaging_system.h"
#include "messaging/parked_threads.h"

namespace {

TEST(MessagingUnderFailingAllocations, TheFactoryAnswersNull) {
    for (long before = 0;; ++before) {
        testing_support::failAllocationAfter(before);
        IPrivateMessagingSystem* system = nullptr;
        EXPECT_NO_THROW(system = CreateMessagingSystem()) << "allocation " << before;
        const bool failed = testing_support::allocationFailed();
        if (system != nullptr) system->Shutdown();
        if (!failed) {
            EXPECT_NE(system, nullptr);
            break;
        }
    }
}

// The background retrieval switched on through the host's road to the message data, under
// failing allocations: each failure (of the thread's state among them) is answered by no
// retrieval, never by an exception into the host.
TEST(MessagingUnderFailingAllocations, StartingARetrievalThrowsNothing) {
    for (long before = 0;; ++before) {
        // A new object each time: a retrieval still running would start no other.
        IPrivateMessagingSystem* system = CreateMessagingSystem();
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(system->Init("allocation test"));
        IMessageData* data = system->GetMessageData();
        ASSERT_NE(data, nullptr);
        data->SetBackgroundRetrieval(false);
        testing_support::failAllocationAfter(before);
        EXPECT_NO_THROW(data->SetBackgroundRetrieval(true)) << "allocation " << before;
        const bool failed = testing_support::allocationFailed();
        system->Shutdown();
        if (!failed) break;
    }
}

// A thread that cannot be parked (the list cannot grow) is waited for instead: it has ended when
// ParkThread returns. Threads parked while the list had room stay there until they are joined.
TEST(MessagingUnderFailingAllocations, AThreadThatCannotBeParkedIsWaitedFor) {
    bool failed = false;
    for (int round = 0; round < 1000 && !failed; ++round) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        std::thread worker([ended, done = std::move(done)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done.set_value();
            *ended = true;
        });
        testing_support::failAllocationAfter(0);
        VTRQMX::ParkThread(std::move(worker), std::move(finished));
        failed = testing_support::allocationFailed();
        if (failed) {
            EXPECT_TRUE(*ended) << "round " << round;
        }
    }
    EXPECT_TRUE(failed) << "the list never grew";
    for (int i = 0; i < 500 && !VTRQMX::JoinFinishedThreads(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(VTRQMX::JoinFinishedThreads());
}

}  // namespace
