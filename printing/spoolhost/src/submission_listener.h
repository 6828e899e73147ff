#pragma once
// CPrintJobSubmissionListener: takes the commands that applications write into the submit
// area, on a thread of its own, and keeps the queued-jobs, current-job and PopInfo areas, the
// registered clients with their status filter bits, and the record of the running job.
//
// Lock order: the submit area's mutex before the queued-jobs area's. The client list and the
// refused jobs have a lock of their own; the filter bits and the idle flag are single values
// written by one thread and read by the other. The running job's key (application, id and file)
// changes only under the queued-jobs area's mutex, the lock of the take: a cancel decided under
// that mutex finds its job queued, running, or ended, never between.
//
// The submit area is shared with every application of the user, so the listener holds its mutex
// only to copy a command out and to act on it: a print job goes to the journal (to disk) in
// between, and is queued only when its sender has not taken the command back meanwhile; its entry
// is marked taken once the mutex is let go. Nor does the listener wait without end for the mutex:
// an application stopped while it holds it delays the intake, never the server's end.
//
// A server closes only when nobody can be handing it anything: it decides so under the submit
// mutex, with no command waiting and nothing queued or running (and, at the end of a queue run of
// a server that ends by itself, no client registered; its idle close does not ask), and names its
// window in the area as closing before it lets the mutex go. From then on no application writes
// a command for it, and it takes none.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/expected.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"
#include "printing/job_journal.h"
#include "printing/job_queue_area.h"
#include "printing/queue_records.h"

namespace spoolhost {

// Posted by the listener to the main window: cancel the running job `wParam` of the application
// `lParam`, unless it has ended meanwhile.
inline constexpr UINT WM_CANCELRUNNINGJOB = 0x13A2;

// What the listener needs of the rest of the server (the main window and the job engine).
class ListenerHost {
public:
    virtual ~ListenerHost() = default;
    virtual void postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // Cancels the running job `jobId` of the application `appCode`, on the main thread, when it
    // still runs there: the job joins the cancelled jobs, ends as cancelled and is never listed
    // as completed. One that has ended meanwhile is left as it ended.
    virtual void cancelRunningJob(DWORD appCode, DWORD jobId) = 0;
    // The file of a job cancelled before its turn, which has done its work, goes: only when it
    // is a job file, since its path comes from whoever sent the command.
    virtual void discardJobFile(const std::string& path) = 0;
    // The default document name (text 32774), empty when there is none.
    virtual std::u16string defaultDocumentName() = 0;
    virtual void pumpMessages() = 0;
    virtual bool selfDestruct() const = 0;
    // The main window: a server that closes names it in the submit area.
    virtual HWND mainWindow() const = 0;
};

class CPrintJobSubmissionListener {
public:
    explicit CPrintJobSubmissionListener(ListenerHost& host);
    ~CPrintJobSubmissionListener();
    CPrintJobSubmissionListener(const CPrintJobSubmissionListener&) = delete;
    CPrintJobSubmissionListener& operator=(const CPrintJobSubmissionListener&) = delete;

    // Opens the events and areas and starts the listener thread; 0 when the queued-jobs or
    // current-job area, the thread or an event is missing.
    BOOL Start();
    // Ends the listener thread (sets the close-pending event) and waits for it.
    void Stop();

    // Main thread: closes when nobody can be handing the server anything (see above); true when
    // the server is now closing and takes no more commands. `noClients`: only with no client
    // registered. Never while the server starts (see setMayClose).
    bool CloseIfUnused(bool noClients);
    // Main thread: the server closes whatever waits (the user closed it, or the session ended):
    // no more commands.
    void MarkClosing();
    // The server has started whole: it may close from now on.
    void setMayClose(bool may) { m_may_close = may; }

    // A print job the server does not run, and why: one it refused as it came (it could not be
    // journalled: a job error), or one the journal held that the server found it must not run
    // (servers died on it, its file is gone: failed). Its end is kept already; reported by the
    // main thread; its job file is kept.
    struct RefusedJob {
        printing::PrintJobRecord record;
        bool at_intake;
        std::string reason;
    };
    // Main thread: the jobs refused since the last call, in order.
    std::vector<RefusedJob> TakeRefusedJobs();

