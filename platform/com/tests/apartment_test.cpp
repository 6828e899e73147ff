/*
 * Checks that initialization is counted separately for each thread and that the task allocator
 * recognises its own live blocks.
 */
#include "platform/com/apartment.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/task_memory.h"

namespace {

TEST(Apartment, NestedStartsCountPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    int reserved = 0;
    EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
    // The refused call with a reserved argument left the count at two.
    EXPECT_EQ(platform::com::initializeCount(), 2);
    // The new thread starts from zero, so it gets S_OK although this thread is already
    // initialized.
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many does nothing
    EXPECT_EQ(platform::com::initializeCount(), 0);
    // Back at zero, the next start counts as a first one again.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST(TaskMemory, DidAllocKnowsLiveBlocks) {
    void* block = CoTaskMemAlloc(16);
    EXPECT_EQ(CoTaskMemDidAlloc(block), 1);
    void* grown = CoTaskMemRealloc(block, 4096);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(CoTaskMemDidAlloc(grown), 1);
    CoTaskMemFree(grown);
    // The freed address is just looked up, not read through.
    EXPECT_EQ(CoTaskMemDidAlloc(grown), 0);
    const int local = 0;
    EXPECT_EQ(CoTaskMemDidAlloc(&local), 0);
    EXPECT_EQ(CoTaskMemDidAlloc(nullptr), -1);
    void* fresh = CoTaskMemRealloc(nullptr, 8);
    EXPECT_EQ(CoTaskMemDidAlloc(fresh), 1);
    CoTaskMemFree(fresh);
}

}  // namespace
