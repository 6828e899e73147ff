// The class library's window objects: message maps chained to the base, reflection, data
// exchange with checks, dialogs and property sheets driven by a script, window creation.
#include <string>
#include <vector>

#include "platform/classlib/exception.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/modal.h"
#include "platform/ui/property_classes.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd_proc_exception.h"
#include "platform/window/message_box.h"
#include "ui_fixture.h"

namespace {

using platform::DialogItemTemplate;
using platform::DialogTemplate;
using platform::ui::StepScript;

// Drives window objects without a person present. A dialog or sheet test queues steps on a script,
// then calls DoModal, which blocks while those steps type, click and look at the open window.
// Message map handlers and overridden hooks append to g_events, so a test can compare both what
// ran and in which order. The fixture clears that shared list, installs the script for the thread
// and swaps in a policy that answers message boxes. The later tests need no script: they create
// child windows directly and follow handle lookups, destruction and exceptions leaving a window
// procedure.
std::vector<std::string> g_events;

DialogItemTemplate item(std::uint32_t id, const char* cls, const char* text, DWORD style) {
    DialogItemTemplate i;
    i.id = id;
    i.class_name = cls;
    i.text = text;
    i.style = style | WS_VISIBLE;
    // The row comes from the last two digits of the id, 14 units apart: 100 gives 0 and 104 gives
    // 56.
    i.y = static_cast<std::int32_t>(id % 100) * 14;
    i.width = 60;
    i.height = 12;
    return i;
}

DialogTemplate copiesTemplate(bool with_buttons) {
    DialogTemplate d;
    d.caption = "Copies";
    d.style = WS_POPUP | DS_MODALFRAME;
    d.width = 160;
    d.height = 120;
    // WS_GROUP on 102 and again on 104 bounds the radio group to 102 and 103. DDX_Radio relies on
    // that: it counts buttons from the group's first one, so Portrait is 0 and Landscape is 1.
    d.controls = {
        item(100, "Edit", "", WS_TABSTOP | WS_GROUP),
        item(101, "Button", "Collate", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP),
        item(102, "Button", "Portrait", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP),
        item(103, "Button", "Landscape", BS_AUTORADIOBUTTON),
        item(104, "Button", "Reset", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP),
    };
    // Property pages are built without these two, because there OK and Cancel belong to the sheet
    // around them.
    if (with_buttons) {
        d.controls.push_back(item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP));
        d.controls.push_back(item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP));
    }
    return d;
}

