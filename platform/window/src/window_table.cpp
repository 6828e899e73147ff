// Window classes, window records and the calls that read or change them.
#include "window_table.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "focus.h"
#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/handles.h"
#include "platform/window/system_metrics.h"
#include "published.h"
#include "remote.h"
#include "shared_file.h"

namespace platform::window {

// Keeps the process's window classes and windows, and creates, changes, finds and destroys windows
// through them. WindowState guards both tables with one lock, while a record has its own lock for
// its fields. CreateWindowExA enters a record before it sends the first message, and DestroyWindow
// sends the last one before `forget` takes the record out, so handlers can use the handle.
// Top-level windows are also published to other processes, and calls such as FindWindowA fall back
// on published data when the local table has no match. Class names compare without regard to ASCII
// case, titles exactly.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

WindowState& WindowState::get() { return perProcess<WindowState>(); }

// The returned pointer keeps the record alive even if another thread removes the window meanwhile.
// A miss sets no error; localWindow does that.
std::shared_ptr<WindowRecord> WindowState::find(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const auto it = m_windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == m_windows.end() ? nullptr : it->second;
}

void WindowState::add(std::shared_ptr<WindowRecord> record) {
    std::lock_guard guard(m_lock);
    m_windows.emplace(reinterpret_cast<std::uintptr_t>(record->hwnd), std::move(record));
}

void WindowState::remove(HWND hwnd) {
    std::lock_guard guard(m_lock);
    m_windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
}

// Returns a copy, so callers can send messages or destroy windows while they go through it. A
// record in it may have left the table by then.
std::vector<std::shared_ptr<WindowRecord>> WindowState::all() {
    std::lock_guard guard(m_lock);
    std::vector<std::shared_ptr<WindowRecord>> out;
    for (const auto& [id, record] : m_windows) out.push_back(record);
    return out;
}

// The caller must hold m_lock, as siblings and placeAfter do. `of` serves only as a pattern and
// need not be in the table; if it is, it appears in the result.
std::vector<std::shared_ptr<WindowRecord>> WindowState::sortedSiblings(const WindowRecord& of) {
    std::vector<std::shared_ptr<WindowRecord>> out;
    for (const auto& [id, record] : m_windows) {
        if (of.top_level ? record->top_level : (!record->top_level && record->parent == of.parent))
            out.push_back(record);
    }
    // Front to back: topmost windows first, then the smaller z. A topmost window with z 9 comes
    // before an ordinary one with z -3, and that one before z 5.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const bool a_topmost = (a->ex_style & WS_EX_TOPMOST) != 0;
        const bool b_topmost = (b->ex_style & WS_EX_TOPMOST) != 0;
        if (a_topmost != b_topmost) return a_topmost;
        return a->z < b->z;
    });
    return out;
}

std::vector<std::shared_ptr<WindowRecord>> WindowState::siblings(const WindowRecord& of) {
    std::lock_guard guard(m_lock);
    return sortedSiblings(of);
}

std::vector<std::shared_ptr<WindowRecord>> WindowState::children(HWND parent) {
    WindowRecord probe;
    probe.parent = parent;
    // The desktop's children are the top-level windows, whatever their own parent field says.
    // GetDesktopWindow is called before siblings takes m_lock, because making the desktop adds a
    // record under that same lock.
    probe.top_level = parent != nullptr && parent == GetDesktopWindow();
    return siblings(probe);
}

// The counter only goes down, so the new z lies below those given so far: from 0 the first window
// gets -1, the next -2.
void WindowState::placeTop(WindowRecord& record) {
    std::lock_guard guard(m_lock);
    record.z = --m_next_top;
}

void WindowState::placeBottom(WindowRecord& record) {
    std::lock_guard guard(m_lock);
    record.z = ++m_next_bottom;
}

void WindowState::placeAfter(WindowRecord& record, const WindowRecord& after) {
    std::lock_guard guard(m_lock);
    // Renumber the siblings in their new order; the counters stay outside the used range.
    auto order = sortedSiblings(record);
    // Taken out first, or the loop would number it a second time at its old place.
    std::erase_if(order, [&](const auto& r) { return r.get() == &record; });
    // With the counter at -3 and siblings A and B, placing the record after A gives A -2, the
    // record -1 and B 0. If `after` is not among the siblings, the record keeps its z.
    std::int64_t z = m_next_top;
    for (const auto& r : order) {
        r->z = ++z;
        if (r.get() == &after) record.z = ++z;
    }
    // Otherwise the next placeBottom could land in the middle of the new numbers.
    if (z > m_next_bottom) m_next_bottom = z;
}

