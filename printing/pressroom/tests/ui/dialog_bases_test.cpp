// The dialog and page bases: context help and the help file, the plug-in phases, the page
// protocol (load, store, apply), focus keeping, the sheet's extra pages, and the about box.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basekit/help_requests.h"
#include "dialog_session_fixture.h"
#include "platform/resources/resources.h"
#include "platform/ui/icons.h"
#include "platform/window/help_info.h"
#include "pressroom/widgetkit.h"
#include "testing/temp_dir.h"
#include "ui/page_setup_property_page.h"
#include "ui/plug_in_routing.h"
#include "ui/print_about_dialog.h"
#include "ui/print_base_dialog.h"
#include "ui/print_property_page.h"
#include "widgetkit/help_requests.h"

namespace {

using pressroom_ui_test::DialogSessionTest;

// Runs the dialog, sheet and page bases in real modal loops and checks them from inside. Tests on
// this fixture queue steps on m_script before DoModal; the steps drive the window with messages
// and copy what they see into locals, which are compared once DoModal has returned. The derived
// pages, dialog and sheet are thin overrides that count or record calls, so the protocol between a
// page and its sheet shows up as numbers. Help requests gather in queues outside the tests, so
// they are drained before a test and read after it.
class DialogBasesTest : public DialogSessionTest {
protected:
    // The base SetUp installs the environment, the in-memory registry and the modal script;
    // session() starts the engine on top of them and so must come after it. Draining the help
    // queue last leaves it with only what the test itself raises.
    void SetUp() override {
        DialogSessionTest::SetUp();
        session();
        basekit::takeHelpRequests();
    }
};

// Sends the WM_HELP that F1 on a control produces. Only the context type and the control id are
// filled in, so a handler has to find its topic from iCtrlId; the item handle stays null. The
// struct may live on the stack because SendMessage returns only after the handler has run.
void sendHelp(HWND dialog, int control) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = control;
    SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// The first step raises both kinds of help request, the second closes the box through its OK
// button. Both requests must carry the dialog's template id and differ in the control: WM_HELP
// names it in HELPINFO, WM_CONTEXTMENU by the child window in wparam.
TEST_F(DialogBasesTest, AboutBoxShowsItsTemplateAndAsksForItsHelpTopic) {
    std::string caption;
    m_script->add([&](HWND modal) {
        caption = CWnd::FromHandle(modal)->windowText();
        sendHelp(modal, pressroom::kAboutTextFirst);
        SendMessageA(modal, WM_CONTEXTMENU,
                     reinterpret_cast<WPARAM>(GetDlgItem(modal, pressroom::kAboutTextSecond)), 0);
    });
    m_script->add([](HWND modal) { platform::ui::userClick(GetDlgItem(modal, IDOK)); });
    pressroom::CPrintAboutDialog about(&session().GetMainWindow());
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(caption, "About Printing Services");

    // The fixture sets the data folder to the language folder plus "/..", so that piece stays in
    // the middle of the expected path: the name is joined on, not normalised.
    const std::string help_file = pressroom::GetHelpFilePath();
    EXPECT_EQ(help_file, std::string(PRESSROOM_LANG "/../help/PressRoom.CHM"));
    const std::vector<basekit::HelpRequest> expected = {
        {"help", help_file, pressroom::kAboutDialogTemplate, pressroom::kAboutTextFirst},
        {"context menu", help_file, pressroom::kAboutDialogTemplate, pressroom::kAboutTextSecond},
    };
    // Comparing whole vectors also checks the order of the requests and that there is no third
    // one.
    EXPECT_EQ(basekit::takeHelpRequests(), expected);
    // The window icons are the bundle's pictures.
    for (const UINT id : {pressroom::kIconSmall, pressroom::kIconLarge}) {
        const HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(id));
        EXPECT_NE(icon, nullptr) << id;
        if (icon) DestroyIcon(icon);
    }
}