// A button that handles its own clicks; the parent never hears them.
class SelfClickingButton : public CButton {
public:
    int clicks = 0;

protected:
    void OnReflectedClick() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

// The plain reflecting entry takes a void handler and ends the routing there, so the dialog's own
// entry for the same click is not reached.
BEGIN_MESSAGE_MAP(SelfClickingButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

class CopiesDialog : public CDialog {
public:
    // The template is passed by pointer; the tests declare it before the dialog so that it is
    // still there when DoModal builds the window.
    explicit CopiesDialog(const DialogTemplate* d) { InitModalIndirect(d); }
    int copies = 1;
    int collate = 0;
    // Zero-based index in the radio group, so 1 starts with Landscape (103) checked.
    int orientation = 1;
    int resets = 0;
    // Has no window until the first data exchange attaches it to control 104.
    SelfClickingButton reset;

protected:
    // Runs in both directions: members to controls when the dialog opens, controls to members on
    // OK. A check must directly follow the transfer of its value, because a failure puts the focus
    // on the control handled last and abandons the rest of the exchange.
    void DoDataExchange(CDataExchange* exchange) override {
        DDX_Text(exchange, 100, copies);
        DDV_MinMaxInt(exchange, copies, 1, 999);
        DDX_Check(exchange, 101, collate);
        DDX_Radio(exchange, 102, orientation);
        DDX_Control(exchange, 104, reset);
    }
    BOOL OnInitDialog() override {
        g_events.push_back("init");
        // The base call runs the first exchange, which fills the controls and attaches the reset
        // button. Leaving it out would show an empty edit and leave the clicks unreflected.
        return CDialog::OnInitDialog();
    }
    void OnCollate() { g_events.push_back("collate"); }
    // Mapped to 104 just as the reflecting button is, so its text in g_events would show that the
    // click had got past the button.
    void OnReset() { g_events.push_back("reset heard by the dialog"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CopiesDialog, CDialog)
ON_BN_CLICKED(101, OnCollate)
ON_BN_CLICKED(104, OnReset)
END_MESSAGE_MAP()

class WindowObjects : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        platform::ui::setThreadScript(m_script);
        // The previous policy is kept so that TearDown can put it back; the setting outlives the
        // fixture.
        m_previous = platform::setQuestionPolicy(m_questions);
    }
    void TearDown() override {
        platform::ui::setThreadScript(nullptr);
        platform::setQuestionPolicy(m_previous);
    }
    std::shared_ptr<StepScript> m_script = std::make_shared<StepScript>();
    // Answers the message box a failed check raises, which would otherwise wait for a person, and
    // logs the question for the test to read.
    std::shared_ptr<platform::AutoAnswerPolicy> m_questions =
        std::make_shared<platform::AutoAnswerPolicy>();
    std::shared_ptr<platform::QuestionPolicy> m_previous;
    ui_test::RecordingParent m_owner;
};

TEST_F(WindowObjects, DialogExchangesDataAndHearsItsMapFirst) {
    const DialogTemplate d = copiesTemplate(true);
    CopiesDialog dialog(&d);
    std::string shown_copies;
    int shown_radio = -1;
    // Goes first, before a later step edits anything, so it sees what the opening exchange wrote.
    // The captured locals stay valid because DoModal returns before they leave scope.
    m_script->add([&](HWND hwnd) {
        shown_copies = dialog.GetDlgItem(100)->windowText();
        shown_radio = static_cast<int>(IsDlgButtonChecked(hwnd, 103));
    });
    m_script->add([](HWND hwnd) { SetDlgItemTextA(hwnd, 100, "12"); });
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, 101)); });
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, 102)); });
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, 104)); });
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, IDOK)); });

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown_copies, "1");  // set from the member by OnInitDialog
    EXPECT_EQ(shown_radio, BST_CHECKED);
    EXPECT_EQ(dialog.copies, 12);
    EXPECT_EQ(dialog.collate, 1);
    EXPECT_EQ(dialog.orientation, 0);
    EXPECT_EQ(dialog.reset.clicks, 1);
    // The click on 104 adds no third entry: the button took it, as its count of 1 shows.
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "collate"}));
    EXPECT_EQ(dialog.m_hWnd, nullptr);  // detached when the dialog was destroyed
    EXPECT_EQ(dialog.reset.m_hWnd, nullptr);
}

TEST_F(WindowObjects, FailedCheckKeepsTheDialogOpenOnTheControl) {
    const DialogTemplate d = copiesTemplate(true);
    CopiesDialog dialog(&d);
    int focus_after = 0;
    m_script->add([](HWND hwnd) { SetDlgItemTextA(hwnd, 100, "0"); });
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, IDOK)); });
    // Runs after the refused OK, so it sees where the failed check left the focus.
    m_script->add([&](HWND) { focus_after = GetDlgCtrlID(GetFocus()); });
    m_script->add([](HWND hwnd) { SetDlgItemTextA(hwnd, 100, "many"); });
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, IDOK)); });
    // The surrounding spaces are accepted and the value reads as 7, so this third OK closes the
    // dialog.
    m_script->add([](HWND hwnd) { SetDlgItemTextA(hwnd, 100, " 7 "); });
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, IDOK)); });

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.copies, 7);
    const auto asked = m_questions->log();
    // Three OK clicks but two questions: "0" is a number below the range, "many" is not a number,
    // and the last value passes.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].question.text, "Enter a number from 1 to 999.");
    EXPECT_EQ(asked[1].question.text, "Enter a whole number.");
    EXPECT_EQ(focus_after, 100);
}

