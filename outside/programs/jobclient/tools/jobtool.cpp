// jobtool: stands in for the suite's applications towards the job server. It writes job files
// and submits commands through the shared submit area.
//
//   jobtool write FILE [--doc NAME] [--printer NAME] [--copies N]
//                 [--sample shapes|text|links|report] [--paper letter|a4]  (the report's paper)
//                 [--output ps|pdf] [--pdf TARGET]  (the output type; a PDF job's target path)
//   jobtool submit FILE [--doc NAME] [--copies N] [--lang LL] [--wait]
//   jobtool watch      (the server's status records as JSON lines until it goes)
//   jobtool quit
//   jobtool cancel ID [FILE]
//   jobtool pause|resume ID
//
// Exit status: 0 done (with --wait: the job finished; a cancel: the job does not print), 1 failed,
// cancelled, no such job or a cancel too late, 2 usage, time-out, or a job that may still print.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "jobclient/devmode_bytes.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/job_queries.h"
#include "jobclient/pdf_records.h"
#include "jobclient/report_sample.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/submit_client.h"
#include "jobclient/text_sample.h"
#include "platform/base/checked_io.h"
#include "platform/base/format_message.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/tick.h"
#include "platform/kernel/process.h"
#include "platform/program/program.h"
#include "platform/spooler/spooler.h"
#include "platform/window/window.h"
#include "printing/job_file_state.h"
#include "printing/job_journal.h"
#include "printing/names.h"
#include "server_log.h"
#include "status_watch.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr DWORD kServerStartMs = 5000;
constexpr DWORD kTakeMs = 10000;
// How long --wait waits for the job's end.
constexpr DWORD kJobWaitMs = 600000;
// How long a cancel waits to learn how the job ended (it stops at its next drawing step).
constexpr DWORD kCancelWaitMs = 30000;
// How often a waiter looks whether its job has left the journal while a server runs: a waiter
// that was stopped meanwhile may have missed its job's last record.
constexpr DWORD kJournalLookMs = 1000;

constexpr platform::ProgramText kProgram{
    "jobtool",
    "jobtool write FILE [--doc NAME] [--printer NAME] [--copies N]\n"
    "                   [--sample shapes|text|links|report] [--paper letter|a4]\n"
    "                   [--output ps|pdf] [--pdf TARGET]\n"
    "jobtool submit FILE [--doc NAME] [--copies N] [--lang LL] [--wait]\n"
    "jobtool watch\n"
    "jobtool quit\n"
    "jobtool cancel ID [FILE]\n"
    "jobtool pause|resume ID\n",
    "Writes print job files and hands them to the job server (spoolhost), as the suite's\n"
    "applications do. The first command that needs a server starts one from this program's\n"
    "folder; its log is spoolhost.log in the runtime folder.\n"
    "\n"
    "  write FILE     a job file for the printer NAME (else the default printer): only its\n"
    "                 preamble, or one of the samples; --output ps|pdf makes PostScript or a PDF\n"
    "                 of its own (--pdf TARGET, an absolute path)\n"
    "  submit FILE    submits the job and prints its id; --wait follows it to its end (its\n"
    "                 pages on a terminal), then says where its document went or why it failed\n"
    "  watch          every status record of the server as one JSON line, its kind named,\n"
    "                 until the server goes\n"
    "  quit           asks the server to end once its queue is empty\n"
    "  cancel ID [FILE], pause ID, resume ID\n"
    "                 a queued or running job of jobtool's; with FILE, only the job of that file;\n"
    "                 a cancel answers once the job has ended: 0 when it does not print, 1 when\n"
    "                 it had printed by then\n"
    "\n"
    "Exit status: 0 done (with --wait: the job printed); 1 failed, cancelled, no such job, or a\n"
    "cancel that came too late (the reason on standard error); 2 usage error, the server did\n"
    "not take the command or finish the job in time, or the job did not print but may still\n"
    "(the server's journal could not be written, so the next server prints it).\n"};

int usage(const std::string& why = "") {
    platform::usageError(kProgram, why);
    return kUsage;
}

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

