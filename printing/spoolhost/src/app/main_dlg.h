#pragma once
// CSpoolHostMainDlg: the server's one window, "Spool Host Zeta", a small modeless dialog in the
// corner of the work area (hidden unless the server was started with /V). Its handlers run the
// job queue, take the status reports of the job engine and the control codes of the status
// windows, and close the server. The job handling itself is QueueRun's; this class is the
// window around it.
#include <memory>
#include <optional>
#include <string>

#include "completed_job_list.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/dialog_class.h"
#include "queue_run.h"
#include "status_record.h"
#include "status_reporter.h"

namespace spoolhost {

class CSpoolHostApp;

inline constexpr UINT kTemplateMainWindow = 133;
inline constexpr UINT kCommandCloseServer = 1006;
// The class library's command of the about box.
inline constexpr UINT ID_APP_ABOUT = 0xE140;

class CSpoolHostMainDlg : public CDialog, public QueueRunHost, public ReporterHost {
public:
    // Makes the window (hidden or shown as the command line says); check m_hWnd.
    explicit CSpoolHostMainDlg(CSpoolHostApp& app);
    ~CSpoolHostMainDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void DoDataExchange(CDataExchange* exchange) override;

    StatusReporter& reporter() { return m_reporter; }
    QueueRun& queueRun() { return *m_run; }
    const std::string& statusLabel() const { return m_status_label; }
    const std::string& documentLabel() const { return m_document_label; }
    const std::string& queueLabel() const { return m_queue_label; }

    // QueueRunHost
    void sendJobStatus(DWORD statusId, DWORD value) override;
    void postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) override;
    HWND mainWindow() const override { return m_hWnd; }
    bool switchLanguage(const std::string& code) override;
    void runJob(printing::PrintJobRecord& record) override;
    void cancelRunningJob() override;
    void interruptRunningJob() override;
    void setPauseFlag(bool paused) override;
    std::string jobSettingsDocumentName() const override;
    bool historyEnabled() const override;
    bool confirmCloseWhileRunning() override;
    void destroyWindow() override;
    bool selfDestruct() const override;
    platform::Expected<bool, std::string> engineReady() override;
    void reportJobError(const printing::PrintJobRecord& job, const std::string& reason) override;

    // ReporterHost
    void sendToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) override;
    void showCodeWarning(DWORD value) override;

protected:
    void PostNcDestroy() override;

private:
    void onJobStatus(DWORD statusId, DWORD value);
    void placeInCorner();

    CSpoolHostApp& m_app;
    CProgressCtrl m_progress;
    std::string m_document_label;
    std::string m_queue_label;
    std::string m_status_label;
    std::unique_ptr<CPrintStatusComletedJobList> m_completed;
    StatusReporter m_reporter;
    std::unique_ptr<QueueRun> m_run;
    // The running job's close question, when it was asked: its answer, and how many closes
    // asked since were given that answer without a box.
    std::optional<bool> m_close_answer;
    unsigned m_closes_answered_alike = 0;
};

// The texts of the completed-job list's key and values, from the language bundle.
CompletedListTexts completedListTexts();

}  // namespace spoolhost
