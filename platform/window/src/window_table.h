#pragma once
// The process's windows and window classes.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "queue.h"

namespace platform::window {

struct WindowRecord {
    HWND hwnd = nullptr;
    HWND parent = nullptr;  // the owner of a top-level window
    // Not WS_CHILD, or a child of the desktop: found by FindWindowA, reachable from other
    // processes, placed in screen coordinates.
    bool top_level = false;
    std::string class_name;
    UINT class_style = 0;
    std::shared_ptr<ThreadQueue> queue;  // of the creating thread; thread 0 for the desktop
    UINT_PTR control_id = 0;             // a child's menu argument
    HMENU menu = nullptr;                // a top-level window's menu
    std::int64_t z = 0;                  // among siblings, smaller is nearer the top
    // Changed by the owner thread, read by any (the I/O thread answers other processes).
    mutable std::mutex lock;
    std::string title;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR user_data = 0;
    std::vector<BYTE> extra;  // the class's per-window bytes
    bool reachable = false;   // its socket is open
    // The window's rectangle in its parent's client coordinates (a top-level window's in screen
    // coordinates); windows here have no frame, so the client area has the same size. The part
    // of the client area waiting to be painted again, whether it asked for erasing, and a paint
    // asked for without an area.
    RECT rect{0, 0, 0, 0};
    RECT update{0, 0, 0, 0};
    bool erase = false;
    bool internal_paint = false;

    LONG width() const { return rect.right - rect.left; }
    LONG height() const { return rect.bottom - rect.top; }

    std::string titleCopy() const {
        std::lock_guard guard(lock);
        return title;
    }
    WNDPROC procedureCopy() const {
        std::lock_guard guard(lock);
        return procedure;
    }
};

struct ClassRecord {
    std::string name;
    WNDPROC procedure;
    UINT style;
    int window_extra = 0;  // bytes of each window's own storage (GetWindowLongPtrA from 0)
};

// Process-wide state. A child made by fork() starts afresh: the windows it inherited in memory
// belong to its parent.
class WindowState {
public:
    static WindowState& get();

    std::shared_ptr<WindowRecord> find(HWND hwnd);
    void add(std::shared_ptr<WindowRecord> record);
    void remove(HWND hwnd);
    std::vector<std::shared_ptr<WindowRecord>> all();

    // Siblings of a window (top-level windows are all siblings), nearest the top first.
    std::vector<std::shared_ptr<WindowRecord>> siblings(const WindowRecord& of);
    std::vector<std::shared_ptr<WindowRecord>> children(HWND parent);  // top first
    // Places a window among its siblings: at the top, at the bottom, or just below `after`.
    void placeTop(WindowRecord& record);
    void placeBottom(WindowRecord& record);
    void placeAfter(WindowRecord& record, const WindowRecord& after);

    bool addClass(ClassRecord record);
    bool removeClass(const std::string& name);
    bool findClass(const std::string& name, ClassRecord* out);

private:
    std::vector<std::shared_ptr<WindowRecord>> sortedSiblings(const WindowRecord& of);

    std::mutex m_lock;
    std::map<std::uintptr_t, std::shared_ptr<WindowRecord>> m_windows;
    std::int64_t m_next_top = 0;
    std::int64_t m_next_bottom = 0;
    std::vector<ClassRecord> m_classes;
};

// The calling thread's ending: its windows are destroyed without messages and what was sent to
// them fails.
void endThread(ThreadQueue& queue);

inline std::uint32_t idOf(HWND hwnd) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd));
}
inline HWND hwndOf(std::uint32_t id) { return reinterpret_cast<HWND>(std::uintptr_t{id}); }

bool sameText(const std::string& a, const std::string& b);  // without regard to ASCII case

// The window if it is one of this process's, else null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<WindowRecord> localWindow(HWND hwnd);
// A window handled on the caller's thread whatever thread asks (the desktop).
inline bool threadless(const WindowRecord& record) { return record.queue->threadId() == 0; }
// Whether the caller's thread owns the window.
bool ownThread(const WindowRecord& record);
// The window's top-left corner in screen coordinates.
POINT screenOrigin(const WindowRecord& record);

}  // namespace platform::window
