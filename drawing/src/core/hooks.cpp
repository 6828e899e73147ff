// Hook installation, the abort callback and the owner of a context.
#include "core/object.h"
#include "drawkit/memory.h"

using drawkit::Guard;

namespace {
// Takes the place of a null callback in AppQueryAbortSetFunc, so clearing the callback there
// leaves something callable for AppQueryAbortCall.
int neverAbort(void*) { return 0; }
}  // namespace

void CDKBASE::_InFuncsSet(void** functions, unsigned short* ids, unsigned short count) {
    Guard guard(m_lock);
    if (!m_ps || !functions || !ids) return;
    for (unsigned short i = 0; i < count; ++i) {
        // Ids count from 1. One outside 1..DKINFUNC_COUNT is skipped and the rest of the list is
        // still installed.
        if (ids[i] < 1 || ids[i] > DKINFUNC_COUNT) continue;
        m_ps->hooks[dkHookSlot(ids[i])] = functions[i];
    }
}

void CDKBASE::AppQueryAbortSetFunc(DKABORTPROC callback) {
    Guard guard(m_lock);
    if (m_ps) m_ps->abort_proc = callback ? callback : neverAbort;
}

int CDKBASE::AppQueryAbortCall() {
    Guard guard(m_lock);
    // An object that is not ready answers 0, the same as neverAbort.
    if (m_valid != DKOK) return 0;
    return m_ps->abort_proc(this);
}

void* dkQueryClassPtr(void* context) {
    return context ? static_cast<DKPS*>(context)->owner : nullptr;
}
