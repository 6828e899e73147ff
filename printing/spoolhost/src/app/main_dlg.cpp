/*
 * Runs the job server's main window, which turns window messages into calls on the queue run and
 * lends that run the window, engine and application services it asks for. A job's status goes
 * through sendJobStatus as a WM_JOBSTATUS message to onJobStatus, which refreshes the labels and
 * the progress bar before handing it to the queue run. Requests to close go to the queue run as
 * well, which can ask for confirmation and have the window destroyed. The window's destruction
 * ends the message loop and deletes this object, so it must be created with new.
 */
#include "app/main_dlg.h"

#include <cstdio>
#include <string>

#include "app/spoolhost_app.h"
#include "engine/queue_code_processor.h"
#include "platform/resources/resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icons.h"
#include "platform/window/message_box.h"
#include "platform/window/system_metrics.h"
#include "printing/names.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr UINT kTextCloseWhileRunning = 32801;
constexpr UINT kTextStatusLabel = 32875;
constexpr UINT kTextQueueLabel = 32876;
constexpr UINT kTextDocumentLabel = 32877;
constexpr UINT kTextNone = 32879;
constexpr int kControlStatus = 1000;
constexpr int kControlQueue = 1001;
constexpr int kControlDocument = 1002;
constexpr int kControlProgress = 1003;
constexpr WORD kIconMainWindow = 134;

// The window as the language bundle would make it, for when the bundle has no template.
const platform::DialogTemplate& builtinTemplate() {
    // Built on first use and kept for the life of the process, so the address given to
    // CreateIndirect stays valid.
    static const platform::DialogTemplate dialog = [] {
        platform::DialogTemplate t;
        t.caption = kMainWindowTitle;
        // Without WS_VISIBLE: the constructor decides at its end whether the window shows.
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        t.width = 220;
        t.height = 70;
        // The three labels differ in id and height on the dialog. Each runs from x 6 to 214,
        // leaving the same margin of 6 on both sides of the 220 wide window.
        const auto label = [](int id, int y) {
            return platform::DialogItemTemplate{static_cast<std::uint32_t>(id),
                                                "Static",
                                                "",
                                                WS_CHILD | WS_VISIBLE,
                                                0,
                                                6,
                                                y,
                                                208,
                                                9};
        };
        // The control ids must be those that OnInitDialog and DoDataExchange look up, whichever
        // template made the window.
        t.controls = {
            label(kControlDocument, 4),
            label(kControlQueue, 15),
            label(kControlStatus, 26),
            {kControlProgress, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, 0, 6, 38, 208, 9},
            {kCommandCloseServer, "Button", "Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 164, 52,
             50, 14}};
        return t;
    }();
    return dialog;
}

}  // namespace

// The texts fill the struct by position, so their order must follow its fields. They are read in
// the language loaded at the time of the call.
CompletedListTexts completedListTexts() {
    const auto text = [](UINT id) { return platform::loadString(id); };
    return {text(32870), text(32871), text(32883), text(32884),
            text(32885), text(32886), text(32887), text(32888)};
}

// The queue run receives the reporter and the completed list, so both must be initialised before
// it; members follow their declaration order in the class, not the order written here. It has to
// exist before Create, because WindowProc forwards messages to it. The English labels stand until
// OnInitDialog loads the translated ones.
CSpoolHostMainDlg::CSpoolHostMainDlg(CSpoolHostApp& app)
    : m_app(app),
      m_document_label("Printing document :"),
      m_queue_label("Number of print jobs in queue : "),
      m_status_label("Status : "),
      m_completed(std::make_unique<CPrintStatusComletedJobList>(completedListTexts())),
      m_reporter(app.listener(), *this),
      m_run(std::make_unique<QueueRun>(app.listener(), m_reporter, *this, m_completed.get())) {
    // The language bundle's template is tried first, then the built-in one. If both fail, the
    // object remains without a window, a state onJobStatus checks for.
    if (!Create(kTemplateMainWindow, nullptr) && !CreateIndirect(&builtinTemplate(), nullptr))
        return;
    placeInCorner();
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconA(nullptr, MAKEINTRESOURCEA(kIconMainWindow))));
    // Puts the window above the others without moving or resizing it, and shows or hides it
    // according to the command line.
    SetWindowPos(CWnd::FromHandle(HWND_TOPMOST), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE |
                     (m_app.commandLine().m_visible != 0 ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    EnableWindow(TRUE);
}

CSpoolHostMainDlg::~CSpoolHostMainDlg() = default;

void CSpoolHostMainDlg::placeInCorner() {
    // Falls back to the whole desktop when the work area cannot be read.
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        ::GetWindowRect(GetDesktopWindow(), &work);
    RECT own{};
    ::GetWindowRect(m_hWnd, &own);
    // Keeps the window's size and leaves 2 pixels at the right and bottom. With a work area ending
    // at 1920 and a width of 300, the left edge is 1920 - 2 - 300 = 1618.
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    ::MoveWindow(m_hWnd, work.right - 2 - width, work.bottom - 2 - height, width, height, FALSE);
}

// Runs inside Create, and therefore while the constructor is still at work.
BOOL CSpoolHostMainDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Replaces the template's caption whatever it says: a second start of the server looks for
    // this exact title to tell whether one is running.
    SetWindowText(kMainWindowTitle);
    m_progress.SubclassDlgItem(kControlProgress, this);
    // Percent values from the job go to the bar unscaled. The control must be attached first, as
    // above, for the range to reach it.
    m_progress.SetRange32(0, 100);
    const auto text = [](UINT id) { return platform::loadString(id); };
    m_document_label = text(kTextDocumentLabel) + text(kTextNone);
    m_queue_label = text(kTextQueueLabel) + text(kTextNone);
    m_status_label = text(kTextStatusLabel) + text(kStatusIdle);
    UpdateData(FALSE);
    return TRUE;
}

