// widgetkit: plug-in phases and ownership, help requests, the themed tab control.
#include "pressroom/widgetkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/basekit.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/tab_control.h"
#include "platform/window/test_window.h"
#include "widgetkit/help_requests.h"

namespace {

// Filled by the Recorder plug-ins in the order of their calls; the plug-in test compares it whole
// at its end.
std::vector<std::string> g_log;
int g_deleted = 0;

// Logs what it sees; handles phase 1 of `handled` with the answer 42.
class Recorder : public WWndPlugIn {
public:
    Recorder(std::string name, UINT handled) : m_name(std::move(name)), m_handled(handled) {}
    ~Recorder() override { ++g_deleted; }
    // This gates PLGINWindowProc but not PLGINWndProcHelper, which is why the log shows "first pre
    // 3000" yet no "first pre 2000".
    BOOL PLGINCanHandleMessage(UINT message) override { return message == m_handled; }
    // Logs before it decides, so a message that was offered and declined leaves a trace too.
    BOOL PLGINHandlePreTrapMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
        g_log.push_back(m_name + " pre " + std::to_string(message));
        if (message != m_handled) return FALSE;
        result = 42;
        return TRUE;
    }
    void PLGINHandlePostTrapMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
        g_log.push_back(m_name + " post " + std::to_string(message));
        // Adds one for each plug-in that phase 2 reaches, so the result counts them.
        ++result;
    }
    void PrePlug() override { g_log.push_back(m_name + " plugged"); }
    void PreUnPlug() override { g_log.push_back(m_name + " unplugged"); }

private:
    std::string m_name;
    UINT m_handled;
};

// The CWnd base is what lets PLGINClientWindow's dynamic_cast find a window for GetClient.
class Client : public CWnd, public WWndPlugInClient {
public:
    LRESULT ClientWindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(PlugInClient, PhasesOwnershipAndPassOn) {
    g_log.clear();
    g_deleted = 0;
    {
        // The inner scope ends the client's life before the checks on deletions and on the log, so
        // that its destructor's work is included.
        Client client;
        auto* first = new Recorder("first", 1000);
        auto* second = new Recorder("second", 2000);
        client.AddPlugIn(first, 0);
        client.AddPlugIn(second, 0);
        EXPECT_EQ(first->GetClient(), static_cast<CWnd*>(&client));

        LRESULT result = 0;
        // The first plug-in handles 1000, so the second isn't offered it and logs nothing.
        EXPECT_TRUE(client.PLGINWndProcHelper(1000, 0, 0, result, 1));
        EXPECT_EQ(result, 42);
        // Nobody handles 3000, so the result keeps its 42; phase 2 then adds one for each of the
        // two plug-ins.
        EXPECT_FALSE(client.PLGINWndProcHelper(3000, 0, 0, result, 1));
        EXPECT_FALSE(client.PLGINWndProcHelper(3000, 0, 0, result, 2));
        EXPECT_EQ(result, 44);  // both saw phase 2

        client.m_pass_on = 1;
        // The handled message returns early and leaves m_pass_on at 1; the unhandled 3000 below
        // clears it.
        EXPECT_EQ(client.PLGINWindowProc(2000, 0, 0), 42);
        EXPECT_EQ(client.m_pass_on, 1);
        EXPECT_EQ(client.PLGINWindowProc(3000, 0, 0), 0);
        EXPECT_EQ(client.m_pass_on, 0);

        client.RemovePlugIn(second);
        EXPECT_EQ(second->GetClient(), nullptr);
        // A removed plug-in belongs to the test again. With the one the client deletes, that makes
        // two deletions.
        delete second;
    }
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "first plugged", "second plugged", "first pre 1000", "first pre 3000",
                         "second pre 3000", "first post 3000", "second post 3000",
                         "second pre 2000", "second unplugged", "first unplugged"}));
}

