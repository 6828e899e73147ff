// Dialogs from templates: the dialog manager's keys, modal loops under a script, nested boxes.
#include "platform/ui/dialog.h"

#include <string>

#include "platform/ui/modal.h"
#include "platform/window/input.h"
#include "platform/window/message_box.h"
#include "ui_fixture.h"

namespace {

using platform::DialogItemTemplate;
using platform::DialogTemplate;
using platform::ui::StepScript;

// Builds the template in memory, with sizes in dialog units, and returns a new one on each call,
// so a test can change its caption or controls without touching another's. The ids given to the
// controls here are the ones the procedures and scripts below look up.
DialogTemplate printDialog() {
    DialogTemplate d;
    d.caption = "Print";
    d.style = WS_POPUP | DS_MODALFRAME;
    d.width = 200;
    d.height = 100;
    d.font_face = "Liberation Sans";
    d.font_size = 8;
    const auto item = [](std::uint32_t id, const char* cls, const char* text, DWORD style) {
        DialogItemTemplate i;
        i.id = id;
        i.class_name = cls;
        i.text = text;
        // Visibility is added for every control here, so the list below names only the styles that
        // differ.
        i.style = style | WS_VISIBLE;
        i.width = 40;
        i.height = 12;
        return i;
    };
    // The order is the tab order, and each WS_GROUP starts a new group. Of the two radio buttons
    // only 101 is a tab stop, so Tab reaches the pair through it and the arrow keys move within
    // it; 103 starts disabled, so Tab must skip it.
    d.controls = {
        item(0xFFFF, "Static", "&Copies:", 0),
        item(100, "Edit", "1", WS_TABSTOP | WS_GROUP | ES_NUMBER),
        item(101, "Button", "Portrait", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP),
        item(102, "Button", "Landscape", BS_AUTORADIOBUTTON),
        item(103, "Button", "Collate", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | WS_DISABLED),
        item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP),
        item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP),
    };
    return d;
}

class Dialogs : public ::testing::Test {
protected:
    // The script belongs to the thread, not to a dialog, so it also serves nested dialogs. It must
    // be taken away after each test, or the next dialog on this thread would still find it.
    void SetUp() override { platform::ui::setThreadScript(m_script); }
    void TearDown() override { platform::ui::setThreadScript(nullptr); }
    // Shared with the thread while it runs; the test keeps its own hold so that it can ask
    // afterwards which dialogs were left open.
    std::shared_ptr<StepScript> m_script = std::make_shared<StepScript>();
    ui_test::RecordingParent m_owner;  // also makes the private runtime folder
};

TEST_F(Dialogs, ControlsFromTheTemplateInDialogUnits) {
    const DialogTemplate d = printDialog();
    // No dialog procedure is given, so the focus, the selection and the sizes checked below are
    // the dialog manager's own work.
    HWND dialog = CreateDialogIndirectParamA(nullptr, &d, m_owner.hwnd(), nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    HWND copies = GetDlgItem(dialog, 100);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(GetFocus(), copies);  // the first tab stop, its text selected
    // Starts at values the selection cannot have, so a message that wrote nothing would be caught.
    DWORD start = 9, end = 9;
    SendMessageA(copies, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);

    // 4 by 8 dialog units make exactly one base unit each way, so the converted rectangle holds
    // the base units themselves. With a width of 6, the edit's 40 units come to 40 * 6 / 4 = 60
    // pixels.
    RECT units{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    EXPECT_GE(units.right, 5);  // an 8-point face: about 6 by 13 pixels a unit
    EXPECT_LE(units.right, 7);
    EXPECT_GE(units.bottom, 12);
    EXPECT_LE(units.bottom, 14);
    RECT client{};
    GetClientRect(copies, &client);
    EXPECT_EQ(client.right, 40 * units.right / 4);

    char text[16];
    EXPECT_EQ(GetDlgItemTextA(dialog, 100, text, sizeof text), 1u);
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(dialog, 100, &ok, FALSE), 1u);
    EXPECT_TRUE(ok);
    // Text set by the program is not held to ES_NUMBER, so "-5" can be stored. Read as signed it
    // gives -5; read as unsigned the minus sign makes the conversion fail, which is reported
    // through ok.
    SetDlgItemInt(dialog, 100, static_cast<UINT>(-5), TRUE);
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, 100, &ok, TRUE)), -5);
    GetDlgItemInt(dialog, 100, &ok, FALSE);
    EXPECT_FALSE(ok);
    CheckRadioButton(dialog, 101, 102, 102);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 101), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 102), 1u);
    DestroyWindow(dialog);

    // An unknown template gives no window, and so does a template in which a single control has an
    // unknown class: the dialog is not made with that control left out.
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, nullptr, 0), nullptr);
    DialogTemplate broken = printDialog();
    broken.controls[1].class_name = "NoSuchControl";
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, &broken, nullptr, nullptr, 0), nullptr);
}