TEST_F(WindowObjects, CancelLeavesTheMembersAndScriptEndStaysCancel) {
    const DialogTemplate d = copiesTemplate(true);
    CopiesDialog dialog(&d);
    m_script->add([](HWND hwnd) { SetDlgItemTextA(hwnd, 100, "5"); });
    // The script runs out with the dialog still open. That ends it as a cancel, so no saving
    // exchange runs and copies stays 1 although the edit held "5". The script lists the dialog by
    // its caption.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.copies, 1);
    EXPECT_EQ(m_script->leftOpen(), std::vector<std::string>{"Copies"});
}

class CountingPage : public CPropertyPage {
public:
    CountingPage(const DialogTemplate* d, std::string name) : m_name(std::move(name)) {
        // With this flag the page is built from the template in memory that pResource points to,
        // instead of from a resource name.
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = d;
    }
    int copies = 1;

protected:
    void DoDataExchange(CDataExchange* exchange) override {
        DDX_Text(exchange, 100, copies);
        DDV_MinMaxInt(exchange, copies, 1, 99);
    }
    BOOL OnInitDialog() override {
        g_events.push_back("made " + m_name);
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnApply() override {
        // The value is already exchanged when this runs: typing 4 into the third page is recorded
        // as "apply third 4".
        g_events.push_back("apply " + m_name + " " + std::to_string(copies));
        return CPropertyPage::OnApply();
    }
    void OnReset() override { g_events.push_back("reset " + m_name); }
    // Marks the page as changed, which enables the sheet's Apply button.
    void OnCollate() { SetModified(); }
    DECLARE_MESSAGE_MAP()

private:
    std::string m_name;
};

BEGIN_MESSAGE_MAP(CountingPage, CPropertyPage)
ON_BN_CLICKED(101, OnCollate)
END_MESSAGE_MAP()

class Sheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    // The event is recorded before the base call, so the sheet's entry comes ahead of its first
    // page's.
    BOOL OnInitDialog() override {
        g_events.push_back("sheet " + windowText());
        return CPropertySheet::OnInitDialog();
    }
};

TEST_F(WindowObjects, SheetMakesPagesWhenShownAndAppliesThemInOrder) {
    const DialogTemplate d = copiesTemplate(false);
    CountingPage first(&d, "first"), second(&d, "second"), third(&d, "third");
    Sheet sheet(u"Print", nullptr, 0);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
    HWND apply = nullptr;
    bool apply_enabled = false;
    m_script->add([&](HWND hwnd) {
        apply = GetDlgItem(hwnd, ID_APPLY_NOW);
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &sheet);
    });
    // Pages are selected by zero-based index. Going straight from 0 to 2 skips the second page, so
    // its window is not made.
    m_script->add([](HWND hwnd) { SendMessageA(hwnd, PSM_SETCURSEL, 2, 0); });
    // The page's handle is read when the step runs, not when it is queued; the third page has no
    // window until the step before.
    m_script->add([&](HWND) { SetDlgItemTextA(third.m_hWnd, 100, "0"); });
    m_script->add([&](HWND hwnd) {
        SendMessageA(hwnd, PSM_SETCURSEL, 0, 0);  // refused: the third page's value is wrong
        EXPECT_EQ(sheet.GetActivePage(), &third);
    });
    m_script->add([&](HWND) { SetDlgItemTextA(third.m_hWnd, 100, "4"); });
    m_script->add([&](HWND) { platform::ui::userClick(GetDlgItem(third.m_hWnd, 101)); });
    m_script->add([&](HWND) { apply_enabled = IsWindowEnabled(apply) != FALSE; });
    m_script->add([&](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, IDOK)); });

    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(apply_enabled);
    // The second page was not shown, so it is neither made nor applied. The others apply in the
    // order they were added, although the third was the active one.
    EXPECT_EQ(g_events, (std::vector<std::string>{"sheet Print", "made first", "made third",
                                                  "apply first 1", "apply third 4"}));
    EXPECT_EQ(third.copies, 4);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
}

