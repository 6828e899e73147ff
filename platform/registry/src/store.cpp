/*
 * Runs registry work as nested levels of a single transaction: m_depth counts the levels, and
 * m_failure keeps a store or allocation failure until the outermost one ends. transact() wraps one
 * body, while beginBatch() and endBatch() must pair up on the same thread, because the mutex stays
 * locked between them. The level that brings the depth back to zero calls finish(), which commits
 * or rolls back.
 */
#include "store.h"

#include <new>

#include "platform/registry/registry.h"

namespace platform::registry {

DWORD Store::transact(bool write, const std::function<DWORD()>& body) {
    std::lock_guard lock(m_mutex);
    if (m_depth == 0) {
        m_failure = ERROR_SUCCESS;
        try {
            begin(write);
        } catch (const StoreError&) {
            return ERROR_REGISTRY_IO_FAILED;
        } catch (const std::bad_alloc&) {
            return ERROR_OUTOFMEMORY;
        }
    }
    ++m_depth;
    DWORD result = ERROR_SUCCESS;
    try {
        result = body();
    } catch (const StoreError&) {
        m_failure = result = ERROR_REGISTRY_IO_FAILED;
    } catch (const std::bad_alloc&) {
        m_failure = result = ERROR_OUTOFMEMORY;
    }
    --m_depth;
    if (m_depth == 0) {
        // A Win32 error returned by body() still commits; only a failure recorded in m_failure
        // makes finish(true) roll back.
        const DWORD end = finish(true);
        if (result == ERROR_SUCCESS) result = end;
    }
    return result;
}

void Store::beginBatch() {
    m_mutex.lock();
    if (m_depth == 0) {
        m_failure = ERROR_SUCCESS;
        try {
            begin(true);
        } catch (const StoreError&) {
            // Nothing can be returned here, so endBatch() reports it.
            m_failure = ERROR_REGISTRY_IO_FAILED;
        } catch (const std::bad_alloc&) {
            m_failure = ERROR_OUTOFMEMORY;
        }
    }
    ++m_depth;
}

DWORD Store::endBatch(bool keep) {
    --m_depth;
    DWORD result = m_failure;
    if (m_depth == 0) result = finish(keep);
    m_mutex.unlock();
    return result;
}

DWORD Store::finish(bool keep) {
    try {
        if (keep && m_failure == ERROR_SUCCESS) {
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
    } catch (const std::bad_alloc&) {
        try {
            rollback();
        } catch (const StoreError&) {
        } catch (const std::bad_alloc&) {
        }
        return ERROR_OUTOFMEMORY;
    }
    return m_failure;
}

}  // namespace platform::registry