bool parse(int argc, char** argv, Arguments& out) {
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--wait") {
            out.options["wait"] = '1';
        } else if (word.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return false;
            out.options[word.substr(2)] = argv[++i];
        } else {
            out.positional.push_back(word);
        }
    }
    return true;
}

bool number(const std::string& text, DWORD& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string option(const Arguments& a, const char* name, const char* fallback) {
    const auto it = a.options.find(name);
    return it != a.options.end() ? it->second : fallback;
}

int writeJob(const Arguments& a) {
    if (a.positional.size() != 1) return usage("write takes one file");
    DWORD copies = 1;
    if (!number(option(a, "copies", "1"), copies) || copies > 0xFFFF)
        return usage("--copies needs a number up to 65535");
    jobclient::JobFileWriter writer;
    std::string printer = option(a, "printer", "");
    if (printer.empty()) {
        // The job names its printer: the default one of the printer file (or the spooler).
        char name[260] = {};
        DWORD size = sizeof name;
        // Without one here the job still names none, as before: the server that prints it
        // may see printers that this program does not.
        if (GetDefaultPrinterA(name, &size))
            printer = name;
        else
            std::fprintf(stderr,
                         "jobtool: no --printer, and no default printer here (%s): the job "
                         "names no printer\n",
                         platform::systemErrorText(GetLastError()).c_str());
    }
    jobclient::DevModeValues paper;
    paper.device_name = printer;
    paper.copies = static_cast<std::int16_t>(copies);
    const std::string sample = option(a, "sample", "");
    if (!sample.empty() && sample != "shapes" && sample != "text" && sample != "links" &&
        sample != "report")
        return usage("--sample is shapes, text, links or report");
    const std::string paper_name = option(a, "paper", "letter");
    if (paper_name != "letter" && paper_name != "a4") return usage("--paper is letter or a4");
    const jobclient::ReportPaper& report_paper =
        paper_name == "a4" ? jobclient::kReportA4 : jobclient::kReportLetter;
    const std::u16string name = platform::utf8ToUtf16(option(a, "doc", "jobtool document"));
    if (sample.empty()) {
        writer.printerStrings(printer, "", "", "", "");
        writer.paper(jobclient::devModeBytes(paper));
        writer.flagsAndCopies(0, static_cast<std::uint16_t>(copies));
    } else {
        // Letter, as the samples' section; the report's own paper.
        paper.paper_size = sample == "report" ? report_paper.paperSize : 1;
        jobclient::samplePreamble(writer, printer, jobclient::devModeBytes(paper),
                                  static_cast<std::uint16_t>(copies));
    }
    // The output records belong to the preamble, which the document name ends.
    const std::string output = option(a, "output", "");
    if (output == "ps")
        writer.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPostScript));
    else if (output == "pdf")
        writer.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPdf));
    else if (!output.empty())
        return usage("--output is ps or pdf");
    if (const std::string target = option(a, "pdf", ""); !target.empty())
        jobclient::pdf::pdfOptionsRecord(writer, platform::utf8ToUtf16(target));
    if (sample.empty()) {
        writer.documentName(name);
    } else if (sample == "report") {
        jobclient::reportDocument(writer, name, report_paper);
    } else {
        jobclient::sampleDocument(writer, name);
    }
    if (sample == "shapes") {
        jobclient::shapesFont(writer);
        for (unsigned page = 0; page < jobclient::kSampleShapesPages; ++page)
            jobclient::shapesPage(writer,
                                  jobclient::sampleShapes(page, jobclient::kSampleShapesPerPage));
        jobclient::endDocument(writer);
    } else if (sample == "text") {
        jobclient::textSample(writer);
    } else if (sample == "links") {
        jobclient::pdf::sampleLinks(writer);
    } else if (sample == "report") {
        jobclient::reportPages(writer, report_paper);
    }
    if (const auto written = platform::writeOutputFile(a.positional[0], writer.text()); !written) {
        std::fprintf(stderr, "jobtool: %s\n", written.error().c_str());
        return kFailed;
    }
    return kDone;
}

// The server that keeps the journal now, from its lock, whether or not its window answers.
std::optional<platform::LockHolder> journalServer() {
    const auto folder = printing::JobJournal::defaultFolder();
    return folder ? printing::JobJournal(*folder).server() : std::nullopt;
}

