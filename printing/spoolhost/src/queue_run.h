#pragma once
// The main window's job handling apart from the window itself: the queue run of
// WM_RUNJOBQUEUE, the control codes of the status protocol, the close confirmation, the end
// of the user's session, and WM_JOBSTATUS with its status records for the listener windows.
// Everything here runs on the main thread; messages dispatched inside a running job may call
// back in, and a nested run returns at once.
#include <atomic>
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

// Posted to the main window when listeners stopped taking status records (QueueRun drops them).
inline constexpr UINT WM_LISTENERSFAILED = 0x13A3;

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
    // Stops the running job as the user's session ends: not cancelled (its file stays, no end is
    // reported), to be printed by the next server.
    virtual void interruptRunningJob() = 0;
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
    // Writes why the job `job` failed to the server's log (message 32894, then `reason`), named
    // as its own.
    virtual void reportJobError(const printing::PrintJobRecord& job, const std::string& reason) = 0;
};

class QueueRun {
public:
    // `completed` may be null (no completed-job list).
    QueueRun(CPrintJobSubmissionListener& listener, StatusReporter& reporter, QueueRunHost& host,
             CPrintStatusComletedJobList* completed);
    // Waits for the records on their way to the listeners, a listener time-out at most.
    ~QueueRun();
    QueueRun(const QueueRun&) = delete;
    QueueRun& operator=(const QueueRun&) = delete;

    void runQueue();
    void control(WPARAM code, LPARAM value);
    // CNCLJOB for the running job, which the listener found running: cancelled unless it has
    // ended meanwhile (a cancel that comes too late changes nothing, nor takes the next job of
    // the application and id).
    void cancelRunning(DWORD appCode, DWORD jobId);
    // 1 when the window may close (the running job, if any, is cancelled), 0 when the user
    // chose to keep it.
    int closeConfirmation();
    void onClose();
    // The user's session ends: the server takes no more commands and goes at once, or after
    // the running job has stopped; the running and the queued jobs stay in the journal for the
    // next server (a session's end is not its user's cancel).
    void onEndSession(bool ending);
    void onJobStatus(DWORD statusId, DWORD value);
    // WM_LISTENERSFAILED: drops the listeners that stopped taking records.
    void dropFailedListeners();
    // Every cancel of the running job goes through here, so that the job ends as cancelled and
    // never enters the completed-job list.
    void cancelJob();
    // A job the server does not run (see CPrintJobSubmissionListener::RefusedJob): `reason`
    // goes to the log; the job is reported to the listeners now (a job error when it was
    // refused as it came, else failed), and again to every listener that registers later, so
    // that a submitter that follows its job to this server learns the job's end. Any time, also
    // while a job runs.
    void refuseJob(const CPrintJobSubmissionListener::RefusedJob& refused);
    // The jobs that start-up found it must not run (see RecoverJournal): reported failed by the
    // first queue run, in the message loop, never inside the start.
    void reportRecovered(std::vector<CPrintJobSubmissionListener::RefusedJob> notRun);

    bool running() const { return m_running; }
    bool closePending() const { return m_close_pending; }
    // How the server came to end, for the log's last line of its run; empty while nothing has
    // ended it.
    const std::string& endReason() const { return m_end_reason; }
    // The ids of the jobs cancelled that are queued or running.
    std::set<DWORD> cancelledJobs() const;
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
    // Sends one record to the listeners; one that did not take a record in time (stopped, hung)
    // or could not be reached is dropped until it asks for a report again.
    void send(const std::set<HWND>& listeners, const printing::StatusUpdateRecord& record);
    // Drops the listeners that did not take a record, or could not be reached.
    void drop(const Delivery& delivery);
    // A listener that did not take a record, or could not be reached: dropped, and the log says
    // why.
    void dropListener(HWND window, const std::string& why);
    // The cancelled set holds jobs queued or running only: a job goes from it with its run, or as
    // it leaves the queue without running (cancelled by its application, refused), so that a
    // cancel never outlives its job and takes the next job of that id.
    void forgetCancel(const printing::JobKey& job);
    // A listener new to the set (or back after it was dropped) hears the ends that wait to be
    // told to every listener that comes.
    void registered(HWND window);
    // Destroys the window once the records on their way have reached the listeners.
    void closeWindow();
    // The first reason given is the server's: what ended it first.
    void endAs(std::string reason);

    CPrintJobSubmissionListener& m_listener;
    StatusReporter& m_reporter;
    QueueRunHost& m_host;
    CPrintStatusComletedJobList* m_completed;
    bool m_close_pending = false;
    bool m_running = false;
    // The jobs cancelled, each by what makes it itself: two applications' jobs (or one's, of
    // two job files) may share an id, and a cancel of one never touches another.
    std::set<printing::JobKey> m_cancelled;
    std::set<DWORD> m_finished;
    std::set<DWORD> m_paused;
    std::set<HWND> m_listeners;
    // Listeners that missed a record's time-out: added again when they ask for a report.
    std::set<HWND> m_dropped;
    RecordsTold m_told;
    std::vector<Refused> m_refused;
    std::vector<CPrintJobSubmissionListener::RefusedJob> m_recovered;
    // The session has ended: nothing more runs, and what is queued stays for the next server.
    bool m_session_ended = false;
    // How the running job ended, as its status records said.
    std::optional<printing::JobJournal::End> m_current_end;
    // The record that told it, while the job has not left the journal.
    std::optional<printing::StatusUpdateRecord> m_current_end_record;
    // A quit, or a server that ends by itself without clients: closes once nobody hands it
    // anything.
    bool m_shutdown_asked = false;
    // Why the shutdown was asked (a quit, or nobody left to serve), and why the server ends.
    std::string m_shutdown_reason;
    std::string m_end_reason;
    // Set as the run goes, so that the courier's last failures post nothing to its window.
    std::atomic<bool> m_closing{false};
    // Carries the records to the listeners; last, so that it is the first to go.
    platform::window::Courier m_courier;
};

}  // namespace spoolhost