// The help folder may be longer than any fixed path buffer: the help file is still named whole.
TEST(DialogBases, HelpFilePathOfAnyLength) {
    // With 300 letters the folder alone is longer than the 260 characters of MAX_PATH. The test
    // never creates it, since only the name is built.
    const std::string deep = "/tmp/" + std::string(300, 'h');
    testing_support::ScopedEnv data("FLARION_DATA_DIR", deep);
    EXPECT_EQ(pressroom::GetHelpFilePath(), deep + "/help/PressRoom.CHM");
}

// A plug-in that counts each phase of each message it sees.
struct PhaseCounts {
    // Kept apart from the plug-in because the routing obtains the plug-in from a factory; the test
    // owns the counts and can read them after the dialog has closed.
    int pre = 0;
    int post = 0;
};

class PhaseCounter : public WWndPlugIn {
public:
    explicit PhaseCounter(PhaseCounts* counts) : m_counts(counts) {}
    // Returning FALSE leaves the message unhandled, so it goes on to the window and reaches the
    // post phase. Only WM_APP + 7 is counted, as the dialog gets many other messages while it
    // opens and closes.
    BOOL PLGINHandlePreTrapMessage(UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == WM_APP + 7) ++m_counts->pre;
        return FALSE;
    }
    void PLGINHandlePostTrapMessage(UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == WM_APP + 7) ++m_counts->post;
    }

private:
    // Not owned: the counts must outlive the dialog that uses the plug-in.
    PhaseCounts* m_counts;
};

// A dialog over the base that routes under its own name.
class RoutingDialog : public pressroom::CPrintBaseDialog {
public:
    // Borrows the about box's template, which gives the help request a known control to ask about.
    RoutingDialog(CWnd* parent, PhaseCounts* counts)
        : CPrintBaseDialog(pressroom::kAboutDialogTemplate, parent), m_counts(counts) {}
    // Puts a routing layer of its own around the base's WindowProc. The last callable hands the
    // message down to the base, and the base's help plug-in is reached only through it; leaving it
    // out would silence help and the dialog's default handling.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        return pressroom::RoutePlugInMessage(
            *this, *this, m_plugins, "RoutingDialog",
            [this]() -> WWndPlugIn* { return new PhaseCounter(m_counts); }, message, wparam, lparam,
            [&] { return CPrintBaseDialog::WindowProc(message, wparam, lparam); });
    }

private:
    PhaseCounts* m_counts;
    WPLGINData m_plugins;
};

// Two sends must give two pre and two post calls; a count of 4 would mean that each message passed
// through the counter twice.
TEST_F(DialogBasesTest, ADerivedRouterRunsEachPhaseOncePerMessage) {
    PhaseCounts counts;
    m_script->add([&](HWND modal) {
        SendMessageA(modal, WM_APP + 7, 0, 0);
        SendMessageA(modal, WM_APP + 7, 0, 0);
        // The base's help plug-in still serves the dialog's help command.
        sendHelp(modal, pressroom::kAboutTextFirst);
    });
    RoutingDialog dialog(&session().GetMainWindow(), &counts);
    // No step closes this dialog. The loop ends with IDCANCEL when the script has no more steps,
    // and the test relies on that.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(counts.pre, 2);
    EXPECT_EQ(counts.post, 2);
    // The dialog must go by the name its own WindowProc passed to the routing.
    EXPECT_EQ(dialog.m_class_name, "RoutingDialog");
    EXPECT_EQ(basekit::takeHelpRequests().size(), 1u);
}

// A page of the Print sheet that counts the protocol's calls; it tries to store before its
// first load.
class CountingPage : public pressroom::CPrintPropertyPage {
public:
    // Passes template id 0 and points the page header at a template in memory instead;
    // PSP_DLGINDIRECT makes the sheet read pResource. Only the pointer is stored, so the layout
    // has to outlive the page's use, which is why the tests declare it first.
    CountingPage(pressroom::CPrintUIInterface* ui, const platform::DialogTemplate* layout)
        : CPrintPropertyPage(0, ui) {
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = layout;
    }
    int loads = 0, saves = 0, printer_updates = 0;
    // Starts TRUE so that a page whose OnInitDialog never ran fails the check instead of passing
    // it.
    BOOL stored_before_load = TRUE;
    void LoadFromSettings() override { ++loads; }
    void SaveToSettings() override { ++saves; }
    void UpdatePrinterInfo() override { ++printer_updates; }
    // Sends a store straight after the base's initialisation, before the first load. The base must
    // ignore it and leave saves at 0, or controls not yet filled would be written over the
    // settings.
    BOOL OnInitDialog() override {
        const BOOL result = CPrintPropertyPage::OnInitDialog();
        SendMessage(pressroom::WM_PRINT_STORE);
        stored_before_load = saves != 0;
        return result;
    }
};

