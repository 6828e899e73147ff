#pragma once
// Owners of the kernel objects the job server opens: handles and mapped views.
#include "platform/base/unique_handle.h"
#include "platform/kernel/kernel.h"

namespace spoolhost {

struct KernelHandleTraits {
    static HANDLE empty() { return nullptr; }
    static void close(HANDLE handle) { CloseHandle(handle); }
};
using KernelHandle = platform::UniqueHandle<KernelHandleTraits>;

struct MappedViewTraits {
    static void* empty() { return nullptr; }
    static void close(void* view) { UnmapViewOfFile(view); }
};
using MappedView = platform::UniqueHandle<MappedViewTraits>;

}  // namespace spoolhost
