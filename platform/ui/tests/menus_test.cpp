// Menus and accelerator tables from a bundle: items by command and position, check and enable
// states, popups destroyed with their menu; accelerators matched with their modifier keys.
#include "platform/ui/menus.h"

#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "platform/window/input.h"
#include "testing/temp_dir.h"
#include "ui_fixture.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Writes a small bundle to a temporary folder and loads it anew for each test, so a test can
// change check marks or delete items without affecting the next.
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        const auto folder = m_dir.path() / "lang" / "EN";
        std::filesystem::create_directories(folder);
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before loadBundle reads it.
        std::ofstream(folder / "menusTest.json") << R"({
            "menus": {"200": [
                {"text": "&View", "items": [
                    {"id": 9002, "text": "&Hide completed jobs", "checked": true},
                    {"separator": true},
                    {"text": "&Columns", "items": [{"id": 9011, "text": "Client"},
                                                     {"id": 9012, "text": "Größe"}]}]},
                {"text": "&Job", "items": [{"id": 9009, "text": "&Cancel", "grayed": true}]}]},
            "accelerators": {"300": [{"key": "F5", "id": 9003},
                                      {"key": "P", "ctrl": true, "id": 9008}]}})";
        m_bundle.reset(platform::loadBundle("menusTest"));
        ASSERT_NE(m_bundle.get(), nullptr);
    }
    // Declaration order matters: m_data takes its value from m_dir, and on destruction the bundle
    // goes first, while its folder and both variables still exist.
    TempDir m_dir;
    ScopedEnv m_data{"FLARION_DATA_DIR", m_dir.path().string()};
    ScopedEnv m_ui{"FLARION_UI_LANGUAGE", "en"};
    platform::UniqueBundle m_bundle;
};

TEST_F(Menus, ItemsByCommandAndPosition) {
    const HMENU bar = LoadMenuA(m_bundle.get(), MAKEINTRESOURCEA(200));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    const HMENU view = GetSubMenu(bar, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetMenuItemID(view, 0), 9002u);
    EXPECT_EQ(GetMenuItemID(view, 1), 0u);                     // separator
    EXPECT_EQ(GetMenuItemID(view, 2), static_cast<UINT>(-1));  // popup
    EXPECT_EQ(GetMenuState(bar, 9002, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 9009, MF_BYCOMMAND), MF_GRAYED);
    // A popup's state carries its item count in the second byte: Columns holds two items, so 2 <<
    // 8 stands beside MF_POPUP.
    EXPECT_EQ(GetMenuState(view, 2, MF_BYPOSITION), MF_POPUP | (2u << 8));

    // Found by command through the popups, as a window's menu bar is searched.
    EXPECT_EQ(CheckMenuItem(bar, 9011, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // The return value is the state before the change, so 9002 answers MF_CHECKED although this
    // call clears it.
    EXPECT_EQ(CheckMenuItem(bar, 9002, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 9011, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(bar, 9009, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(bar, 9009, MF_BYCOMMAND), 0u);
    // An unknown command gives -1, since 0 would read as MF_UNCHECKED.
    EXPECT_EQ(CheckMenuItem(bar, 4242, MF_BYCOMMAND), static_cast<DWORD>(-1));

    char text[4] = {};
    // Größe takes 1 + 1 + 2 + 2 + 1 = 7 bytes in UTF-8. A buffer of 4 leaves room for three and
    // the terminator, so only the first two characters fit whole.
    EXPECT_EQ(GetMenuStringA(bar, 9012, nullptr, 0, MF_BYCOMMAND), 7);
    EXPECT_EQ(GetMenuStringA(bar, 9012, text, 4, MF_BYCOMMAND), 2);
    EXPECT_STREQ(text, "Gr");  // not cut inside the two bytes of ö

    // The handle is fetched before the delete, because afterwards no position leads to it.
    const HMENU columns = GetSubMenu(view, 2);
    EXPECT_TRUE(DeleteMenu(view, 2, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(columns));  // went with its item
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(view));
    EXPECT_EQ(LoadMenuA(m_bundle.get(), MAKEINTRESOURCEA(201)), nullptr);
}

TEST_F(Menus, WindowMenuBar) {
    ui_test::RecordingParent frame;
    const HMENU bar = LoadMenuA(m_bundle.get(), MAKEINTRESOURCEA(200));
    EXPECT_EQ(GetMenu(frame.hwnd()), nullptr);
    EXPECT_TRUE(SetMenu(frame.hwnd(), bar));
    EXPECT_EQ(GetMenu(frame.hwnd()), bar);
    EXPECT_FALSE(SetMenu(frame.hwnd(), reinterpret_cast<HMENU>(0x7)));
    // Under the Win32 rules a window destroys the menu still set on it, so the bar is taken off
    // before the test destroys it.
    SetMenu(frame.hwnd(), nullptr);
    DestroyMenu(bar);
}

TEST_F(Menus, AcceleratorsMatchKeyAndModifiers) {
    const HACCEL table = LoadAcceleratorsA(m_bundle.get(), MAKEINTRESOURCEA(300));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 2);
    ui_test::RecordingParent frame;
    std::vector<int> heard;
    // Hands a key message straight to the translator without a message loop. The test never
    // presses Ctrl, so a table entry that needs it can't match.
    const auto press = [&](int key) {
        MSG message{frame.hwnd(), WM_KEYDOWN, static_cast<WPARAM>(key), 0, 0, {0, 0}};
        return TranslateAcceleratorA(frame.hwnd(), table, &message);
    };
    // The function keys are numbered in sequence, so VK_F1 + 4 is F5.
    EXPECT_TRUE(press(VK_F1 + 4));
    EXPECT_FALSE(press('P'));  // needs Ctrl
    EXPECT_FALSE(press('Q'));
    // Code 1 in the high word of WM_COMMAND marks an accelerator. One entry for three presses
    // shows that the two refused keys sent nothing.
    EXPECT_EQ(frame.take(), (std::vector<ui_test::Notification>{{9003, 1}}));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    MSG message{frame.hwnd(), WM_KEYDOWN, VK_F1 + 4, 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateAcceleratorA(frame.hwnd(), table, &message));
}

}  // namespace
