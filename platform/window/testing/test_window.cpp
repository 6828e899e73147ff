/*
 * The first window created runs plainClass's one-time setup of folder and window class; later
 * windows reuse both.
 */
#include "platform/window/test_window.h"

#include <cstdlib>

#include "platform/base/paths.h"
#include "testing/temp_dir.h"

namespace window_testing {
namespace {

const char* plainClass() {
    // Initialised once, even with several threads. The folder is static as well, so it outlives
    // the lambda, and the variable is set before the first CreateWindowExA call here.
    static const bool ready = [] {
        static testing_support::TempDir folder;
        const auto run = folder.path() / "run";
        ::setenv("FLARION_RUNTIME_DIR", run.c_str(), 1);
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.lpszClassName = "Plain test window";
        return platform::ensurePrivateFolder(run) && RegisterClassA(&window_class) != 0;
    }();
    if (!ready) std::abort();
    return "Plain test window";
}

}  // namespace

TestWindow::TestWindow(int width, int height)
    : m_hwnd(CreateWindowExA(0, plainClass(), "", 0, 0, 0, width, height, nullptr, nullptr, nullptr,
                             nullptr)) {}

TestWindow::~TestWindow() {
    if (m_hwnd) DestroyWindow(m_hwnd);
}

}  // namespace window_testing
