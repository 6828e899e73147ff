#include "queue_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "job_file.h"
#include "platform/base/format_message.h"
#include "printing/names.h"
#include "status_record.h"

namespace spoolhost {

using namespace printing;

QueueRun::QueueRun(CPrintJobSubmissionListener& listener, StatusReporter& reporter,
                   QueueRunHost& host, CPrintStatusComletedJobList* completed)
    : m_listener(listener),
      m_reporter(reporter),
      m_host(host),
      m_completed(completed),
      m_courier(kListenerSendTimeout, kListenerWindowTitle, [this] {
          if (!m_closing.load()) m_host.postToMainWindow(WM_LISTENERSFAILED, 0, 0);
      }) {}

QueueRun::~QueueRun() { m_closing.store(true); }

void QueueRun::runQueue() {
    // The reports below may pump messages (a message box): no run starts, and the server does
    // not close, under them.
    const bool nested = m_running;
    m_running = true;
    m_listener.setIdle(false);
    reportWaitingEnds();
    if (nested) return;  // the running loop reads the queue again
    // A confirmed close ends the run after the current job; the rest are discarded below. A
    // session's end leaves them for the next server.
    while (!m_close_pending && !m_session_ended && m_listener.queuedJobs().Count() > 0) {
        // Only paused jobs left: the run ends instead of spinning; resuming or cancelling one
        // (and any new command) starts another run.
        if (!m_listener.TakeNextJob()) break;
        m_current_end.reset();
        m_current_end_record.reset();
        const auto begun = m_listener.BeginJob();
        m_host.sendJobStatus(kStatusStarted, 0);
        PrintJobRecord& record = m_listener.currentRecord();
        const JobKey job = jobKey(record);
        switch (record.recordType()) {
            case kRecordQuit:
                if (m_shutdown_reason.empty()) m_shutdown_reason = "asked to quit";
                SetEvent(m_listener.shutdownEvent());
                break;
            case kRecordUnregister:
                m_listener.UnregisterClient(record.appCode());
                if (m_host.selfDestruct() && m_listener.clientCount() == 0) {
                    if (m_shutdown_reason.empty())
                        m_shutdown_reason = "closed by itself: its last client went";
                    SetEvent(m_listener.shutdownEvent());
                }
                break;
            case kRecordPrint:
                if (begun) {
                    runPrintJob(record);
                } else {
                    // Its run not counted, a server dying on it could run it for ever.
                    m_host.reportJobError(record, begun.error());
                    m_reporter.ReportStatus(kKindJobError, 0);
                }
                break;
            default:
                break;  // the queued area is shared: an unknown type does nothing
        }
        if (m_session_ended && record.recordType() == kRecordPrint && !m_current_end) {
            // Stopped by the session's end before it ended: the next server prints it.
            m_listener.LeaveCurrentJob();
        } else {
            std::optional<JobJournal::End> end;
            if (record.recordType() == kRecordPrint)
                end = m_current_end.value_or(JobJournal::End{JobJournal::kEndFailed, false, {}});
            m_listener.EndJob(end);
        }
        // Out of the journal now: a listener that comes later learns the end from there.
        m_current_end_record.reset();
        forgetCancel(job);
        reportWaitingEnds();
    }
    m_listener.setIdle(true);
    m_running = false;

    if (m_session_ended) {
        m_listener.LeaveQueuedJobs();
        m_host.postToMainWindow(WM_CLOSE, 0, 0);
        return;
    }
    if (m_close_pending) {
        m_listener.DiscardQueuedJobs();
        m_host.postToMainWindow(WM_CLOSE, 0, 0);
        return;
    }
    if (m_listener.queuedJobs().Count() <= 0) {
        if (m_host.selfDestruct() && m_listener.clientCount() == 0) {
            if (m_shutdown_reason.empty())
                m_shutdown_reason = "closed by itself: its queue ran empty with no client";
            SetEvent(m_listener.shutdownEvent());
        }
        if (WaitForSingleObject(m_listener.shutdownEvent(), 0) == WAIT_OBJECT_0)
            m_shutdown_asked = true;
        // Closed only when nobody can be handing the server anything: a command that came
        // meanwhile is run, and the close is tried again at the end of its run.
        if (m_shutdown_asked && m_listener.CloseIfUnused(m_host.selfDestruct())) {
            endAs(m_shutdown_reason);
            m_listener.DiscardQueuedJobs();
            m_host.postToMainWindow(WM_CLOSE, 0, 0);
        }
    }
}

void QueueRun::reportWaitingEnds() {
    reportCancelledQueuedJobs();
    // Refused before they were queued: their submitters hear of it at once, whatever runs.
    for (const auto& refused : m_listener.TakeRefusedJobs()) refuseJob(refused);
    for (const auto& recovered : std::exchange(m_recovered, {})) refuseJob(recovered);
}

void QueueRun::reportRecovered(std::vector<CPrintJobSubmissionListener::RefusedJob> notRun) {
    m_recovered = std::move(notRun);
    if (!m_recovered.empty()) m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
}

void QueueRun::runPrintJob(PrintJobRecord& record) {
    const JobKey job = jobKey(record);
    if (m_cancelled.count(job) != 0) {
        // Cancelled before its turn: it never prints, and its file goes if it is a job file.
        // The cancel is spent as the job leaves (forgetCancel).
        static_cast<void>(deleteJobFile(loadText(record.job_file)));
        m_host.sendJobStatus(kStatusCancelled, 0);
        return;
    }
    if (!m_host.switchLanguage(loadText(record.language))) {
        // Not printed; the job file stays, and the job ends as failed rather than silently.
        m_reporter.ReportStatus(kKindOtherError, 0);
        return;
    }
    if (const auto ready = m_host.engineReady(); !ready) {
        m_host.reportJobError(record,
                              m_listener.describe(record) + " was not run: " + ready.error());
        m_reporter.ReportStatus(kKindJobError, 0);
        return;
    }
    m_host.runJob(record);
    // A job cancelled as it ran ends cancelled, and its end is told once: here only when the job
    // driver told none (it tells none for a job cancelled in its preamble, and a finished report
    // of a cancelled job is no end). A cancel that came after the job's end came too late.
    if (m_cancelled.count(job) != 0 && !m_current_end && !m_session_ended)
        m_host.sendJobStatus(kStatusCancelled, 0);
}

void QueueRun::cancelJob() {
    const PrintJobRecord& current = m_listener.currentRecord();
    if (m_running && current.recordType() == kRecordPrint && current.jobId() != 0)
        m_cancelled.insert(jobKey(current));
    m_host.cancelRunningJob();
}

void QueueRun::cancelRunning(DWORD appCode, DWORD jobId) {
    // The listener's mark is the running job's own: a job of the same application and id that
    // has begun since has none.
    const PrintJobRecord& current = m_listener.currentRecord();
    if (!m_running || jobId == 0 || current.recordType() != kRecordPrint ||
        current.jobId() != jobId || current.appCode() != appCode || m_current_end ||
        !m_listener.currentCancelAsked())
        return;
    cancelJob();
}

std::set<DWORD> QueueRun::cancelledJobs() const {
    std::set<DWORD> ids;
    for (const JobKey& job : m_cancelled) ids.insert(std::get<1>(job));
    return ids;
}

void QueueRun::endAs(std::string reason) {
    if (m_end_reason.empty()) m_end_reason = std::move(reason);
}

void QueueRun::forgetCancel(const JobKey& job) { m_cancelled.erase(job); }

void QueueRun::refuseJob(const CPrintJobSubmissionListener::RefusedJob& refused) {
    const DWORD kind = refused.at_intake ? kStatusJobError : kStatusOtherError;
    // Its end was kept as it was refused, or as it left the journal. The log names it, not the
    // job that runs meanwhile.
    m_host.reportJobError(refused.record, refused.reason);
    const Refused told{refused.record, kind};
    m_refused.push_back(told);
    reportRefusedJobs(m_listeners, {told});
    // A job taken back out of the queue (its take-over refused) never runs either.
    forgetCancel(jobKey(refused.record));
}

// A queued job cancelled before its turn never runs: its end reaches the listeners here, as a
// cancelled record of its own, so that a submitter waiting for it learns it.
void QueueRun::reportCancelledQueuedJobs() {
    for (const PrintJobRecord& cancelled : m_listener.takeCancelledQueuedJobs()) {
        StatusRecordInput in;
        in.status_id = kStatusCancelled;
        in.process_id = GetCurrentProcessId();
        in.queued_jobs = m_listener.queuedJobs().Count();
        send(m_listeners, makeStatusRecord(cancelled, in));
        forgetCancel(jobKey(cancelled));
    }
}

// Built from the refused job's own record, never through the running job's. A listener that
// registers again (with the next server) hears them again, one that asks for a report at each
// keep-alive does not.
void QueueRun::reportRefusedJobs(const std::set<HWND>& listeners,
                                 const std::vector<Refused>& jobs) {
    for (const auto& refused : jobs) {
        StatusRecordInput in;
        in.status_id = refused.status_id;
        in.process_id = GetCurrentProcessId();
        in.queued_jobs = m_listener.queuedJobs().Count();
        send(listeners, makeStatusRecord(refused.record, in));
    }
}

void QueueRun::send(const std::set<HWND>& listeners, const StatusUpdateRecord& record) {
    drop(sendStatusRecord(m_courier, listeners, m_host.mainWindow(), record));
}

void QueueRun::dropFailedListeners() { drop(deliveryFailures(m_courier)); }

void QueueRun::drop(const Delivery& delivery) {
    for (const HWND late : delivery.timed_out)
        dropListener(late, "took no status record within " +
                               std::to_string(kListenerSendTimeout / 1000) +
                               " s (its program is stopped or hung)");
    for (const auto& [window, error] : delivery.unreached)
        dropListener(window, "could not be reached (error " + std::to_string(error) + ": " +
                                 platform::systemErrorText(error) + ")");
    // A listener that has gone (its program killed, say) is forgotten: a long day of them costs
    // the records nothing.
    for (const HWND window : delivery.gone) {
        m_listeners.erase(window);
        m_dropped.erase(window);
    }
}

void QueueRun::dropListener(HWND window, const std::string& why) {
    // One that left meanwhile has nothing to be dropped from.
    if (m_listeners.erase(window) == 0) return;
    m_dropped.insert(window);
    std::fprintf(stderr,
                 "spoolhost: status listener %08x %s; it is told nothing more until it asks for "
                 "a report\n",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)), why.c_str());
}