// The servers' log keeps the runs of a day or so, never more: once it has grown past 1 MiB, the
// next server jobtool starts begins it afresh, its older runs kept in spoolhost.log.old (which
// drops those it kept before).
void boundLog(const std::filesystem::path& log) {
    constexpr std::uintmax_t kKeptBytes = 1 << 20;
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(log, ec); ec || size < kKeptBytes) return;
    std::filesystem::rename(log, log.string() + ".old", ec);
}

// The server is started on demand from this program's folder, in a session of its own, and
// given a few seconds to show its window. True when a server runs then; when none can start
// (no private runtime folder) or the one started here ended at once with an error, `failure`
// says why.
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

// Quotes what the server logged since `log` was marked (with a `job`, none of the lines of the
// other jobs), or names the log to look in.
void quoteLog(const jobtool::ServerLog& log, std::optional<DWORD> job = std::nullopt) {
    if (log.path().empty()) return;
    const auto lines = job ? log.jobLinesSince(*job, 8) : log.linesSince(8);
    if (lines.empty()) {
        std::fprintf(stderr, "jobtool: the job server's log is %s\n", log.path().c_str());
        return;
    }
    std::fprintf(stderr, "jobtool: the job server's log (%s) says:\n", log.path().c_str());
    for (const std::string& line : lines) std::fprintf(stderr, "    %s\n", line.c_str());
}

// Why a command stayed in the submit slot: no server (one that would not start says why in its
// log), or one that does not answer.
void explainNotTaken(const jobtool::ServerLog& log) {
    // A stopped server's window answers nobody, but it still holds its journal.
    const auto server = journalServer();
    if (server && (server->stopped || jobtool::StatusWatch::FindServerWindow() == nullptr)) {
        std::fprintf(stderr,
                     "jobtool: the job server did not take the command: one runs (process %d) "
                     "but does not answer%s\n",
                     server->pid, server->stopped ? " (it is stopped)" : "");
    } else if (jobtool::StatusWatch::FindServerWindow() == nullptr) {
        const auto program =
            platform::moduleFolder(reinterpret_cast<const void*>(&ensureServer)) / "spoolhost";
        std::fprintf(stderr, "jobtool: the job server did not take the command: none runs%s%s\n",
                     std::filesystem::exists(program) ? ", and it did not start"
                                                      : ", and none can be started from ",
                     std::filesystem::exists(program) ? "" : program.parent_path().c_str());
    } else {
        std::fprintf(stderr,
                     "jobtool: the job server did not take the command within %u s: it runs but "
                     "does not answer (stopped, or held up by its disk)\n",
                     kTakeMs / 1000);
    }
    quoteLog(log);
}

// Starts a server when none runs. False, once it has said why and quoted the log, when the one
// started here ended at once with an error (`failure`).
bool serverStartedOrSaid(const jobtool::ServerLog& log, std::string& failure) {
    if (ensureServer(failure) || failure.empty()) return true;
    std::fprintf(stderr, "jobtool: %s\n", failure.c_str());
    quoteLog(log);
    return false;
}

// Waits up to `milliseconds` for the server window `window` to go.
bool windowGone(HWND window, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (FindWindowA(nullptr, printing::kMainWindowTitle) == window) {
        if (GetTickCount() - start >= milliseconds) return false;
        Sleep(20);
    }
    return true;
}

// A job the server ended with a job error at a server the waiter did not see start it: refused
// (its journal could not keep it), or failed (a printing system that does not answer; or the
// waiter missed the start). The server's own last line says which, and why.
int refusedBeforeStart(const jobtool::ServerLog& log, const std::string& job_file) {
    const auto why = log.lastServerLine();
    // Not a refusal: the server's line says what happened (a printing system that does not
    // answer, an output whose delivery could not be noted), which may be after its pages ran.
    if (why && why->find(" was refused: ") == std::string::npos)
        std::fprintf(stderr, "jobtool: the job failed: %s; %s\n", why->c_str(),
                     printing::jobFileState(job_file).c_str());
    else
        std::fprintf(stderr,
                     "jobtool: the job failed: the job server refused it before starting it "
                     "(%s); %s\n",
                     why.value_or("its log says why").c_str(),
                     printing::jobFileState(job_file).c_str());
    quoteLog(log);
    return kFailed;
}