// Puts the outcome and the edit's content into one result: OK gives 100 plus the number in control
// 100, Cancel gives IDCANCEL. A test can thus tell from the return value which button ended the
// dialog and what had been typed. FALSE leaves every other message to the dialog manager.
INT_PTR okCancelProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_COMMAND) {
        const WORD id = LOWORD(static_cast<DWORD>(wparam));
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id == IDOK ? 100 + static_cast<INT_PTR>(
                                                     GetDlgItemInt(dialog, 100, nullptr, FALSE))
                                         : IDCANCEL);
            return TRUE;
        }
    }
    return FALSE;
}

TEST_F(Dialogs, KeysMoveTheFocusAndEnterPressesTheDefault) {
    const DialogTemplate d = printDialog();
    std::vector<int> focus_ids;
    // Takes the control that has the focus when the step runs, inside the dialog's loop, not when
    // the step is added.
    const auto note_focus = [&](HWND) { focus_ids.push_back(GetDlgCtrlID(GetFocus())); };
    // The edit opens with its "1" selected, so the 7 replaces it; a result of 117 would mean it
    // had been added behind.
    m_script->add([](HWND) { platform::ui::userType(GetFocus(), "7"); });
    m_script->add([](HWND) { platform::ui::userKey(VK_TAB, false, false); });
    m_script->add(note_focus);
    m_script->add([](HWND) { platform::ui::userKey(VK_DOWN, false, false); });
    m_script->add(note_focus);
    m_script->add([](HWND) { platform::ui::userKey(VK_TAB, false, false); });
    m_script->add(note_focus);  // the disabled box is passed by
    // Shift+Tab from OK skips 103 again and lands on 101 and not on 102, as only 101 has the tab
    // stop.
    m_script->add([](HWND) { platform::ui::userKey(VK_TAB, false, true); });
    m_script->add(note_focus);
    // The focus is on a radio button, so Enter goes to the default button, OK, and the result is
    // 100 + 7.
    m_script->add([](HWND) { platform::ui::userKey(VK_RETURN, false, false); });
    const INT_PTR result =
        DialogBoxIndirectParamA(nullptr, &d, m_owner.hwnd(), okCancelProcedure, 0);
    EXPECT_EQ(result, 107);
    EXPECT_EQ(focus_ids, (std::vector<int>{101, 102, IDOK, 101}));  // back to the tab stop
    // Empty because the dialog was closed by its own OK button before the steps ran out.
    EXPECT_TRUE(m_script->leftOpen().empty());
    EXPECT_TRUE(IsWindowEnabled(m_owner.hwnd()));  // given back
}

TEST_F(Dialogs, AScriptThatRunsOutCancelsAndSaysSo) {
    const DialogTemplate d = printDialog();
    // Neither of the two steps closes the dialog, so the loop runs out of steps with it still
    // open.
    m_script->add([](HWND dialog) { CheckDlgButton(dialog, 101, BST_CHECKED); });
    bool owner_disabled = false;
    // Looked at from inside the loop, the only time the owner is disabled; it is enabled again by
    // the time the call returns.
    m_script->add([&](HWND) { owner_disabled = !IsWindowEnabled(m_owner.hwnd()); });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &d, m_owner.hwnd(), okCancelProcedure, 0), IDCANCEL);
    EXPECT_TRUE(owner_disabled);
    // IDCANCEL alone could also come from a step that pressed Cancel; the caption listed here
    // shows that the script left the dialog open.
    EXPECT_EQ(m_script->leftOpen(), std::vector<std::string>{"Print"});

    // Without a script the dialog ends at once.
    platform::ui::setThreadScript(nullptr);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &d, m_owner.hwnd(), okCancelProcedure, 0), IDCANCEL);
}

