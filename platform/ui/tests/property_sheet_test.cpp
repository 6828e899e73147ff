// Property sheets: pages made when first shown, OK and Apply in page order, Cancel applies none.
#include "platform/ui/property_sheet.h"

#include <string>
#include <vector>

#include "platform/ui/modal.h"
#include "platform/ui/tab_control.h"
#include "platform/window/message_box.h"
#include "ui_fixture.h"

namespace {

using platform::DialogTemplate;
using platform::ui::StepScript;

// These are globals because the page procedure is a plain function with no way to reach the
// fixture. SetUp resets all three before each test.
std::vector<std::string> g_events;
// The answer page 2 gives to PSN_APPLY; the other pages accept.
LONG_PTR g_apply_answer = PSNRET_NOERROR;
// The answer each page gives when it is about to be left: TRUE keeps the sheet on that page.
LONG_PTR g_leave_answer = FALSE;

// Serves all three pages and logs what each is told. A dialog procedure returns TRUE for handled
// and puts the actual answer in DWLP_MSGRESULT, which is how a page refuses to be left or applied.
INT_PTR pageProcedure(HWND page, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        const auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(lparam);
        // The page's number is stored while the page is being made, because later notices don't
        // bring the record and read the number from here.
        SetWindowLongPtrA(page, DWLP_USER, record->lParam);
        g_events.push_back("made " + std::to_string(record->lParam));
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const auto* notice = reinterpret_cast<const PSHNOTIFY*>(lparam);
    const std::string page_name = std::to_string(GetWindowLongPtrA(page, DWLP_USER));
    switch (notice->hdr.code) {
        case PSN_SETACTIVE:
            g_events.push_back("show " + page_name);
            return TRUE;
        // Leaving is answered but not logged, so the expected lists hold no entry for it.
        case PSN_KILLACTIVE:
            SetWindowLongPtrA(page, DWLP_MSGRESULT, g_leave_answer);
            return TRUE;
        case PSN_APPLY:
            // The notice's lParam is nonzero for OK and zero for Apply, giving texts such as
            // "apply 1 ok".
            g_events.push_back("apply " + page_name + (notice->lParam ? " ok" : " now"));
            SetWindowLongPtrA(page, DWLP_MSGRESULT, page_name == "2" ? g_apply_answer : 0);
            return TRUE;
        case PSN_RESET:
            g_events.push_back("reset " + page_name);
            return TRUE;
        default:
            return FALSE;
    }
}

class PropertySheets : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        g_apply_answer = PSNRET_NOERROR;
        g_leave_answer = FALSE;
        m_page.caption = "Page";
        m_page.width = 120;
        m_page.height = 80;
        // Pages are numbered from 1 but the sheet counts from 0, so index 2 is page 3. All of them
        // point at the one template m_page, which has to outlive the sheet.
        for (LPARAM i = 0; i < 3; ++i)
            m_pages.push_back(PROPSHEETPAGEA{sizeof(PROPSHEETPAGEA), PSP_DLGINDIRECT, nullptr,
                                             nullptr, &m_page, nullptr, pageProcedure, i + 1});
        // The script's steps act as the person while the sheet is open, so a test adds them before
        // it calls run.
        platform::ui::setThreadScript(m_script);
    }
    void TearDown() override { platform::ui::setThreadScript(nullptr); }

    // Blocks until the sheet closes and returns 1 after OK, 0 after Cancel.
    INT_PTR run(UINT start = 0) {
        const PROPSHEETHEADERA header{
            sizeof(PROPSHEETHEADERA), 0,      m_owner.hwnd(), nullptr, "Print", 3, start,
            m_pages.data(),           nullptr};
        return PropertySheetA(&header);
    }
    static void page(HWND sheet, int index) { SendMessageA(sheet, PSM_SETCURSEL, index, 0); }

    ui_test::RecordingParent m_owner;
    DialogTemplate m_page;
    std::vector<PROPSHEETPAGEA> m_pages;
    std::shared_ptr<StepScript> m_script = std::make_shared<StepScript>();
};