// What became of a print command the server took out of the slot: the job is the server's once
// its journal holds it, or once its end is kept (it ran at once, or was refused). A refusal
// reaches the submitter's watch too, whatever the disk holds: a journal that cannot be written
// (a full disk) cannot keep the job's end either.
enum class Noted { Taken, Refused, NotYet };
Noted noted(const jobclient::PrintRequest& request, const jobtool::StatusWatch& watch) {
    if (watch.refusedBeforeStart()) return Noted::Refused;
    if (jobclient::journalHolds(request.app_code, request.job_id) == true) return Noted::Taken;
    const auto end = jobclient::keptJobEnd(request.app_code, request.job_id, false);
    if (!end) return Noted::NotYet;
    return end->refused && end->kind == printing::JobJournal::kEndJobError ? Noted::Refused
                                                                           : Noted::Taken;
}

// Hands `command` to the server: kDone once it is taken (a print job: once the server's journal
// holds it), kFailed when a print job was refused, kUsage when no server took it. A server that
// closes or vanishes before its journal holds the job is waited for, and the same command
// offered to the next one (a job is journalled once, so it cannot be taken twice).
int send(const printing::SubmitJobCommand& command, const jobclient::PrintRequest* print = nullptr,
         jobtool::StatusWatch* watch = nullptr) {
    const jobtool::ServerLog log = jobtool::ServerLog::mark();
    std::string failure;
    if (!serverStartedOrSaid(log, failure)) return kFailed;
    jobclient::SubmitClient client;
    if (!client.open(kTakeMs)) {
        std::fputs(
            "jobtool: the job server's submit area could not be opened (another process, a "
            "stopped one perhaps, holds it); nothing was sent\n",
            stderr);
        return kUsage;
    }
    // Servers that close or die under the command are replaced this many times.
    constexpr int kOffers = 20;
    for (int offer = 0; offer < kOffers; ++offer) {
        if (!client.submit(command, kTakeMs)) {
            explainNotTaken(log);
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
            const HWND server = jobtool::StatusWatch::FindServerWindow();
            const bool closing = server != nullptr && slot.closing == printing::windowWord(server);
            if (server == nullptr || closing) {
                // The command waits for the next server: once this one has gone, one is started.
                if (closing && !windowGone(server, kTakeMs)) break;
                if (!serverStartedOrSaid(log, failure)) {
                    static_cast<void>(client.withdraw(kTakeMs));
                    return kFailed;
                }
                if (jobtool::StatusWatch::FindServerWindow() != nullptr && ++restarts < kOffers)
                    since = GetTickCount();
                else if (GetTickCount() - since >= kTakeMs)
                    break;
                else
                    jobtool::pumpUntil(20, [] { return false; });
                continue;
            }
            // The watch, registered already, takes the server's records meanwhile: a server
            // kept waiting on it would drop it, and its records would be lost.
            if (slot.state == jobclient::SubmitClient::Slot::State::Waiting &&
                GetTickCount() - since < kTakeMs) {
                jobtool::pumpUntil(5, [] { return false; });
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
                    explainNotTaken(log);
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
        while (!offer_again) {
            switch (noted(*print, *watch)) {
                case Noted::Taken:
                    return kDone;
                case Noted::Refused:
                    return refusedBeforeStart(log, print->job_file);
                case Noted::NotYet:
                    break;
            }
            if (jobtool::StatusWatch::FindServerWindow() == nullptr) {
                // Looked at again: it may have ended and gone just now.
                if (noted(*print, *watch) != Noted::NotYet) continue;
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
                jobtool::pumpUntil(20, [] { return false; });
            }
        }
    }
    explainNotTaken(log);
    return kUsage;
}

// The end of a followed job in words: where its document went (the server's and the spooler's
// lines name the spooler job, whose number begins the document's file name), or why it failed.
// What jobtool knows of the job from the file it submitted: where a job that writes its own PDF
// writes it, and whether it holds any page.
struct JobFileFacts {
    std::optional<std::string> pdf;
    std::optional<unsigned> pages;
};
JobFileFacts readFacts(const std::string& job_file) {
    constexpr std::uint64_t kMaxReadBytes = std::uint64_t{256} << 20;
    JobFileFacts facts;
    if (const auto bytes = platform::readInputFile(job_file, kMaxReadBytes)) {
        facts.pdf = jobclient::pdf::pdfOutputTarget(*bytes);
        facts.pages = jobclient::countPages(*bytes);
    }
    return facts;
}

int reportEnd(const jobclient::PrintRequest& request, DWORD kind, const jobtool::ServerLog& log,
              const JobFileFacts& facts) {
    const std::string job = "job " + std::to_string(request.job_id);
    if (kind == jobtool::kRecordFinished && facts.pages == 0u) {
        std::fprintf(stderr, "jobtool: %s printed: no pages\n", job.c_str());
        return kDone;
    }
    if (kind == jobtool::kRecordFinished && facts.pdf) {
        // The job's own PDF: no printer's document, and it is where the job asked.
        std::fprintf(stderr, "jobtool: %s printed: %s\n", job.c_str(), facts.pdf->c_str());
        return kDone;
    }
    if (kind == jobtool::kRecordFinished) {
        // The spooler writes its line at the document's end, before the server's.
        const auto lines = log.linesSince(200);
        const std::string printed = "spoolhost: " + job + " (";
        const std::string as = " as spooler job ";
        std::string spooled;
        for (const std::string& line : lines)
            if (jobtool::ServerLog::text(line).starts_with(printed) &&
                line.find(as) != std::string::npos)
                spooled = "job " + line.substr(line.find(as) + as.size());
        // A printer's file, or a CUPS queue's job (which may wait in a stopped queue).
        const std::string written = spooled + " written to ";
        const std::string queued = spooled + " queued as ";
        for (const std::string& line : lines) {
            if (spooled.empty() || !jobtool::ServerLog::text(line).starts_with("spooler: "))
                continue;
            if (const auto at = line.find(written); at != std::string::npos)
                std::fprintf(stderr, "jobtool: %s printed: %s\n", job.c_str(),
                             line.substr(at + written.size()).c_str());
            else if (const auto in = line.find(queued); in != std::string::npos)
                std::fprintf(stderr, "jobtool: %s went to its CUPS queue as %s\n", job.c_str(),
                             line.substr(in + queued.size()).c_str());
        }
        return kDone;
    }
    // The server takes an ended job out of its journal before it tells the end: one still there
    // could not be taken out (the journal's disk takes no write), and the next server prints it.
    if (kind != jobtool::kRecordCancelled &&
        jobclient::journalHolds(request.app_code, request.job_id) == true) {
        std::fprintf(stderr,
                     "jobtool: %s did not print now, but it may still print once the job server's "
                     "journal can be written again: its entry stays there for the next job server "
                     "(the log says why); %s\n",
                     job.c_str(), printing::jobFileState(request.job_file).c_str());
        quoteLog(log, request.job_id);
        return kUsage;
    }
    // A job the server cancelled itself (its printer refused what the job sends) says so in the
    // log: nobody else cancelled it.
    const auto lines = log.jobLinesSince(request.job_id, 8);
    const bool server_cancelled =
        kind == jobtool::kRecordCancelled &&
        std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find(": the job server cancelled it.") != std::string::npos;
        });
    const char* why = server_cancelled                    ? "the job server cancelled it"
                      : kind == jobtool::kRecordCancelled ? "it was cancelled"
                      : kind == jobtool::kRecordJobError
                          ? "the job server could not print it (a job error)"
                          : "the job server could not print it";
    std::fprintf(stderr, "jobtool: %s did not print: %s (status record %u, \"%s\"); %s\n",
                 job.c_str(), why, kind, jobtool::recordKindName(kind),
                 printing::jobFileState(request.job_file).c_str());
    if (kind != jobtool::kRecordCancelled || server_cancelled) quoteLog(log, request.job_id);
    return kFailed;
}

