#include "foundation/sync_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using foundation::CSyncAccess;
using namespace std::chrono_literals;

// Counts the operations that other threads got through.
struct Counter : CSyncAccess {
    std::atomic<int> done{0};
    void operation() {
        Lock();
        ++done;
        Unlock();
    }
};

TEST(SyncAccess, AHoldKeepsOtherThreadsOutUntilItsLastRelease) {
    Counter object;
    EXPECT_FALSE(object.IsHeld());
    ASSERT_TRUE(object.HoldLock());
    ASSERT_TRUE(object.HoldLock());  // holds nest
    EXPECT_TRUE(object.IsHeld());
    object.operation();  // the holder passes, re-entrantly
    object.Lock();
    object.operation();
    object.Unlock();
    EXPECT_EQ(object.done, 2);

    std::thread other([&] { object.operation(); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(object.done, 2);
    // Another thread cannot end the hold.
    bool foreign_release = true;
    std::thread([&] { foreign_release = object.HoldUnlock(); }).join();
    EXPECT_FALSE(foreign_release);
    EXPECT_TRUE(object.IsHeld());

    ASSERT_TRUE(object.HoldUnlock());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(object.done, 2);
    ASSERT_TRUE(object.HoldUnlock());
    other.join();
    EXPECT_EQ(object.done, 3);
    EXPECT_FALSE(object.IsHeld());
}

TEST(SyncAccess, UnlockWithoutAHoldChangesNothing) {
    Counter object;
    EXPECT_TRUE(object.HoldUnlock());
    EXPECT_FALSE(object.IsHeld());
    // The hold mutex was not released by that call: a real hold still works normally.
    ASSERT_TRUE(object.HoldLock());
    EXPECT_TRUE(object.IsHeld());
    ASSERT_TRUE(object.HoldUnlock());
    std::thread([&] { object.operation(); }).join();
    EXPECT_EQ(object.done, 1);
}

}  // namespace