TEST_F(WindowObjects, SheetCancelResetsOnlyMadePages) {
    const DialogTemplate d = copiesTemplate(false);
    CountingPage first(&d, "first"), second(&d, "second");
    // The last argument is the starting page, so the second page is made and the first is not.
    CPropertySheet sheet(u"Print", nullptr, 1);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    m_script->add([](HWND hwnd) { platform::ui::userClick(GetDlgItem(hwnd, IDCANCEL)); });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(g_events, (std::vector<std::string>{"made second", "reset second"}));
}

// A window of the library's own class hears its creation; its object lets go when it is destroyed.
class Pane : public CWnd {
public:
    int created = 0;
    int destroyed = 0;

protected:
    int OnCreate(CREATESTRUCTA* create) {
        created = create != nullptr ? 1 : 0;
        // The base result is passed on because -1 from here would stop the window from being made.
        return CWnd::OnCreate(create);
    }
    // The last call for a window. It must not delete the object, since the test keeps it on the
    // stack and reads the count afterwards.
    void PostNcDestroy() override { ++destroyed; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Pane, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(WindowObjects, CreatedWindowsAndHandleLookups) {
    CWnd* owner = CWnd::FromHandle(m_owner.hwnd());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(m_owner.hwnd()), nullptr);  // a temporary object
    EXPECT_EQ(CWnd::FromHandle(m_owner.hwnd()), owner);

    Pane pane;
    // The null class name selects the library's own window class; the final 7 is the child id.
    ASSERT_TRUE(
        pane.CreateEx(0, nullptr, "pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 40), owner, 7));
    EXPECT_EQ(pane.created, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(pane.m_hWnd), &pane);
    EXPECT_EQ(pane.GetDlgCtrlID(), 7);
    EXPECT_EQ(pane.GetParent()->m_hWnd, m_owner.hwnd());
    // Saved because destruction clears m_hWnd, and the last lookup needs the old value to show
    // that the map has dropped it.
    const HWND hwnd = pane.m_hWnd;
    EXPECT_TRUE(pane.DestroyWindow());
    EXPECT_EQ(pane.m_hWnd, nullptr);
    EXPECT_EQ(pane.destroyed, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);

    // A control of another class is subclassed once made; its object goes with the window.
    {
        // The inner scope ends the object's life while its window still exists; the lookup of id 8
        // afterwards shows that the window went with it.
        CEdit edit;
        ASSERT_TRUE(edit.Create("Edit", "abc", WS_VISIBLE, CRect(0, 0, 80, 20), owner, 8));
        EXPECT_EQ(edit.windowText(), "abc");
        edit.SetSel(1, 2);
        int start = 0, end = 0;
        edit.GetSel(start, end);
        EXPECT_EQ(start, 1);
        EXPECT_EQ(end, 2);
    }
    EXPECT_EQ(GetDlgItem(m_owner.hwnd(), 8), nullptr);
}

// An exception thrown by pointer out of a window procedure.
class CountedException : public CException {
public:
    // FALSE says the object is not on the heap, so the handling that disposes of a caught
    // exception does not delete it. That lets one stack object be thrown many times.
    explicit CountedException(int& reports) : CException(FALSE), m_reports(reports) {}
    int ReportError(UINT, UINT) override { return ++m_reports; }

private:
    int& m_reports;
};

// A window whose WM_USER and WM_CREATE throw.
class ThrowingPane : public CWnd {
public:
    explicit ThrowingPane(CException* e, bool on_create = false)
        : m_exception(e), m_on_create(on_create) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // Throws the pointer itself, as the library's handlers expect, and before the base class
        // sees the message.
        if (message == WM_USER || (m_on_create && message == WM_CREATE)) throw m_exception;
        return CWnd::WindowProc(message, wparam, lparam);
    }

private:
    CException* m_exception;
    bool m_on_create;
};

struct SeenException {
    CException* e = nullptr;
    UINT message = 0;
    HWND hwnd = nullptr;
};
SeenException g_seen;

class HookedApp : public CWinApp {
public:
    LRESULT ProcessWndProcException(CException* e, const MSG* message) override {
        g_seen = {e, message->message, message->hwnd};
        // 42 here and 7 in moduleHandler are distinct from the library's 0, so the message result
        // tells which handler ran.
        return 42;
    }
};

LRESULT moduleHandler(CException* e, const MSG* message) {
    g_seen = {e, message->message, message->hwnd};
    return 7;
}

TEST_F(WindowObjects, AnExceptionLeavingAWindowProcedureGoesToTheHandlerInForce) {
    CWnd* owner = CWnd::FromHandle(m_owner.hwnd());
    int reports = 0;
    CountedException exception(reports);
    ThrowingPane pane(&exception);
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "pane", WS_CHILD, CRect(0, 0, 50, 40), owner, 9));