TEST(HelpPlugIns, HelpCommandAndWhatsThisAreKept) {
    // Empties the list, which is shared by the whole program, of whatever earlier tests left in
    // it.
    widgetkit::takeHelpRequests();
    Client client;
    // The client takes ownership in AddPlugIn and deletes the plug-in in its destructor.
    auto* help = new WPlugInHelp(1500);
    help->SetHelpFile("/help/PressRoom.CHM");
    client.AddPlugIn(help, 0);
    LRESULT result = 0;
    EXPECT_TRUE(client.PLGINWndProcHelper(WM_COMMAND, 9, 0, result, 1));       // IDHELP
    EXPECT_TRUE(client.PLGINWndProcHelper(WM_COMMAND, 0xE146, 0, result, 1));  // ID_HELP
    // Command 1 is not a help command, so it must leave no request; the expected list has just two
    // topics.
    EXPECT_FALSE(client.PLGINWndProcHelper(WM_COMMAND, 1, 0, result, 1));

    window_testing::TestWindow sheet(300, 200);
    platform::ui::ensureControlClasses();
    CWnd* sheet_object = CWnd::FromHandle(sheet.hwnd());
    const HWND control =
        CreateWindowExA(0, "Button", "x", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, sheet.hwnd(),
                        reinterpret_cast<HMENU>(std::uintptr_t{1042}), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    // The button covers x 10 to 89 and y 10 to 29, so (20, 15) hits it while (200, 150) hits the
    // bare sheet, which counts as no control. Both points are turned into screen coordinates
    // because ShowSheetWhatsThis expects those.
    POINT inside{20, 15};
    ClientToScreen(sheet.hwnd(), &inside);
    POINT outside{200, 150};
    ClientToScreen(sheet.hwnd(), &outside);
    EXPECT_EQ(WPlugInSheetHelp::ShowSheetWhatsThis(sheet_object, CPoint(inside.x, inside.y)), 1);
    EXPECT_EQ(WPlugInSheetHelp::ShowSheetWhatsThis(sheet_object, CPoint(outside.x, outside.y)), 0);
    const std::vector<widgetkit::HelpRequest> want = {{"topic", "/help/PressRoom.CHM", 1500, 0},
                                                      {"topic", "/help/PressRoom.CHM", 1500, 0},
                                                      {"what's this", "", 0, 1042}};
    EXPECT_EQ(widgetkit::takeHelpRequests(), want);
}

HBRUSH g_sheet_brush = nullptr;

// Plays the themed sheet: it answers the dialog colour message with the test's brush and leaves
// the rest to the default procedure.
LRESULT sheetProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CTLCOLORDLG) return reinterpret_cast<LRESULT>(g_sheet_brush);
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(ThemedTab, ErasesWithTheSheetsDialogBrush) {
    window_testing::TestWindow sheet(300, 200);
    platform::ui::ensureControlClasses();
    g_sheet_brush = CreateSolidBrush(RGB(200, 10, 10));
    SetWindowLongPtrA(sheet.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sheetProcedure));
    const HWND tab = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 30,
                                     sheet.hwnd(), nullptr, nullptr, nullptr);
    const HWND button = CreateWindowExA(0, "Button", "", WS_CHILD, 0, 40, 100, 30, sheet.hwnd(),
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(tab, nullptr);
    // The window class decides, so a button is refused although it is a valid child window.
    EXPECT_FALSE(SubclassThemedTabCtrl(button));
    EXPECT_FALSE(SubclassThemedTabCtrl(nullptr));
    EXPECT_TRUE(SubclassThemedTabCtrl(tab));
    EXPECT_TRUE(SubclassThemedTabCtrl(tab));  // once is enough

    // The surface is as large as the tab, 100 x 30, so the pixel at (50, 15) lies in the middle of
    // the erased area.
    platform::gdi::DeviceProfile profile = platform::gdi::display24();
    profile.horz_res = 100;
    profile.vert_res = 30;
    const HDC dc = platform::gdi::createDeviceDC(profile);
    EXPECT_EQ(SendMessageA(tab, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(platform::gdi::surfaceImage(dc).at(50, 15), RGB(200, 10, 10));
    DeleteDC(dc);
    // Destroying the tab also drops its entry from the map of previous procedures. The brush goes
    // last, as the sheet's procedure hands it out while messages still arrive.
    DestroyWindow(tab);
    DeleteObject(g_sheet_brush);
}

}  // namespace

namespace {

std::vector<int> g_spin_changes;

// Keeps the control's number for each value change; commands with another notification code pass
// through uncounted.
LRESULT spinParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && HIWORD(static_cast<DWORD>(wparam)) == WSPN_VALUECHANGED)
        g_spin_changes.push_back(LOWORD(static_cast<DWORD>(wparam)));
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(SpinCtrl, ShowsInItsUnitClampsAndCommitsTypedText) {
    window_testing::TestWindow page(300, 200);
    platform::ui::ensureControlClasses();
    // The spin sends its notifications to its parent, so the page's procedure has to be replaced
    // for the test to see them.
    SetWindowLongPtrA(page.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spinParentProcedure));
    const HWND edit =
        CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, page.hwnd(),
                        reinterpret_cast<HMENU>(std::uintptr_t{1216}), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    WSpinCtrl spin;
    ASSERT_TRUE(spin.SubclassDlgItem(1216, CWnd::FromHandle(page.hwnd())));
    spin.SetUnit(kUnitMillimetre);
    spin.SetNumDecimalPlaces(1);
    // A millimetre is 10000 base units here, so 2100000 / 10000 = 210 and 254000 / 10000 = 25.4.
    spin.SetRange(0, 2100000);  // 210 mm
    spin.SetValue(254000);      // 25.4 mm
    EXPECT_EQ(spin.windowText(), "25.4");
    spin.SetValue(9e9);
    EXPECT_EQ(spin.GetValue(), 2100000);
    g_spin_changes.clear();

    // The order matters, since each case starts from the value the one before left. "12.5 mm"
    // changes nothing because "12.5" was just taken, "-3" becomes -30000 and is raised to 0, and
    // "999" becomes 9990000 and is cut to 2100000.
    const struct {
        const char* typed;
        double want;
        bool told;
        const char* shown;
    } cases[] = {
        {"12.5", 125000, true, "12.5"},      // taken
        {"12.5 mm", 125000, false, "12.5"},  // same value: nobody told
        {"abc", 125000, false, "12.5"},      // no number: the value shows again
        {"-3", 0, true, "0.0"},              // clamped to the range
        {"999", 2100000, true, "210.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        g_spin_changes.clear();
        spin.SetWindowText(c.typed);
        spin.CommitText();
        EXPECT_DOUBLE_EQ(spin.GetValue(), c.want);
        EXPECT_EQ(spin.windowText(), c.shown);
        EXPECT_EQ(g_spin_changes.size(), c.told ? 1u : 0u);
    }
    // The page and its edit window outlive the spin object, so the window must be detached before
    // the object goes.
    spin.UnsubclassWindow();
}

}  // namespace
