#pragma once
// The main window's job handling apart from the window itself: the queue run of
// WM_RUNJOBQUEUE, the control codes of the status protocol, the close confirmation, the end
// of the user's session, and WM_JOBSTATUS with its status records for the listener windows.
// Everything here runs on the main thread; messages dispatched inside a running job may call
// back in, and a nested run returns at once.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "completed_job_list.h"
#include "platform/base/expected.h"
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "status_record.h"
#include "status_reporter.h"
#include "submission_listener.h"

namespace spoolhost {

// What the queue run needs of the window and the job engine.
class QueueRunHost {
public:
    virtual ~QueueRunHost() = default;
    // WM_JOBSTATUS sent to the main window (handled before this returns).
    virtual void sendJobStatus(DWORD statusId, DWORD value) = 0;
    virtual void postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual HWND mainWindow() const = 0;
    virtual bool switchLanguage(const std::string& code) = 0;
    // The job engine: runs one print job; cancels the running one; its pause flag.
    virtual void runJob(printing::PrintJobRecord& record) = 0;
    virtual void cancelRunningJob() = 0;
    virtual void setPauseFlag(bool paused) = 0;
    // The running job's document name from its settings, and whether they enable the
    // completed-job history.
    virtual std::string jobSettingsDocumentName() const = 0;
    virtual bool historyEnabled() const = 0;
    // Asks the user whether to close while a job runs (text 32801); true for Yes.
    virtual bool confirmCloseWhileRunning() = 0;
    virtual void destroyWindow() = 0;
    virtual bool selfDestruct() const = 0;
    // Whether the printing services started whole, trying a start that failed once more; else
    // why not. A job run on a half-started engine may hang or print wrongly.
    virtual platform::Expected<bool, std::string> engineReady() = 0;
    // Writes why a job failed to the server's log (message 32894, then `reason`).
    virtual void reportJobError(const std::string& reason) = 0;
};

class QueueRun {
public:
    // `completed` may be null (no completed-job list).
    QueueRun(CPrintJobSubmissionListener& listener, StatusReporter& reporter, QueueRunHost& host,
             CPrintStatusComletedJobList* completed);

    void runQueue();
    void control(WPARAM code, LPARAM value);
    // 1 when the window may close (the running job, if any, is cancelled), 0 when the user
    // chose to keep it.
    int closeConfirmation();
    void onClose();
    void onEndSession(bool ending);
    void onJobStatus(DWORD statusId, DWORD value);
    // Every cancel of a running job goes through here, so that the job ends as cancelled and
    // never enters the completed-job list.
    void cancelJob(DWORD jobId);
    // A job the server does not run: it could not be journalled (reported with a job error,
    // status kind 11), or servers died on it twice or while its output was put in place (kind
    // 12). `reason` goes to the log; the job is reported failed to the listeners now, and again
    // to every listener that registers later, so that a submitter that follows its job to this
    // server learns the job's end. Any time, also while a job runs.
    void refuseJob(const printing::PrintJobRecord& record, int kind, const std::string& reason);
    // The jobs that start-up found servers had died on (see RecoverJournal): reported failed by
    // the first queue run, in the message loop, never inside the start.
    void reportRecovered(std::vector<printing::JobJournal::Entry> notRunAgain);

    bool running() const { return m_running; }
    bool closePending() const { return m_close_pending; }
    const std::set<DWORD>& cancelledJobs() const { return m_cancelled; }
    const std::set<DWORD>& finishedJobs() const { return m_finished; }
    const std::set<DWORD>& pausedJobs() const { return m_paused; }
    const std::set<HWND>& listenerWindows() const { return m_listeners; }

private:
    struct Refused {
        printing::PrintJobRecord record;
        DWORD status_id;
    };

    void runPrintJob(printing::PrintJobRecord& record);
    void reportRefusedJobs(const std::set<HWND>& listeners, const std::vector<Refused>& jobs);
    void reportCancelledQueuedJobs();
    // The ends that wait to be told: cancelled queued jobs, refused and recovered ones.
    void reportWaitingEnds();

    CPrintJobSubmissionListener& m_listener;
    StatusReporter& m_reporter;
    QueueRunHost& m_host;
    CPrintStatusComletedJobList* m_completed;
    bool m_close_pending = false;
    bool m_running = false;
    std::set<DWORD> m_cancelled;
    std::set<DWORD> m_finished;
    std::set<DWORD> m_paused;
    std::set<HWND> m_listeners;
    RecordsTold m_told;
    std::vector<Refused> m_refused;
    std::vector<printing::JobJournal::Entry> m_recovered;
    // How the running job ended, as its status records said.
    std::optional<printing::JobJournal::End> m_current_end;
    // A quit, or a server that ends by itself without clients: closes once nobody hands it
    // anything.
    bool m_shutdown_asked = false;
};

}  // namespace spoolhost
