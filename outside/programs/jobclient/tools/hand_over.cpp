// A command handed to the job server through the submit slot, a server started when none runs,
// and why a command was not taken.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "jobclient/job_queries.h"
#include "jobclient/submit_client.h"
#include "jobtool.h"
#include "platform/base/paths.h"
#include "platform/base/tick.h"
#include "platform/kernel/process.h"
#include "platform/window/window.h"
#include "printing/job_file_state.h"
#include "printing/job_journal.h"
#include "printing/names.h"

namespace jobtool {

std::optional<platform::LockHolder> journalServer() {
    const auto folder = printing::JobJournal::defaultFolder();
    return folder ? printing::JobJournal(*folder).server() : std::nullopt;
}

namespace {

// The servers' log keeps the runs of a day or so, never more: once it has grown past 1 MiB, the
// next server jobtool starts begins it afresh, its older runs kept in spoolhost.log.old (which
// drops those it kept before).
void boundLog(const std::filesystem::path& log) {
    constexpr std::uintmax_t kKeptBytes = 1 << 20;
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(log, ec); ec || size < kKeptBytes) return;
    std::filesystem::rename(log, log.string() + ".old", ec);
}

}  // namespace

bool ensureServer(std::string& failure) {
    if (FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr) return true;
    // A stopped server (SIGSTOP) holds its journal: another would not start, and the command
    // waits in the slot for it to go on.
    if (const auto held = journalServer(); held && held->stopped) return false;
    const auto program =
        platform::moduleFolder(reinterpret_cast<const void*>(&ensureServer)) / "spoolhost";
    if (!std::filesystem::exists(program)) return false;  // the command waits in the slot for one
    auto runtime = platform::runtimeFolder();
    if (!runtime) {
        // A server needs its runtime folder as much as jobtool does: none can start here.
        failure = "no runtime folder for the job server: " + runtime.error().message;
        return false;
    }
    const auto log = *runtime / "spoolhost.log";
    boundLog(log);
    const auto pid = platform::spawnProgram(program, {"-SelfDestruct"}, {log, true});
    if (!pid) return false;
    const DWORD start = GetTickCount();
    bool reaped = false;
    while (FindWindowA(nullptr, printing::kMainWindowTitle) == nullptr &&
           GetTickCount() - start < kServerStartMs) {
        // One that ends at once with status 0 found another server starting: its window comes.
        // One killed by a signal says nothing of the next start.
        if (!reaped) {
            if (const auto status = platform::waitForProgram(*pid, 0)) {
                reaped = true;
                if (*status != 0 && *status < 128) {
                    failure = "the job server could not start (exit status " +
                              std::to_string(*status) + "); its log says why: " + log.string();
                    return false;
                }
            }
        }
        Sleep(20);
    }
    return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr;
}

namespace {

// What a command asks, as its sender says it: "to cancel job 5", "to quit".
std::string commandWords(const printing::SubmitJobCommand& command) {
    const std::string name = printing::loadText(command.name);
    const std::string job = " job " + std::to_string(command.jobId());
    if (name == "PRINT") return "to print" + job;
    if (name == "CNCLJOB") return "to cancel" + job;
    if (name == "PAUSEJOB") return "to pause" + job;
    if (name == "UNPASJOB") return "to resume" + job;
    if (name == "QUIT") return "to quit";
    return name;
}

}  // namespace

void explainNotTaken(const ServerLog& log, const printing::SubmitJobCommand& command,
                     DWORD waited_ms, bool slot_held) {
    // Said as waited for: the whole seconds, at least one. A command that never reached the
    // slot waited for one earlier command that stayed there (while the server took others, it
    // waits on).
    const auto seconds = [](DWORD ms) { return std::to_string(std::max<DWORD>(ms / 1000, 1)); };
    const std::string waited =
        "the job server did not take the command " + commandWords(command) + " in the " +
        seconds(waited_ms) + " s jobtool waited for it" +
        (slot_held ? " (its submit area held one earlier command for the last " +
                         seconds(std::min(waited_ms, kTakeMs)) + " s of them)"
                   : "");
    // A stopped server's window answers nobody, but it still holds its journal.
    const auto server = journalServer();
    const HWND window = StatusWatch::FindServerWindow();
    if (server && (server->stopped || window == nullptr)) {
        std::fprintf(stderr, "jobtool: %s: one runs (process %d) but does not answer%s\n",
                     waited.c_str(), server->pid, server->stopped ? " (it is stopped)" : "");
    } else if (window == nullptr) {
        const auto program =
            platform::moduleFolder(reinterpret_cast<const void*>(&ensureServer)) / "spoolhost";
        std::fprintf(stderr, "jobtool: %s: none runs%s%s\n", waited.c_str(),
                     std::filesystem::exists(program) ? ", and it did not start"
                                                      : ", and none can be started from ",
                     std::filesystem::exists(program) ? "" : program.parent_path().c_str());
    } else {
        // Its window is there and its process goes on: its intake took nothing meanwhile.
        const std::string which = server ? " (process " + std::to_string(server->pid) + ")" : "";
        std::fprintf(stderr,
                     "jobtool: %s: it runs%s and is not stopped, but took no command from its "
                     "submit area meanwhile\n",
                     waited.c_str(), which.c_str());
    }
    quoteLog(log);
}

