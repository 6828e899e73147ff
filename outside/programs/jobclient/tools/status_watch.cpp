/*
 * Turns the server's status records into three things: JSON lines, a count of its answers to
 * reports, and a memory of how jobs of the awaited id started and ended. Records arrive through
 * OnStatusRecord once the listener is connected, and the queries read only what it stored. The
 * submit date is applied when a query is made, not when a record comes, so it may be set after the
 * job's end was heard and still pick the right one.
 */
#include "status_watch.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/format_message.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/base/replacing_file.h"
#include "platform/base/text.h"
#include "printing/byte_fields.h"
#include "printing/names.h"

namespace jobtool {

const char* recordKindName(DWORD kind) {
    switch (kind) {
        case kRecordStarted:
            return "started";
        case kRecordFinished:
            return "finished";
        case printing::kRecordBusy:
            return "busy";
        case printing::kRecordPaused:
            return "paused";
        case printing::kRecordPercent:
            return "percent";
        case printing::kRecordTransform:
            return "page set up";
        case printing::kRecordLayout:
            return "layout";
        case kRecordCancelled:
            return "cancelled";
        case kRecordJobError:
            return "job error";
        case kRecordOtherError:
            return "failed";
        case printing::kRecordIdle:
            return "idle";
        default:
            return "other";
    }
}

StatusWatch::StatusWatch(std::FILE* out, DWORD job, DWORD app_code)
    : m_out(out), m_job(job), m_app_code(app_code) {}

namespace {

// Why no file can be made in `folder` now, in the system's words ("Read-only file system", "No
// space left on device"); empty when one can. A page of a file is written and never kept.
std::string whyNoFileCanBeMade(const std::filesystem::path& folder) {
    auto file = platform::ReplacingFile::create(folder / "jobtool-listener", 0600, false);
    if (!file) {
        // Only the part after the last ": " is kept, so a message such as "cannot create X:
        // Read-only file system" gives "Read-only file system"; one without a colon is used whole.
        const std::string& message = file.error().message;
        const auto reason = message.rfind(": ");
        return reason == std::string::npos ? message : message.substr(reason + 2);
    }
    // An empty file can often still be created on a full disk, so a block of data is written to
    // find that out.
    if (!file->write(std::string(4096, '\0')))
        return std::generic_category().message(file->writeError());
    return {};  // not committed: the file goes with `file`
}

}  // namespace

bool StatusWatch::connectOrSay(const char* unsent) {
    if (Connect(0)) return true;
    // The window's own reason, unless the folder says more.
    std::string why = platform::systemErrorText(GetLastError());
    // The window's error is read before this point because the calls from here on may overwrite
    // the thread's last error.
    const auto runtime = platform::runtimeFolder();
    if (runtime) {
        if (std::string blocked = whyNoFileCanBeMade(*runtime); !blocked.empty())
            why = std::move(blocked);
    } else {
        why = runtime.error().message;
    }
    std::fprintf(stderr,
                 "jobtool: no status listener could be made in the runtime folder%s%s: %s; %s\n",
                 runtime ? " " : "", runtime ? runtime->c_str() : "", why.c_str(), unsent);
    return false;
}

// The observer is called last, so when it asks for jobEnd() the answer already includes this
// record.
LRESULT StatusWatch::OnStatusRecord(printing::StatusUpdateRecord record) {
    CStatusUpdateClient::OnStatusRecord(record);
    if (record.kind == printing::kRecordBusy || record.kind == printing::kRecordIdle) ++m_reports;
    if (m_out != nullptr) {
        const std::string document =
            platform::cp1252ToUtf8(printing::loadText(record.document_name));
        std::fprintf(m_out,
                     "{\"kind\":%u,\"name\":\"%s\",\"job\":%u,\"document\":%s,\"page\":%u,"
                     "\"copies\":%u,\"percent\":%u,\"queued\":%u,\"server\":%u}\n",
                     record.kind, recordKindName(record.kind), record.job_id,
                     platform::jsonString(document).c_str(), record.page, record.copies,
                     record.percent, record.queued_jobs, record.process_id);
        std::fflush(m_out);
    }
    // Without an awaited job (0) nothing is stored, even for a record whose own job id is 0.
    const bool of_id = m_job != 0 && record.job_id == m_job && record.app_code == m_app_code;
    const double submitted = record.submitDate();
    if (of_id && record.kind == kRecordStarted) m_started_at.emplace(record.process_id, submitted);
    // The first end heard for a submit date stands; a later one of the same date is dropped.
    if (of_id &&
        (record.kind == kRecordFinished || record.kind == kRecordCancelled ||
         record.kind == kRecordJobError || record.kind == kRecordOtherError) &&
        std::none_of(m_ends.begin(), m_ends.end(),
                     [&](const Ended& e) { return e.submitted == submitted; }))
        m_ends.push_back({record.kind, record.process_id, submitted});
    if (m_observer) m_observer(record);
    return 0;
}

std::optional<DWORD> StatusWatch::jobEnd() const {
    // With ends of dates 5.0 and 6.0 stored in that order, a submit date of 6.0 gives the second,
    // and none set gives the first.
    for (const Ended& ended : m_ends)
        if (!m_submitted || ended.submitted == *m_submitted) return ended.kind;
    return std::nullopt;
}

// The start must come from the same server as the end: a job started at server 100 but ended at
// server 200 counts as unstarted.
bool StatusWatch::endedUnstarted(DWORD kind) const {
    const auto unstarted = [&](const Ended& e) {
        return e.kind == kind && m_started_at.count({e.server, e.submitted}) == 0;
    };
    if (!m_submitted) return std::any_of(m_ends.begin(), m_ends.end(), unstarted);
    // Each date is stored once, so the first match decides.
    for (const Ended& ended : m_ends)
        if (ended.submitted == *m_submitted) return unstarted(ended);
    return false;
}

}  // namespace jobtool