    // No application object: the class library's handling reports it and answers 0.
    g_seen = {};
    EXPECT_EQ(pane.SendMessage(WM_USER, 0, 0), 0);
    EXPECT_EQ(reports, 1);
    {
        // Being constructed makes this the application object; leaving the block takes it away
        // again, which the final creation test depends on.
        HookedApp application;
        EXPECT_EQ(pane.SendMessage(WM_USER, 0, 0), 42);
        EXPECT_EQ(g_seen.e, &exception);
        EXPECT_EQ(g_seen.message, static_cast<UINT>(WM_USER));
        EXPECT_EQ(g_seen.hwnd, pane.m_hWnd);
        {
            // A module's own handler comes first while its call runs.
            platform::ui::ScopedWndProcExceptionHandler scope(moduleHandler);
            EXPECT_EQ(pane.SendMessage(WM_USER, 0, 0), 7);
        }
        EXPECT_EQ(pane.SendMessage(WM_USER, 0, 0), 42);

        // A window the module made during its call keeps the module's handler for the messages
        // that reach it later, through the host's own loop.
        ThrowingPane modules(&exception);
        {
            // Covers just the creation. The handler is remembered with the window, so a later
            // message to it gives 7 while pane, made outside such a scope, gives 42.
            platform::ui::ScopedWndProcExceptionHandler scope(moduleHandler);
            ASSERT_TRUE(
                modules.CreateEx(0, nullptr, "module's", WS_CHILD, CRect(0, 0, 5, 5), owner, 11));
        }
        g_seen = {};
        EXPECT_EQ(modules.SendMessage(WM_USER, 0, 0), 7);
        EXPECT_EQ(g_seen.hwnd, modules.m_hWnd);
        EXPECT_EQ(pane.SendMessage(WM_USER, 0, 0), 42);
    }
    EXPECT_EQ(reports, 1) << "a handler that took it leaves the report to itself";

    // A window whose creation throws is not made.
    ThrowingPane failing(&exception, true);
    EXPECT_FALSE(failing.CreateEx(0, nullptr, "failing", WS_CHILD, CRect(0, 0, 5, 5), owner, 10));
    // The application object is gone by now, so the library's own handling reports this one and
    // raises the count from 1 to 2.
    EXPECT_EQ(reports, 2);
}

TEST(WindowObjectClasses, RunTimeClassesChain) {
    Sheet sheet;
    EXPECT_TRUE(sheet.IsKindOf(RUNTIME_CLASS(CPropertySheet)));
    EXPECT_TRUE(sheet.IsKindOf(RUNTIME_CLASS(CWnd)));
    // A sheet descends from CWnd directly, whereas a page is a dialog. Sheet declares no run-time
    // class of its own, so it answers with that of CPropertySheet.
    EXPECT_FALSE(sheet.IsKindOf(RUNTIME_CLASS(CDialog)));
    CPropertyPage page;
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_STREQ(page.GetRuntimeClass()->m_lpszClassName, "CPropertyPage");
}

}  // namespace