bool serverStartedOrSaid(const ServerLog& log, std::string& failure) {
    if (ensureServer(failure) || failure.empty()) return true;
    std::fprintf(stderr, "jobtool: %s\n", failure.c_str());
    quoteLog(log);
    return false;
}

namespace {

// Waits up to `milliseconds` for the server window `window` to go.
bool windowGone(HWND window, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (FindWindowA(nullptr, printing::kMainWindowTitle) == window) {
        if (GetTickCount() - start >= milliseconds) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

std::optional<int> stillJournalled(const jobclient::PrintRequest& request, const ServerLog& log) {
    // The server takes an ended job out of its journal before it tells the end: one still there
    // could not be taken out, nor marked ended (the journal's disk takes no write), and the next
    // server prints it.
    if (jobclient::journalHolds(request.app_code, request.job_id, request.job_file) != true)
        return std::nullopt;
    std::fprintf(stderr,
                 "jobtool: job %u did not print now, but it may still print once the job "
                 "server's journal can be written again: its entry stays there for the next job "
                 "server (the log says why)%s%s\n",
                 request.job_id, request.job_file.empty() ? "" : "; ",
                 request.job_file.empty() ? "" : printing::jobFileState(request.job_file).c_str());
    quoteLog(log, request.job_id, request.job_file);
    return kUsage;
}

// A job the server ended with a job error at a server the waiter did not see start it: refused
// (its journal could not keep it), or failed (a printing system that does not answer; or the
// waiter missed the start). The server's own last line says which, and why.
int refusedBeforeStart(const ServerLog& log, const jobclient::PrintRequest& request,
                       const std::string& kept) {
    // A waiter that missed the start may hear of a job the server could not take out of its
    // journal: it is not the server's refusal, and it may still print.
    if (const auto still = stillJournalled(request, log)) return *still;
    // Its own line: the server names the job it refused, whatever else runs meanwhile.
    auto why = log.lastLineOf(request.job_id, request.job_file);
    if (!why && !kept.empty()) why = kept;
    // Not a refusal: the server's line says what happened (a printing system that does not
    // answer, an output whose delivery could not be noted), which may be after its pages ran.
    if (why && why->find(" was refused: ") == std::string::npos)
        std::fprintf(stderr, "jobtool: the job failed: %s; %s\n", why->c_str(),
                     printing::jobFileState(request.job_file).c_str());
    else
        std::fprintf(stderr,
                     "jobtool: the job failed: the job server refused it before starting it "
                     "(%s); %s\n",
                     why.value_or("its log says why").c_str(),
                     printing::jobFileState(request.job_file).c_str());
    quoteLog(log, request.job_id, request.job_file);
    return kFailed;
}

namespace {

// What became of a print command the server took out of the slot: the job is the server's once
// its journal holds it, or once its end is kept (it ran at once, or was refused). A refusal
// reaches the submitter's watch too, whatever the disk holds: a journal that cannot be written
// (a full disk) cannot keep the job's end either.
// The intake keeps a refused job's end as it refuses it, whatever the server's main thread (which
// sends the record) is busy with: `reason` takes the reason it gives.
enum class Noted { Taken, Refused, NotYet };
Noted noted(const jobclient::PrintRequest& request, const StatusWatch& watch, std::string& reason) {
    if (watch.refusedBeforeStart()) return Noted::Refused;
    if (jobclient::journalHolds(request.app_code, request.job_id, request.job_file) == true)
        return Noted::Taken;
    const auto end =
        jobclient::keptJobEnd(request.app_code, request.job_id, request.job_file, false);
    if (!end) return Noted::NotYet;
    reason = end->reason;
    return end->refused && end->kind == printing::JobJournal::kEndJobError ? Noted::Refused
                                                                           : Noted::Taken;
}

}  // namespace

// Hands `command` to the server: kDone once it is taken (a print job: once the server's journal
// holds it), kFailed when a print job was refused, kUsage when no server took it. A server that
// closes or vanishes before its journal holds the job is waited for, and the same command
// offered to the next one (a job is journalled once, so it cannot be taken twice).
int send(const printing::SubmitJobCommand& command, const jobclient::PrintRequest* print,
         StatusWatch* watch) {
    const ServerLog log = ServerLog::mark();
    std::string failure;
    if (!serverStartedOrSaid(log, failure)) return kFailed;
    jobclient::SubmitClient client;
    if (!client.open(kTakeMs)) {
        // A server stopped while it held the area is named as such; another holder is not.
        if (const auto server = journalServer(); server && server->stopped)
            std::fprintf(stderr,
                         "jobtool: the job server's submit area could not be opened: one runs "
                         "(process %d) but does not answer (it is stopped); nothing was sent\n",
                         server->pid);
        else
            std::fputs(
                "jobtool: the job server's submit area could not be opened (another process, a "
                "stopped one perhaps, holds it); nothing was sent\n",
                stderr);
        return kUsage;
    }
    // Servers that close or die under the command are replaced this many times.
    constexpr int kOffers = 20;
    const DWORD began = GetTickCount();
    for (int offer = 0; offer < kOffers; ++offer) {
        if (!client.submit(command, kTakeMs)) {
            explainNotTaken(log, command, GetTickCount() - began, true);
            return kUsage;
        }
        DWORD since = GetTickCount();
        int restarts = 0;
        bool taken = false;
        while (!taken) {
            const auto slot = client.look(kTakeMs);
            if (slot.state == jobclient::SubmitClient::Slot::State::Taken) {
                taken = true;
                break;
            }
            const HWND server = StatusWatch::FindServerWindow();
            const bool closing = server != nullptr && slot.closing == printing::windowWord(server);
            if (server == nullptr || closing) {
                // The command waits for the next server: once this one has gone, one is started.
                if (closing && !windowGone(server, kTakeMs)) break;
                if (!serverStartedOrSaid(log, failure)) {
                    static_cast<void>(client.withdraw(kTakeMs));
                    return kFailed;
                }
                if (StatusWatch::FindServerWindow() != nullptr && ++restarts < kOffers)
                    since = GetTickCount();
                else if (GetTickCount() - since >= kTakeMs)
                    break;
                else
                    pumpUntil(20, [] { return false; });
                continue;
            }
            // The watch, registered already, takes the server's records meanwhile: a server
            // kept waiting on it would drop it, and its records would be lost.
            if (slot.state == jobclient::SubmitClient::Slot::State::Waiting &&
                GetTickCount() - since < kTakeMs) {
                pumpUntil(5, [] { return false; });
                continue;
            }
            break;
        }
        if (!taken) {
            switch (client.withdraw(jobclient::kWithdrawMs)) {
                case jobclient::SubmitClient::Taken::Yes:
                    taken = true;
                    break;
                case jobclient::SubmitClient::Taken::Withdrawn:
                    explainNotTaken(log, command, GetTickCount() - began);
                    return kUsage;
                case jobclient::SubmitClient::Taken::Unknown:
                    std::fputs(
                        "jobtool: the job server did not take the command in time, and it could "
                        "not be taken back (the submit area stays locked): the server may still "
                        "act on it\n",
                        stderr);
                    return kUsage;
            }
        }
        if (print == nullptr || watch == nullptr) return kDone;
        // Taken out of the slot: the server notes it in its journal at once. A server that goes
        // before it has was never given the job: the next one is.
        const DWORD taken_at = GetTickCount();
        bool offer_again = false;
        std::string reason;
        while (!offer_again) {
            switch (noted(*print, *watch, reason)) {
                case Noted::Taken:
                    return kDone;
                case Noted::Refused:
                    return refusedBeforeStart(log, *print, reason);
                case Noted::NotYet:
                    break;
            }
            if (StatusWatch::FindServerWindow() == nullptr) {
                // Looked at again: it may have ended and gone just now.
                if (noted(*print, *watch, reason) != Noted::NotYet) continue;
                if (!serverStartedOrSaid(log, failure)) return kFailed;
                offer_again = true;
            } else if (GetTickCount() - taken_at >= kTakeMs) {
                std::fputs(
                    "jobtool: the job server took the command but did not note the job in its "
                    "journal in time: it may still print it\n",
                    stderr);
                return kUsage;
            } else {
                // The journal is read from disk; the watch takes a refusal meanwhile.
                pumpUntil(20, [] { return false; });
            }
        }
    }
    explainNotTaken(log, command, GetTickCount() - began);
    return kUsage;
}

}  // namespace jobtool
