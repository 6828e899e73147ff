#pragma once
// The caret: one per thread, owned by a window, placed in that window's client coordinates. The
// edit control that has the focus keeps it at its insertion point; others (a pop-up that opens at
// the insertion point) read it back. Nothing is drawn: the caret is state a test can read.
#include "platform/base/geometry.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/ui/export.h"

// Replaces the thread's caret by a new one of `width` by `height` pixels owned by `window`,
// hidden, at (0, 0). The bitmap is not used (every caret is a solid block here).
PLATFORM_UI_EXPORT BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
// FALSE when the thread has no caret.
PLATFORM_UI_EXPORT BOOL DestroyCaret();
PLATFORM_UI_EXPORT BOOL SetCaretPos(int x, int y);
PLATFORM_UI_EXPORT BOOL GetCaretPos(POINT* point);
// Each HideCaret needs a ShowCaret before the caret shows; FALSE when `window` (null: any) does
// not own the thread's caret.
PLATFORM_UI_EXPORT BOOL ShowCaret(HWND window);
PLATFORM_UI_EXPORT BOOL HideCaret(HWND window);

namespace platform::ui {

// The thread's caret as a test sees it: its owner (null without one), whether it shows.
struct CaretState {
    HWND owner = nullptr;
    POINT position{0, 0};
    int width = 0;
    int height = 0;
    bool visible = false;
};
PLATFORM_UI_EXPORT CaretState threadCaret();

}  // namespace platform::ui
