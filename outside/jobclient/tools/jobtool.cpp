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
// Exit status: 0 done (with --wait: the job finished), 1 failed or cancelled, 2 usage or
// time-out.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "job_journal.h"
#include "jobclient/devmode_bytes.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/pdf_records.h"
#include "jobclient/report_sample.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/submit_client.h"
#include "jobclient/text_records.h"
#include "platform/base/checked_io.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/tick.h"
#include "platform/kernel/process.h"
#include "platform/window/window.h"
#include "printing/names.h"
#include "status_watch.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr DWORD kServerStartMs = 5000;
constexpr DWORD kTakeMs = 10000;
// How long --wait waits for the job's end.
constexpr DWORD kJobWaitMs = 600000;

int usage() {
    std::fputs(
        "usage: jobtool write FILE [--doc NAME] [--printer NAME] [--copies N]\n"
        "                          [--sample shapes|text|links|report] [--paper letter|a4]\n"
        "                          [--output ps|pdf] [--pdf TARGET]\n"
        "       jobtool submit FILE [--doc NAME] [--copies N] [--lang LL] [--wait]\n"
        "       jobtool watch\n"
        "       jobtool quit\n"
        "       jobtool cancel ID [FILE]\n"
        "       jobtool pause|resume ID\n",
        stderr);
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
    if (a.positional.size() != 1) return usage();
    DWORD copies = 1;
    if (!number(option(a, "copies", "1"), copies) || copies > 0xFFFF) return usage();
    jobclient::JobFileWriter writer;
    const std::string printer = option(a, "printer", "");
    jobclient::DevModeValues paper;
    paper.device_name = printer;
    paper.copies = static_cast<std::int16_t>(copies);
    const std::string sample = option(a, "sample", "");
    if (!sample.empty() && sample != "shapes" && sample != "text" && sample != "links" &&
        sample != "report")
        return usage();
    const std::string paper_name = option(a, "paper", "letter");
    if (paper_name != "letter" && paper_name != "a4") return usage();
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
        return usage();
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
        for (unsigned page = 0; page < jobclient::kSampleShapesPages; ++page)
            jobclient::shapesPage(writer,
                                  jobclient::sampleShapes(page, jobclient::kSampleShapesPerPage));
        jobclient::endDocument(writer);
    } else if (sample == "text") {
        jobclient::text::samplePage(writer);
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

// The server is started on demand from this program's folder, in a session of its own, and
// given a few seconds to show its window. True when a server runs then; when the one started
// here ended at once with an error, `failure` says so and where its log is.
bool ensureServer(std::string& failure) {
    if (FindWindowA(nullptr, spoolhost::kMainWindowTitle) != nullptr) return true;
    const auto program =
        platform::moduleFolder(reinterpret_cast<const void*>(&ensureServer)) / "spoolhost";
    if (!std::filesystem::exists(program)) return false;  // the command waits in the slot for one
    auto runtime = platform::runtimeFolder();
    if (!runtime) return false;
    const auto log = *runtime / "spoolhost.log";
    const auto pid = platform::spawnProgram(program, {"-SelfDestruct"}, {log, true});
    if (!pid) return false;
    const DWORD start = GetTickCount();
    bool reaped = false;
    while (FindWindowA(nullptr, spoolhost::kMainWindowTitle) == nullptr &&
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
    return FindWindowA(nullptr, spoolhost::kMainWindowTitle) != nullptr;
}

int send(const spoolhost::SubmitJobCommand& command) {
    std::string failure;
    if (!ensureServer(failure) && !failure.empty()) {
        std::fprintf(stderr, "jobtool: %s\n", failure.c_str());
        return kFailed;
    }
    jobclient::SubmitClient client;
    if (!client.open(kTakeMs)) {
        std::fputs(
            "jobtool: the job server's submit area could not be opened (another process, a "
            "stopped one perhaps, holds it); nothing was sent\n",
            stderr);
        return kUsage;
    }
    if (!client.submit(command, kTakeMs)) {
        std::fputs("jobtool: the job server did not take the command\n", stderr);
        return kUsage;
    }
    switch (client.waitTaken(kTakeMs)) {
        case jobclient::SubmitClient::Taken::Yes:
            return kDone;
        case jobclient::SubmitClient::Taken::Withdrawn:
            std::fputs("jobtool: the job server did not take the command\n", stderr);
            return kUsage;
        case jobclient::SubmitClient::Taken::Unknown:
            break;
    }
    std::fputs(
        "jobtool: the job server did not take the command in time, and it could not be "
        "taken back (the submit area stays locked): the server may still act on it\n",
        stderr);
    return kUsage;
}

// Whether the server's journal holds the job: a server that dies leaves it there, and the next
// one prints it.
bool journalHolds(const jobclient::PrintRequest& request) {
    const auto folder = spoolhost::JobJournal::defaultFolder();
    if (!folder) return false;
    spoolhost::PrintJobRecord record{};
    record.setAppCode(request.app_code);
    record.setJobId(request.job_id);
    spoolhost::storeText(record.job_file, request.job_file);
    return spoolhost::JobJournal(*folder).holds(record);
}

int submitJob(const Arguments& a) {
    if (a.positional.size() != 1) return usage();
    jobclient::PrintRequest request;
    if (!number(option(a, "copies", "1"), request.copies)) return usage();
    request.language = option(a, "lang", "EN");
    if (request.language.size() != 2) return usage();
    request.job_file = std::filesystem::absolute(a.positional[0]).string();
    if (request.job_file.size() > 259) return usage();
    request.document_name = platform::utf8ToUtf16(option(a, "doc", ""));
    request.job_id = jobclient::newJobId();
    if (a.options.count("wait") == 0) {
        const int result = send(jobclient::makePrintCommand(request));
        if (result == kDone) std::printf("%u\n", request.job_id);
        return result;
    }
    // The listener is registered before the job goes, so that none of its records is missed.
    std::string failure;
    if (!ensureServer(failure) && !failure.empty()) {
        std::fprintf(stderr, "jobtool: %s\n", failure.c_str());
        return kFailed;
    }
    jobtool::StatusWatch watch(nullptr, request.job_id, request.app_code);
    if (!watch.Connect(0)) {
        std::fputs("jobtool: no job server to wait for\n", stderr);
        return kUsage;
    }
    const int result = send(jobclient::makePrintCommand(request));
    if (result != kDone) return result;
    std::printf("%u\n", request.job_id);
    std::fflush(stdout);
    // The job is followed while the server's journal holds it: a server that dies under it
    // (or under any other job) leaves it there, a new server prints it, and the watch
    // registers with that one (at once, so that it sees the job's end).
    bool left_journal = false;
    const bool ended = jobtool::pumpUntil(kJobWaitMs, [&] {
        if (watch.jobEnd()) return true;
        if (jobtool::StatusWatch::FindServerWindow() != nullptr) return false;
        if (!journalHolds(request)) {
            left_journal = true;
            return true;
        }
        if (!ensureServer(failure) && !failure.empty()) return true;
        watch.SendControl(pressroom::kControlReportNow, 0);
        return false;
    });
    // A record the server sent just before it went may still wait to be read.
    if (!watch.jobEnd()) jobtool::pumpUntil(200, [&] { return watch.jobEnd().has_value(); });
    watch.Disconnect();
    if (!watch.jobEnd()) {
        if (!failure.empty()) {
            std::fprintf(stderr,
                         "jobtool: %s; the job stays in the server's journal, and the next server "
                         "that starts prints it\n",
                         failure.c_str());
        } else if (left_journal) {
            std::fprintf(stderr,
                         "jobtool: the job left the job server's journal, but its end did not "
                         "reach jobtool; %s\n",
                         spoolhost::jobFileState(request.job_file).c_str());
        } else if (!ended) {
            std::fputs("jobtool: the job did not end in time\n", stderr);
        }
        return kUsage;
    }
    if (watch.refusedByServer()) {
        std::fprintf(stderr,
                     "jobtool: the job failed: the job server died while printing it (twice, or "
                     "while its output was put in place: look there before printing it again), "
                     "and it was not run again; %s\n",
                     spoolhost::jobFileState(request.job_file).c_str());
        return kFailed;
    }
    if (watch.refusedBeforeStart()) {
        std::fprintf(stderr,
                     "jobtool: the job failed: the job server refused it before starting it (its "
                     "log says why); %s\n",
                     spoolhost::jobFileState(request.job_file).c_str());
        return kFailed;
    }
    return *watch.jobEnd() == jobtool::kRecordFinished ? kDone : kFailed;
}

// Prints the server's records until it goes (or, with no server, at once with status 1).
int watchRecords() {
    jobtool::StatusWatch watch(stdout, 0);
    if (jobtool::StatusWatch::FindServerWindow() == nullptr || !watch.Connect(1)) {
        std::fputs("jobtool: no job server runs\n", stderr);
        return kFailed;
    }
    watch.SendControl(pressroom::kControlReportNow, 0);
    jobtool::pumpUntil(0xFFFFFFFFu, [&] {
        return watch.serverLost() || jobtool::StatusWatch::FindServerWindow() == nullptr;
    });
    watch.Disconnect();
    return kDone;
}

// ID, and for a cancel optionally the job's FILE: a cancel that names the file takes only that
// job.
int control(const char* name, const Arguments& a) {
    DWORD job_id = 0;
    const std::size_t most = std::string(name) == "CNCLJOB" ? 2 : 1;
    if (a.positional.empty() || a.positional.size() > most || !number(a.positional[0], job_id) ||
        job_id == 0)
        return usage();
    spoolhost::SubmitJobCommand command =
        jobclient::makeCommand(name, spoolhost::applicationCode("SR9"), job_id);
    if (a.positional.size() == 2) {
        const std::string file = std::filesystem::absolute(a.positional[1]).string();
        if (file.size() > 259) return usage();
        spoolhost::storeText(command.job_file, file);
    }
    return send(command);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    Arguments a;
    if (!parse(argc, argv, a)) return usage();
    const std::string verb = argv[1];
    if (verb == "write") return writeJob(a);
    if (verb == "submit") return submitJob(a);
    if (verb == "quit") {
        if (!a.positional.empty()) return usage();
        return send(jobclient::makeCommand("QUIT", spoolhost::applicationCode("SR9")));
    }
    if (verb == "watch") return a.positional.empty() ? watchRecords() : usage();
    if (verb == "cancel") return control("CNCLJOB", a);
    if (verb == "pause") return control("PAUSEJOB", a);
    if (verb == "resume") return control("UNPASJOB", a);
    return usage();
}
