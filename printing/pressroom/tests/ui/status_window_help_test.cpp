// The job status window's help menu in a scripted session: the about box (9017) and help on the
// window (9016), and the window's own icons.
#include <gtest/gtest.h>

#include <string>

#include "dialog_session_fixture.h"
#include "engine/module_state.h"
#include "engine/press_room.h"
#include "html_help_log.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/menus.h"
#include "platform/window/input.h"
#include "status/print_status_dialog.h"
#include "ui/print_about_dialog.h"

namespace {

using pressroom::CPrintStatusDialog;
using pressroom_ui_test::DialogSessionTest;

// Drives the job status window through its help menu inside the scripted dialog session. SetUp
// starts the session, registers the control classes and empties the help log, so that what the
// test reads from the log at its end comes from its own commands. TearDown destroys the window if
// one is still current, and does so before the base fixture takes the session down.
class StatusWindowHelp : public DialogSessionTest {
protected:
    void SetUp() override {
        DialogSessionTest::SetUp();
        session();
        platform::ui::ensureControlClasses();
        html_help_log::takeLog();
    }
    void TearDown() override {
        if (CPrintStatusDialog* window = CPrintStatusDialog::current()) window->DestroyWindow();
        DialogSessionTest::TearDown();
    }
};

TEST_F(StatusWindowHelp, AboutBoxAndHelpFromTheMenu) {
    ASSERT_TRUE(pressroom::ShowJobStatusWindow(nullptr));
    CPrintStatusDialog* window = CPrintStatusDialog::current();
    ASSERT_NE(window, nullptr);
    const HWND status = window->GetSafeHwnd();
    EXPECT_NE(SendMessageA(status, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_NE(SendMessageA(status, WM_GETICON, ICON_BIG, 0), 0);

    std::string caption;
    HWND owner = nullptr;
    // Queued before the menu command is sent, because the about box has to be answered while it is
    // up. The handler notes the caption and owner and clicks OK to end it.
    m_script->add([&](HWND about) {
        caption = CWnd::FromHandle(about)->windowText();
        owner = GetParent(about);
        platform::ui::userClick(GetDlgItem(about, IDOK));
    });
    EXPECT_TRUE(platform::ui::userMenuCommand(status, pressroom::kCmdAbout));
    EXPECT_EQ(caption, "About Printing Services");
    EXPECT_EQ(owner, status);

    EXPECT_TRUE(platform::ui::userMenuCommand(status, pressroom::kCmdHelp));
    // The logged path is compared with the one the application object holds, which is itself
    // pinned to the help folder next to the language folder.
    const std::string file = pressroom::pressRoomModule().application().GetHelpFilePath();
    EXPECT_EQ(file, std::string(PRESSROOM_LANG "/../help/PressRoom.CHM"));
    EXPECT_EQ(html_help_log::takeLog(), "context " + file + " 132\n");
}

}  // namespace