void QueueRun::control(WPARAM code, LPARAM value) {
    const auto job_id = static_cast<DWORD>(value);
    const auto window = reinterpret_cast<HWND>(value);
    switch (code) {
        case kControlCancel: {
            if (job_id == 0) return;
            if (m_paused.erase(job_id) != 0) m_host.setPauseFlag(false);
            // Only a job that may still print is cancelled: one that has ended keeps its end,
            // and its id is free for the next job that takes it. A status window knows a job
            // by its id alone: the cancel is for the jobs of that id there are now, of every
            // application, and for none that comes later.
            const bool runs = m_running && m_listener.currentJobId() == job_id && !m_current_end;
            const std::vector<PrintJobRecord> queued = m_listener.queuedJobsOf(job_id);
            if (!runs && queued.empty()) return;
            for (const PrintJobRecord& record : queued) m_cancelled.insert(jobKey(record));
            if (runs) cancelJob();
            return;
        }
        case kControlPause:
            if (m_finished.count(job_id) != 0) return;
            if (m_paused.erase(job_id) != 0) {
                m_host.setPauseFlag(false);
            } else {
                m_paused.insert(job_id);
                m_host.setPauseFlag(true);
            }
            return;
        case kControlAddListener:
            // A window that does not exist is never told anything: it is not kept, however
            // many such registrations come.
            if (!IsWindow(window)) return;
            // Once per registration: a listener that registers again (with the next server)
            // hears them again, one that asks for a report at each keep-alive does not.
            m_dropped.erase(window);
            if (m_listeners.insert(window).second) registered(window);
            return;
        case kControlRemoveListener:
            m_listeners.erase(window);
            m_dropped.erase(window);
            return;
        case kControlReport:
            // A listener that was dropped while it took nothing (stopped, say) asks again as it
            // wakes: it is registered again, and hears the refused jobs once more.
            if (m_dropped.erase(window) != 0 && m_listeners.insert(window).second)
                registered(window);
            m_reporter.ReportStatus(m_running ? kKindBusy : kKindIdle, 0);
            return;
        default:
            return;
    }
}

