#include "app/spoolhost_app.h"

#include <cstdio>

#include "app/main_dlg.h"
#include "foundation/crash_recovery.h"
#include "foundation/language_resources.h"
#include "job_file.h"
#include "platform/base/library.h"
#include "platform/base/os_version.h"
#include "platform/base/text.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"
#include "platform/resources/format_text.h"
#include "platform/resources/resources.h"
#include "platform/spooler/spooler.h"
#include "platform/window/message_box.h"
#include "printing/names.h"
#include "status_reporter.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr UINT kTextCodeWarning = 32775;
// How long a starting server waits for the journal of one that is ending.
constexpr DWORD kClosingServerMs = 2000;

// The texts that serve when the language bundle cannot be loaded: enough for the server to say
// why and to keep working.
constexpr platform::BuiltinString kBuiltinTexts[] = {
    {32774, "Untitled"},
    {32776, "Spool Host"},
    {32801, "A print job is running. Close the print server all the same?"},
    {32869, "The language library could not be loaded: "},
    {32870, "HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\Status"},
    {32871, "Completed Jobs"},
    {32875, "Status : "},
    {32876, "Number of print jobs in queue : "},
    {32877, "Printing document :"},
    {32878, "Idle"},
    {32879, ""},
    {32883, "Application"},
    {32884, "Client"},
    {32885, "Document"},
    {32886, "Submitted"},
    {32887, "Started"},
    {32888, "Copies"},
};

CSpoolHostApp* g_app = nullptr;

// "2 jobs recovered from the journal (1 of them not run again)", for the log's start line.
std::string recoveredJobs(std::size_t recovered, std::size_t notRun) {
    std::string text = std::to_string(recovered) + (recovered == 1 ? " job" : " jobs") +
                       " recovered from the journal";
    if (notRun != 0) text += " (" + std::to_string(notRun) + " of them not run again)";
    return text;
}

}  // namespace

void CSpoolHostCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL last) {
    static_cast<void>(last);
    if (!flag) return;
    if (platform::asciiEqualIgnoringCase(param, "V")) {
        m_visible = 1;
    } else if (platform::asciiEqualIgnoringCase(param, "SelfDestruct")) {
        m_self_destruct = 1;
    } else if (param[0] == 'L' || param[0] == 'l') {
        m_language = param + 1;
    }
}

void SessionEndNotice::signal() {
    const std::lock_guard guard(m_lock);
    m_ended = true;
    if (m_window != nullptr) PostMessageA(m_window, WM_ENDSESSION, TRUE, 0);
}

void SessionEndNotice::attach(HWND window) {
    const std::lock_guard guard(m_lock);
    m_window = window;
    if (m_window != nullptr && m_ended) PostMessageA(m_window, WM_ENDSESSION, TRUE, 0);
}

CSpoolHostApp::CSpoolHostApp(SessionEndNotice& session_end)
    : CWinApp("spoolhost"), m_session_end(session_end) {
    g_app = this;
}

CSpoolHostApp::~CSpoolHostApp() {
    if (g_app == this) g_app = nullptr;
}

CSpoolHostApp& spoolHostApp() { return *g_app; }

