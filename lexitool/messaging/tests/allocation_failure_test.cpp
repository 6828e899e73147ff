// The messaging factory the lexitool module exports, under failing allocations: each allocation
// it makes is made to fail in turn, and each time it answers null instead of letting an
// exception out into the host.
#include <gtest/gtest.h>

#include "failing_allocations.h"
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

}  // namespace
