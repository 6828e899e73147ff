/*
 * Keeps each thread's last common dialog error for CommDlgExtendedError, set by commonDialogFails.
 */
#include "platform/ui/common_dialog.h"

namespace {
thread_local DWORD t_dialog_error = 0;
}

DWORD CommDlgExtendedError() { return t_dialog_error; }

namespace platform::ui {

BOOL commonDialogFails(DWORD error) {
    t_dialog_error = error;
    return FALSE;
}

}  // namespace platform::ui
