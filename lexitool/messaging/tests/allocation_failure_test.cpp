// The messaging factory the lexitool module exports, and the start of a retrieval, under failing
// allocations: each allocation they make is made to fail in turn, and each time they answer
// instead of letting an exception out into the host.
#include <gtest/gtest.h>

#include "failing_allocations.h"
#include "messaging/interfaces.h"
#include "messaging/messaging_system.h"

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

}  // namespace
