// The job status window in scripted sessions: records from a stand-in server, completed entries
// in the registry, a person's clicks, keys and menu choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/tick.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/menus.h"
#include "platform/ui/modal.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "pressroom_test_support.h"
#include "status/print_status_dialog.h"
#include "status_test_support.h"
#include "ui/print_ui_interface.h"

namespace {

using pressroom::CPrintStatusDialog;
using printing::kRecordBusy;
using printing::kRecordCancelled;
using printing::kRecordFinished;
using printing::kRecordStarted;
using printing::StatusUpdateRecord;
using status_testing::FakeServer;
using Controls = std::vector<std::pair<WPARAM, LPARAM>>;

// The same packing as the "Application" values in the registry text below, 0x00395253, so records
// and completed entries name one application.
constexpr DWORD kSR9 = 'S' | 'R' << 8 | '9' << 16;

// The record starts zeroed, so fields not set here, the start time among them, stay empty. The
// submit date follows the job number: job 7 gets 46007.5, and different jobs get different dates.
StatusUpdateRecord record(DWORD job, DWORD kind, const char* document = "", DWORD page = 0) {
    StatusUpdateRecord r{};
    r.job_id = job;
    r.kind = kind;
    r.app_code = kSR9;
    std::strncpy(reinterpret_cast<char*>(r.document_name), document, 259);
    r.setSubmitDate(46000.5 + job);
    r.page = page;
    r.copies = 1;
    return r;
}

// Two completed entries as the server writes them (dates 46001.25 and 46002.5).
constexpr const char* kCompleted =
    "REGEDIT4\n\n"
    "[HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\Status\\"
    "Completed Jobs\\1]\n"
    "\"Document\"=\"report.doc\"\n\"Client\"=\"\"\n\"Application\"=dword:00395253\n"
    "\"Copies\"=dword:00000002\n\"Submitted\"=hex:00,00,00,00,28,76,e6,40\n"
    "\"Started\"=hex:00,00,00,00,28,76,e6,40\n\n"
    "[HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\Status\\"
    "Completed Jobs\\2]\n"
    "\"Document\"=\"letter.doc\"\n\"Client\"=\"\"\n\"Application\"=dword:00395253\n"
    "\"Copies\"=dword:00000001\n\"Submitted\"=hex:00,00,00,00,50,76,e6,40\n"
    "\"Started\"=hex:00,00,00,00,50,76,e6,40\n";

class StatusWindow : public PressroomTest {
protected:
    void SetUp() override {
        PressroomTest::SetUp();
        platform::ui::ensureControlClasses();
    }
    // A window that a test left open goes first, while the registry and the clock it was opened
    // with are still in place. The tick source is reset next so that a fake clock does not reach
    // the following test, and the base class cleans up last.
    void TearDown() override {
        if (CPrintStatusDialog* window = CPrintStatusDialog::current()) window->DestroyWindow();
        platform::setTickSource(nullptr);
        PressroomTest::TearDown();
    }

    // Uses EXPECT and not ASSERT because ASSERT can only leave a function that returns nothing. A
    // failed opening therefore returns null, after the failure is recorded.
    CPrintStatusDialog* open() {
        EXPECT_TRUE(pressroom::ShowJobStatusWindow(nullptr));
        CPrintStatusDialog* window = CPrintStatusDialog::current();
        EXPECT_NE(window, nullptr);
        return window;
    }
    // This and the other static helpers go through the current window, so they may be called only
    // while one is open.
    static CListCtrl& list() { return *CPrintStatusDialog::current()->list(); }
    static HWND listener() { return CPrintStatusDialog::current()->listenerWindow(); }