// UpdateData(FALSE) comes through here to copy the three label members to their controls, so
// changing a member shows nothing until that call.
void CSpoolHostMainDlg::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
    DDX_Text(exchange, kControlDocument, m_document_label);
    DDX_Text(exchange, kControlQueue, m_queue_label);
    DDX_Text(exchange, kControlStatus, m_status_label);
}

LRESULT CSpoolHostMainDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The control message's number is known only at run time, so it cannot be a case below. A
    // number of 0 means there is none, and must not match a real message 0.
    if (message == m_app.controlMessage() && message != 0) {
        m_run->control(wparam, lparam);
        return 0;
    }
    switch (message) {
        case WM_RUNJOBQUEUE:
            m_run->runQueue();
            return 0;
        case WM_CANCELRUNNINGJOB:
            // The arguments are crossed on purpose of the message's layout: lparam is passed first
            // and wparam second.
            m_run->cancelRunning(static_cast<DWORD>(lparam), static_cast<DWORD>(wparam));
            return 0;
        case WM_JOBSTATUS:
            onJobStatus(static_cast<DWORD>(wparam), static_cast<DWORD>(lparam));
            return 0;
        case WM_LISTENERSFAILED:
            m_run->dropFailedListeners();
            return 0;
        // Not passed on to CDialog: the queue run decides whether the window goes, and destroys it
        // through destroyWindow.
        case WM_CLOSE:
            m_run->onClose();
            return 0;
        case WM_COMMAND:
            // The low word is the command id; the high word can carry a notification code and must
            // be left out of the comparison.
            if (LOWORD(wparam) == kCommandCloseServer) {
                m_run->onClose();
                return 0;
            }
            if (LOWORD(wparam) == ID_APP_ABOUT) {
                CSpoolHostAboutDlg about;
                about.DoModal();
                return 0;
            }
            break;
        case WM_QUERYENDSESSION:
            return m_run->closeConfirmation();
        case WM_ENDSESSION:
            // A zero wparam means that the announced end of the session was called off.
            m_run->onEndSession(wparam != 0);
            return 0;
        default:
            break;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

void CSpoolHostMainDlg::onJobStatus(DWORD statusId, DWORD value) {
    if (m_hWnd == nullptr) return;
    const PrintJobRecord& current = m_app.listener().currentRecord();
    // A percentage moves the bar and leaves the status text alone. A status that is neither a
    // percentage nor mapped changes neither, but the document and queue labels below are still
    // refreshed.
    if (statusId == kStatusPercent) {
        m_progress.SetPos(static_cast<int>(value));
    } else if (isMappedStatus(statusId)) {
        m_status_label = platform::loadString(kTextStatusLabel) + platform::loadString(statusId);
    }
    StatusRecordInput in;
    if (m_run->running()) in.settings_document_name = jobSettingsDocumentName();
    const std::string document = statusDocumentName(current, in);
    // An empty name keeps the label as it was.
    if (!document.empty()) m_document_label = platform::loadString(kTextDocumentLabel) + document;
    // A negative count, such as -1, is taken as 0, and 0 leaves the queue label unchanged.
    const LONG queued = std::max<LONG>(m_app.listener().queuedJobs().Count(), 0);
    if (queued != 0) m_queue_label = platform::loadString(kTextQueueLabel) + std::to_string(queued);
    UpdateData(FALSE);
    m_run->onJobStatus(statusId, value);
}

// Sent, not posted: the labels and the queue run have dealt with the status before the caller goes
// on, so reports keep their order.
void CSpoolHostMainDlg::sendJobStatus(DWORD statusId, DWORD value) {
    SendMessageA(m_hWnd, WM_JOBSTATUS, statusId, value);
}

// Returns at once; the message is handled when the message loop gets to it.
void CSpoolHostMainDlg::postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
    PostMessageA(m_hWnd, message, wparam, lparam);
}

