#pragma once
// The process's windows and window classes.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "queue.h"

namespace platform::window {

// One scroll bar's numbers (SetScrollInfo keeps them consistent) and its disabled arrows.
struct ScrollBarRecord {
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::uint32_t page = 0;
    std::int32_t position = 0;
    std::int32_t track = 0;
    UINT arrows = 0;  // ESB_ flags
};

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
    HICON small_icon = nullptr;  // WM_SETICON's; not owned
    HICON big_icon = nullptr;
    std::vector<BYTE> extra;         // the class's per-window bytes
    bool reachable = false;          // its socket is open (and its facts published)
    ScrollBarRecord scroll_bars[3];  // SB_HORZ, SB_VERT and SB_CTL
    // The window's rectangle in its parent's client coordinates (a top-level window's in screen
    // coordinates), and how far the client area lies inside it on each side (the non-client
    // frame the procedure asked for with WM_NCCALCSIZE; none by default). The part of the
    // client area waiting to be painted again, whether it asked for erasing, a paint asked for
    // without an area, and whether the frame waits for WM_NCPAINT.
    RECT rect{0, 0, 0, 0};
    RECT restored{0, 0, 0, 0};  // the rectangle of a maximised window before it was maximised
    RECT frame{0, 0, 0, 0};
    RECT update{0, 0, 0, 0};
    bool erase = false;
    bool internal_paint = false;
    bool frame_pending = false;

    LONG width() const { return rect.right - rect.left; }
    LONG height() const { return rect.bottom - rect.top; }
    LONG clientWidth() const { return std::max<LONG>(width() - frame.left - frame.right, 0); }
    LONG clientHeight() const { return std::max<LONG>(height() - frame.top - frame.bottom, 0); }
    bool hasFrame() const {
        return frame.left != 0 || frame.top != 0 || frame.right != 0 || frame.bottom != 0;
    }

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

// Requests another process makes of one of its windows: DefWindowProcA carries them out on the
// window's own thread (ShowWindow's command in wParam; SetForegroundWindow).
inline constexpr UINT kMessageShowRequest = 0x03E0;
inline constexpr UINT kMessageForegroundRequest = 0x03E1;

// The window if it is one of this process's, else null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<WindowRecord> localWindow(HWND hwnd);
// A window handled on the caller's thread whatever thread asks (the desktop).
inline bool threadless(const WindowRecord& record) { return record.queue->threadId() == 0; }
// Whether the caller's thread owns the window.
bool ownThread(const WindowRecord& record);
// The top-left corner of the window's client area in screen coordinates.
POINT screenOrigin(const WindowRecord& record);
// Asks the procedure for the window's client area within its rectangle (WM_NCCALCSIZE) and keeps
// the frame around it; a frame that changes waits for WM_NCPAINT. On the window's thread.
void calculateFrame(const std::shared_ptr<WindowRecord>& record);
// Sends WM_NCPAINT when the window's frame waits for it.
void paintFrameIfPending(const std::shared_ptr<WindowRecord>& record);

}  // namespace platform::window
