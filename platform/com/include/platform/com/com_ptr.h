#pragma once
// One reference to a COM object, released when its owner goes: every AddRef has its Release on
// every path without a hand-written pair.
#include <cstddef>
#include <utility>

#include "platform/com/unknown.h"

namespace platform::com {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // A reference of its own to `object` (AddRef).
    explicit ComPtr(T* object) : m_object(object) {
        if (m_object != nullptr) m_object->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_object) {}
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller holds already (no AddRef).
    static ComPtr adopt(T* object) {
        ComPtr owner;
        owner.m_object = object;
        return owner;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(std::nullptr_t) const { return m_object == nullptr; }
    bool operator==(const ComPtr& other) const { return m_object == other.m_object; }

    // Releases the reference held and answers the slot an out-parameter fills with a new one.
    T** put() {
        reset();
        return &m_object;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    // Hands the reference to the caller.
    T* detach() { return std::exchange(m_object, nullptr); }
    void reset() {
        if (T* object = std::exchange(m_object, nullptr)) object->Release();
    }

private:
    T* m_object = nullptr;
};

}  // namespace platform::com
