#pragma once
// Internal helpers shared by every area of the library: the road of a public call, hook
// dispatch and slot normalisation.
#include <mutex>
#include <utility>

#include "drawkit/base.h"
#include "drawkit/hook_types.h"

namespace drawkit {

using Guard = std::lock_guard<std::recursive_mutex>;

// Hook of an id, or null when none is installed or hooks are bypassed.
inline void* hookFor(const DKPS* ps, int id) {
    if (ps->flags & DKF_NOHOOKS) return nullptr;
    return ps->hooks[dkHookSlot(id)];
}

// Offers an operation to its hook: when one is installed (and hooks are not bypassed) calls it
// with the context and the arguments, stores its answer and returns true. The hook is called
// through the function type of its id, the arguments converted to that type's parameters.
template <int Id, class... Args>
bool callHook(DKPS* ps, int& result, Args... args) {
    void* hook = hookFor(ps, Id);
    if (!hook) return false;
    result = reinterpret_cast<HookType<Id>>(hook)(ps, args...);
    return true;
}

// The same for operations without a result: the hook's answer is dropped.
template <int Id, class... Args>
bool callHookVoid(DKPS* ps, Args... args) {
    int ignored = 0;
    return callHook<Id>(ps, ignored, args...);
}

// Installs a hook of the library's own, typed as its id asks.
template <int Id>
void installHook(DKPS* ps, HookType<Id> hook) {
    ps->hooks[dkHookSlot(Id)] = reinterpret_cast<void*>(hook);
}

// Slot normalisation of the public attribute methods.
inline unsigned char fillSlot(const DKPS* ps, unsigned char slot) {
    return (slot == DKSLOT_FILL2 && (ps->flags & DKF_DUAL)) ? DKSLOT_FILL2 : DKSLOT_FILL;
}
inline unsigned char lineSlot(const DKPS* ps, unsigned char slot) {
    return (slot == DKSLOT_LINE2 && (ps->flags & DKF_DUAL)) ? DKSLOT_LINE2 : DKSLOT_LINE;
}
inline unsigned char colourSlot(const DKPS* ps, unsigned char slot) {
    if (slot == DKSLOT_FILL || slot == DKSLOT_LINE) return slot;
    if ((ps->flags & DKF_DUAL) && slot < DKSLOT_COUNT) return slot;
    return slot & 2;
}

inline DKLINE& lineRecord(DKATTRS* attrs, unsigned char line_slot) {
    return attrs->lines[line_slot - 2];
}

// Context creation and destruction (the constructor and destructor of CDKBASE use them).
[[nodiscard]] int contextCreate(DKPS** out, int dual, void* owner);
void contextDestroy(DKPS* ps, CDKBASE* owner);
// Association: builds the transforms, colour functions and default attributes.
[[nodiscard]] int associate(DKPS* ps);

}  // namespace drawkit
