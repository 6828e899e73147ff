#pragma once
// For tests that draw on windows: a plain top-level window of a given client size. The first one
// points the process at a private runtime folder, so tests never meet windows of other runs.
#include "platform/window/window.h"

namespace window_testing {

class TestWindow {
public:
    TestWindow(int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
};

}  // namespace window_testing
