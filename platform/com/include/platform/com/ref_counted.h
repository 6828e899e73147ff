#pragma once
// The reference count of one of our own COM objects: `class Thing : public RefCounted<IThing>`
// gives Thing the interfaces it lists and their AddRef and Release, so no object writes its own
// pair. The count may be taken and dropped on any thread; the object deletes itself once, at the
// Release that drops the count to zero.
#include <atomic>
#include <utility>

namespace platform::com {

// `First` fixes the count's type by its AddRef (ULONG for IUnknown; some of the system's own
// interfaces count in a signed 32-bit integer). Every interface listed shares the one count.
template <class First, class... More>
class RefCounted : public First, public More... {
public:
    using Count = decltype(std::declval<First&>().AddRef());

    Count AddRef() override { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    Count Release() override {
        // acq_rel: the deleting thread sees every other holder's writes to the object.
        const Count left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    // The creator holds the first reference, unless the object's interface has its caller take
    // the first one with AddRef (`references` 0).
    explicit RefCounted(Count references = 1) : m_references(references) {}
    virtual ~RefCounted() = default;

private:
    std::atomic<Count> m_references;
};

}  // namespace platform::com
