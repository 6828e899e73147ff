// Themed dialogs, sheets and tab pages answer their children's colour messages from the style.
#include "skinkit/themed_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"
#include "platform/ui/property_sheet.h"
#include "platform/window/system_metrics.h"
#include "scripted_fixture.h"
#include "skinhub/skinhub.h"
#include "skinkit/dialog_utility.h"

using namespace VtrTheming;
using platform::DialogItemTemplate;
using platform::DialogTemplate;
using platform::ui::StepScript;

namespace {

constexpr int kLabel = 100;
constexpr int kCheck = 101;
constexpr int kEdit = 102;

// Adds WS_VISIBLE | WS_CHILD to the style passed in, so callers give only the control's own bits.
// Height is fixed at 12, and labelTemplate's y values 10, 30 and 50 keep the controls apart.
DialogItemTemplate item(std::uint32_t id, const char* cls, const char* text, DWORD style,
                        std::int32_t y) {
    DialogItemTemplate i;
    i.id = id;
    i.class_name = cls;
    i.text = text;
    i.style = style | WS_VISIBLE | WS_CHILD;
    i.y = y;
    i.width = 60;
    i.height = 12;
    return i;
}

DialogTemplate labelTemplate() {
    DialogTemplate d;
    d.caption = "Themed";
    d.style = WS_POPUP | DS_MODALFRAME;
    d.width = 160;
    d.height = 100;
    d.controls = {item(kLabel, "Static", "Label", 0, 10),
                  item(kCheck, "Button", "Check", BS_AUTOCHECKBOX, 30),
                  item(kEdit, "Edit", "", 0, 50)};
    return d;
}

class Dialog : public CThemedDialog {
public:
    // The template is passed by pointer, so each test declares it before the dialog and it
    // outlives the dialog.
    explicit Dialog(const DialogTemplate* d) { InitModalIndirect(d); }
};

class Page : public CThemedTabBodyPage {
public:
    // PSP_DLGINDIRECT makes the sheet read pResource as a template in memory instead of loading a
    // dialog resource.
    explicit Page(const DialogTemplate* d) {
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = d;
    }
};

// What the window answers for a child's colour message, and the DC's state afterwards.
struct Answer {
    HBRUSH brush;
    COLORREF text;
    int mode;
};

// Primes a fresh DC with values the tests don't expect, OPAQUE and RGB(1, 2, 3), so a handler that
// leaves the DC alone shows up in the answer. The brush is the message's own return value.
Answer ask(HWND window, UINT message, HWND child) {
    const HDC dc = platform::gdi::createDeviceDC(platform::gdi::display24());
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, RGB(1, 2, 3));
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
        window, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child)));
    // Colour and mode are read back before DeleteDC, since the handle is useless afterwards.
    const Answer answer{brush, GetTextColor(dc), GetBkMode(dc)};
    DeleteDC(dc);
    return answer;
}

using ThemedWindows = skinkit_test::ScriptedThemedTest;

TEST_F(ThemedWindows, DialogPaintsStaticsAndButtonsWithTheDialogBrush) {
    const DialogTemplate d = labelTemplate();
    Dialog dialog(&d);
    Answer label{}, check{}, edit{}, background{};
    // Both steps are queued before DoModal, which returns only once the dialog has ended. The
    // controls exist only while it runs, so the answers are gathered here and compared later.
    m_script->add([&](HWND hwnd) {
        label = ask(hwnd, WM_CTLCOLORSTATIC, GetDlgItem(hwnd, kLabel));
        check = ask(hwnd, WM_CTLCOLORBTN, GetDlgItem(hwnd, kCheck));
        edit = ask(hwnd, WM_CTLCOLOREDIT, GetDlgItem(hwnd, kEdit));
        background = ask(hwnd, WM_CTLCOLORDLG, hwnd);
    });
    m_script->add([](HWND hwnd) { EndDialog(hwnd, IDOK); });
    EXPECT_EQ(dialog.DoModal(), IDOK);

    const HBRUSH brush = CThemedDialogUtility::GetDialogBrush();
    // Without this check, a missing style brush would let the comparisons below pass as null
    // equals null.
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(label.brush, brush);
    EXPECT_EQ(label.text, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(label.mode, TRANSPARENT);
    EXPECT_EQ(background.brush, brush);
    EXPECT_EQ(check.brush, brush);
    EXPECT_EQ(check.text, GetSysColor(COLOR_BTNTEXT));
    EXPECT_NE(edit.brush, brush);  // edit fields keep the class library's colours
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CThemedDialog)));
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CDialog)));
}

TEST_F(ThemedWindows, TabPagesUseThePatternExceptInWizards) {
    for (const bool wizard : {false, true}) {
        SCOPED_TRACE(wizard ? "wizard" : "tabbed sheet");
        const DialogTemplate d = labelTemplate();
        Page page(&d);
        CThemedPropertySheet sheet("Sheet", nullptr, 0);
        // Set before DoModal, because the sheet's mode is fixed when its window is created.
        if (wizard) sheet.m_psh.dwFlags |= PSH_WIZARD;
        sheet.AddPage(&page);
        Answer label{};
        HBRUSH pattern = nullptr;
        m_script->add([&](HWND) {
            label = ask(page.m_hWnd, WM_CTLCOLORSTATIC, GetDlgItem(page.m_hWnd, kLabel));
            // The brush is asked for while the page's window still exists; after DoModal the
            // handle would be stale.
            pattern = CThemedDialogUtility::GetTabBodyDialogBrush(page.m_hWnd);
        });
        // IDCANCEL acts as the Cancel button and ends DoModal, in the wizard as well as in the
        // tabbed sheet.
        m_script->add([](HWND hwnd) { SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0); });
        sheet.DoModal();
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(label.brush, wizard ? CThemedDialogUtility::GetDialogBrush() : pattern);
        EXPECT_EQ(label.text, GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_EQ(label.mode, TRANSPARENT);
    }
}

TEST_F(ThemedWindows, WithoutAStyleTheClassBackgroundShows) {
    // Must come before the dialog opens, so that the colour message is answered with no style
    // manager present.
    skinhub::setManagerAvailable(false);
    const DialogTemplate d = labelTemplate();
    Dialog dialog(&d);
    Answer label{};
    m_script->add(
        [&](HWND hwnd) { label = ask(hwnd, WM_CTLCOLORSTATIC, GetDlgItem(hwnd, kLabel)); });
    m_script->add([](HWND hwnd) { EndDialog(hwnd, IDCANCEL); });
    dialog.DoModal();
    // Only the brush is missing. Text colour and mode still differ from the values ask() primed,
    // which shows that the handler ran.
    EXPECT_EQ(label.brush, nullptr);
    EXPECT_EQ(label.text, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(label.mode, TRANSPARENT);
}

}  // namespace
