#include "foundation/process_data_repository.h"

#include <mutex>
#include <new>

#include "platform/com/process_page.h"

namespace foundation {

// The shared table. It never leaves the process, so it has natural layout.
struct ProcessDataRepository::Page {
    std::recursive_mutex lock;
    INT attached = 0;
    IUnknown* negative[kNegativeSlots] = {};  // index -1 first
    INT positive_in_use = 1;                  // positive slots in use, plus one
    IUnknown* positive[kPositiveSlots] = {};  // index 1 first
};

ProcessDataRepository::ProcessDataRepository() {
    const auto prepare = [](void* memory) { new (memory) Page(); };
    m_page = static_cast<Page*>(platform::com::openProcessPage(sizeof(Page), prepare));
    if (!m_page) return;
    std::lock_guard lock(m_page->lock);
    ++m_page->attached;
}

ProcessDataRepository::~ProcessDataRepository() {
    if (!m_page) return;
    {
        std::lock_guard lock(m_page->lock);
        if (m_page->attached > 0) --m_page->attached;
    }
    // The last module out removes the table, under the page's own exclusion, so that a module
    // attaching at the same moment finds either the old table or a fresh one.
    platform::com::closeProcessPage([](void* memory) { static_cast<Page*>(memory)->~Page(); });
}

IUnknown** ProcessDataRepository::slot(INT index) {
    if (index < 0 && -static_cast<std::int64_t>(index) <= kNegativeSlots)
        return &m_page->negative[-index - 1];
    if (index > 0 && index <= kPositiveSlots && index < m_page->positive_in_use)
        return &m_page->positive[index - 1];
    return nullptr;
}

IUnknown* ProcessDataRepository::Get(INT index) {
    if (!m_page) return nullptr;
    std::lock_guard lock(m_page->lock);
    IUnknown** at = slot(index);
    if (!at || !*at) return nullptr;
    (*at)->AddRef();
    return *at;
}

IUnknown* ProcessDataRepository::Set(IUnknown* object, INT index) {
    if (!m_page) return nullptr;
    std::lock_guard lock(m_page->lock);
    IUnknown** at = slot(index);
    if (!at) return nullptr;
    if (object) object->AddRef();
    IUnknown* previous = *at;
    *at = object;
    return previous;
}

void ProcessDataRepository::EnterLock() {
    if (m_page) m_page->lock.lock();
}

void ProcessDataRepository::LeaveLock() {
    if (m_page) m_page->lock.unlock();
}

INT ProcessDataRepository::attachedModules() {
    if (!m_page) return 0;
    std::lock_guard lock(m_page->lock);
    return m_page->attached;
}

}  // namespace foundation
