/*
 * Keeps one caret per thread as a plain record of owner, place, size and hide count; nothing here
 * draws it. Controls call takeCaret when they want it, placeCaretAfter as their text changes and
 * dropCaret when done, and threadCaret gives a snapshot to whoever needs to show it. The calls act
 * on the calling thread's caret only.
 */
#include "platform/ui/caret.h"

#include <algorithm>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

namespace {

struct Caret {
    HWND owner = nullptr;
    POINT position{0, 0};
    int width = 0;
    int height = 0;
    int hidden = 1;  // a new caret is hidden until shown once
};

// A thread's caret lives and dies with the thread, as the system's does.
thread_local Caret t_caret;

// A null window stands for whichever window has the caret.
bool owns(HWND window) {
    return t_caret.owner != nullptr && (window == nullptr || window == t_caret.owner);
}

BOOL failed() {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

}  // namespace

BOOL CreateCaret(HWND window, HBITMAP, int width, int height) {
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Replaces any caret the thread had, even another window's. The bitmap is ignored.
    t_caret = Caret{window, POINT{0, 0}, width, height, 1};
    return TRUE;
}

BOOL DestroyCaret() {
    if (t_caret.owner == nullptr) return failed();
    t_caret = Caret{};
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (t_caret.owner == nullptr) return failed();
    t_caret.position = POINT{x, y};
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    if (point == nullptr || t_caret.owner == nullptr) return failed();
    *point = t_caret.position;
    return TRUE;
}

BOOL ShowCaret(HWND window) {
    if (!owns(window)) return failed();
    // Hides add up but shows do not: after two shows on a new caret, a single hide still hides it.
    if (t_caret.hidden > 0) --t_caret.hidden;
    return TRUE;
}

BOOL HideCaret(HWND window) {
    if (!owns(window)) return failed();
    ++t_caret.hidden;
    return TRUE;
}

namespace platform::ui {

namespace {

// The width of `text` and the height of a line in the control's font.
SIZE measure(HWND hwnd, std::u16string_view text) {
    const gdi::UniqueDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return SIZE{0, 0};
    SelectObject(dc.get(), controlFont(hwnd));
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc.get(), text.data(), static_cast<int>(text.size()), &size);
    TEXTMETRICA metrics{};
    // The height comes from the font, so empty text, as takeCaret passes, still gives a full line.
    if (GetTextMetricsA(dc.get(), &metrics)) size.cy = metrics.tmHeight;
    return size;
}

}  // namespace

void takeCaret(HWND hwnd) {
    CreateCaret(hwnd, nullptr, 1, measure(hwnd, u"").cy);
    ShowCaret(hwnd);
}

void placeCaretAfter(HWND hwnd, std::u16string_view before, const RECT& text, bool multiline) {
    // A control that has lost the caret must not move the new owner's.
    if (t_caret.owner != hwnd || hwnd == nullptr) return;
    // For "ab\ncd" only "cd" is measured, and the one line break puts the caret one line height
    // below the top.
    const std::size_t line_start = multiline ? before.rfind(u'\n') : std::u16string_view::npos;
    const std::u16string_view last_line =
        line_start == std::u16string_view::npos ? before : before.substr(line_start + 1);
    const SIZE size = measure(hwnd, last_line);
    int y = text.top + (text.bottom - text.top - size.cy) / 2;  // one line, centred as drawn
    if (multiline) {
        const auto lines = std::count(before.begin(), before.end(), u'\n');
        y = text.top + static_cast<int>(lines) * size.cy;
    }
    SetCaretPos(text.left + size.cx, y);
}

void dropCaret(HWND hwnd) {
    // Another window may already have taken the caret; then it is left alone.
    if (t_caret.owner == hwnd && hwnd != nullptr) DestroyCaret();
}

CaretState threadCaret() {
    return CaretState{t_caret.owner, t_caret.position, t_caret.width, t_caret.height,
                      t_caret.owner != nullptr && t_caret.hidden == 0};
}

}  // namespace platform::ui
