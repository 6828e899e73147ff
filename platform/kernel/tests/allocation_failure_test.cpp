// The kernel's C entries under failing allocations: every allocation a call makes is made to fail
// in turn, and each time the call answers its failure value with ERROR_NOT_ENOUGH_MEMORY (or
// succeeds) instead of letting an exception out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "failing_allocations.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/file.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/sync.h"
#include "testing/runtime_folder.h"

namespace {

struct EntryCase {
    const char* name;
    // Makes the call; answers the handle (or view) it made, or its failure value.
    std::function<void*()> call;
    void* failure;
    std::function<void(void*)> release;
};

TEST(KernelEntries, AnswerNotEnoughMemoryWhenAnAllocationFails) {
    testing_support::ScopedRuntimeFolder folder;
    const std::string file = (folder.path() / "entry-file").string();
    HANDLE section =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(section, nullptr);
    const auto closeHandle = [](void* h) { CloseHandle(static_cast<HANDLE>(h)); };
    const EntryCase cases[] = {
        {"CreateEventA", [] { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }, nullptr,
         closeHandle},
        {"CreateEventA named", [] { return CreateEventA(nullptr, TRUE, FALSE, "alloc-event"); },
         nullptr, closeHandle},
        {"CreateMutexA", [] { return CreateMutexA(nullptr, FALSE, nullptr); }, nullptr,
         closeHandle},
        {"CreateMutexA named", [] { return CreateMutexA(nullptr, TRUE, "alloc-mutex"); }, nullptr,
         closeHandle},
        {"CreateFileMappingA named",
         [] {
             return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                       "alloc-map");
         },
         nullptr, closeHandle},
        {"MapViewOfFile", [&] { return MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0); }, nullptr,
         [](void* view) { UnmapViewOfFile(view); }},
        {"CreateFileA",
         [&] {
             return CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                0, nullptr);
         },
         INVALID_HANDLE_VALUE, closeHandle},
    };
    for (const EntryCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        int failures_seen = 0;
        for (long before = 0;; ++before) {
            SetLastError(ERROR_SUCCESS);
            testing_support::failAllocationAfter(before);
            void* result = nullptr;
            EXPECT_NO_THROW(result = entry.call());
            const bool injected = testing_support::allocationFailed();
            if (result != entry.failure) {
                entry.release(result);
                if (!injected) break;  // every allocation of the call has had its turn
                continue;
            }
            ++failures_seen;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY))
                << "allocation " << before;
            ASSERT_LT(before, 1000) << "the call never succeeds";
        }
        EXPECT_GT(failures_seen, 0);  // the call allocates, so some run failed
    }
    CloseHandle(section);
}

}  // namespace
