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

// A job that left the journal before its cancel was sent: its end, while its waiter has not
// taken it, says whether it printed; else it is no job to cancel any more.
int endedBeforeTheCancel(const jobclient::PrintRequest& job) {
    const auto end = jobclient::keptJobEnd(job.app_code, job.job_id, false);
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
    if (jobclient::journalHolds(app_code, job_id) == false) return noSuchJob(job_id);
    printing::SubmitJobCommand command = jobclient::makeCommand(name, app_code, job_id);
    jobclient::PrintRequest job;
    job.app_code = app_code;
    job.job_id = job_id;
    if (a.positional.size() == 2) {
        job.job_file = std::filesystem::absolute(a.positional[1]).string();
        if (job.job_file.size() > 259) return usage("the job file's path is longer than 259 bytes");
        printing::storeText(command.job_file, job.job_file);
    }
    if (std::string(name) != "CNCLJOB") return send(command);

    // A cancel is done or comes too late: the job's end says which. Its kept end is its waiter's
    // to take, so the cancel hears the end itself: the server has registered its listener before
    // the cancel goes (it has answered a report), and so tells it the end of a job that still
    // was in its journal then. One that had left by then had ended before the cancel went.
    const ServerLog log = ServerLog::mark();
    std::string failure;
    if (!serverStartedOrSaid(log, failure)) return kFailed;
    StatusWatch watch(nullptr, job_id, app_code);
    if (!watch.Connect(0)) {
        std::fputs("jobtool: no status listener could be made\n", stderr);
        return kUsage;
    }
    // A server that closes before it answers has ended the job (it closes with nothing queued
    // or running), or has left it to the next one, which is asked in its turn.
    const auto report = [&] {
        watch.SendControl(printing::kControlReport, reinterpret_cast<LPARAM>(watch.window()));
    };
    report();
    pumpUntil(kCancelWaitMs, [&] {
        if (watch.heardServer()) return true;
        if (StatusWatch::FindServerWindow() != nullptr) return false;
        if (jobclient::journalHolds(app_code, job_id) != true) return true;
        std::string ignored;
        if (ensureServer(ignored)) report();
        return false;
    });
    if (!watch.heardServer() && jobclient::journalHolds(app_code, job_id) != false) {
        watch.Disconnect();
        explainNotTaken(log);
        return kUsage;
    }
    if (jobclient::journalHolds(app_code, job_id) == false) {
        watch.Disconnect();
        return endedBeforeTheCancel(job);
    }
    if (const int sent = send(command); sent != kDone) return sent;
    const Followed followed = follow(job, watch, kCancelWaitMs, false);
    watch.Disconnect();
    if (!followed.end) {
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
    return kDone;  // cancelled, or it failed: it does not print
}

}  // namespace jobtool
