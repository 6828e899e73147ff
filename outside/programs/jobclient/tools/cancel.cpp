// jobtool cancel, pause and resume: a control command for a job of the server's.
#include <cstdio>
#include <filesystem>
#include <string>

#include "jobclient/job_queries.h"
#include "jobtool.h"
#include "printing/job_file_state.h"
#include "printing/names.h"

namespace jobtool {

namespace {

int noSuchJob(DWORD job_id) {
    std::fprintf(stderr,
                 "jobtool: no such job: %u (the job server holds none of that id: it ended, or "
                 "was never submitted)\n",
                 job_id);
    return kFailed;
}

// A job that left the journal without the cancel hearing of its end: its end, while its waiter
// has not taken it, says whether it printed; else it had ended before the cancel, and is no job
// to cancel any more.
int endedBeforeTheCancel(const jobclient::PrintRequest& job) {
    const auto end = jobclient::keptJobEnd(job.app_code, job.job_id, job.job_file, false);
    if (end && end->kind == printing::JobJournal::kEndPrinted) {
        std::fprintf(stderr, "jobtool: job %u was not cancelled: it had printed already\n",
                     job.job_id);
        return kFailed;
    }
    if (end) return kDone;  // cancelled, or it failed: it does not print
    return noSuchJob(job.job_id);
}

}  // namespace

// ID, and for a cancel optionally the job's FILE: a cancel that names the file takes only that
// job.
int control(const char* name, const Arguments& a) {
    DWORD job_id = 0;
    const std::size_t most = std::string(name) == "CNCLJOB" ? 2 : 1;
    if (a.positional.empty() || a.positional.size() > most || !number(a.positional[0], job_id) ||
        job_id == 0)
        return usage(a.positional.empty() ? "no job id" : "not a job id, or too many arguments");
    // The server answers nothing to a command for a job it does not hold: its journal tells.
    const DWORD app_code = printing::applicationCode("SR9");
    printing::SubmitJobCommand command = jobclient::makeCommand(name, app_code, job_id);
    jobclient::PrintRequest job;
    job.app_code = app_code;
    job.job_id = job_id;
    if (a.positional.size() == 2) {
        job.job_file = std::filesystem::absolute(a.positional[1]).string();
        if (job.job_file.size() > 259) return usage("the job file's path is longer than 259 bytes");
        printing::storeText(command.job_file, job.job_file);
    }
    // Another job may have its id: with its file, the job is that file's alone.
    const auto held = [&] { return jobclient::journalHolds(app_code, job_id, job.job_file); };
    if (held() == false) return noSuchJob(job_id);
    if (std::string(name) != "CNCLJOB") return send(command);

    // The server's intake decides a cancel as it takes it, whatever its running job does (a page
    // that is slow to start): a queued job never prints, and its end is kept beside the journal
    // at once; a running job is cancelled unless it ends first. So the cancel goes at once, and
    // answers once the job has ended, as its end says. That end is its waiter's to take: the
    // cancel looks for it kept (often, where the waiter looks only once the job has left the
    // journal, and waits for its record first), and hears it from the server as well, through a
    // listener registered before the cancel goes.
    const ServerLog log = ServerLog::mark();
    std::string failure;
    if (!serverStartedOrSaid(log, failure)) return kFailed;
    StatusWatch watch(nullptr, job_id, app_code);
    if (!watch.connectOrSay("nothing was sent")) return kUsage;
    // The registration is a message to the server's main thread, which may come after the job's
    // end is told, and its waiter may take the kept end first. So the cancel waits for the main
    // thread's answer to a report, which comes after the registration: only briefly, since a
    // main thread in a page that is slow to start must not hold the cancel up, and its end
    // record then waits behind the registration anyway.
    const DWORD reports = watch.reportsHeard();
    watch.SendControl(printing::kControlReport, reinterpret_cast<LPARAM>(watch.window()));
    pumpUntil(kRegisteredWaitMs, [&] { return watch.reportsHeard() != reports; });
    if (const int sent = send(command); sent != kDone) {
        watch.Disconnect();
        return sent;
    }
    Followed followed = follow(job, watch, kJobWaitMs, false);
    if (!followed.end && held() == false) {
        // Gone, its end neither kept nor told: its waiter took it before the cancel looked, and
        // the server told it before the listener was registered, or tells it yet. A listener
        // registered anew is sent the answer to its report whatever it was told before: once it
        // has come, the server has told the listener all it will.
        const DWORD heard = watch.reportsHeard();
        const auto window = reinterpret_cast<LPARAM>(watch.window());
        watch.SendControl(printing::kControlRemoveListener, window);
        watch.SendControl(printing::kControlAddListener, window);
        watch.SendControl(printing::kControlReport, window);
        pumpUntil(kJobWaitMs, [&] {
            return watch.jobEnd() || watch.reportsHeard() != heard ||
                   StatusWatch::FindServerWindow() == nullptr;
        });
        if (const auto end = watch.jobEnd())
            followed.end = printing::JobJournal::End{*end, false, {}};
    }
    watch.Disconnect();
    if (!followed.end) {
        if (held() == false) return endedBeforeTheCancel(job);
        std::fprintf(stderr,
                     "jobtool: the cancel was taken, but what became of job %u is not known%s%s\n",
                     job_id, followed.why_not.empty() ? "" : ": ", followed.why_not.c_str());
        return kUsage;
    }
    if (followed.end->kind == printing::JobJournal::kEndPrinted) {
        std::fprintf(stderr,
                     "jobtool: job %u was not cancelled: it had printed by the time the cancel "
                     "reached the job server\n",
                     job_id);
        return kFailed;
    }
    // Its end is kept before it leaves the journal: a moment later it has left, unless its
    // server could not take it out.
    pumpUntil(kJournalLookMs * 2, [&] { return held() != true; });
    if (const auto still = stillJournalled(job, log)) return *still;
    return kDone;  // cancelled, or it failed: it does not print
}

}  // namespace jobtool