// On a terminal, the followed job's page (of the job file's pages) on one line that each record
// rewrites.
class Progress {
public:
    Progress(const jobclient::PrintRequest& request) : m_job(request.job_id) {
        if (!platform::standardErrorIsTerminal()) return;
        m_shown = true;
        if (const auto bytes = platform::readInputFile(request.job_file, kMaxCountedBytes))
            m_pages = jobclient::countPages(*bytes).value_or(0);
    }
    ~Progress() { finish(); }
    // Ends the line, before anything else is said.
    void finish() {
        if (m_written) std::fputs("\n", stderr);
        m_written = false;
    }
    void note(const printing::StatusUpdateRecord& record) {
        if (!m_shown || record.job_id != m_job || record.page == 0) return;
        if (m_pages != 0)
            std::fprintf(stderr, "\rjobtool: job %u: page %u of %u ", m_job, record.page, m_pages);
        else
            std::fprintf(stderr, "\rjobtool: job %u: page %u ", m_job, record.page);
        m_written = true;
    }

private:
    // Pages are counted only in a job file of a sensible size.
    static constexpr std::uint64_t kMaxCountedBytes = std::uint64_t{256} << 20;
    DWORD m_job;
    bool m_shown = false;
    bool m_written = false;
    unsigned m_pages = 0;
};

