#pragma once
// CTZCriticalSection: a recursive lock that a module keeps for the life of the module, such as
// the object broker's lock around its cached class objects. Usable with std::lock_guard.
#include <mutex>

namespace foundation {

class CTZCriticalSection {
public:
    CTZCriticalSection() = default;
    CTZCriticalSection(const CTZCriticalSection&) = delete;
    CTZCriticalSection& operator=(const CTZCriticalSection&) = delete;
    virtual ~CTZCriticalSection() = default;

    void lock() { m_section.lock(); }
    void unlock() { m_section.unlock(); }

private:
    std::recursive_mutex m_section;
};

}  // namespace foundation
