#pragma once
// What the common dialogs (file, print) share: their extended errors.
#include "platform/base/types.h"
#include "platform/ui/export.h"

inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;

// The error of the calling thread's last common dialog, 0 when it succeeded or was cancelled.
PLATFORM_UI_EXPORT DWORD CommDlgExtendedError();

namespace platform::ui {

// Sets what CommDlgExtendedError answers on the calling thread; answers FALSE, so that a
// dialog can end with `return commonDialogFails(error);`.
PLATFORM_UI_EXPORT BOOL commonDialogFails(DWORD error);

}  // namespace platform::ui
