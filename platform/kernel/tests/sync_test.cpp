/*
 * Checks mutexes, events and waits on one or several objects, both between threads and through
 * several handles to one name. A wait is also what takes an object: it adds a hold on a mutex and
 * clears an auto-reset event, so the order of the waits in a test decides what the next one
 * returns. Short-lived threads stand in for other owners and are usually joined at once, which
 * makes their results ready to read. Tests that use names set up a runtime folder first, since
 * named objects live there.
 */
#include "platform/kernel/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/mapping.h"
#include "testing/runtime_folder.h"

namespace {

using testing_support::ScopedRuntimeFolder;

constexpr char kSpoolerMutex[] = "Scriptora FlarionPRESSROOM14_SPOOLER_MUTEX";

// A named and an unnamed mutex behave alike within one process.
class MutexKinds : public ::testing::TestWithParam<const char*> {
protected:
    // Built anew for each test and declared as a member so that it outlives the handles the test
    // body opens and closes.
    ScopedRuntimeFolder m_folder;
};

TEST_P(MutexKinds, IsRecursiveAndOwnedByOneThread) {
    // TRUE makes the creating thread the owner, which counts as the first hold. The wait below
    // adds a second, so two releases are needed before another thread can take the mutex.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, GetParam());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // again, recursively
    DWORD other = 0;
    // The attempt has to come from another thread, since the owner would simply get one more hold.
    // Joining at once makes the result ready to read.
    std::thread([&] { other = WaitForSingleObject(mutex, 20); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    // The last error is read on the thread whose call failed, as it belongs to that thread and not
    // to the one running the test.
    std::thread([&] { other = ReleaseMutex(mutex) ? ERROR_SUCCESS : GetLastError(); }).join();
    EXPECT_EQ(other, ERROR_NOT_OWNER);

    EXPECT_TRUE(ReleaseMutex(mutex));
    std::thread([&] { other = WaitForSingleObject(mutex, 0); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    // Two holds have been given back, so a third release finds the mutex without an owner and
    // fails.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    // This thread releases the mutex before it ends. Otherwise the mutex would be left abandoned.
    std::thread([&] {
        other = WaitForSingleObject(mutex, 1000);
        ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST_P(MutexKinds, LeftByAThreadThatEndedPassesAsAbandoned) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, GetParam());
    ASSERT_NE(mutex, nullptr);
    // The thread takes the mutex and ends without releasing it, which is what leaves it abandoned.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0); }).join();
    // WAIT_ABANDONED still hands over the mutex, so the release that follows succeeds. The notice
    // is given once: the next wait returns the ordinary WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // The mutex stays usable afterwards.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

// Each test of the fixture runs twice, once with a name and once with null for an unnamed mutex.
// The cast gives both values the same type.
INSTANTIATE_TEST_SUITE_P(NamedAndUnnamed, MutexKinds,
                         ::testing::Values(kSpoolerMutex, static_cast<const char*>(nullptr)));

TEST(Mutex, InitialOwnershipOnlyForTheCreator) {
    ScopedRuntimeFolder folder;
    HANDLE created = CreateMutexA(nullptr, FALSE, kSpoolerMutex);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD error = 0;
    HANDLE opened = nullptr;
    // The second call runs on a thread that ends right away. Had it become the owner, the wait
    // below would return WAIT_ABANDONED and not WAIT_OBJECT_0.
    std::thread([&] {
        opened = CreateMutexA(nullptr, TRUE, kSpoolerMutex);
        error = GetLastError();
    }).join();
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    // The second caller asked for ownership of an existing mutex and did not get it.
    EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_OBJECT_0);
    ReleaseMutex(created);
    HANDLE by_open = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kSpoolerMutex);
    EXPECT_NE(by_open, nullptr);
    // The name lasts as long as any of the three handles is open. Once all are closed, opening it
    // fails with ERROR_FILE_NOT_FOUND.
    for (HANDLE h : {created, opened, by_open}) CloseHandle(h);
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kSpoolerMutex), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
    ScopedRuntimeFolder folder;
    HANDLE event =
        CreateEventA(nullptr, FALSE, FALSE, "Scriptora FlarionJobSubmitPrintProcessEvent");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    // Sets are not counted: after two of them one wait passes and the next times out.
    EXPECT_TRUE(SetEvent(event));  // setting a set event changes nothing
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // Two threads wait; each SetEvent releases exactly one of them.
    std::atomic<int> passed{0};
    // It does not matter whether the threads are already waiting when the event is set, because an
    // auto-reset event stays set until a wait takes it.
    std::thread a([&] {
        if (WaitForSingleObject(event, 3000) == WAIT_OBJECT_0) ++passed;
    });
    std::thread b([&] {
        if (WaitForSingleObject(event, 3000) == WAIT_OBJECT_0) ++passed;
    });
    SetEvent(event);
    // Polls for up to 200 × 5 ms, one second, until a thread has passed. The further 30 ms give a
    // second thread time to show up if one set had wrongly released both.
    for (int i = 0; i < 200 && passed.load() == 0; ++i) Sleep(5);
    Sleep(30);
    EXPECT_EQ(passed.load(), 1);
    SetEvent(event);
    a.join();
    b.join();
    EXPECT_EQ(passed.load(), 2);
    CloseHandle(event);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    ScopedRuntimeFolder folder;
    // The cast is needed because the list must have a single element type, which a plain nullptr
    // beside a string would not give.
    for (const char* name : {"manual", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "unnamed");
        HANDLE event = CreateEventA(nullptr, TRUE, TRUE, name);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        // The second wait passes as well, since a wait does not clear a manual-reset event. Only
        // ResetEvent does.
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
        CloseHandle(event);
    }
}

TEST(Event, OpeningKeepsTheCreatorsKindAndState) {
    ScopedRuntimeFolder folder;
    HANDLE created =
        CreateEventA(nullptr, FALSE, TRUE, "Scriptora FlarionSpool Host 140 Event: Shutdown");
    // This call asks for a manual-reset event that starts unset, the opposite of what exists on
    // both counts. Both wishes are ignored because the event is already there.
    HANDLE opened =
        CreateEventA(nullptr, TRUE, FALSE, "Scriptora FlarionSpool Host 140 Event: Shutdown");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Still set, and still auto-reset.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    // The wait through the other handle used up the one set, so this one times out. That shows
    // both that the state is shared and that the event resets itself.
    EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_TIMEOUT);
    HANDLE third =
        OpenEventA(EVENT_ALL_ACCESS, FALSE, "Scriptora FlarionSpool Host 140 Event: Shutdown");
    SetEvent(third);
    EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_OBJECT_0);
    for (HANDLE h : {created, opened, third}) CloseHandle(h);
    EXPECT_EQ(
        OpenEventA(EVENT_ALL_ACCESS, FALSE, "Scriptora FlarionSpool Host 140 Event: Shutdown"),
        nullptr);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              0);  // the FIFO went with the event
}

TEST(Wait, AnyOfSeveralObjects) {
    ScopedRuntimeFolder folder;
    HANDLE submit = CreateEventA(nullptr, FALSE, FALSE, "submit");
    HANDLE close_pending = CreateEventA(nullptr, FALSE, FALSE, "close pending");
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    // The position in this array is what a wait reports, as WAIT_OBJECT_0 plus the index.
    HANDLE both[] = {submit, close_pending};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20), WAIT_TIMEOUT);

    // Sets the second event only after 20 ms, so the wait below will normally have begun and must
    // be woken by it.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(close_pending);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
    setter.join();
    // Several signalled: the lowest index wins, the other stays set.
    SetEvent(submit);
    SetEvent(close_pending);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    // The wait before took only index 0, so the set of index 1 is still there to be found.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);

    // A mutex among them: free mutexes are taken.
    HANDLE mixed[] = {submit, mutex};
    // The submit event was cleared by an earlier wait, so the free mutex at index 1 is what
    // satisfies this one. The test thread then owns it and must release it.
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_OBJECT_0 + 1);
    ReleaseMutex(mutex);
    // Takes the mutex and ends while holding it, so the next wait reports index 1 counted from
    // WAIT_ABANDONED_0.
    std::thread([&] { WaitForSingleObject(mutex, 0); }).join();
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 100), WAIT_ABANDONED_0 + 1);
    ReleaseMutex(mutex);
    for (HANDLE h : {submit, close_pending, mutex}) CloseHandle(h);
}