// Follows job `request` to its end: by its status records, and by the journal, which holds the
// job until its end is kept. A server that dies under it (or under any other job) leaves it in
// the journal, a new server prints it, and the watch registers with that one. A waiter that was
// stopped meanwhile may have missed the job's last record: it learns the end from the journal.
// The end, with whether the server refused it and why, or none (`why` says why not).
struct Followed {
    std::optional<printing::JobJournal::End> end;
    std::string why_not;
};
Followed follow(const jobclient::PrintRequest& request, jobtool::StatusWatch& watch,
                DWORD milliseconds, bool take) {
    Followed followed;
    std::string failure;
    bool left_journal = false;
    DWORD looked = GetTickCount();
    HWND server_seen = jobtool::StatusWatch::FindServerWindow();
    const bool ended = jobtool::pumpUntil(milliseconds, [&] {
        if (watch.jobEnd()) return true;
        if (const HWND server = jobtool::StatusWatch::FindServerWindow(); server != nullptr) {
            if (server != server_seen) {
                server_seen = server;
                watch.SendControl(printing::kControlReport,
                                  reinterpret_cast<LPARAM>(watch.window()));
            }
            if (GetTickCount() - looked < kJournalLookMs) return false;
            looked = GetTickCount();
        }
        if (jobclient::journalHolds(request.app_code, request.job_id) != true) {
            left_journal = true;
            return true;
        }
        if (jobtool::StatusWatch::FindServerWindow() != nullptr) return false;
        if (!ensureServer(failure) && !failure.empty()) return true;
        watch.SendControl(printing::kControlReport, reinterpret_cast<LPARAM>(watch.window()));
        return false;
    });
    // A record the server sent just before the job left the journal may still wait to be read.
    if (!watch.jobEnd()) jobtool::pumpUntil(200, [&] { return watch.jobEnd().has_value(); });
    // Kept before its last record went out: read (and taken, by its waiter) once it is told.
    const auto kept = jobclient::keptJobEnd(request.app_code, request.job_id, take);
    if (const auto heard = watch.jobEnd()) {
        followed.end = printing::JobJournal::End{*heard, false, kept ? kept->reason : ""};
        followed.end->refused = watch.refusedByServer() || watch.refusedBeforeStart();
    } else if (kept) {
        followed.end = *kept;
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

int submitJob(const Arguments& a) {
    if (a.positional.size() != 1) return usage("submit takes one file");
    jobclient::PrintRequest request;
    if (!number(option(a, "copies", "1"), request.copies)) return usage("--copies needs a number");
    request.language = option(a, "lang", "EN");
    if (request.language.size() != 2) return usage("--lang needs a two-letter language");
    request.job_file = std::filesystem::absolute(a.positional[0]).string();
    if (request.job_file.size() > 259) return usage("the job file's path is longer than 259 bytes");
    // A file the server could not read would be taken and fail later with nothing to say why.
    if (const std::string why = platform::whyNotReadableFile(request.job_file); !why.empty()) {
        std::fprintf(stderr, "jobtool: %s; nothing was submitted\n", why.c_str());
        return kFailed;
    }
    request.document_name = platform::utf8ToUtf16(option(a, "doc", ""));
    request.job_id = jobclient::newJobId();
    // Read before it goes: the server deletes the file of a job it printed.
    const JobFileFacts facts = readFacts(request.job_file);
    const bool wait = a.options.count("wait") != 0;
    // The listener is registered before the job goes, so that none of its records is missed: a
    // refusal above all, which a full disk keeps from the journal.
    const jobtool::ServerLog log = jobtool::ServerLog::mark();
    std::string failure;
    if (!serverStartedOrSaid(log, failure)) return kFailed;
    jobtool::StatusWatch watch(nullptr, request.job_id, request.app_code);
    Progress progress(request);
    if (wait)
        watch.setObserver(
            [&progress](const printing::StatusUpdateRecord& record) { progress.note(record); });
    if (!watch.Connect(0)) {
        std::fputs("jobtool: no status listener could be made\n", stderr);
        return kUsage;
    }
    const int result = send(jobclient::makePrintCommand(request), &request, &watch);
    if (result != kDone || !wait) {
        if (result == kDone) std::printf("%u\n", request.job_id);
        watch.Disconnect();
        return result;
    }
    std::printf("%u\n", request.job_id);
    std::fflush(stdout);
    const Followed followed = follow(request, watch, kJobWaitMs, true);
    watch.Disconnect();
    progress.finish();
    if (!followed.end) {
        if (!followed.why_not.empty())
            std::fprintf(stderr, "jobtool: %s\n", followed.why_not.c_str());
        return kUsage;
    }
    const printing::JobJournal::End& end = *followed.end;
    if (end.refused && end.kind == printing::JobJournal::kEndFailed) {
        // The server found it must not run it: servers died on it, or its file is gone. Its
        // kept end says which.
        std::fprintf(stderr, "jobtool: the job failed: %s%s%s\n",
                     end.reason.empty() ? "the job server did not run it" : end.reason.c_str(),
                     end.reason.find("its file") == std::string::npos ? "; " : "",
                     end.reason.find("its file") == std::string::npos
                         ? printing::jobFileState(request.job_file).c_str()
                         : "");
        quoteLog(log);
        return kFailed;
    }
    if (end.refused && end.kind == printing::JobJournal::kEndJobError)
        return refusedBeforeStart(log, request.job_file);
    return reportEnd(request, end.kind, log, facts);
}

// Prints the server's records until it goes (or, with no server, at once with status 1).
int watchRecords() {
    jobtool::StatusWatch watch(stdout, 0);
    if (jobtool::StatusWatch::FindServerWindow() == nullptr || !watch.Connect(1)) {
        std::fputs("jobtool: no job server runs\n", stderr);
        return kFailed;
    }
    watch.SendControl(printing::kControlReport, 0);
    jobtool::pumpUntil(0xFFFFFFFFu, [&] {
        return watch.serverLost() || jobtool::StatusWatch::FindServerWindow() == nullptr;
    });
    watch.Disconnect();
    return kDone;
}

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
    const jobtool::ServerLog log = jobtool::ServerLog::mark();
    std::string failure;
    if (!serverStartedOrSaid(log, failure)) return kFailed;
    jobtool::StatusWatch watch(nullptr, job_id, app_code);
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
    jobtool::pumpUntil(kCancelWaitMs, [&] {
        if (watch.heardServer()) return true;
        if (jobtool::StatusWatch::FindServerWindow() != nullptr) return false;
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

int run(int argc, char** argv) {
    if (argc < 2) return usage("no command");
    Arguments a;
    if (!parse(argc, argv, a)) return usage(std::string(argv[argc - 1]) + " needs a value");
    const std::string verb = argv[1];
    if (verb == "write") return writeJob(a);
    if (verb == "submit") return submitJob(a);
    if (verb == "quit") {
        if (!a.positional.empty()) return usage("quit takes no argument");
        return send(jobclient::makeCommand("QUIT", printing::applicationCode("SR9")));
    }
    if (verb == "watch")
        return a.positional.empty() ? watchRecords() : usage("watch takes no argument");
    if (verb == "cancel") return control("CNCLJOB", a);
    if (verb == "pause") return control("PAUSEJOB", a);
    if (verb == "resume") return control("UNPASJOB", a);
    return usage("unknown command " + verb);
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, run); }
