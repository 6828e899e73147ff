/*
 * Checks how threads are started, waited for and given priorities, and how a critical section
 * shuts other threads out. Threads are created suspended so that their state can be inspected or
 * changed before any of their code runs, then resumed and waited for. Their functions report back
 * through an object on the test's stack, which must stay alive until that wait has succeeded.
 */
#include "platform/kernel/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/critical_section.h"
#include "platform/kernel/sync.h"

namespace {

// Counts its runs through the pointer it was given. The return value 42 becomes the thread's exit
// code, which the test reads back.
DWORD countUp(void* parameter) {
    auto* counter = static_cast<std::atomic<int>*>(parameter);
    ++*counter;
    return 42;
}

TEST(Thread, RunsSignalsItsEndAndKeepsItsExitCode) {
    std::atomic<int> counter{0};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, countUp, &counter, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // A suspended thread has not ended, so the wait uses up its 30 ms. The counter is still 0
    // afterwards.
    EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
    EXPECT_EQ(counter.load(), 0);  // suspended until resumed
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    // ResumeThread returns the suspend count from before the call. It was 1, so this single call
    // lets the thread run.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_EQ(counter.load(), 1);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(CriticalSection, IsRecursiveAndKeepsOtherThreadsOut) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The owner may enter again, which makes two holds and calls for the two leaves below.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    BOOL other = TRUE;
    // Trying, unlike entering, never blocks, so the join cannot hang while the test thread holds
    // the section.
    std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        other = TryEnterCriticalSection(&section);
        if (other) LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(other);
    DeleteCriticalSection(&section);
}

}  // namespace

namespace {

// Reports the thread's own nice value once the test lets it go.
struct NiceProbe {
    // Auto-reset and unset at first. It holds the thread back after it is resumed, until the test
    // sets it.
    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Nice values run from -20 to 19, so -100 cannot be a real reading. If the thread never stored
    // one, the comparison in the test would fail.
    std::atomic<int> nice{-100};
};

DWORD readNice(void* parameter) {
    auto* probe = static_cast<NiceProbe*>(parameter);
    WaitForSingleObject(probe->go, INFINITE);
    errno = 0;
    // Linux keeps a nice value for each thread, and getpriority accepts a thread id here. The
    // thread therefore reads its own value and not that of the main thread.
    probe->nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()));
    return 0;
}

}  // namespace

TEST(Thread, PriorityIsKeptAndOnlyALowerOneApplied) {
    NiceProbe probe;
    // An id of 0 stands for the caller. This value is the base for both later checks: the new
    // thread's must be higher, the test thread's unchanged.
    const int before = ::getpriority(PRIO_PROCESS, 0);
    HANDLE thread = CreateThread(nullptr, 0, readNice, &probe, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);

    // Raised: kept, not applied.
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);
    // Lowered: the thread's nice value follows; the process keeps its own.
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    // The value 7 is not one of the accepted priorities. The call fails and the earlier setting
    // stays.
    EXPECT_FALSE(SetThreadPriority(thread, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);

    // Two gates have to open: resuming starts the thread, and the event then lets it take its
    // reading.
    ResumeThread(thread);
    SetEvent(probe.go);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    // A higher nice value means a lower priority, so the reading must have risen above the one
    // taken at the start.
    EXPECT_GT(probe.nice.load(), before);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), before);
    // An ended thread still answers what it was given.
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    CloseHandle(thread);
    CloseHandle(probe.go);

    // A priority of 0 is the normal one, so failure needs a value of its own:
    // THREAD_PRIORITY_ERROR_RETURN.
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