void QueueRun::registered(HWND window) {
    m_told.forget(window);
    reportRefusedJobs({window}, m_refused);
    // The running job ended before the listener came, and is still in the journal: one that
    // follows it (a cancel sent now) would otherwise hear of its end from nobody.
    if (m_current_end_record) send({window}, *m_current_end_record);
}

int QueueRun::closeConfirmation() {
    if (m_running && !m_host.confirmCloseWhileRunning()) return 0;
    cancelJob();
    m_close_pending = true;
    // No application hands the closing server anything more; the listener thread stops.
    m_listener.MarkClosing();
    return 1;
}

void QueueRun::onClose() {
    if (closeConfirmation() != 0)
        endAs(m_listener.closedIdle() ? "closed by itself: idle, with nothing queued"
                                      : "closed by its user");
    if (!m_running) closeWindow();
}

void QueueRun::onEndSession(bool ending) {
    if (!ending || m_session_ended) return;
    m_session_ended = true;
    endAs(
        "the user's session ended (a logout's SIGTERM or SIGHUP); its jobs stay in the journal "
        "for the next server");
    // No application hands the server anything more; the listener thread stops.
    m_listener.MarkClosing();
    if (m_running) {
        // The run ends once the job has stopped, and closes the server.
        m_host.interruptRunningJob();
        return;
    }
    m_listener.LeaveQueuedJobs();
    closeWindow();
}

