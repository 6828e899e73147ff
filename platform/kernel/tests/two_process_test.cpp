// Named objects shared between two processes (the second one made by fork()).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/kernel.h"
#include "testing/runtime_folder.h"

namespace {

using testing_support::Child;
using testing_support::ScopedRuntimeFolder;
using testing_support::Signal;

constexpr char kArea[] = "Scriptora FlarionTZP140SubmitJobObject";
constexpr char kAreaMutex[] = "Scriptora FlarionTZP140SubmitJobMutex";
// The views below are mapped with length 0, which covers the whole section, so offset 32 and the
// bytes after it lie well inside these 1638.
constexpr DWORD kAreaSize = 1638;

// Creates the section, or opens it when the name exists; both give a handle, so only the last
// error tells them apart: ERROR_SUCCESS for a new section, ERROR_ALREADY_EXISTS for one already
// there. It is read straight after the call, before another call can replace it.
HANDLE createArea(DWORD* error) {
    HANDLE h =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kAreaSize, kArea);
    *error = GetLastError();
    return h;
}

TEST(TwoProcesses, CreateOrOpenSharesTheSectionAndItsMutex) {
    ScopedRuntimeFolder folder;
    // Both signals must exist before the child starts, because its lambda captures them by
    // reference.
    Signal written, done;
    Child child([&] {
        DWORD error = 0;
        HANDLE area = createArea(&error);
        HANDLE mutex = CreateMutexA(nullptr, FALSE, kAreaMutex);
        // The child has to be the creator, so an area that already exists is a failure here. The
        // lambda's result comes back through join(), and each failing step has its own number.
        if (area == nullptr || error != ERROR_SUCCESS || mutex == nullptr) return 1;
        auto* view = static_cast<char*>(MapViewOfFile(area, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 2;
        // Six bytes with the terminator, at offsets 32 to 37, written while the mutex is held.
        std::strcpy(view + 32, "PRINT");
        ReleaseMutex(mutex);
        written.notify();
        return done.wait() ? 0 : 3;  // hold the objects until the parent has looked
    });
    ASSERT_TRUE(written.wait());
    DWORD error = 0;
    HANDLE area = createArea(&error);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    // Opening never creates, so a handle here proves that the child's mutex was found by name.
    HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kAreaMutex);
    ASSERT_NE(mutex, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(area, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // The limit turns a mutex that is never released into a test failure instead of a hang.
    ASSERT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
    EXPECT_STREQ(view + 32, "PRINT");
    ReleaseMutex(mutex);
    // Must come before join(): the child stays in done.wait() until then.
    done.notify();
    EXPECT_EQ(child.join(), 0);
    UnmapViewOfFile(view);
    CloseHandle(area);
    CloseHandle(mutex);
}

TEST(TwoProcesses, TheLastHolderRemovesTheSection) {
    ScopedRuntimeFolder folder;
    DWORD error = 0;
    HANDLE area = createArea(&error);
    ASSERT_EQ(error, ERROR_SUCCESS);
    auto* view = static_cast<char*>(MapViewOfFile(area, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // A marker that the holder below reads back and returns as its result.
    view[0] = 7;

    // A holder that comes and goes leaves the section alone.
    Child visitor([&] {
        DWORD e = 0;
        HANDLE h = createArea(&e);
        // The close is part of the result: the visitor passes only if it opened the existing
        // section and also let go of it.
        return h != nullptr && e == ERROR_ALREADY_EXISTS && CloseHandle(h) ? 0 : 1;
    });
    EXPECT_EQ(visitor.join(), 0);
    HANDLE again = createArea(&error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    CloseHandle(again);

    // The parent lets go while a child holds it: the child's holding keeps it, and the child
    // (the last holder) removes it when it ends.
    Signal opened, release;
    Child holder([&] {
        DWORD e = 0;
        HANDLE h = createArea(&e);
        auto* v = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        // Sent only after the child has its handle and view, so the parent cannot let go before
        // the child holds the section.
        opened.notify();
        if (!release.wait()) return 1;
        // Read after the parent has closed its view and handle, so the 7 shows that the contents
        // outlived the process that wrote them.
        const int seen = v[0];
        UnmapViewOfFile(v);
        CloseHandle(h);
        return seen;
    });
    ASSERT_TRUE(opened.wait());
    UnmapViewOfFile(view);
    CloseHandle(area);
    HANDLE still_there = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kArea);
    EXPECT_NE(still_there, nullptr);
    // This handle makes the parent a holder again; it has to be closed before the release, or the
    // child would not be the last one.
    CloseHandle(still_there);
    release.notify();
    EXPECT_EQ(holder.join(), 7);
    // An open that finds nothing creates nothing, so the null result means the name is gone. The
    // error must be read directly after it.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kArea), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(TwoProcesses, ObjectsLeftByAKilledProcessAreReplaced) {
    ScopedRuntimeFolder folder;
    constexpr char kEvent[] = "Scriptora FlarionSpool Host 140 Event: Shutdown";
    Signal opened;
    Child victim([&] {
        DWORD e = 0;
        HANDLE h = createArea(&e);
        static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0))[0] = 9;
        // Manual-reset and already set, the opposite of the event created after the kill, so a
        // leftover state would show.
        CreateEventA(nullptr, TRUE, TRUE, kEvent);
        opened.notify();
        // The child never ends by itself, so the kill finds it with its objects still open. The
        // unreachable return gives the lambda its int result.
        for (;;) Sleep(1000);
        return 0;
    });
    ASSERT_TRUE(opened.wait());
    victim.kill();
    // Its files are still there, but nobody holds them: the next caller starts afresh.
    DWORD error = 0;
    HANDLE area = createArea(&error);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(error, ERROR_SUCCESS);
    auto* view = static_cast<char*>(MapViewOfFile(area, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // The victim wrote 9 here; 0 shows a new section rather than the old contents.
    EXPECT_EQ(view[0], 0);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, kEvent);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // A zero time-out only polls. The old event was set and would have answered WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // The section, the event and the event's FIFO; nothing of the dead process's objects.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              3);
    UnmapViewOfFile(view);
    CloseHandle(area);
    CloseHandle(event);
}

TEST(TwoProcesses, AMutexHeldByAKilledProcessPassesAsAbandoned) {
    ScopedRuntimeFolder folder;
    // Created without an owner, so the child's zero time-out wait can take it at once.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kAreaMutex);
    ASSERT_NE(mutex, nullptr);
    Signal owned;
    Child owner([&] {
        HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kAreaMutex);
        if (WaitForSingleObject(m, 0) != WAIT_OBJECT_0) return 1;
        owned.notify();
        for (;;) Sleep(1000);
        return 0;
    });
    ASSERT_TRUE(owned.wait());
    // Checked before the kill: the time-out proves that the child really owns the mutex.
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    owner.kill();
    // WAIT_ABANDONED also hands over ownership, which is why the release that follows must
    // succeed.
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(TwoProcesses, AMutexSerialisesTheProcesses) {
    ScopedRuntimeFolder folder;
    // Owned by the parent from its creation, before the child exists, so the child's first wait
    // cannot succeed.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kAreaMutex);
    ASSERT_NE(mutex, nullptr);
    // The parent lets go only once the child has seen the mutex held, so a slow start of the child
    // on a busy machine cannot let it find the mutex already free.
    Signal refused;
    Child waiter([&] {
        HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kAreaMutex);
        if (WaitForSingleObject(m, 30) != WAIT_TIMEOUT) return 1;
        refused.notify();
        // The same handle is waited on again: the earlier time-out took nothing, and this wait
        // ends once the parent releases.
        if (WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 2;
        return ReleaseMutex(m) ? 0 : 3;
    });
    ASSERT_TRUE(refused.wait());
    ReleaseMutex(mutex);
    EXPECT_EQ(waiter.join(), 0);
    CloseHandle(mutex);
}

TEST(TwoProcesses, WaitingOnTwoEventsWithATimeOut) {
    ScopedRuntimeFolder folder;
    HANDLE submit =
        CreateEventA(nullptr, FALSE, FALSE, "Scriptora FlarionJobSubmitPrintProcessEvent");
    HANDLE close_pending =
        CreateEventA(nullptr, FALSE, FALSE, "Scriptora FlarionSpool Host 140 Event: Close pending");
    HANDLE both[] = {submit, close_pending};
    // Neither event is set yet, so the wait must run out its 30 ms.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30), WAIT_TIMEOUT);

    Child client([] {
        HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE,
                              "Scriptora FlarionSpool Host 140 Event: Close pending");
        // Gives the parent time to enter its wait, so the event normally arrives while it is
        // blocked; a later start of the wait passes too, as the event stays set.
        Sleep(30);
        return e != nullptr && SetEvent(e) ? 0 : 1;
    });
    // The result carries the array index of the event that ended the wait: close_pending is at
    // index 1, hence WAIT_OBJECT_0 + 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(client.join(), 0);
    // Auto-reset: the wait consumed it.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);

    // Set while nobody waits, it stays set for the next wait in the other process.
    SetEvent(submit);
    Child taker([] {
        HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, "Scriptora FlarionJobSubmitPrintProcessEvent");
        return WaitForSingleObject(e, 0) == WAIT_OBJECT_0 ? 0 : 1;
    });
    EXPECT_EQ(taker.join(), 0);
    // The taker's successful wait reset the event for both processes, so the parent finds it
    // unset.
    EXPECT_EQ(WaitForSingleObject(submit, 0), WAIT_TIMEOUT);
    CloseHandle(submit);
    CloseHandle(close_pending);
}

}  // namespace