// Without a script, a dialog that asks something is cancelled and the log says so; a box that
// only tells (its one push button OK, a check box beside it) ends as well, and says nothing of a
// question that was never asked.
TEST_F(Dialogs, OnlyADialogThatAsksSaysNoScriptAnsweredIt) {
    platform::ui::setThreadScript(nullptr);
    DialogTemplate telling = printDialog();
    telling.caption = "Told";
    // Keeps OK, the check box 103 and the label, and drops the edit, both radio buttons and
    // Cancel, so nothing is left to decide.
    std::erase_if(telling.controls, [](const DialogItemTemplate& item) {
        return item.id != IDOK && item.id != 103 && item.id != 0xFFFF;
    });
    const struct {
        DialogTemplate dialog;
        bool said;
    } cases[] = {{printDialog(), true}, {telling, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog.caption);
        ::testing::internal::CaptureStderr();
        DialogBoxIndirectParamA(nullptr, &c.dialog, m_owner.hwnd(), okCancelProcedure, 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Position 0 asks for more than the line being present: nothing may be written before it.
        // For the telling box the line must be missing altogether.
        EXPECT_EQ(
            said.find("dialog \"" + c.dialog.caption + "\": no script to answer it, cancelled"),
            c.said ? 0u : std::string::npos)
            << said;
    }
}

// Asks a question on Collate's click-alike command 200, and opens a nested dialog on 201.
INT_PTR askingProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wparam)) == 200) {
        // Does not return until the question is answered; the answer goes into control 100, where
        // a later step of the script can read it. Commands 200 and 201 belong to no control of the
        // template and come only from the script.
        const int answer = MessageBoxA(dialog, "Replace the file?", "Print", MB_YESNO);
        SetDlgItemInt(dialog, 100, static_cast<UINT>(answer), FALSE);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wparam)) == 201) {
        DialogTemplate inner = printDialog();
        inner.caption = "Properties";
        // Runs a second modal loop inside this handler. The outer dialog's field is written only
        // after the inner one has ended, and then holds the inner result.
        const INT_PTR result =
            DialogBoxIndirectParamA(nullptr, &inner, dialog, okCancelProcedure, 0);
        SetDlgItemInt(dialog, 100, static_cast<UINT>(result), FALSE);
        return TRUE;
    }
    return okCancelProcedure(dialog, message, wparam, lparam);
}

TEST_F(Dialogs, AMessageBoxAndANestedDialogInAScriptedOne) {
    auto questions = std::make_shared<platform::AutoAnswerPolicy>();
    // The earlier policy is kept and put back at the end, so the planned answers do not reach
    // other tests.
    const auto previous = platform::setQuestionPolicy(questions);
    const DialogTemplate d = printDialog();
    std::vector<std::string> innermost;
    const auto note = [&](HWND modal) {
        char caption[32];
        GetWindowTextA(modal, caption, sizeof caption);
        innermost.emplace_back(caption);
    };
    // The answer is planned before the command that asks. The command is posted, not sent, so this
    // step finishes first and the box opens from the dialog's loop and not from within the step.
    m_script->add([&](HWND dialog) {
        questions->planAnswer(IDNO);
        PostMessageA(dialog, WM_COMMAND, 200, 0);
    });
    m_script->add([&](HWND dialog) {
        EXPECT_EQ(GetDlgItemInt(dialog, 100, nullptr, FALSE), static_cast<UINT>(IDNO));
        PostMessageA(dialog, WM_COMMAND, 201, 0);
    });
    m_script->add(note);  // runs inside the nested dialog's loop
    // The script's next steps act on the innermost dialog: 5 and OK end it with 105, which the
    // outer procedure writes into its own field.
    m_script->add([](HWND inner) { SetDlgItemInt(inner, 100, 5, FALSE); });
    m_script->add([](HWND inner) { platform::ui::userClick(GetDlgItem(inner, IDOK)); });
    // The same note once the inner dialog has closed; it must now see the outer caption.
    m_script->add(note);
    m_script->add([](HWND dialog) { platform::ui::userClick(GetDlgItem(dialog, IDOK)); });
    // The outer field holds 105 from the nested dialog, so OK returns 100 + 105 = 205.
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &d, m_owner.hwnd(), askingProcedure, 0), 205);
    EXPECT_EQ(innermost, (std::vector<std::string>{"Properties", "Print"}));
    const auto log = questions->log();
    // Only the message box counts as a question; the nested dialog leaves no entry here.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].question.text, "Replace the file?");
    EXPECT_EQ(log[0].answer, IDNO);
    platform::setQuestionPolicy(previous);
}

}  // namespace