    // Each row as "document|status".
    static std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < list().GetItemCount(); ++i)
            out.push_back(list().GetItemText(i, 0) + "|" + list().GetItemText(i, 1));
        return out;
    }
    // Clicks the middle of the row's label, as a press and a release sent straight to the list. A
    // missing row fails the test but ends only this helper, not the test that called it.
    static void clickRow(int row, WPARAM keys = 0) {
        RECT r{};
        ASSERT_TRUE(list().GetItemRect(row, &r, LVIR_LABEL));
        const LPARAM at = MAKELONG(static_cast<WORD>((r.left + r.right) / 2),
                                   static_cast<WORD>((r.top + r.bottom) / 2));
        list().SendMessage(WM_LBUTTONDOWN, keys, at);
        list().SendMessage(WM_LBUTTONUP, keys, at);
    }
    // The click goes to the list itself, at a height of 8 that falls within its header; x alone
    // chooses the column.
    static void clickHeader(int x) {
        list().SendMessage(WM_LBUTTONDOWN, 0, MAKELONG(static_cast<WORD>(x), 8));
        list().SendMessage(WM_LBUTTONUP, 0, MAKELONG(static_cast<WORD>(x), 8));
    }
    // Answers whether the command could be chosen: a greyed one gives false.
    static bool menu(UINT command) {
        return platform::ui::userMenuCommand(CPrintStatusDialog::current()->GetSafeHwnd(), command);
    }
    // The command must be in the menu. For an unknown one GetMenuState returns -1, all bits set,
    // which would read as both checked and greyed.
    static UINT menuState(UINT command) {
        return GetMenuState(::GetMenu(CPrintStatusDialog::current()->GetSafeHwnd()), command,
                            MF_BYCOMMAND);
    }
};

TEST_F(StatusWindow, OneWindowPerProcessRegisteredWhileItLives) {
    FakeServer server;
    CPrintStatusDialog* window = open();
    ASSERT_NE(window, nullptr);
    // Taken now because the listener can no longer be asked once the window is closed, and the
    // later unregistration must carry this same value.
    const auto value = reinterpret_cast<LPARAM>(listener());
    // Reading the controls also empties the server's queue, so each check sees only what came
    // since the last one. Here that is the registration, code 2 with the listener's window.
    EXPECT_EQ(server.controls(), (Controls{{2, value}}));
    // Made outside any module call, the window and its controls still keep the module's handler
    // of window-procedure exceptions for the messages the host's loop brings them later.
    const auto handler = window->GetModuleExceptionHandler();
    EXPECT_NE(handler, nullptr);
    EXPECT_EQ(list().GetModuleExceptionHandler(), handler);
    EXPECT_EQ(platform::ui::moduleWndProcExceptionHandler(), nullptr);
    // The print facade's entry (the Print dialog's status button) shows the first window again.
    pressroom::CPrintUIInterface facade(nullptr);
    EXPECT_TRUE(facade.OpenJobStatusWindow());
    EXPECT_EQ(CPrintStatusDialog::current(), window);
    EXPECT_EQ(server.controls(), Controls{}) << "no second listener";

    // The close command unregisters the listener; Escape closes the same way (its messages are
    // handled by settle(), which also takes the stand-in server's queue).
    const HWND first = window->GetSafeHwnd();
    // Both handles are kept before closing, since afterwards there is no current window to ask for
    // them.
    const HWND first_listener = listener();
    server.controls();
    EXPECT_TRUE(menu(pressroom::kCmdCloseWindow));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(first_listener));
    EXPECT_EQ(CPrintStatusDialog::current(), nullptr);
    EXPECT_EQ(server.controls(), (Controls{{3, value}}));

    open();
    const HWND second = CPrintStatusDialog::current()->GetSafeHwnd();
    const HWND second_listener = listener();
    // The key goes to the window with the focus, so Escape has to start from the list, as it would
    // for a person working in it.
    list().SetFocus();
    platform::ui::userKey(VK_ESCAPE, false, false);
    platform::ui::settle();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_FALSE(IsWindow(second_listener));
    EXPECT_EQ(CPrintStatusDialog::current(), nullptr);
}

