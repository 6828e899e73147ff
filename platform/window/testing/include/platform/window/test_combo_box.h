#pragma once
// For tests of code that fills combo boxes: a child window that keeps its entries and selection
// as an unsorted combo box does and answers the CB_ messages such code sends (adding, counting,
// reading, finding without regard to case, selecting by prefix, resetting).
#include <string>
#include <vector>

#include "platform/window/test_window.h"
#include "platform/window/window.h"

namespace window_testing {

class TestComboBox {
public:
    TestComboBox();
    ~TestComboBox();
    TestComboBox(const TestComboBox&) = delete;
    TestComboBox& operator=(const TestComboBox&) = delete;

    HWND hwnd() const { return m_hwnd; }
    const std::vector<std::string>& entries() const { return m_entries; }
    int selection() const { return m_selection; }

private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    TestWindow m_parent{200, 100};
    HWND m_hwnd = nullptr;
    std::vector<std::string> m_entries;
    int m_selection = -1;
};

}  // namespace window_testing