bool WindowState::addClass(ClassRecord record) {
    std::lock_guard guard(m_lock);
    for (const auto& known : m_classes)
        if (sameText(known.name, record.name)) return false;
    m_classes.push_back(std::move(record));
    return true;
}

// Windows of the class live on, since CreateWindowExA copied what they need from it into their
// records.
bool WindowState::removeClass(const std::string& name) {
    std::lock_guard guard(m_lock);
    return std::erase_if(m_classes, [&](const ClassRecord& c) { return sameText(c.name, name); }) !=
           0;
}

bool WindowState::findClass(const std::string& name, ClassRecord* out) {
    std::lock_guard guard(m_lock);
    for (const auto& known : m_classes) {
        if (sameText(known.name, name)) {
            *out = known;
            return true;
        }
    }
    return false;
}

namespace {

// Window ids are unique among all the user's processes for as long as the runtime folder
// lasts: they come from a counter in a shared file. They are even and fit in 32 bits, as
// handles that travel in 32-bit fields must.
DWORD newWindowId(std::uint32_t* id) {
    return changeSharedFile("window-ids", [&](int fd) -> DWORD {
        std::uint32_t last = 0;
        if (::pread(fd, &last, sizeof last, 0) != sizeof last) last = 0;
        std::uint32_t next = last;
        // A fresh runtime folder restarts the counter while this process may still hold windows
        // (the desktop window lives as long as the process): never hand out one of their ids.
        do {
            next += 4;
            // From 0 the step to 4 is below the range, so the first id is 0x10000 and the next
            // 0x10004; past 0x7FFFFFF0 the count starts over.
            if (next < 0x10000 || next > 0x7FFFFFF0u) next = 0x10000;
        } while (
            WindowState::get().find(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(next))));
        // The id is handed out only after the counter is stored; otherwise another process could
        // get the same one.
        if (::pwrite(fd, &next, sizeof next, 0) != sizeof next) return ERROR_ACCESS_DENIED;
        *id = next;
        return ERROR_SUCCESS;
    });
}

// The table comes last, so the handle resolves while the other parts let go of the window. For a
// reachable window the published entry goes before the connection closes, the reverse of the order
// in CreateWindowExA, so that others do not find a window they cannot reach.
void forget(const std::shared_ptr<WindowRecord>& record) {
    forgetInputOf(*record);
    if (record->reachable) {
        withdrawWindow(record->hwnd);
        closeToOtherProcesses(record->hwnd);
    }
    record->queue->dropWindow(record->hwnd);
    WindowState::get().remove(record->hwnd);
}

HWND failWindow(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// No check of the thread is made here; DestroyWindow does that itself.
std::shared_ptr<WindowRecord> ownedWindow(HWND hwnd) { return localWindow(hwnd); }

LRESULT desktopProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The desktop: a window of no thread that covers the screen and is never destroyed.
struct Desktop {
    std::shared_ptr<WindowRecord> record;
    Desktop() {
        std::uint32_t id = 0;
        if (newWindowId(&id) != ERROR_SUCCESS) return;
        record = std::make_shared<WindowRecord>();
        record->hwnd = hwndOf(id);
        record->class_name = "#32769";
        record->queue = std::make_shared<ThreadQueue>(0);
        record->procedure = desktopProcedure;
        record->style = WS_VISIBLE;
        record->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        WindowState::get().add(record);
    }
};

}  // namespace