BOOL CSpoolHostApp::InitInstance() {
    if (FindWindowA(nullptr, kMainWindowTitle) != nullptr) return FALSE;
    ParseCommandLine(m_command_line);
    foundation::TzInitThreadExceptionHandling();
    platform::setBuiltinStrings(kBuiltinTexts);
    LoadLanguageLibrary();
    openEventLog();
    auto journal_folder = JobJournal::defaultFolder();
    if (!journal_folder) {
        std::fprintf(stderr, "spoolhost: %s\n", journal_folder.error().c_str());
        m_exit_status = 1;
        return FALSE;
    }
    m_journal = std::make_unique<JobJournal>(*journal_folder);
    // Two servers over one journal (started from two runtime folders) would each run the
    // other's jobs: the second does not start.
    auto journal_lock = m_journal->lockForServer();
    // A server that has just closed holds it until its process has ended, which takes moments:
    // its clients start this one as soon as its window goes.
    for (DWORD waited = 0; !journal_lock && waited < kClosingServerMs; waited += 50) {
        Sleep(50);
        journal_lock = m_journal->lockForServer();
    }
    if (!journal_lock) {
        std::fprintf(stderr, "spoolhost: %s\n", journal_lock.error().c_str());
        m_exit_status = 1;
        return FALSE;
    }
    m_journal_lock = std::move(*journal_lock);

    // No workarounds for the old driver models: the spooler object reports version 6.
    platform::setPlatformVersion({VER_PLATFORM_WIN32_NT, 6, 0, 6000});
    // The printing services come from the program's own folder, never from a search path.
    const auto folder = platform::executablePath().parent_path();
    auto server = platform::com::InProcessServer::load(folder / "pressroom.so");
    if (server)
        m_pressroom = std::move(*server);
    else
        std::fprintf(stderr, "spoolhost: %s\n", server.error().c_str());

    if (createObject(pressroom::CLSID_PressRoom, pressroom::IID_IDocPrint, m_doc_print.putVoid()) !=
        S_OK)
        return FALSE;
    // A failed start is no reason not to run: it is tried again before each job, and the jobs
    // are refused meanwhile.
    m_engine_started = SUCCEEDED(m_doc_print->Initialize(0, m_command_line.m_language.c_str(),
                                                         applicationCode("SR9"), nullptr, 1));
    if (createObject(pressroom::CLSID_PrintSpooler, pressroom::IID_IPrintSpooler,
                     m_spooler.putVoid()) != S_OK)
        return FALSE;
    m_spooler->Initialize();

    m_engine = std::make_unique<CQueueCodeProcessor>(m_job_services, *m_spooler);
    m_engine->SetEventLog(m_event_log.get());
    // PDF jobs measure on the document's printer, which the document print object names.
    m_engine->Engine().docPrint = m_doc_print.get();
    m_listener = std::make_unique<CPrintJobSubmissionListener>(*this);
    m_listener->setJournal(m_journal.get());
    m_control_message = RegisterWindowMessageA(kControlMessageName);
    cacheTexts();

    auto* window = new CSpoolHostMainDlg(*this);
    if (window->m_hWnd == nullptr) {
        delete window;
        return FALSE;
    }
    m_pMainWnd = window;
    // A session that ended while the server started is heard before any job is taken: the
    // window's first message, before the runs that the listener and the recovery below ask for.
    setMainWindowHandle(window->m_hWnd);

    platform::spooler::removeAbandonedDocuments();
    m_journal->dropOldEnds();
    // Nothing closes the server before it has started whole.
    m_listener->setMayClose(false);
    // Before the listener starts, the journal holds only what this server recovers.
    const std::size_t journalled = m_journal->load().size();
    m_listener->Start();
    // Jobs left by a server that died: queued again in their order; one it died on twice, or
    // while its output was put in place, is reported failed (by the first queue run, as the
    // report may pump messages) and its file kept.
    auto not_run = m_listener->RecoverJournal();
    std::fprintf(stderr, "spoolhost: started (process %u): %s\n", GetCurrentProcessId(),
                 recoveredJobs(journalled, not_run.size()).c_str());
    window->queueRun().reportRecovered(std::move(not_run));
    m_listener->setMayClose(true);
    return TRUE;
}

int CSpoolHostApp::ExitInstance() {
    if (m_listener) m_listener->Stop();
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->DestroyWindow();
        m_pMainWnd = nullptr;
    }
    setMainWindowHandle(nullptr);
    m_event_log.reset();
    if (m_language_library != nullptr) {
        foundation::TzFreeLanguageResources();
        m_language_library = nullptr;
    }
    m_listener.reset();
    m_engine.reset();
    m_spooler.reset();
    m_doc_print.reset();
    m_pressroom.reset();
    const int status = CWinApp::ExitInstance();
    return m_exit_status != 0 ? m_exit_status : status;
}

