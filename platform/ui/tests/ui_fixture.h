#pragma once
// Shared by the ui tests: a parent window that records the notifications it gets.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/controls.h"
#include "platform/window/test_window.h"

namespace ui_test {

struct Notification {
    int id;
    WORD code;
    bool operator==(const Notification&) const = default;
};

// A top-level window whose WM_COMMAND messages are kept in order.
class RecordingParent {
public:
    RecordingParent();
    HWND hwnd() const { return m_window.hwnd(); }
    std::vector<Notification> take();  // what came since the last take

private:
    window_testing::TestWindow m_window{400, 300};
};

HWND makeControl(HWND parent, const char* class_name, DWORD style, int id, const char* text = "");

}  // namespace ui_test