TEST_F(StatusWindow, RecordsBecomeRowsUntilTheJobEnds) {
    FakeServer server;
    open();
    const HWND to = listener();
    // The listener's answer comes back through send: 1 for a record it took.
    EXPECT_EQ(server.send(to, record(7, kRecordStarted, "memo.doc")), 1);
    EXPECT_EQ(server.send(to, record(8, kRecordStarted, "plan.doc")), 1);
    // The newer job, 8, stands on top, so memo.doc is row 1 in the checks below.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"plan.doc|Waiting to print", "memo.doc|Waiting to print"}));
    EXPECT_EQ(list().GetItemText(1, 2), "Scriptora (SR9)") << "application of SR9";
    EXPECT_FALSE(list().GetItemText(1, 4).empty());  // the submit time
    EXPECT_EQ(list().GetItemText(1, 5), "");         // no start time: empty

    // Progress: the row is rewritten in place, its document too once the server names it.
    server.send(to, record(7, kRecordBusy, "", 3));
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"plan.doc|Waiting to print", "memo.doc|Page 3, 1 copies"}));
    server.send(to, record(7, kRecordBusy, "memo (final).doc", 4));
    EXPECT_EQ(rows(), (std::vector<std::string>{"plan.doc|Waiting to print",
                                                "memo (final).doc|Page 4, 1 copies"}));
    server.send(to,
                record(7, kRecordCancelled));  // cancelled: gone, and a late record keeps it away
    server.send(to, record(7, kRecordStarted, "memo.doc"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"plan.doc|Waiting to print"}));
}

TEST_F(StatusWindow, CancelFromTheWindowIgnoresProgressAndReloadsWhenFinished) {
    FakeServer server;
    open();
    const HWND to = listener();
    server.send(to, record(9, kRecordStarted, "memo.doc"));
    // Drops the registration from the queue, so that the later check sees only the pause and the
    // cancel.
    server.controls();
    EXPECT_FALSE(menu(pressroom::kCmdCancel)) << "greyed while nothing is selected";
    // Pause and cancel act on the selected row, so the row has to be clicked before either can be
    // chosen.
    clickRow(0);
    EXPECT_TRUE(menu(pressroom::kCmdPauseResume));
    EXPECT_TRUE(menu(pressroom::kCmdCancel));
    // Code 1 is the pause and code 0 the cancel, each with job number 9, in the order they were
    // chosen.
    EXPECT_EQ(server.controls(), (Controls{{1, 9}, {0, 9}}));

    server.send(to, record(9, kRecordBusy, "", 4));  // ignored once the cancel was asked for
    EXPECT_EQ(rows(), (std::vector<std::string>{"memo.doc|Waiting to print"}));
    importReg(kCompleted);  // the server lists the job as it finishes
    server.send(to, record(9, kRecordFinished));
    // The finished record removes memo.doc and makes the window read the completed entries. They
    // have to be in the registry before that record is sent. The second key was read last and so
    // stands on top.
    EXPECT_EQ(rows(), (std::vector<std::string>{"letter.doc|Printed (1 copies)",
                                                "report.doc|Printed (2 copies)"}));
}

TEST_F(StatusWindow, CompletedEntriesHideShowAndRemoveExactlyTheirKey) {
    importReg(kCompleted);
    FakeServer server;
    open();
    server.send(listener(), record(3, kRecordStarted, "live.doc"));
    // The completed entries are read when the window opens; the live job joins after them and
    // takes the top row.
    EXPECT_EQ(rows(), (std::vector<std::string>{"live.doc|Waiting to print",
                                                "letter.doc|Printed (1 copies)",
                                                "report.doc|Printed (2 copies)"}));
    EXPECT_TRUE(menu(pressroom::kCmdToggleCompleted));
    EXPECT_EQ(rows(), (std::vector<std::string>{"live.doc|Waiting to print"}));
    // The check mark stands for hiding: it is set while the completed entries are out of sight.
    EXPECT_NE(menuState(pressroom::kCmdToggleCompleted) & MF_CHECKED, 0u);
    EXPECT_TRUE(menu(pressroom::kCmdToggleCompleted));
    // An assertion, because the click on row 2 below needs all three rows to be back.
    ASSERT_EQ(list().GetItemCount(), 3);

    clickRow(2);  // report.doc, then the Delete key
    list().SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    // The entries read again join the model after the live job, so they now come first.
    EXPECT_EQ(rows(), (std::vector<std::string>{"letter.doc|Printed (1 copies)",
                                                "live.doc|Waiting to print"}));
    // Reads the registry itself, since rows that look right would not show whether the right key
    // was deleted.
    const std::string left = exportReg(std::string(kBase) + "Status\\Completed Jobs");
    EXPECT_EQ(left.find("report.doc"), std::string::npos);
    EXPECT_NE(left.find("letter.doc"), std::string::npos);
    // The controls are read here for the first time in this test, so the one entry is the
    // registration from the opening. Deleting a completed entry sends the server nothing.
    EXPECT_EQ(server.controls().size(), 1u) << "only the registration: nothing cancelled";
}

