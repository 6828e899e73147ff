// Enabled state, keyboard focus, mouse capture and activation.
#include "focus.h"

#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "published.h"
#include "remote.h"
#include "window_table.h"

namespace platform::window {

namespace {

// Shared by every thread of the process, unlike focus, activation and capture, which sit in the
// input of each thread's queue. The lock covers only this handle.
struct Foreground {
    std::mutex lock;
    HWND hwnd = nullptr;
};

void setForeground(HWND hwnd) {
    auto& foreground = perProcess<Foreground>();
    std::lock_guard guard(foreground.lock);
    foreground.hwnd = hwnd;
}

// Whether `hwnd` is `window` or one of its descendants.
bool within(HWND hwnd, HWND window) {
    // IsChild is false for a window and itself, hence the separate comparison.
    return hwnd != nullptr && (hwnd == window || IsChild(window, hwnd));
}

// Focus, capture and activation can only be taken by the thread that made the window. A window of
// another thread gives null with ERROR_ACCESS_DENIED.
std::shared_ptr<WindowRecord> ownWindow(HWND hwnd) {
    auto record = localWindow(hwnd);
    if (record && !ownThread(*record)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return record;
}

}  // namespace

HWND foregroundWindow() {
    auto& foreground = perProcess<Foreground>();
    std::lock_guard guard(foreground.lock);
    return foreground.hwnd;
}

void leaveHidden(const WindowRecord& record) {
    const InputFocus input = record.queue->input();
    // SetFocus and SetActiveWindow work on the calling thread's queue, so for another thread's
    // window the owning queue is edited directly and no messages are sent.
    if (!ownThread(record)) {
        InputFocus changed = input;
        if (within(input.focus, record.hwnd)) changed.focus = nullptr;
        if (input.active == record.hwnd) changed.active = nullptr;
        record.queue->setInput(changed);
        return;
    }
    // The focus goes first. If the activation then passes to the owner, SetActiveWindow gives the
    // owner the focus in its last step.
    if (within(input.focus, record.hwnd)) SetFocus(nullptr);
    if (input.active == record.hwnd) {
        // For a top-level window the parent field holds its owner. A hidden owner is passed over
        // and the thread is left with no active window.
        const HWND owner = record.top_level ? record.parent : nullptr;
        SetActiveWindow(owner && IsWindowVisible(owner) ? owner : nullptr);
    }
}

// Compares exact handles only, so a descendant holding the focus keeps it until it is forgotten
// itself.
void forgetInputOf(const WindowRecord& record) {
    InputFocus input = record.queue->input();
    if (input.focus == record.hwnd) input.focus = nullptr;
    if (input.active == record.hwnd) input.active = nullptr;
    if (input.capture == record.hwnd) input.capture = nullptr;
    record.queue->setInput(input);
    auto& foreground = perProcess<Foreground>();
    std::lock_guard guard(foreground.lock);
    // Compared and cleared under one lock, so a foreground window set meanwhile by another thread
    // is not wiped out.
    if (foreground.hwnd == record.hwnd) foreground.hwnd = nullptr;
}

}  // namespace platform::window

using namespace platform::window;

BOOL IsWindowEnabled(HWND hwnd) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    std::lock_guard guard(record->lock);
    return (record->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call succeeded; an
// unknown handle also gives FALSE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    bool was_disabled = false;
    {
        // The lock ends with this block because the WM_ENABLE handler may call IsWindowEnabled,
        // which takes it again.
        std::lock_guard guard(record->lock);
        was_disabled = (record->style & WS_DISABLED) != 0;
        if (enable)
            record->style &= ~WS_DISABLED;
        else
            record->style |= WS_DISABLED;
    }
    republishWindow(*record);
    // Both sides mean disabled, before and after. Enabling an enabled window compares false with
    // false, so it returns FALSE here and sends no WM_ENABLE.
    if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
    if (!enable) {
        const InputFocus input = record->queue->input();
        // A disabled window may not keep the focus, even through a child. It is taken away before
        // WM_ENABLE is sent.
        if (within(input.focus, hwnd)) {
            if (ownThread(*record)) {
                SetFocus(nullptr);
            } else {
                InputFocus changed = input;
                changed.focus = nullptr;
                record->queue->setInput(changed);
            }
        }
    }
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled ? TRUE : FALSE;
}

// Returns the focus as it was on entry, or null when the window is refused. Activating the root
// comes first, then the focus is stored, then the messages go out, so a handler that calls
// GetFocus already sees the new window.
HWND SetFocus(HWND hwnd) {
    const auto queue = currentQueue();
    const HWND old = queue->input().focus;
    if (hwnd != nullptr) {
        const auto record = ownWindow(hwnd);
        if (!record || threadless(*record)) return nullptr;
        if (!IsWindowEnabled(hwnd)) return nullptr;
        if (hwnd == old) return old;
        const HWND root = GetAncestor(hwnd, GA_ROOT);
        // Focus in a child needs its top-level window active. This call runs window procedures,
        // which may themselves move the focus or the activation.
        if (root != nullptr && root != queue->input().active) SetActiveWindow(root);
    }
    const HWND before = queue->input().focus;  // activation may have moved it
    // Read again after the activation: setInput replaces the whole record, and an older copy would
    // undo the new active window.
    InputFocus input = queue->input();
    input.focus = hwnd;
    queue->setInput(input);
    // If activation already put the focus on this window, before equals hwnd and neither message
    // is repeated.
    if (before != nullptr && before != hwnd && IsWindow(before))
        SendMessageA(before, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd != nullptr && hwnd != before)
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(before), 0);
    return old;
}