// Counts the pages' apply notices.
template <class Base>
class NoticeCountingSheet : public Base {
public:
    using Base::Base;
    int applied_notices = 0;
    // Counts before the base sees the message, so the number does not depend on how the base
    // handles it. As a template it fits both the print sheet and a plain themed sheet.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == pressroom::WM_PRINT_APPLIED) ++applied_notices;
        return Base::WindowProc(message, wparam, lparam);
    }
};

// Presses OK by message, as a click would. It takes just the window, so it can also be queued as a
// script step itself.
void pressOk(HWND sheet) { SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }

// Builds a child page with three edits, 101 to 103, in that order; the focus test depends on which
// control follows which.
platform::DialogTemplate pageLayout(const char* caption) {
    platform::DialogTemplate d;
    d.caption = caption;
    d.style = WS_CHILD;
    d.width = 120;
    d.height = 60;
    for (std::uint32_t id : {101u, 102u, 103u}) {
        platform::DialogItemTemplate item;
        item.id = id;
        item.class_name = "Edit";
        item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        item.x = 4;
        // Gives y = 4, 20 and 36 for ids 101, 102 and 103, so fields 12 high do not overlap and
        // the last ends at 48, inside the page's 60.
        item.y = 4 + static_cast<std::int32_t>(id - 101) * 16;
        item.width = 80;
        item.height = 12;
        d.controls.push_back(item);
    }
    return d;
}