TEST_F(StatusWindow, ACompletedEntryWithAnOverlongNameHidesNoOther) {
    // Another program's key whose name (200 characters, 400 bytes) does not fit the walk's
    // buffer comes first.
    std::string name = "0";
    // The leading "0" sorts the key before "1" and "2". As UTF-8 each added character takes two
    // bytes, so the name is far longer in bytes than in characters, while still within the 255
    // characters a key name may have.
    for (int i = 0; i < 200; ++i) name += "\u00e9";
    const std::string overlong = "REGEDIT4\n\n[" + std::string(kBase) + "Status\\Completed Jobs\\" +
                                 name + "]\n\"Document\"=\"odd.doc\"\n\n";
    importReg(overlong);
    importReg(kCompleted);
    FakeServer server;
    open();
    // The odd key gets no row, and the two entries after it still do.
    EXPECT_EQ(rows(), (std::vector<std::string>{"letter.doc|Printed (1 copies)",
                                                "report.doc|Printed (2 copies)"}));
    // The row's key lies behind the overlong one, so the removal has to get past that name just as
    // the reading did.
    clickRow(0);
    list().SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    const std::string left = exportReg(std::string(kBase) + "Status\\Completed Jobs");
    EXPECT_EQ(left.find("letter.doc"), std::string::npos) << "a later entry can be removed";
}

// The time the listener sees. The tick source is a plain function without arguments, so the value
// it returns has to live outside the test.
DWORD g_tick = 1000;
DWORD fakeTick() { return g_tick; }

TEST_F(StatusWindow, AServerFoundLaterReloadsTheCompletedEntries) {
    // Set before the window opens, so that the listener's first time and its later ones come from
    // the same clock.
    platform::setTickSource(fakeTick);
    open();  // no server yet
    EXPECT_EQ(rows(), std::vector<std::string>{});
    importReg(kCompleted);  // written by a server that starts now
    FakeServer server;
    g_tick += 20000;  // a quiet keep-alive period: the listener asks for a report
    // The timer message is sent by hand: with the clock moved from 1000 to 21000, the quiet period
    // is over without any real waiting.
    SendMessageA(listener(), WM_TIMER, pressroom::CStatusUpdateMonitor::kTimerId, 0);
    const auto value = reinterpret_cast<LPARAM>(listener());
    // No server was there at the opening, so the registration, code 2, arrives only now, followed
    // by code 4, the request for a report.
    EXPECT_EQ(server.controls(), (Controls{{2, value}, {4, value}}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"letter.doc|Printed (1 copies)",
                                                "report.doc|Printed (2 copies)"}));
}

TEST_F(StatusWindow, ResetViewRestoresAMaximisedWindowFirst) {
    open();
    const HWND window = CPrintStatusDialog::current()->GetSafeHwnd();
    // The placement at the first opening, with no view stored yet, is the one the reset must bring
    // back.
    RECT placed{};
    GetWindowRect(window, &placed);
    ShowWindow(window, SW_SHOWMAXIMIZED);
    // Without a window that is really maximised the rest would prove nothing.
    ASSERT_TRUE(IsZoomed(window));
    EXPECT_TRUE(menu(pressroom::kCmdResetView));
    EXPECT_FALSE(IsZoomed(window));
    RECT reset{};
    GetWindowRect(window, &reset);
    // RECT has no comparison of its own, so the four edges are compared as lists.
    EXPECT_EQ(std::vector<LONG>({reset.left, reset.top, reset.right, reset.bottom}),
              std::vector<LONG>({placed.left, placed.top, placed.right, placed.bottom}));
}

