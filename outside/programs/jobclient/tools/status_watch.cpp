#include "status_watch.h"

#include <cstring>
#include <string>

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

LRESULT StatusWatch::OnStatusRecord(printing::StatusUpdateRecord record) {
    CStatusUpdateClient::OnStatusRecord(record);
    m_heard = true;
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
    const bool awaited = m_job != 0 && record.job_id == m_job && record.app_code == m_app_code;
    if (awaited && record.kind == kRecordStarted) m_started_at.insert(record.process_id);
    if (awaited && !m_end &&
        (record.kind == kRecordFinished || record.kind == kRecordCancelled ||
         record.kind == kRecordJobError || record.kind == kRecordOtherError)) {
        m_end = record.kind;
        m_end_server = record.process_id;
    }
    if (m_observer) m_observer(record);
    return 0;
}

}  // namespace jobtool
