/*
 * Backs each critical section with a recursive mutex on the heap that exists only between
 * initialisation and deletion, so the other three calls must fall between those two.
 */
#include "platform/kernel/critical_section.h"

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    section->m_lock = std::make_unique<std::recursive_mutex>();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) { section->m_lock.reset(); }

void EnterCriticalSection(CRITICAL_SECTION* section) { section->m_lock->lock(); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return section->m_lock->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { section->m_lock->unlock(); }