TEST_F(StatusWindow, ViewSettingsSurviveReopeningAndResetRestoresThem) {
    FakeServer server;
    open();
    // The first letter serves as the job number, 98, 99 and 97, which keeps the jobs apart and
    // avoids 0. The names arrive unsorted, so sorting has something to change.
    for (const char* name : {"b.doc", "c.doc", "a.doc"})
        server.send(listener(), record(static_cast<DWORD>(name[0]), kRecordStarted, name));
    EXPECT_NE(menuState(pressroom::kCmdColumn3) & MF_CHECKED, 0u);
    EXPECT_TRUE(menu(pressroom::kCmdColumn3));
    // A hidden column stays in the list with width 0, so the numbers of the columns after it do
    // not shift.
    EXPECT_EQ(list().GetColumnWidth(3), 0);
    EXPECT_EQ(menuState(pressroom::kCmdColumn3) & MF_CHECKED, 0u);

    // Sorting by the document twice reverses the order.
    clickHeader(40);
    // The three names differ, so no ties are left to keep their order, and the second click must
    // give the exact reverse.
    const auto once = rows();
    clickHeader(40);
    auto twice = rows();
    std::reverse(twice.begin(), twice.end());
    EXPECT_EQ(once, twice);
    EXPECT_NE(once, rows());

    // The window is resized: the list covers the client area.
    CPrintStatusDialog* window = CPrintStatusDialog::current();
    window->MoveWindow(10, 10, 500, 300, TRUE);
    RECT client{}, covered{};
    window->GetClientRect(&client);
    list().GetWindowRect(&covered);
    window->ScreenToClient(&covered);
    EXPECT_EQ(covered.right - covered.left, client.right - client.left);
    EXPECT_EQ(covered.bottom - covered.top, client.bottom - client.top);

    // Closing the window is what stores the view, so the export has to come after it. Column 3 was
    // hidden above and is stored as ShowClient 0.
    window->DestroyWindow();
    const std::string stored = exportReg(std::string(kBase) + "Status\\View");
    for (const char* value : {"\"ShowClient\"=dword:00000000", "\"ShowApplication\"=dword:00000001",
                              "\"HideCompletedJobs\"=dword:00000000", "\"WindowRect\"=hex:"})
        EXPECT_NE(stored.find(value), std::string::npos) << value << " in " << stored;
    open();
    EXPECT_EQ(list().GetColumnWidth(3), 0);
    EXPECT_EQ(menuState(pressroom::kCmdColumn3) & MF_CHECKED, 0u);
    RECT placed{};
    CPrintStatusDialog::current()->GetWindowRect(&placed);
    // The width given to MoveWindow above, not the default one.
    EXPECT_EQ(placed.right - placed.left, 500);
    EXPECT_TRUE(menu(pressroom::kCmdResetView));
    // The reset brings the hidden column back at its default width of 108, along with its check
    // mark.
    EXPECT_EQ(list().GetColumnWidth(3), 108);
    EXPECT_NE(menuState(pressroom::kCmdColumn3) & MF_CHECKED, 0u);
}

TEST_F(StatusWindow, PrintersFolderGreyedWhereTheOtherSuiteIsInstalled) {
    // The pass without the suite has to come first, because the key imported in the second pass
    // stays for the rest of the test.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        if (installed)
            importReg(
                "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Scriptora "
                "Flarion\\Truesheet\\14]\n");
        open();
        EXPECT_EQ((menuState(pressroom::kCmdPrintersFolder) & MF_GRAYED) != 0, installed);
        // An open window would only be shown again by the next pass, with the menu it already has;
        // closing it makes that pass build a new one.
        CPrintStatusDialog::current()->DestroyWindow();
    }
}

}  // namespace