    // Main thread: the first queued record that is not paused becomes the current record.
    BOOL TakeNextJob();
    void MirrorCurrentRecord();
    // The failure says why the journal could not count the run: such a print job must not run.
    platform::Expected<bool, std::string> BeginJob();
    // The current job's output is about to be put in place: a restart must not print it again.
    // When the journal cannot say so, the output must not be put in place.
    platform::Expected<bool, std::string> MarkCurrentJobDelivering();
    // The current job's end as its first status record that ends it tells it, kept for its
    // waiter before that record goes out: a waiter that hears it finds its end kept, and takes it.
    void KeepCurrentEnd(const printing::JobJournal::End& end);
    // The job's end is kept for its waiter (none: a control record; not again when
    // KeepCurrentEnd kept it) before it leaves the journal.
    void EndJob(const std::optional<printing::JobJournal::End>& end = std::nullopt);
    // The current job was stopped as the user's session ended: it stays in the journal for the
    // next server, its run not counted as one a server died in.
    void LeaveCurrentJob();
    // Keeps the end of a job for its waiter; false (and a line in the log) when it cannot be kept.
    bool KeepEnd(const printing::PrintJobRecord& record, const printing::JobJournal::End& end);
    void UnregisterClient(DWORD appCode);

    printing::PrintJobRecord& currentRecord() { return m_current; }
    // Main thread: the current job's file has named its document. The record takes the name, and
    // the log names the job by it from now on.
    void NameCurrentDocument(const std::u16string& name);
    // How the log names the job of `record` (printing::describeJob): by its document only when
    // it is the current record itself (currentRecord(), on the main thread) and its file has
    // named its document; any other record (a queued job, a copy) by its file. Safe on either
    // thread: only the current record itself is ever looked into.
    std::string describe(const printing::PrintJobRecord& record) const;
    DWORD currentJobId() const { return m_current_job_id.load(); }
    DWORD filterBits() const { return m_filter_bits.load(); }
    bool idle() const { return m_idle.load(); }
    // The listener closed the server, idle with nobody to serve.
    bool closedIdle() const { return m_closed_idle.load(); }
    void setIdle(bool idle) { m_idle.store(idle); }
    std::size_t clientCount() const;
    std::vector<printing::ClientRecord> clients() const;
    // The queued records of the job id, of every application.
    std::vector<printing::PrintJobRecord> queuedJobsOf(DWORD jobId);
    // Whether CNCLJOB found the running job running, and asked the main thread to cancel it:
    // that job's own mark, gone with it, so that a cancel that reaches the main thread after
    // its job has ended never takes the next job of its application and id.
    bool currentCancelAsked() const { return m_current_cancel_asked.load(); }

    printing::JobQueueArea& queuedJobs() { return m_queued; }
    printing::JobQueueArea& currentJob() { return m_current_area; }
    printing::JobQueueArea& popInfo() { return m_pop_info; }
    HANDLE shutdownEvent() const { return m_shutdown_event.get(); }

    // Journals every accepted print job from now on (null: none); set before Start.
    void setJournal(printing::JobJournal* journal) { m_journal = journal; }
    // Queues the journalled jobs left by a server that died, in the order they were accepted,
    // once each. Those it must not run (their file is gone or unreadable, or the server already
    // died on them twice, or while their output was being put in place) leave the journal with
    // their ends kept and are returned, to be reported as failed (their files stay).
    std::vector<RefusedJob> RecoverJournal();
    // Discards the queued jobs (a confirmed close): their ends are kept as cancelled, their job
    // files stay on disk.
    void DiscardQueuedJobs();
    // The user's session ends: the queued jobs stay in the journal for the next server, each
    // named in the log.
    void LeaveQueuedJobs();
    // The queued jobs that CNCLJOB took out of the queue since the last call, for the main
    // thread to report cancelled to the listeners; once the listener thread has deleted their
    // files, kept their ends and taken them out of the journal.
    std::vector<printing::PrintJobRecord> takeCancelledQueuedJobs();

    // How many commands the listener thread has taken out of the slot and acted on; and a wait,
    // at most `milliseconds`, until it has taken more than `count`: a submitter in this process
    // waits on it for its command's answer rather than looking at the slot again and again.
    std::uint64_t commandsTaken() const;
    bool waitCommandsTaken(std::uint64_t count, DWORD milliseconds) const;

    // The listener's wait between commands; the self-destruct check runs when it passes idle.
    void setIdleTimeout(DWORD milliseconds) { m_idle_timeout = milliseconds; }

private:
    // A print command made into its job record and offered to the journal, before it is acted
    // on.
    struct PreparedPrint {
        printing::PrintJobRecord record{};
        std::optional<printing::JobJournal::Added> journalled;  // nothing: the journal refused it
        std::string refusal;
    };

