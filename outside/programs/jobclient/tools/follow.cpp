// A job followed to its end by its status records and the server's journal.
#include <string>

#include "jobclient/job_queries.h"
#include "jobtool.h"
#include "platform/base/tick.h"
#include "platform/window/window.h"
#include "printing/job_file_state.h"
#include "printing/job_time.h"
#include "printing/names.h"

namespace jobtool {

// Follows job `request` to its end: by its status records, and by the journal, which holds the
// job until its end is kept. A server that dies under it (or under any other job) leaves it in
// the journal, a new server prints it, and the watch registers with that one. A waiter that was
// stopped meanwhile may have missed the job's last record: it learns the end from the journal.
// The end, with whether the server refused it and why, or none (`why` says why not). The job is
// known by its job file as well as its id, when the request names one: another job may have its
// id. Its records are known by its submit date, once its journal entry has told it.
Followed follow(const jobclient::PrintRequest& request, StatusWatch& watch, DWORD milliseconds,
                bool take) {
    Followed followed;
    const auto holds = [&] {
        printing::PrintJobRecord found{};
        const auto held =
            jobclient::journalHolds(request.app_code, request.job_id, request.job_file, &found);
        if (held == true)
            if (const auto date = printing::automationDate(found.submitTime()))
                watch.setSubmitDate(*date);
        return held;
    };
    static_cast<void>(holds());
    std::string failure;
    bool left_journal = false;
    DWORD looked = GetTickCount();
    HWND server_seen = StatusWatch::FindServerWindow();
    const DWORD step = take ? kPumpStepMs : kKeptEndLookMs;
    DWORD server_looked = GetTickCount() - step;  // the first call looks
    // One that does not take the end (a cancel) looks for it kept, as soon as it is: the job's
    // waiter takes it once it has seen the job leave the journal and waited for its record.
    const auto kept_now = [&] {
        return !take &&
               jobclient::keptJobEnd(request.app_code, request.job_id, request.job_file, false);
    };
    const auto over = [&] {
        if (watch.jobEnd() || kept_now()) return true;
        // Every waiter hears every job's records, and one that is not this job's end says
        // nothing of the server: that is looked at about once a step (the pump's wait may end a
        // tick early), however many records come.
        if (GetTickCount() - server_looked < step / 2) return false;
        server_looked = GetTickCount();
        if (const HWND server = StatusWatch::FindServerWindow(); server != nullptr) {
            if (server != server_seen) {
                server_seen = server;
                watch.SendControl(printing::kControlReport,
                                  reinterpret_cast<LPARAM>(watch.window()));
            }
            if (GetTickCount() - looked < kJournalLookMs) return false;
            looked = GetTickCount();
        }
        if (holds() != true) {
            left_journal = true;
            return true;
        }
        if (StatusWatch::FindServerWindow() != nullptr) return false;
        if (!ensureServer(failure) && !failure.empty()) return true;
        watch.SendControl(printing::kControlReport, reinterpret_cast<LPARAM>(watch.window()));
        return false;
    };
    const bool ended = pumpUntil(milliseconds, over, step);
    // A record the server sent just before the job left the journal may still wait to be read.
    if (!watch.jobEnd()) pumpUntil(200, [&] { return watch.jobEnd().has_value(); });
    // Kept before its last record went out: read (and taken, by its waiter) once it is told. The
    // kept end is the job's own, whatever record of its id was heard.
    const auto kept =
        jobclient::keptJobEnd(request.app_code, request.job_id, request.job_file, take);
    if (kept) {
        followed.end = *kept;
    } else if (const auto heard = watch.jobEnd()) {
        followed.end = printing::JobJournal::End{*heard, false, ""};
        followed.end->refused = watch.refusedByServer() || watch.refusedBeforeStart();
    } else if (!failure.empty()) {
        followed.why_not = failure +
                           "; the job stays in the server's journal, and the next server that "
                           "starts prints it";
    } else if (left_journal) {
        // A cancel that names no file knows none to speak of.
        followed.why_not =
            "the job left the job server's journal, but its end did not reach "
            "jobtool" +
            (request.job_file.empty() ? std::string()
                                      : "; " + printing::jobFileState(request.job_file));
    } else if (!ended) {
        followed.why_not = "the job did not end in time";
    }
    return followed;
}

}  // namespace jobtool