LRESULT CSpoolHostApp::ProcessWndProcException(CException* e, const MSG* message) {
    if (const int taken = foundation::TzProcessWndProcException(e, message); taken != 0)
        return taken;
    return CWinApp::ProcessWndProcException(e, message);
}

HRESULT CSpoolHostApp::createObject(REFCLSID clsid, REFIID iid, void** out) const {
    *out = nullptr;
    if (!m_pressroom) return E_FAIL;
    return m_pressroom->createInstance(clsid, iid, out);
}

void CSpoolHostApp::openEventLog() {
    RegistryPropertiesAccessor settings(HKEY_CURRENT_USER, kEngineKeyPath);
    m_event_log = spoolhost::openEventLog(settings);
}

void CSpoolHostApp::cacheTexts() {
    const std::string name = platform::loadString(kTextDefaultDocumentName);
    std::lock_guard guard(m_texts_lock);
    m_default_document_name = platform::utf8ToUtf16(name);
}

int CSpoolHostApp::LoadLanguageLibrary() {
    if (m_language_library != nullptr) {
        foundation::TzFreeLanguageResources();
        m_language_library = nullptr;
    }
    m_language_library = foundation::TzLoadLanguageResources(kLanguageLibraryName);
    if (m_language_library == nullptr) {
        ReportError(kTextLanguageLibraryFailed, false, kLanguageLibraryName, false);
        return 0;
    }
    platform::setResourceSource(m_language_library);
    if (m_listener) cacheTexts();
    return 1;
}

int CSpoolHostApp::SwitchLanguage(const std::string& code) {
    if (code.size() != 2) return 0;
    if (code == m_command_line.m_language && m_language_library != nullptr) return 1;
    m_command_line.m_language = code;
    return LoadLanguageLibrary();
}

void CSpoolHostApp::ReportError(UINT id, bool flush, const std::string& extra, bool suppressible,
                                const printing::PrintJobRecord* about) {
    const std::string caption = platform::loadString(kTextErrorCaption);
    const std::string message = platform::loadString(id) + extra;
    HWND active = GetActiveWindow();
    // The server usually runs with nobody to see its window: its log keeps every error, with
    // the job it befell.
    const printing::PrintJobRecord* job = about != nullptr ? about
                                          : m_engine       ? m_engine->CurrentRecord()
                                                           : nullptr;
    const std::string of =
        job != nullptr && m_listener ? m_listener->describe(*job) + ": " : std::string();
    std::fprintf(stderr, "spoolhost: %s%s\n", of.c_str(), message.c_str());
    if (!suppressible) {
        MessageBoxA(active, message.c_str(), caption.c_str(), MB_ICONWARNING);
    } else {
        RegistryPropertiesAccessor settings(HKEY_CURRENT_USER, kEngineKeyPath);
        const std::string name = std::to_string(id);
        std::string stored;
        const bool opened = settings.open("DontShowErrorDialogs");
        if (!opened || !settings.read(name.c_str(), stored)) {
            CErrorMessageBox box(caption, message, CWnd::FromHandle(active));
            if (box.DoModal() == -1)
                MessageBoxA(active, message.c_str(), caption.c_str(), MB_ICONWARNING);
            else if (box.dontShowAgain() != 0 && opened)
                settings.write(name.c_str(), "hide");
        }
    }
    if (flush && m_engine) {
        // The running job's printer drops what it holds of the failed page.
        const CSpoolHostSettings* job = m_engine->Engine().jobSettings;
        if (const HDC dc = job != nullptr ? job->printerDC : nullptr; dc != nullptr)
            ExtEscape(dc, FLUSHOUTPUT, 0, nullptr, 0, nullptr);
    }
}