// Follows one page through load, store and apply over three steps. The saves count ends at 1, from
// the store sent in the first step: neither Apply nor OK adds another.
TEST_F(DialogBasesTest, PrintPagesLoadAfterInitialisationAndTellTheirSheetOfAnApply) {
    const platform::DialogTemplate own = pageLayout("Own");
    const platform::DialogTemplate extra_layout = pageLayout("Extra");
    CountingPage page(&facade(), &own);
    CountingPage extra(&facade(), &extra_layout);
    const pressroom::PropertyPageArray extra_pages{&extra};
    NoticeCountingSheet<pressroom::CPrintPropertySheet> sheet("Sheet", &facade(), &extra_pages,
                                                              &session().GetMainWindow(), 0);
    sheet.AddPage(&page);
    std::vector<std::string> tabs;
    m_script->add([&](HWND) {
        EXPECT_EQ(page.loads, 1);
        EXPECT_EQ(page.printer_updates, 1);
        // A page is unapplied from its load until it is applied. The extra page never loads, so it
        // never enters that state.
        EXPECT_TRUE(page.IsUnapplied());
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            tabs.push_back(sheet.GetPage(i) == &page ? "own" : "extra");
        // The page's store now reaches the settings.
        page.SendMessage(pressroom::WM_PRINT_STORE);
    });
    // Apply keeps the sheet open: the page's notice arrives.
    m_script->add([](HWND modal) { SendMessageA(modal, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0); });
    // Minus one tells a step that never ran from one that saw no notice.
    int notices_after_apply = -1;
    m_script->add([&](HWND modal) {
        // Read before OK is pressed, since closing the sheet may apply again and raise the count.
        notices_after_apply = sheet.applied_notices;
        pressOk(modal);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(notices_after_apply, 1);
    EXPECT_FALSE(page.stored_before_load);
    EXPECT_EQ(page.saves, 1);
    EXPECT_FALSE(page.IsUnapplied());
    // The extra page was never shown: it neither loaded nor holds the sheet up.
    EXPECT_EQ(extra.loads, 0);
    EXPECT_FALSE(extra.IsUnapplied());
    // The extra page is handed to the constructor, before AddPage runs, yet its tab must come
    // after the added one.
    EXPECT_EQ(tabs, (std::vector<std::string>{"own", "extra"}));
}

// The message names the sheet itself in wparam, so the sheet has to find the Cancel button from
// the screen point in lparam, here the middle of the button.
TEST_F(DialogBasesTest, TheSheetShowsWhatsThisForTheControlUnderThePoint) {
    const platform::DialogTemplate own = pageLayout("Own");
    CountingPage page(&facade(), &own);
    pressroom::CPrintPropertySheet sheet("Sheet", &facade(), nullptr, &session().GetMainWindow(),
                                         0);
    sheet.AddPage(&page);
    // SetUp drains only basekit's queue; widgetkit keeps its own, so it is emptied here.
    widgetkit::takeHelpRequests();
    m_script->add([](HWND modal) {
        RECT button{};
        GetWindowRect(GetDlgItem(modal, IDCANCEL), &button);
        const int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
        SendMessageA(modal, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(modal),
                     MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    });
    sheet.DoModal();
    const std::vector<widgetkit::HelpRequest> expected = {{"what's this", "", 0, IDCANCEL}};
    EXPECT_EQ(widgetkit::takeHelpRequests(), expected);
}

// The parent here is a themed sheet but not a print sheet. The page must still end up applied, and
// must not send WM_PRINT_APPLIED to a parent outside the protocol.
TEST_F(DialogBasesTest, APageUnderAnotherSheetAppliesWithoutTheNotice) {
    const platform::DialogTemplate own = pageLayout("Own");
    CountingPage page(&facade(), &own);
    NoticeCountingSheet<VtrTheming::CThemedPropertySheet> sheet("Plain", &session().GetMainWindow(),
                                                                0);
    sheet.AddPage(&page);
    m_script->add(pressOk);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_FALSE(page.IsUnapplied());
    EXPECT_EQ(sheet.applied_notices, 0);
}

// RestoreFocus acts only when nothing has the focus. With 102 remembered and disabled it moves on
// to 103; with 103 remembered and disabled it gives up, although 101 before it is enabled.
TEST_F(DialogBasesTest, RestoreFocusGoesToTheNextEnabledControlWithoutWrapping) {
    const platform::DialogTemplate own = pageLayout("Own");
    CountingPage page(&facade(), &own);
    pressroom::CPrintPropertySheet sheet("Sheet", &facade(), nullptr, &session().GetMainWindow(),
                                         0);
    sheet.AddPage(&page);
    struct Seen {
        int after_restore = 0;
        bool kept = false;
        HWND after_last = nullptr;
    } seen;
    m_script->add([&](HWND) {
        CWnd* second = page.GetDlgItem(102);
        second->SetFocus();
        page.RememberFocus();
        second->EnableWindow(FALSE);
        ::SetFocus(nullptr);
        page.RestoreFocus();
        // Records 0 when nothing has the focus, which matches none of the page's control ids.
        seen.after_restore = CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0;
        // With a focus somewhere, nothing moves.
        page.GetDlgItem(101)->SetFocus();
        page.RestoreFocus();
        seen.kept = CWnd::GetFocus() == page.GetDlgItem(101);
        // From the last control with none enabled after it: the focus stays unset.
        page.GetDlgItem(103)->SetFocus();
        page.RememberFocus();
        page.GetDlgItem(103)->EnableWindow(FALSE);
        ::SetFocus(nullptr);
        page.RestoreFocus();
        seen.after_last = ::GetFocus();
    });
    sheet.DoModal();
    EXPECT_EQ(seen.after_restore, 103);
    EXPECT_TRUE(seen.kept);
    EXPECT_EQ(seen.after_last, nullptr);
}

// A page whose first field is a spin field, noting the commands it hears.
class SpinPage : public CountingPage {
public:
    using CountingPage::CountingPage;
    WSpinCtrl spin;
    std::vector<std::pair<int, int>> commands;  // control id, notification
    // Subclassing turns the layout's plain Edit 101 into the spin field. It starts at 5, so a
    // committed 42 cannot be mistaken for the starting value.
    BOOL OnInitDialog() override {
        const BOOL result = CountingPage::OnInitDialog();
        spin.SubclassDlgItem(101, this);
        spin.SetRange(0, 100);
        spin.SetValue(5);
        return result;
    }
    // Notes the command before the base handles it: the low word of wparam is the control id, the
    // high word the notification.
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        commands.emplace_back(LOWORD(static_cast<DWORD>(wparam)),
                              HIWORD(static_cast<DWORD>(wparam)));
        return CountingPage::OnCommand(wparam, lparam);
    }
};

// The new text is still uncommitted when Apply is pressed by message with the field focused. The
// page has to make the field commit it; the second step then reads the value while the windows
// still exist.
TEST_F(DialogBasesTest, ApplyCommitsTheValueStillBeingTypedInTheFocusedSpinField) {
    const platform::DialogTemplate own = pageLayout("Own");
    SpinPage page(&facade(), &own);
    pressroom::CPrintPropertySheet sheet("Sheet", &facade(), nullptr, &session().GetMainWindow(),
                                         0);
    sheet.AddPage(&page);
    m_script->add([&](HWND modal) {
        page.spin.SetFocus();
        page.spin.SetWindowText("42");
        // Setting the focus and the text can raise commands too, so the list is emptied to keep
        // only what Apply causes.
        page.commands.clear();
        SendMessageA(modal, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    });
    double after_apply = 0;
    bool committed_notice = false;
    m_script->add([&](HWND modal) {
        after_apply = page.spin.GetValue();
        // Looks for notification 3 from control 101 anywhere in the list; other commands may stand
        // around it.
        for (const auto& [id, code] : page.commands)
            committed_notice = committed_notice || (id == 101 && code == 3);
        pressOk(modal);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_DOUBLE_EQ(after_apply, 42);
    EXPECT_TRUE(committed_notice);
}

// A Page Setup page over the shared controls data.
class SetupPage : public pressroom::CPageSetupPropertyPage {
public:
    // Uses an in-memory template as CountingPage does. The controls data and the preview source
    // are passed as pointers to objects the test owns, so they are declared before the page.
    SetupPage(pressroom::CPrintUIInterface* ui, pressroom::CPageSetupDlgControlsData* controls,
              pressroom::CPageSetupDlgPreviewDataSrc* source,
              const platform::DialogTemplate* layout)
        : CPageSetupPropertyPage(0, ui, controls, source) {
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = layout;
    }
    int updates = 0;
    void UpdatePageControls() override { ++updates; }
};

// The layout gains a static under kPreviewPlaceholderId, right of the edits: they end at x 84, it
// spans 90 to 116 of the page's 120. It lacks WS_VISIBLE, so it marks a place without showing.
TEST_F(DialogBasesTest, PageSetupPagesShowTheControlsDataAndApply) {
    platform::DialogTemplate layout = pageLayout("Setup");
    platform::DialogItemTemplate placeholder;
    placeholder.id = pressroom::kPreviewPlaceholderId;
    placeholder.class_name = "Static";
    placeholder.style = WS_CHILD;
    placeholder.x = 90;
    placeholder.y = 4;
    placeholder.width = 26;
    placeholder.height = 40;
    layout.controls.push_back(placeholder);
    pressroom::CPageSetupDlgControlsData controls;
    pressroom::CPageSetupDlgPreviewDataSrc source(&controls);
    SetupPage page(&facade(), &controls, &source, &layout);
    pressroom::CPrintPropertySheet sheet("Page Setup", &facade(), nullptr,
                                         &session().GetMainWindow(), 0);
    sheet.AddPage(&page);
    int updates_while_open = 0;
    m_script->add([&](HWND modal) {
        // Taken while the sheet is open, so an update made during closing cannot blur the count of
        // one.
        updates_while_open = page.updates;
        pressOk(modal);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(updates_while_open, 1);
    EXPECT_TRUE(page.IsApplied());
    EXPECT_EQ(page.UnitCode(), facade().GetUnit());
    // The source is declared before the page and so destroyed after it; it lets go of its active
    // frame first.
    source.SetActiveFrame(nullptr);
}

}  // namespace