void QueueRun::closeWindow() {
    // A waiter that finds the window gone looks no further for its job's end: the records on
    // their way reach the listeners first (a listener that takes nothing costs a time-out).
    m_courier.drain(kListenerSendTimeout);
    m_host.destroyWindow();
}

void QueueRun::onJobStatus(DWORD statusId, DWORD value) {
    const PrintJobRecord& current = m_listener.currentRecord();
    StatusRecordInput in;
    in.status_id = statusId;
    in.value = value;
    in.process_id = GetCurrentProcessId();
    in.queued_jobs = m_listener.queuedJobs().Count();
    if (m_running) in.settings_document_name = m_host.jobSettingsDocumentName();
    const StatusUpdateRecord record = makeStatusRecord(current, in);

    const bool cancelled = m_cancelled.count(jobKey(current)) != 0;
    // The running job's end, as its first record that ends it tells it: kept for its waiter
    // before the record goes out, so that the waiter that hears it finds it kept.
    if (m_running && !m_current_end && current.recordType() == kRecordPrint &&
        record.job_id == current.jobId()) {
        const bool printed = record.kind == JobJournal::kEndPrinted && !cancelled;
        if (printed || record.kind == JobJournal::kEndCancelled ||
            record.kind == JobJournal::kEndJobError || record.kind == JobJournal::kEndFailed) {
            m_current_end = JobJournal::End{record.kind, false, {}};
            m_current_end_record = record;
            m_listener.KeepCurrentEnd(*m_current_end);
        }
    }
    if (record.kind == kRecordFinished && !cancelled) {
        m_finished.insert(record.job_id);
        // The log joins the application's job id to the spooler's job, whose number the
        // spooler's own line and the document's file name carry.
        const DWORD spooled = current.spoolerJobId();
        const std::string as = spooled != 0 && spooled != 0xFFFFFFFFu
                                   ? " as spooler job " + std::to_string(spooled)
                                   : std::string();
        std::fprintf(stderr, "spoolhost: %s printed%s\n", m_listener.describe(current).c_str(),
                     as.c_str());
        if (m_completed != nullptr)
            m_completed->Add(m_host.historyEnabled(), loadText(record.document_name),
                             record.app_code, loadText(current.client_text1), record.submitDate(),
                             record.startDate(), record.copies);
    }
    // Each listener hears each change once.
    send(m_told.newsFor(m_listeners, record), record);
}

}  // namespace spoolhost