void CSpoolHostApp::ShowCodeWarning(DWORD value) {
    if (m_engine) {
        const CSpoolHostSettings* job = m_engine->Engine().jobSettings;
        if (const HDC dc = job != nullptr ? job->printerDC : nullptr; dc != nullptr)
            m_engine->PrintDevice().FlushPrinter(dc);
    }
    // The code is a signed number in the text. The box belongs to no window, so that a hidden
    // main window does not hide it, and it holds up the whole task until it is answered.
    const std::string message = platform::formatText(platform::loadString(kTextCodeWarning),
                                                     {std::to_string(static_cast<INT>(value))});
    MessageBoxA(nullptr, message.c_str(), platform::loadString(kTextErrorCaption).c_str(),
                MB_ICONWARNING | MB_TASKMODAL);
}

platform::Expected<bool, std::string> CSpoolHostApp::EngineReady() {
    if (!m_engine_started)
        m_engine_started = SUCCEEDED(m_doc_print->Initialize(0, m_command_line.m_language.c_str(),
                                                             applicationCode("SR9"), nullptr, 1));
    if (m_engine_started) return true;
    return platform::Unexpected{
        std::string("the printing services did not start whole (the start of their document "
                    "print object failed)")};
}

BOOL CSpoolHostApp::PumpMessages() {
    MSG message{};
    while (!(m_engine && m_engine->CancelFlag() != 0) &&
           PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The loop of the program ends on it: leave it for Run.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    const HWND main = m_main_window.load();
    return main != nullptr && PeekMessageA(&message, main, 0, 0, PM_NOREMOVE);
}

void CSpoolHostApp::setMainWindowHandle(HWND window) {
    m_main_window.store(window);
    m_session_end.attach(window);
}

CSpoolHostMainDlg* CSpoolHostApp::mainDialog() const {
    return static_cast<CSpoolHostMainDlg*>(m_pMainWnd);
}

void CSpoolHostApp::postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND main = m_main_window.load();
    if (main != nullptr) PostMessageA(main, message, wparam, lparam);
}

void CSpoolHostApp::cancelRunningJob(DWORD appCode, DWORD jobId) {
    // Decided on the main thread, where the job runs: it joins the cancelled jobs and never
    // counts as completed, unless it has ended by then.
    postToMainWindow(WM_CANCELRUNNINGJOB, jobId, static_cast<LPARAM>(appCode));
}

void CSpoolHostApp::discardJobFile(const std::string& path) {
    static_cast<void>(deleteJobFile(path));
}

std::u16string CSpoolHostApp::defaultDocumentName() {
    std::lock_guard guard(m_texts_lock);
    return m_default_document_name;
}

void SpoolHostJobServices::ReportError(DWORD message, bool flush) {
    m_app.ReportError(message, flush, "", true);
}

void SpoolHostJobServices::ReportError(DWORD message, bool flush, const std::string& extra,
                                       bool suppressible) {
    m_app.ReportError(message, flush, extra, suppressible);
}

platform::Expected<bool, std::string> SpoolHostJobServices::JobDelivering() {
    return m_app.listener().MarkCurrentJobDelivering();
}

void SpoolHostJobServices::ReportStatus(int kind, DWORD value) {
    if (auto* window = m_app.mainDialog()) window->reporter().ReportStatus(kind, value);
}

void SpoolHostJobServices::PumpMessages() { static_cast<void>(m_app.PumpMessages()); }

void SpoolHostJobServices::PostJobStatus(DWORD status_id, DWORD value) {
    m_app.postToMainWindow(WM_JOBSTATUS, status_id, value);
}

void SpoolHostJobServices::DocumentNamed(const std::u16string& name) {
    m_app.listener().NameCurrentDocument(name);
}

DWORD SpoolHostJobServices::ApplicationCode() const {
    return m_app.listener().currentRecord().appCode();
}

DWORD SpoolHostJobServices::JobId() const { return m_app.listener().currentRecord().jobId(); }

bool SpoolHostJobServices::ServerHidden() const { return m_app.commandLine().m_visible == 0; }

}  // namespace spoolhost
