#pragma once
// Critical sections: recursive locks private to one process.
#include <memory>
#include <mutex>

#include "platform/base/types.h"
#include "platform/kernel/export.h"

// Initialised by InitializeCriticalSection, unusable after DeleteCriticalSection.
struct CRITICAL_SECTION {
    std::unique_ptr<std::recursive_mutex> m_lock;
};

PLATFORM_KERNEL_EXPORT void InitializeCriticalSection(CRITICAL_SECTION* section);
PLATFORM_KERNEL_EXPORT void DeleteCriticalSection(CRITICAL_SECTION* section);
PLATFORM_KERNEL_EXPORT void EnterCriticalSection(CRITICAL_SECTION* section);
PLATFORM_KERNEL_EXPORT BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
PLATFORM_KERNEL_EXPORT void LeaveCriticalSection(CRITICAL_SECTION* section);
