#pragma once
// Shared by the ui tests: a parent window that records the notifications it gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/window/test_window.h"
#include "testing/temp_dir.h"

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

// A data folder of its own with one English bundle: files are written into folder(), then
// load() reads the bundle `name` whose text is `json`.
class TempBundle {
public:
    std::filesystem::path folder() const;
    HMODULE load(const std::string& name, const std::string& json);

private:
    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_data{"FLARION_DATA_DIR", m_dir.path().string()};
    testing_support::ScopedEnv m_ui{"FLARION_UI_LANGUAGE", "en"};
    platform::UniqueBundle m_bundle;
};

HWND makeControl(HWND parent, const char* class_name, DWORD style, int id, const char* text = "");

}  // namespace ui_test
