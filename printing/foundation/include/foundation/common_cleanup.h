#pragma once
// TzobCommonCleanup: a module's exit cleanup, built last when the module loads and so destroyed
// first when it unloads (at process exit at the latest). It deletes the object a module shares
// through the object broker, when one was registered.
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace foundation {

class TzobCommonCleanup {
public:
    TzobCommonCleanup() = default;
    TzobCommonCleanup(const TzobCommonCleanup&) = delete;
    TzobCommonCleanup& operator=(const TzobCommonCleanup&) = delete;
    // Releases the shared object's reference.
    virtual ~TzobCommonCleanup();

    // Takes one reference of `object` (null: none); an object registered before is released.
    void RegisterSharedObject(IUnknown* object);
    IUnknown* SharedObject() const { return m_shared.get(); }

private:
    platform::com::ComPtr<IUnknown> m_shared;
};

}  // namespace foundation
