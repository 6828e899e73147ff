/*
 * Gives the ui tests a window that records the commands sent to it, a temporary bundle made from
 * JSON text, and a short way to create child controls. A replaced window procedure appends each
 * WM_COMMAND to one list, and take hands that list over and empties it. All recording parents
 * share the list and creating one clears it, so a second parent discards what the first had not
 * yet taken.
 */
#include "ui_fixture.h"

#include <fstream>

namespace ui_test {

namespace {

std::vector<Notification> g_seen;

LRESULT recordCommands(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The low word is the control or command id and the high word the notification code.
    if (message == WM_COMMAND)
        g_seen.push_back({LOWORD(static_cast<DWORD>(wparam)), HIWORD(static_cast<DWORD>(wparam))});
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

RecordingParent::RecordingParent() {
    platform::ui::ensureControlClasses();
    SetWindowLongPtrA(hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordCommands));
    ShowWindow(hwnd(), SW_SHOW);
    // Cleared last, so commands sent while the window is set up and shown don't count.
    g_seen.clear();
}

std::vector<Notification> RecordingParent::take() {
    auto out = std::move(g_seen);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    g_seen.clear();
    return out;
}

std::filesystem::path TempBundle::folder() const {
    const auto folder = m_dir.path() / "lang" / "EN";
    std::filesystem::create_directories(folder);
    return folder;
}

HMODULE TempBundle::load(const std::string& name, const std::string& json) {
    std::ofstream(folder() / (name + ".json")) << json;
    // Loading again releases the bundle held before, so its handle must no longer be used.
    m_bundle.reset(platform::loadBundle(name));
    return m_bundle.get();
}

HWND makeControl(HWND parent, const char* class_name, DWORD style, int id, const char* text) {
    return CreateWindowExA(0, class_name, text, style | WS_CHILD | WS_VISIBLE, 10, 10, 80, 20,
                           parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)),
                           nullptr, nullptr);
}

}  // namespace ui_test
