#include "store.h"

#include <new>

#include "platform/registry/registry.h"

namespace platform::registry {

DWORD Store::transact(bool write, const std::function<DWORD()>& body) {
    std::lock_guard lock(m_mutex);
    if (m_depth == 0) {
        m_failed = false;
        try {
            begin(write);
        } catch (const StoreError&) {
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
    ++m_depth;
    DWORD result = ERROR_SUCCESS;
    try {
        result = body();
    } catch (const StoreError&) {
        m_failed = true;
        result = ERROR_REGISTRY_IO_FAILED;
    } catch (const std::bad_alloc&) {
        m_failed = true;
        result = ERROR_OUTOFMEMORY;
    }
    --m_depth;
    if (m_depth == 0) {
        const DWORD end = finish(true);
        if (result == ERROR_SUCCESS) result = end;
    }
    return result;
}

void Store::beginBatch() {
    m_mutex.lock();
    if (m_depth == 0) {
        m_failed = false;
        try {
            begin(true);
        } catch (const StoreError&) {
            m_failed = true;
        }
    }
    ++m_depth;
}

DWORD Store::endBatch(bool keep) {
    --m_depth;
    DWORD result = m_failed ? ERROR_REGISTRY_IO_FAILED : ERROR_SUCCESS;
    if (m_depth == 0) result = finish(keep);
    m_mutex.unlock();
    return result;
}

DWORD Store::finish(bool keep) {
    try {
        if (keep && !m_failed) {
            commit();
            return ERROR_SUCCESS;
        }
        rollback();
    } catch (const StoreError&) {
        try {
            rollback();
        } catch (const StoreError&) {
        }
        return ERROR_REGISTRY_IO_FAILED;
    }
    return m_failed ? ERROR_REGISTRY_IO_FAILED : ERROR_SUCCESS;
}

}  // namespace platform::registry