bool CSpoolHostMainDlg::switchLanguage(const std::string& code) {
    return m_app.SwitchLanguage(code) != 0;
}

// The remembered close answer belongs to one job. It is cleared before the run and again after it,
// so the next job's first close is asked afresh. The log line may read the answer because the
// counter rises only when an answer exists.
void CSpoolHostMainDlg::runJob(PrintJobRecord& record) {
    m_close_answer.reset();
    m_closes_answered_alike = 0;
    m_app.engine()->RunJob(record);
    if (m_closes_answered_alike != 0)
        std::fprintf(stderr,
                     "spoolhost: %s: asked %u more times to close the server while it ran; each "
                     "was answered as the first (\"%s\"), without another message box\n",
                     m_app.listener().describe(record).c_str(), m_closes_answered_alike,
                     *m_close_answer ? "Yes" : "No");
    m_close_answer.reset();
    m_closes_answered_alike = 0;
}

void CSpoolHostMainDlg::cancelRunningJob() { m_app.engine()->CancelJob(); }

void CSpoolHostMainDlg::interruptRunningJob() { m_app.engine()->InterruptJob(); }

void CSpoolHostMainDlg::setPauseFlag(bool paused) { m_app.engine()->SetPauseFlag(paused ? 1 : 0); }

std::string CSpoolHostMainDlg::jobSettingsDocumentName() const {
    // There are no job settings between jobs; the empty name then makes the caller fall back on
    // what else it knows.
    const CSpoolHostSettings* job = m_app.engine()->Engine().jobSettings;
    return job != nullptr ? std::string(job->documentNameAnsi.data()) : std::string();
}

bool CSpoolHostMainDlg::historyEnabled() const {
    // The print settings block of code 174 lives in the engine settings, which outlast the job
    // (the job settings are gone by the time the job reports that it finished).
    return m_app.engine()->Engine().engineSettings.HistoryOn();
}

// With a visible window, each close brings up the box. With a hidden one, three closes during a
// job give one box and a count of 2, which runJob reports.
bool CSpoolHostMainDlg::confirmCloseWhileRunning() {
    // Nobody sees the hidden server's box, which is answered at once and written to the log: a
    // process that asks it to close again and again while a job runs would fill the log with
    // the same line. The first close of the job is asked; the others get its answer, and are
    // counted in one line once the job has ended.
    if (m_close_answer && m_app.commandLine().m_visible == 0) {
        ++m_closes_answered_alike;
        return *m_close_answer;
    }
    const std::string text = platform::loadString(kTextCloseWhileRunning);
    // No is the default button, and any result other than Yes, a box that failed to open included,
    // keeps the server running.
    m_close_answer = MessageBoxA(m_hWnd, text.c_str(), m_app.m_pszAppName,
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    return *m_close_answer;
}

// Destroying the window leads to PostNcDestroy, which deletes this object and the queue run it
// owns. A caller inside the queue run must not touch its members after this returns.
void CSpoolHostMainDlg::destroyWindow() { DestroyWindow(); }

bool CSpoolHostMainDlg::selfDestruct() const { return m_app.selfDestruct(); }

platform::Expected<bool, std::string> CSpoolHostMainDlg::engineReady() {
    return m_app.EngineReady();
}

void CSpoolHostMainDlg::reportJobError(const printing::PrintJobRecord& job,
                                       const std::string& reason) {
    m_app.ReportError(kMessageJobNotPrinted, false, " " + reason, true, &job);
}

void CSpoolHostMainDlg::sendToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
    SendMessageA(m_hWnd, message, wparam, lparam);
}

void CSpoolHostMainDlg::showCodeWarning(DWORD value) { m_app.ShowCodeWarning(value); }

void CSpoolHostMainDlg::PostNcDestroy() {
    m_app.setMainWindowHandle(nullptr);
    // Cleared only if it still points here, so that another main window would be left in place.
    if (m_app.m_pMainWnd == this) m_app.m_pMainWnd = nullptr;
    // The server's life is this window's: its log's last line of the run says how it ended.
    const std::string& reason = m_run->endReason();
    // The reason is a reference into the queue run, so it has to be written out before the object
    // is deleted.
    std::fprintf(stderr, "spoolhost: ended (process %u): %s\n", GetCurrentProcessId(),
                 reason.empty() ? "its window was closed" : reason.c_str());
    PostQuitMessage(0);
    // Must stay the last statement: the queue run, the completed list and all other members are
    // gone after it.
    delete this;
}

}  // namespace spoolhost
