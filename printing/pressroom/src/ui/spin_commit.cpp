// Committing the focused spin field before a page applies.
#include "ui/spin_commit.h"

#include "platform/window/window.h"
#include "pressroom/widgetkit.h"

namespace pressroom {

BOOL CommitFocusedSpin(CWnd& page) {
    HWND focus = ::GetFocus();
    if (focus == nullptr || !::IsWindowVisible(focus) || !::IsWindowEnabled(focus)) return FALSE;
    // FromHandlePermanent makes no temporary wrapper, so a focused window without its own CWnd
    // object gives null and the cast fails harmlessly.
    auto* spin = dynamic_cast<WSpinCtrl*>(CWnd::FromHandlePermanent(focus));
    if (spin == nullptr) return FALSE;
    // The commit comes before the notification, so a page handler reading the field sees the new
    // value.
    spin->CommitText();
    page.SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(::GetDlgCtrlID(focus)), 3),
                     reinterpret_cast<LPARAM>(focus));
    return TRUE;
}

}  // namespace pressroom
