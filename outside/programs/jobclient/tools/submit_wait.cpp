// jobtool submit: the job handed to the server, and with --wait followed to its end and told in
// words.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jobclient/job_queries.h"
#include "jobclient/pdf_records.h"
#include "jobtool.h"
#include "platform/base/checked_io.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/program/program.h"
#include "printing/job_file_state.h"
#include "printing/names.h"

namespace jobtool {

namespace {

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

// Says where the printed document of `job` went, from the server's and the spooler's `lines`;
// false when they do not say.
bool saidWherePrinted(const std::string& job, const std::vector<std::string>& lines) {
    // The spooler writes its line at the document's end, before the server's.
    const std::string printed = "spoolhost: " + job + " (";
    const std::string as = " as spooler job ";
    std::string spooled;
    for (const std::string& line : lines)
        if (ServerLog::text(line).starts_with(printed) && line.find(as) != std::string::npos)
            spooled = "job " + line.substr(line.find(as) + as.size());
    if (spooled.empty()) return false;
    // A printer's file, or a CUPS queue's job (which may wait in a stopped queue).
    const std::string written = spooled + " written to ";
    const std::string queued = spooled + " queued as ";
    bool said = false;
    for (const std::string& line : lines) {
        if (!ServerLog::text(line).starts_with("spooler: ")) continue;
        if (const auto at = line.find(written); at != std::string::npos) {
            std::fprintf(stderr, "jobtool: %s printed: %s\n", job.c_str(),
                         line.substr(at + written.size()).c_str());
            said = true;
        } else if (const auto in = line.find(queued); in != std::string::npos) {
            std::fprintf(stderr, "jobtool: %s went to its CUPS queue as %s\n", job.c_str(),
                         line.substr(in + queued.size()).c_str());
            said = true;
        }
    }
    return said;
}

int reportEnd(const jobclient::PrintRequest& request, DWORD kind, const ServerLog& log,
              const JobFileFacts& facts) {
    const std::string job = "job " + std::to_string(request.job_id);
    if (kind == kRecordFinished && facts.pages == 0u) {
        std::fprintf(stderr, "jobtool: %s printed: no pages\n", job.c_str());
        return kDone;
    }
    if (kind == kRecordFinished && facts.pdf) {
        // The job's own PDF: no printer's document, and it is where the job asked.
        std::fprintf(stderr, "jobtool: %s printed: %s\n", job.c_str(), facts.pdf->c_str());
        return kDone;
    }
    if (kind == kRecordFinished) {
        // Its lines are among the last ones, unless the waiter was stopped while other jobs
        // printed: then they are further back, wherever since the mark. The server's line is
        // the job's own (its id and its file): another job may have its id.
        if (!saidWherePrinted(job, log.jobLinesSince(request.job_id, 200, request.job_file)) &&
            !saidWherePrinted(
                job, log.jobLinesSince(request.job_id, SIZE_MAX, request.job_file, UINTMAX_MAX)))
            std::fprintf(stderr, "jobtool: %s printed; the job server's log (%s) says where\n",
                         job.c_str(), log.path().c_str());
        return kDone;
    }
    // A job the server cancelled itself (its printer refused what the job sends) says so in the
    // log: nobody else cancelled it.
    const auto lines = log.jobLinesSince(request.job_id, 8, request.job_file);
    const bool server_cancelled =
        kind == kRecordCancelled &&
        std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find(": the job server cancelled it.") != std::string::npos;
        });
    const char* why = server_cancelled           ? "the job server cancelled it"
                      : kind == kRecordCancelled ? "it was cancelled"
                      : kind == kRecordJobError  ? "the job server could not print it (a job error)"
                                                 : "the job server could not print it";
    std::fprintf(stderr, "jobtool: %s did not print: %s (status record %u, \"%s\"); %s\n",
                 job.c_str(), why, kind, recordKindName(kind),
                 printing::jobFileState(request.job_file).c_str());
    if (kind != kRecordCancelled || server_cancelled)
        quoteLog(log, request.job_id, request.job_file);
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

}  // namespace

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
    const ServerLog log = ServerLog::mark();
    std::string failure;
    if (!serverStartedOrSaid(log, failure)) return kFailed;
    StatusWatch watch(nullptr, request.job_id, request.app_code);
    Progress progress(request);
    if (wait)
        watch.setObserver(
            [&progress](const printing::StatusUpdateRecord& record) { progress.note(record); });
    if (!watch.connectOrSay("nothing was submitted")) return kUsage;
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
    // Whatever its end said, a job its server could not take out of its journal (nor mark
    // ended there) may still print: the next server runs it. A printed one was marked as
    // delivered before its document went out, and is never run again.
    if (end.kind != kRecordFinished)
        if (const auto still = stillJournalled(request, log)) return *still;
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
        return refusedBeforeStart(log, request, end.reason);
    return reportEnd(request, end.kind, log, facts);
}

}  // namespace jobtool
