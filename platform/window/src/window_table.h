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
    HWND parent = nullptr;   // the owner of a top-level window
    bool top_level = false;  // not WS_CHILD: found by FindWindowA, reachable from other processes
    std::string class_name;
    std::shared_ptr<ThreadQueue> queue;  // of the creating thread
    // Changed by the owner thread, read by any (the I/O thread answers other processes).
    mutable std::mutex lock;
    std::string title;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR user_data = 0;
    bool reachable = false;  // its socket is open
    // The client area: the size given at creation (windows here have no frame), and the part of
    // it waiting to be painted again.
    LONG client_width = 0;
    LONG client_height = 0;
    RECT update{0, 0, 0, 0};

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

    bool addClass(ClassRecord record);
    bool removeClass(const std::string& name);
    bool findClass(const std::string& name, ClassRecord* out);

private:
    std::mutex m_lock;
    std::map<std::uintptr_t, std::shared_ptr<WindowRecord>> m_windows;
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

}  // namespace platform::window