// Page 2 is never shown, so it is never made and hears no apply. Page 1 is shown again without
// being made again.
TEST_F(PropertySheets, PagesAreMadeWhenFirstShownAndOkAppliesThemInOrder) {
    m_script->add([](HWND sheet) { page(sheet, 2); });
    m_script->add([](HWND sheet) { page(sheet, 0); });
    m_script->add([](HWND sheet) { platform::ui::userClick(GetDlgItem(sheet, IDOK)); });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"made 1", "show 1", "made 3", "show 3", "show 1",
                                                  "apply 1 ok", "apply 3 ok"}));
}

TEST_F(PropertySheets, CancelAppliesNothingAndARefusingPageKeepsTheSheet) {
    // The sheet already opened on index 1, so this step changes nothing and adds no second "show
    // 2".
    m_script->add([](HWND sheet) { page(sheet, 1); });
    m_script->add([](HWND sheet) {
        g_apply_answer = PSNRET_INVALID;  // page 2 refuses: the sheet stays, on page 2
        page(sheet, 0);
        // OK is pressed on page 1: page 1 accepts, page 2 refuses, and the sheet turns to page 2,
        // which logs "apply 1 ok", "apply 2 ok", "show 2".
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    m_script->add([](HWND sheet) {
        g_events.push_back(
            "on " + std::to_string(GetWindowLongPtrA(
                        reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)),
                        DWLP_USER)));
        g_leave_answer = TRUE;  // and now it will not let go
        page(sheet, 0);
        g_events.push_back(
            "still " + std::to_string(GetWindowLongPtrA(reinterpret_cast<HWND>(SendMessageA(
                                                            sheet, PSM_GETCURRENTPAGEHWND, 0, 0)),
                                                        DWLP_USER)));
    });
    // Cancel closes the sheet even though its page refuses to be left. Page 3 was never made, so
    // only pages 1 and 2 hear the reset.
    EXPECT_EQ(run(1), 0);  // the script runs out: Cancel
    EXPECT_EQ(g_events, (std::vector<std::string>{"made 2", "show 2", "made 1", "show 1",
                                                  "apply 1 ok", "apply 2 ok", "show 2", "on 2",
                                                  "still 2", "reset 1", "reset 2"}));
    EXPECT_EQ(m_script->leftOpen(), std::vector<std::string>{"Print"});

    // A sheet without pages fails with -1, distinct from the 0 of a cancel.
    PROPSHEETHEADERA empty{
        sizeof(PROPSHEETHEADERA), 0, nullptr, nullptr, "", 0, 0, nullptr, nullptr};
    EXPECT_EQ(PropertySheetA(&empty), -1);
}

TEST_F(PropertySheets, ClickedTabsChangePagesThroughThePageLeft) {
    // Asks the tab control for the tab's rectangle and presses two pixels inside its corner, so
    // the click lands whatever the width of the captions.
    const auto clickTab = [](HWND sheet, int index) {
        const HWND tabs = GetDlgItem(sheet, 0x3020);
        RECT r{};
        SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&r));
        SendMessageA(tabs, WM_LBUTTONDOWN, 0,
                     MAKELONG(static_cast<WORD>(r.left + 2), static_cast<WORD>(r.top + 2)));
    };
    std::vector<int> shown_tab;
    m_script->add([&](HWND sheet) { clickTab(sheet, 2); });
    m_script->add([&](HWND sheet) {
        g_leave_answer = TRUE;  // page 3 keeps the sheet: the tab goes back to it
        clickTab(sheet, 1);
        // The selected tab is read inside the step, since the sheet no longer exists once run
        // returns.
        shown_tab.push_back(
            static_cast<int>(SendDlgItemMessageA(sheet, 0x3020, TCM_GETCURSEL, 0, 0)));
        // Under the Win32 rules OK also asks the current page whether it may be left, so the
        // refusal is lifted before the last step.
        g_leave_answer = FALSE;
    });
    m_script->add([](HWND sheet) { platform::ui::userClick(GetDlgItem(sheet, IDOK)); });
    EXPECT_EQ(run(), 1);
    // There is no "made 2": page 3 refused before the clicked page was created.
    EXPECT_EQ(g_events, (std::vector<std::string>{"made 1", "show 1", "made 3", "show 3",
                                                  "apply 1 ok", "apply 3 ok"}));
    EXPECT_EQ(shown_tab, std::vector<int>{2});
}

}  // namespace
