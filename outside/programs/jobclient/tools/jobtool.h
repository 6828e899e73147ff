#pragma once
// What jobtool's commands share: their exit statuses, how long they wait, their arguments, and
// the hand-over of a command to the job server (started when none runs) and the following of a
// job to its end.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jobclient/submit_client.h"
#include "platform/base/types.h"
#include "platform/kernel/process.h"
#include "printing/job_journal.h"
#include "printing/queue_records.h"
#include "server_log.h"
#include "status_watch.h"

namespace jobtool {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr DWORD kServerStartMs = 5000;
constexpr DWORD kTakeMs = 10000;
// How long --wait waits for the job's end.
constexpr DWORD kJobWaitMs = 600000;
// How often a cancel looks for its job's end kept beside the journal.
constexpr DWORD kKeptEndLookMs = 20;
// How long a cancel waits for the server's main thread to have registered its listener.
constexpr DWORD kRegisteredWaitMs = 1000;
// How often a waiter looks whether its job has left the journal while a server runs: a waiter
// that was stopped meanwhile may have missed its job's last record.
constexpr DWORD kJournalLookMs = 1000;

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

// Says what is wrong with the command line, and its usage; kUsage.
int usage(const std::string& why = "");
bool number(const std::string& text, DWORD& value);
std::string option(const Arguments& a, const char* name, const char* fallback);

// The commands.
int writeJob(const Arguments& a);
int submitJob(const Arguments& a);
// CNCLJOB, PAUSEJOB or UNPASJOB for the job ID of the arguments.
int control(const char* name, const Arguments& a);

// The server that keeps the journal now, from its lock, whether or not its window answers.
std::optional<platform::LockHolder> journalServer();
// The server is started on demand from this program's folder, in a session of its own, and
// given a few seconds to show its window. True when a server runs then; when none can start
// (no private runtime folder) or the one started here ended at once with an error, `failure`
// says why.
bool ensureServer(std::string& failure);
// Starts a server when none runs. False, once it has said why and quoted the log, when the one
// started here ended at once with an error (`failure`).
bool serverStartedOrSaid(const ServerLog& log, std::string& failure);
// Why `command` stayed in the submit slot for the `waited_ms` jobtool waited (`slot_held`: behind
// an earlier command): no server (one that would not start says why in its log), or one that
// does not answer.
void explainNotTaken(const ServerLog& log, const printing::SubmitJobCommand& command,
                     DWORD waited_ms, bool slot_held = false);
// When the server's journal still holds the job `request` after its end was told (it could be
// neither taken out nor marked ended there), says that it may still print, and where its file is
// (when the request names one): kUsage. None when the journal does not hold it.
std::optional<int> stillJournalled(const jobclient::PrintRequest& request, const ServerLog& log);
// A job the server ended with a job error at a server the waiter did not see start it; `kept`:
// the reason its kept end gives, said when the log has no line of the job (yet).
int refusedBeforeStart(const ServerLog& log, const jobclient::PrintRequest& request,
                       const std::string& kept = {});
// Hands `command` to the server: kDone once it is taken (a print job: once the server's journal
// holds it), kFailed when a print job was refused, kUsage when no server took it.
int send(const printing::SubmitJobCommand& command, const jobclient::PrintRequest* print = nullptr,
         StatusWatch* watch = nullptr);

// The end of a followed job, with whether the server refused it and why, or none (`why_not`
// says why not).
struct Followed {
    std::optional<printing::JobJournal::End> end;
    std::string why_not;
};
// Follows job `request` to its end for at most `milliseconds`; `take`: the kept end is the
// caller's to take (its waiter).
Followed follow(const jobclient::PrintRequest& request, StatusWatch& watch, DWORD milliseconds,
                bool take);

}  // namespace jobtool