std::shared_ptr<WindowRecord> localWindow(HWND hwnd) {
    auto record = WindowState::get().find(hwnd);
    if (!record) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

bool ownThread(const WindowRecord& record) {
    return threadless(record) || record.queue->threadId() == GetCurrentThreadId();
}

POINT screenOrigin(const WindowRecord& record) {
    POINT origin{0, 0};
    // Adds up position and frame on the way to the top-level window: a child at (10, 10) without
    // frame in a window at (100, 50) with a frame of 4 and 22 starts at (114, 82).
    for (auto at = WindowState::get().find(record.hwnd); at;) {
        std::unique_lock guard(at->lock);
        origin.x += at->rect.left + at->frame.left;
        origin.y += at->rect.top + at->frame.top;
        const bool stop = at->top_level;
        const HWND parent = at->parent;
        // Must be free before `at` moves on, since that may drop the last reference to the record
        // and with it the locked mutex.
        guard.unlock();
        if (stop) break;
        at = WindowState::get().find(parent);
    }
    return origin;
}

// The windows go without WM_DESTROY. Closing the queue then completes the messages still waiting
// in it with an error, so that their senders do not wait for a reply that cannot come.
void endThread(ThreadQueue& queue) {
    for (const auto& record : WindowState::get().all())
        if (record->queue.get() == &queue) forget(record);
    for (const auto& sent : queue.close()) sent->complete(0, ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace platform::window

using namespace platform::window;

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    if (window_class == nullptr || window_class->lpszClassName == nullptr ||
        *window_class->lpszClassName == '\0' || window_class->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The atom is just a non-zero sign of success: it is not kept in the class, which is looked up
    // by name.
    static std::atomic<ATOM> next_atom{0xC000};
    // Extra bytes are for a few pointers' worth of a class's own data: a larger request is a
    // mistake, not a use.
    constexpr int kMaxWindowExtra = 1024;
    if (window_class->cbWndExtra < 0 || window_class->cbWndExtra > kMaxWindowExtra) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!WindowState::get().addClass({window_class->lpszClassName, window_class->lpfnWndProc,
                                      window_class->style, window_class->cbWndExtra})) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    return next_atom++;
}

BOOL UnregisterClassA(const char* class_name, HINSTANCE) {
    if (class_name == nullptr || !WindowState::get().removeClass(class_name)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* parameter) {
    ClassRecord window_class;
    if (class_name == nullptr || !WindowState::get().findClass(class_name, &window_class))
        return failWindow(ERROR_CANNOT_FIND_WND_CLASS);
    if (parent != nullptr && !WindowState::get().find(parent))
        return failWindow(ERROR_INVALID_WINDOW_HANDLE);
    if ((style & WS_CHILD) != 0 && parent == nullptr) return failWindow(ERROR_TLW_WITH_WSCHILD);
    std::uint32_t id = 0;
    if (const DWORD error = newWindowId(&id); error != ERROR_SUCCESS) return failWindow(error);

    auto record = std::make_shared<WindowRecord>();
    record->hwnd = hwndOf(id);
    record->parent = parent;
    // A WS_CHILD window of the desktop counts as top-level, so it too gets a menu and is
    // published.
    record->top_level = (style & WS_CHILD) == 0 || parent == GetDesktopWindow();
    record->class_name = window_class.name;
    record->class_style = window_class.style;
    record->extra.assign(static_cast<std::size_t>(window_class.window_extra), 0);
    // The `menu` argument carries the control id for a child and a real menu for a top-level
    // window.
    if (!record->top_level) record->control_id = reinterpret_cast<UINT_PTR>(menu);
    if (record->top_level) record->menu = menu;
    record->queue = currentQueue();
    record->title = window_name ? window_name : "";
    record->procedure = window_class.procedure;
    record->style = style;
    record->ex_style = ex_style;
    // Each default becomes 0 on its own: with x = CW_USEDEFAULT and width 300 the window spans 0
    // to 300. A negative size counts as 0.
    const auto given = [](int value) { return value == CW_USEDEFAULT ? 0 : value; };
    record->rect = RECT{given(x), given(y), given(x) + std::max(given(width), 0),
                        given(y) + std::max(given(height), 0)};
    // A new top-level window goes in front of the others, a new child behind its siblings, so
    // children at first list in the order of their creation.
    if (record->top_level)
        WindowState::get().placeTop(*record);
    else
        WindowState::get().placeBottom(*record);
    // From here on other calls can find the handle, as the procedure needs when it handles
    // WM_NCCREATE.
    WindowState::get().add(record);

    // Handlers see the caller's raw numbers here, CW_USEDEFAULT included, not the rectangle stored
    // above. The structure lives on this stack, so a handler must copy what it wants to keep.
    CREATESTRUCTA create{parameter,
                         instance,
                         menu,
                         parent,
                         height,
                         width,
                         y,
                         x,
                         static_cast<LONG>(style),
                         window_name,
                         window_class.name.c_str(),
                         ex_style};
    const HWND hwnd = record->hwnd;
    if (record->procedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
        // DestroyWindow may itself change the last error, so the final one is set after it.
        DestroyWindow(hwnd);
        return failWindow(ERROR_INVALID_PARAMETER);
    }
    calculateFrame(record);
    // The procedure is read again, as WM_NCCREATE may have replaced it through SetWindowLongPtrA.
    if (record->procedureCopy()(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return failWindow(ERROR_INVALID_PARAMETER);
    }
    if (record->top_level) {
        DWORD error = openToOtherProcesses(hwnd);
        if (error == ERROR_SUCCESS) {
            // Set before publishing, so that if that fails DestroyWindow also closes what was just
            // opened.
            record->reachable = true;
            // Published once its socket takes messages: a window that others find, they reach.
            error = publishWindow(*record);
        }
        if (error != ERROR_SUCCESS) {
            DestroyWindow(hwnd);
            return failWindow(error);
        }
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    const auto record = ownedWindow(hwnd);
    if (!record) return FALSE;
    // A window can be destroyed only by the thread it belongs to; the desktop has none, so the
    // call is refused to every thread.
    if (threadless(*record) || record->queue->threadId() != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (IsWindowVisible(hwnd))
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Covers children and owned windows alike, since both name this one in `parent`. Their turn
    // comes before this window's own WM_DESTROY.
    for (const auto& child : WindowState::get().all())
        if (child->parent == hwnd) DestroyWindow(child->hwnd);
    record->procedureCopy()(hwnd, WM_DESTROY, 0, 0);
    record->procedureCopy()(hwnd, WM_NCDESTROY, 0, 0);
    forget(record);
    return TRUE;
}

HWND GetDesktopWindow() {
    // The lock is not recursive: nothing in Desktop's constructor may call GetDesktopWindow, or
    // WindowState::children, which does.
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto& desktop = perProcess<Desktop>();
    return desktop.record ? desktop.record->hwnd : nullptr;
}

BOOL IsWindow(HWND hwnd) {
    if (hwnd == nullptr) return FALSE;
    if (WindowState::get().find(hwnd)) return TRUE;
    return publishedInfo(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    const auto record = WindowState::get().find(hwnd);
    if (record) {
        std::lock_guard guard(record->lock);
        return (record->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    }
    const auto info = publishedInfo(hwnd);
    return info && (info->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
}

namespace {

// Maximises a top-level window or gives a maximised one its rectangle back.
void setMaximized(WindowRecord& record, bool maximize) {
    RECT target{};
    {
        const std::lock_guard lock(record.lock);
        const bool maximized = (record.style & WS_MAXIMIZE) != 0;
        if (maximize == maximized || (maximize && !record.top_level)) return;
        if (maximize) {
            // Remembered before SetWindowPos below overwrites it; restoring reads it back.
            record.restored = record.rect;
            record.style |= WS_MAXIMIZE;
            const int width = GetSystemMetrics(SM_CXMAXIMIZED);
            const int height = GetSystemMetrics(SM_CYMAXIMIZED);
            // Centres the larger window: 1032 by 776 on a 1024 by 768 screen starts at (1024 -
            // 1032) / 2 = -4, so the rectangle is {-4, -4, 1028, 772} and the 4-pixel frame falls
            // outside the screen.
            const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
            target = RECT{left, top, left + width, top + height};
        } else {
            record.style &= ~WS_MAXIMIZE;
            target = record.restored;
        }
    }
    // Done after the lock is released, as SetWindowPos sends messages whose handlers lock the
    // record again.
    republishWindow(record);
    SetWindowPos(record.hwnd, nullptr, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

BOOL IsZoomed(HWND hwnd) {
    return (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_MAXIMIZE) != 0 ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    // A window of another process shows itself when its thread gets to the request.
    if (hwnd && !WindowState::get().find(hwnd)) {
        const BOOL was_visible = IsWindowVisible(hwnd);
        if (postRemote(hwnd, kMessageShowRequest, static_cast<WPARAM>(command), 0) != 0) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        return was_visible;
    }
    const auto record = ownedWindow(hwnd);
    if (!record) return FALSE;
    const bool was_visible = IsWindowVisible(hwnd) != FALSE;
    const bool show = command != SW_HIDE;
    // The size is set first, so that a hidden window appears at its final place.
    if (command == SW_SHOWMAXIMIZED || command == SW_RESTORE || command == SW_SHOWNORMAL)
        setMaximized(*record, command == SW_SHOWMAXIMIZED);
    if (show != was_visible) SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
    flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    if (command == SW_SHOWNA) flags |= SWP_NOACTIVATE;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
    return was_visible ? TRUE : FALSE;
}

HWND FindWindowA(const char* class_name, const char* window_name) {
    // A null argument matches anything; two nulls give the first top-level window found.
    const auto matches = [&](const std::string& window_class, const std::string& title) {
        return (class_name == nullptr || sameText(window_class, class_name)) &&
               (window_name == nullptr || title == window_name);
    };
    for (const auto& record : WindowState::get().all()) {
        if (record->top_level && matches(record->class_name, record->titleCopy()))
            return record->hwnd;
    }
    // Other processes' windows as they published themselves: a stopped or hung one is found
    // without a word from it.
    for (const HWND hwnd : publishedWindows()) {
        const auto info = publishedInfo(hwnd);
        if (info && matches(info->class_name, info->title)) return hwnd;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

namespace {

// The title of a window of this process or another; nullopt when there is no such window.
std::optional<std::string> titleOf(HWND hwnd) {
    if (hwnd == nullptr) return std::nullopt;
    if (const auto record = WindowState::get().find(hwnd)) return record->titleCopy();
    const auto info = publishedInfo(hwnd);
    if (!info) return std::nullopt;
    return info->title;
}

// Cuts text that does not fit: "window" with capacity 5 becomes "wind" and a terminator, result 4.
// The early return also keeps `capacity - 1` from wrapping to a huge count at 0.
int copyText(const std::string& text, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    const std::size_t count =
        std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
    return static_cast<int>(count);
}

}  // namespace

// Reads the stored title without sending WM_GETTEXT, so it works while the window's thread is
// busy. A 0 can also mean an empty title; then no error is set.
int GetWindowTextA(HWND hwnd, char* text, int capacity) {
    const auto title = titleOf(hwnd);
    if (!title) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (text != nullptr && capacity > 0) *text = '\0';
        return 0;
    }
    return copyText(*title, text, capacity);
}

int GetWindowTextLengthA(HWND hwnd) {
    const auto title = titleOf(hwnd);
    if (!title) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return title ? static_cast<int>(title->size()) : 0;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
    if (!WindowState::get().find(hwnd)) {
        // Titles of other processes' windows are theirs to change.
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through the window's procedure, so a class can react; the title is stored when the
    // message reaches DefWindowProcA, and a null text clears it.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetClassNameA(HWND hwnd, char* name, int capacity) {
    if (const auto record = WindowState::get().find(hwnd))
        return copyText(record->class_name, name, capacity);
    const auto info = publishedInfo(hwnd);
    if (!info) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return copyText(info->class_name, name, capacity);
}

namespace {

// The window's own bytes at `index`, when a whole LONG_PTR fits there.
BYTE* extraAt(WindowRecord& record, int index) {
    // With 16 extra bytes and an 8-byte LONG_PTR, index 8 is the last that fits. The negative test
    // comes first because the cast would turn -1 into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > record.extra.size())
        return nullptr;
    return record.extra.data() + index;
}

}  // namespace

// Indexes from 0 up address the extra bytes, copied with memcpy because they need not be aligned;
// negative ones name fixed fields. A stored 0 and a failure look alike but for the last error.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    const auto record = ownedWindow(hwnd);
    if (!record) return 0;
    std::lock_guard guard(record->lock);
    if (index >= 0) {
        LONG_PTR value = 0;
        if (const BYTE* at = extraAt(*record, index)) {
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(record->procedure);
        case GWL_STYLE:
            return static_cast<LONG_PTR>(record->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(record->ex_style);
        case GWLP_USERDATA:
            return record->user_data;
        case GWLP_ID:
            return static_cast<LONG_PTR>(record->control_id);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(record->parent);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    const auto record = ownedWindow(hwnd);
    if (!record) return 0;
    // The style is part of what other processes see, so it is published again, after the lock is
    // released.
    if (index == GWL_STYLE) {
        LONG_PTR previous = 0;
        {
            std::lock_guard guard(record->lock);
            previous = static_cast<LONG_PTR>(record->style);
            record->style = static_cast<DWORD>(value);
        }
        republishWindow(*record);
        return previous;
    }
    std::lock_guard guard(record->lock);
    LONG_PTR previous = 0;
    if (index >= 0) {
        BYTE* at = extraAt(*record, index);
        if (at == nullptr) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(&previous, at, sizeof previous);
        std::memcpy(at, &value, sizeof value);
        return previous;
    }
    switch (index) {
        case GWLP_WNDPROC:
            // A window must keep a procedure to call, so null leaves the old one in place and ends
            // in the error below.
            if (value == 0) break;
            previous = reinterpret_cast<LONG_PTR>(record->procedure);
            record->procedure = reinterpret_cast<WNDPROC>(value);
            return previous;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(record->ex_style);
            record->ex_style = static_cast<DWORD>(value);
            return previous;
        case GWLP_USERDATA:
            previous = record->user_data;
            record->user_data = value;
            return previous;
        case GWLP_ID:
            previous = static_cast<LONG_PTR>(record->control_id);
            record->control_id = static_cast<UINT_PTR>(value);
            return previous;
        default:
            break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // Posted by ShowWindow in another process. Here the handle is local, so the call does the
        // work instead of posting again.
        case kMessageShowRequest:
            ShowWindow(hwnd, static_cast<int>(wparam));
            return 0;
        case kMessageForegroundRequest:
            SetForegroundWindow(hwnd);
            return 0;
        // Zero for WM_NCCREATE would make CreateWindowExA give the window up.
        case WM_NCCREATE:
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SETTEXT: {
            const auto record = WindowState::get().find(hwnd);
            if (!record) return FALSE;
            {
                std::lock_guard guard(record->lock);
                record->title = lparam ? reinterpret_cast<const char*>(lparam) : "";
            }
            republishWindow(*record);
            return TRUE;
        }
        case WM_GETTEXT: {
            const auto record = WindowState::get().find(hwnd);
            if (!record) return 0;
            // The cap keeps a large WPARAM from turning negative as an int, which copyText would
            // take for no room.
            return copyText(record->titleCopy(), reinterpret_cast<char*>(lparam),
                            static_cast<int>(std::min<WPARAM>(wparam, 0x7FFFFFFF)));
        }
        case WM_GETTEXTLENGTH: {
            const auto record = WindowState::get().find(hwnd);
            return record ? static_cast<LRESULT>(record->titleCopy().size()) : 0;
        }
        case WM_SETICON: {
            const auto record = WindowState::get().find(hwnd);
            if (!record || (wparam != ICON_SMALL && wparam != ICON_BIG)) return 0;
            std::lock_guard guard(record->lock);
            HICON& kept = wparam == ICON_SMALL ? record->small_icon : record->big_icon;
            const HICON previous = kept;
            kept = reinterpret_cast<HICON>(lparam);
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_GETICON: {
            const auto record = WindowState::get().find(hwnd);
            if (!record) return 0;
            std::lock_guard guard(record->lock);
            HICON icon = nullptr;
            if (wparam == ICON_BIG) icon = record->big_icon;
            if (wparam == ICON_SMALL) icon = record->small_icon;
            if (wparam == ICON_SMALL2)
                icon = record->small_icon != nullptr ? record->small_icon : record->big_icon;
            return reinterpret_cast<LRESULT>(icon);
        }
        // An area left invalid would bring WM_PAINT again and again.
        case WM_PAINT:
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_NCACTIVATE:
            return TRUE;
        case WM_NCHITTEST:
            return nonClientHitTest(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        // WM_MOVE and WM_SIZE are sent from here: a procedure that handles this message without
        // passing it on gets neither from this call.
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
            if (pos == nullptr) return 0;
            RECT client{};
            GetClientRect(hwnd, &client);
            if ((pos->flags & SWP_NOMOVE) == 0)
                SendMessageA(hwnd, WM_MOVE, 0,
                             static_cast<LPARAM>(
                                 MAKELONG(static_cast<WORD>(pos->x), static_cast<WORD>(pos->y))));
            if ((pos->flags & SWP_NOSIZE) == 0)
                SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED,
                             static_cast<LPARAM>(MAKELONG(static_cast<WORD>(client.right),
                                                          static_cast<WORD>(client.bottom))));
            return 0;
        }
        default:
            return 0;
    }
}