    void listen();
    // The submit area, opened (and made when missing) if it is not yet.
    bool openSubmitArea();
    // Takes the waiting command, if any, and acts on it. False when the submit area could not be
    // opened or its mutex not taken in time.
    bool serveSubmitArea();
    void writePopInfo();
    PreparedPrint preparePrint(const printing::SubmitJobCommand& command);
    // A submit time no other job of this server has, to the millisecond: the status records
    // carry a job's id and its submit time, and two applications' jobs may share an id, so that
    // their listeners tell them apart by the time.
    SYSTEMTIME newSubmitTime();
    // With the submit mutex held: the job is queued, unless the journal refused it.
    void commitPrint(const PreparedPrint& print);
    // Once the mutex is let go: the committed job is the server's in the journal, or refused.
    void takeOver(const PreparedPrint& print);
    // With the submit mutex held: acts on a command other than PRINT.
    void dispatch(const printing::SubmitJobCommand& command);
    // Once the mutex is let go: the queued jobs a cancel took leave the journal, their files
    // deleted and their ends kept.
    void unjournalCancelled();
    // With `held` (the submit area) locked: closes now when nobody can be handing the server
    // anything.
    bool closeWithAreaHeld(printing::JobQueueArea::Lock& held, bool noClients);
    // Its sender took the command back: the job leaves the journal again.
    void abandonPrint(const PreparedPrint& print);
    // The job leaves the journal; a failure goes to the log.
    void unjournal(const printing::PrintJobRecord& record);
    // The current record is done with (ended, or left for the next server).
    void finishCurrent();
    // Whether the queued-jobs area holds the job (sameJob); taken out of it when `remove` says so.
    bool findQueued(const printing::PrintJobRecord& record, bool remove);
    // Outside the submit mutex: the job's end is kept, and the main thread reports it.
    void refuse(const printing::PrintJobRecord& record, std::string reason);
    void appendControlRecord(DWORD appCode, WORD type);
    // CNCLJOB: the queued jobs of the command's application and id (and job file, when it names
    // one) go; the running job is cancelled when it is the application's job of that id, or
    // when the id is 0.
    void cancel(const printing::SubmitJobCommand& command);
    void setQueuedStatus(DWORD jobId, DWORD statusId);
    void filter(DWORD appCode, DWORD bits);
    void registerClient(DWORD appCode, const std::string& name);

    ListenerHost& m_host;
    platform::kernel::UniqueKernelHandle m_submit_event;
    platform::kernel::UniqueKernelHandle m_close_pending_event;
    platform::kernel::UniqueKernelHandle m_shutdown_event;
    printing::JobQueueArea m_submit;
    printing::JobQueueArea m_queued;
    printing::JobQueueArea m_current_area;
    printing::JobQueueArea m_pop_info;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    printing::JobJournal* m_journal = nullptr;
    std::atomic<DWORD> m_idle_timeout{30000};
    std::atomic<bool> m_closed_idle{false};
    std::atomic<bool> m_may_close{true};
    // The submit area as the main thread opens it to close.
    printing::JobQueueArea m_submit_for_close;
    // Listener thread: the submit time of the last print job.
    SYSTEMTIME m_last_submit{};
    // Listener thread: the queued jobs a cancel took, to leave the journal.
    std::vector<printing::PrintJobRecord> m_unjournal;

    mutable std::mutex m_taken_lock;
    mutable std::condition_variable m_taken_changed;
    std::uint64_t m_taken = 0;

    mutable std::mutex m_clients_lock;
    std::vector<printing::ClientRecord> m_clients;
    std::mutex m_cancelled_lock;
    std::condition_variable m_cancelled_left;
    std::vector<printing::PrintJobRecord> m_cancelled_queued;
    // How many of them the listener thread is still taking out of the journal.
    std::size_t m_cancelled_leaving = 0;
    std::atomic<DWORD> m_filter_bits{0};
    std::atomic<bool> m_idle{true};

    std::mutex m_refused_lock;
    std::vector<RefusedJob> m_refused;

    printing::PrintJobRecord m_current{};
    // Whether the current job's file has named its document (NameCurrentDocument).
    bool m_current_named = false;
    // Whether the current job's end has been kept (as its status records told it).
    bool m_current_end_kept = false;
    // The running job's key, changed under the queued-jobs area's mutex (see above).
    std::atomic<DWORD> m_current_job_id{0};
    std::atomic<DWORD> m_current_app_code{0};
    std::string m_current_job_file;
    std::atomic<bool> m_current_cancel_asked{false};
};

}  // namespace spoolhost