TEST(Wait, Failures) {
    ScopedRuntimeFolder folder;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE section =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, nullptr);
    HANDLE bogus = reinterpret_cast<HANDLE>(std::intptr_t{0x7ff0});
    struct Case {
        const char* what;
        std::vector<HANDLE> handles;
        BOOL wait_all;
        DWORD error;
    };
    // A wait accepts at most 64 objects, so 65 copies of a valid handle fail by one. The mapping
    // is a valid handle too, but of a kind that cannot be waited for.
    const Case cases[] = {
        {"unknown handle", {event, bogus}, FALSE, ERROR_INVALID_HANDLE},
        {"mapping", {section}, FALSE, ERROR_INVALID_HANDLE},
        {"nothing", {}, FALSE, ERROR_INVALID_PARAMETER},
        {"too many", std::vector<HANDLE>(65, event), FALSE, ERROR_INVALID_PARAMETER},
        {"all at once", {event, event}, TRUE, ERROR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a timeout of 0 and an unset event, a case that was wrongly accepted would return
        // WAIT_TIMEOUT at once and not hang the test.
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(),
                                         c.wait_all, 0),
                  WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    // The handle is open but names a section, so each call must check the kind of object and not
    // just whether the handle exists.
    EXPECT_FALSE(SetEvent(section));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseMutex(event));
    CloseHandle(event);
    CloseHandle(section);
}

}  // namespace
