#pragma once
// The job server's application object: it starts once per user, loads the printing services
// (pressroom.so, from the program's own folder) for the document print and spooler objects,
// makes the job engine and the main window, starts the job listener and serves jobs from the
// main thread's message loop.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/print_settings_provider.h"
#include "engine/queue_code_processor.h"
#include "event_log.h"
#include "platform/base/handles.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/win_app.h"
#include "printing/print_interface.h"
#include "printing/print_spooler.h"
#include "submission_listener.h"

namespace spoolhost {

class CSpoolHostMainDlg;

// Text and template ids of the server's language bundle.
inline constexpr UINT kTextErrorCaption = 32776;
inline constexpr UINT kTextLanguageLibraryFailed = 32869;
inline constexpr UINT kTemplateAbout = 131;
inline constexpr UINT kTemplateErrorBox = 137;
inline constexpr char kLanguageLibraryName[] = "spoolhostIntl.DLL";

// The switches: /V shows the main window, /SelfDestruct ends the server when it has nothing
// left to do, /L<code> sets the language (any letter case, "/" or "-").
class CSpoolHostCommandLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const char* param, BOOL flag, BOOL last) override;

    std::string m_language = "EN";
    int m_self_destruct = 0;
    int m_visible = 0;
};

// The about box (template 131).
class CSpoolHostAboutDlg : public CDialog {
public:
    CSpoolHostAboutDlg() : CDialog(kTemplateAbout) {}
};

// An error message with a "don't show this again" box (template 137).
class CErrorMessageBox : public CDialog {
public:
    CErrorMessageBox(std::string caption, std::string message, CWnd* parent);
    BOOL OnInitDialog() override;
    // 1 when the box was ticked as the dialog ended.
    int dontShowAgain() const { return m_dont_show_again; }

protected:
    void OnDontShowClicked();
    DECLARE_MESSAGE_MAP()

private:
    std::string m_caption;
    std::string m_message;
    int m_dont_show_again = 0;
};

class CSpoolHostApp;

// The end of the user's session (SIGTERM, SIGHUP), told by the signal thread at any moment of
// the server's life: remembered from its first moments, and posted as WM_ENDSESSION to the main
// window as soon as there is one, so that the server takes no job after it.
class SessionEndNotice {
public:
    constexpr SessionEndNotice() = default;
    // From the signal thread.
    void signal();
    // The main window that hears it from now on; none as the window goes. A window that comes
    // after the session's end hears of it at once.
    void attach(HWND window);

private:
    std::mutex m_lock;  // no post to a window that has gone
    bool m_ended = false;
    HWND m_window = nullptr;
};

// What the job engine asks of the server while it runs a job.
class SpoolHostJobServices final : public JobServices {
public:
    explicit SpoolHostJobServices(CSpoolHostApp& app) : m_app(app) {}
    void ReportError(DWORD message, bool flush) override;
    void ReportError(DWORD message, bool flush, const std::string& extra,
                     bool suppressible) override;
    platform::Expected<bool, std::string> JobDelivering() override;
    void ReportStatus(int kind, DWORD value) override;
    void PumpMessages() override;
    void PostJobStatus(DWORD status_id, DWORD value) override;
    void DocumentNamed(const std::u16string& name) override;
    DWORD ApplicationCode() const override;
    DWORD JobId() const override;
    bool ServerHidden() const override;

private:
    CSpoolHostApp& m_app;
};

class CSpoolHostApp : public CWinApp, public ListenerHost {
public:
    explicit CSpoolHostApp(SessionEndNotice& session_end);
    ~CSpoolHostApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // crashguard's answer for an exception that left a window procedure; the class library's
    // handling only when crashguard did not take it.
    LRESULT ProcessWndProcException(CException* e, const MSG* message) override;

    // Shows an error: text 32776 as caption, text `id` followed by `extra`. A suppressible
    // error is not shown once the user asked so (a value named by the decimal id under the
    // engine key's "DontShowErrorDialogs"). `flush` first flushes the running job's printer.
    // The log names the job it befell: `about`, else the running job.
    void ReportError(UINT id, bool flush, const std::string& extra, bool suppressible,
                     const printing::PrintJobRecord* about = nullptr);
    // Warns of a record the server cannot use (text 32775 with its code), after flushing the
    // running job's printer.
    void ShowCodeWarning(DWORD value);
    // Whether the printing services started whole: a start that failed is tried again (the
    // document print object starts what it is missing on each call); else why not.
    platform::Expected<bool, std::string> EngineReady();
    // Dispatches the waiting messages of this thread until the running job is cancelled;
    // non-zero when a message for the main window still waits.
    BOOL PumpMessages();
    // 1 when the language bundle of the current language loaded.
    int LoadLanguageLibrary();
    // Takes a two-letter code as the current language and reloads the bundle; 0 and no change
    // for any other length.
    int SwitchLanguage(const std::string& code);

    pressroom::IDocPrint* docPrint() const { return m_doc_print.get(); }
    pressroom::IPrintSpooler* spooler() const { return m_spooler.get(); }
    CQueueCodeProcessor* engine() const { return m_engine.get(); }
    CPrintJobSubmissionListener& listener() { return *m_listener; }
    const CSpoolHostCommandLineInfo& commandLine() const { return m_command_line; }
    UINT controlMessage() const { return m_control_message; }
    IEventLogging* eventLog() const { return m_event_log.get(); }
    // Set by the main window as it is made and goes.
    void setMainWindowHandle(HWND window);
    // The idle wait of the listener before a self-destructing server closes (tests shorten it).
    void setIdleTimeout(DWORD milliseconds) { m_listener->setIdleTimeout(milliseconds); }

    // ListenerHost (called from the listener thread)
    void postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) override;
    void cancelRunningJob(DWORD appCode, DWORD jobId) override;
    void discardJobFile(const std::string& path) override;
    HWND mainWindow() const override { return m_main_window.load(); }
    std::u16string defaultDocumentName() override;
    void pumpMessages() override { PumpMessages(); }
    bool selfDestruct() const override { return m_command_line.m_self_destruct != 0; }

    // The main window while it exists (its status reporter serves the job engine).
    CSpoolHostMainDlg* mainDialog() const;

private:
    HRESULT createObject(REFCLSID clsid, REFIID iid, void** out) const;
    void openEventLog();
    void cacheTexts();

    SessionEndNotice& m_session_end;
    CSpoolHostCommandLineInfo m_command_line;
    std::unique_ptr<IEventLogging> m_event_log;
    std::unique_ptr<platform::com::InProcessServer> m_pressroom;
    // Both go before the server whose objects they are.
    platform::com::ComPtr<pressroom::IDocPrint> m_doc_print;
    platform::com::ComPtr<pressroom::IPrintSpooler> m_spooler;
    HMODULE m_language_library = nullptr;
    SpoolHostJobServices m_job_services{*this};
    std::unique_ptr<CQueueCodeProcessor> m_engine;
    std::unique_ptr<CPrintJobSubmissionListener> m_listener;
    std::unique_ptr<printing::JobJournal> m_journal;
    // Held for the server's life: no other server keeps this journal meanwhile.
    platform::UniqueFd m_journal_lock;
    // The document print object's last start succeeded.
    bool m_engine_started = false;
    // Non-zero when the server could not start for a reason its user must mend.
    int m_exit_status = 0;
    UINT m_control_message = 0;
    std::atomic<HWND> m_main_window{nullptr};
    // The default document name, read by the listener thread.
    mutable std::mutex m_texts_lock;
    std::u16string m_default_document_name;
};

// The application object of the running program.
CSpoolHostApp& spoolHostApp();

}  // namespace spoolhost