HWND GetFocus() { return currentQueue()->input().focus; }

HWND SetCapture(HWND hwnd) {
    const auto queue = currentQueue();
    const HWND old = queue->input().capture;
    // Null does not release the capture; it returns null and changes nothing. ReleaseCapture is
    // the way to drop it.
    if (hwnd == nullptr || !ownWindow(hwnd)) return nullptr;
    InputFocus input = queue->input();
    input.capture = hwnd;
    queue->setInput(input);
    // Capturing again with the same window is silent. The loser learns the new holder from lParam.
    if (old != nullptr && old != hwnd)
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

HWND GetCapture() { return currentQueue()->input().capture; }

BOOL ReleaseCapture() {
    const auto queue = currentQueue();
    InputFocus input = queue->input();
    const HWND old = input.capture;
    // Cleared before the message is sent, so GetCapture answers null inside the WM_CAPTURECHANGED
    // handler.
    input.capture = nullptr;
    queue->setInput(input);
    if (old != nullptr) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// Activates the top-level window that hwnd belongs to and makes it the process's foreground
// window. State is stored before any message, the old window is told before the new one, and the
// focus is settled last.
HWND SetActiveWindow(HWND hwnd) {
    const auto queue = currentQueue();
    const HWND old = queue->input().active;
    if (hwnd != nullptr) {
        const auto record = ownWindow(hwnd);
        if (!record || threadless(*record)) return nullptr;
        // A child stands for its root, so the comparison below finds nothing to do when its root
        // is already active.
        hwnd = GetAncestor(hwnd, GA_ROOT);
    }
    if (hwnd == old) return old;
    InputFocus input = queue->input();
    input.active = hwnd;
    queue->setInput(input);
    setForeground(hwnd);
    if (old != nullptr && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    }
    if (hwnd == nullptr) {
        // With nothing active, a focus left inside the old window is dropped too.
        if (within(queue->input().focus, old)) SetFocus(nullptr);
        return old;
    }
    SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    // The newly active window takes the focus unless its procedure gave it to one of its own.
    if (queue->input().active == hwnd && !within(queue->input().focus, hwnd)) SetFocus(hwnd);
    return old;
}

HWND GetActiveWindow() { return currentQueue()->input().active; }

HWND GetForegroundWindow() {
    const HWND hwnd = foregroundWindow();
    // The stored handle may outlive its window, so it is answered only while the window table
    // still knows it.
    return hwnd && WindowState::get().find(hwnd) ? hwnd : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // A window of another process: its own thread makes it the foreground window.
    if (hwnd && !WindowState::get().find(hwnd)) {
        // The result only says that the request was posted, not that the window has come to the
        // front.
        return postRemote(hwnd, kMessageForegroundRequest, 0, 0) == 0 ? TRUE : FALSE;
    }
    const auto record = localWindow(hwnd);
    if (!record || threadless(*record)) return FALSE;
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (ownThread(*record)) {
        SetActiveWindow(root);
        return TRUE;
    }
    // Another thread's window becomes its thread's active one without messages.
    InputFocus input = record->queue->input();
    input.active = root;
    record->queue->setInput(input);
    setForeground(root);
    return TRUE;
}
