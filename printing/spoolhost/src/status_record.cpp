#include "status_record.h"

#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/text.h"
#include "printing/names.h"

namespace spoolhost {

using namespace printing;

namespace {

struct KindOfStatus {
    DWORD status_id;
    DWORD kind;
};
constexpr KindOfStatus kKinds[] = {
    {kStatusStarted, kRecordStarted},
    {kStatusBusy, kRecordBusy},
    {kStatusTransform, kRecordTransform},
    {kStatusPercent, kRecordPercent},
    {kStatusFinished, kRecordFinished},
    {kStatusLayout, kRecordLayout},
    {kStatusIdle, kRecordIdle},
    {kStatusPaused, kRecordPaused},
    {kStatusCancelled, kRecordCancelled},
    {kStatusJobError, kRecordJobError},
    {kStatusOtherError, kRecordOtherError},
};

}  // namespace

bool isMappedStatus(DWORD statusId) {
    for (const auto& entry : kKinds)
        if (entry.status_id == statusId) return true;
    return false;
}

DWORD recordKindForStatus(DWORD statusId) {
    for (const auto& entry : kKinds)
        if (entry.status_id == statusId) return entry.kind;
    return 0;
}

std::string statusDocumentName(const PrintJobRecord& current, const StatusRecordInput& in) {
    std::string name = in.settings_document_name;
    if (name.empty()) name = platform::utf16ToCp1252(loadText16(current.document_name));
    if (name.size() > 259) name.resize(259);
    return name;
}

StatusUpdateRecord makeStatusRecord(const PrintJobRecord& current, const StatusRecordInput& in) {
    StatusUpdateRecord record{};
    record.process_id = in.process_id;
    record.job_id = current.jobId();
    record.kind = recordKindForStatus(in.status_id);
    if (in.status_id == kStatusPercent) record.percent = in.value;
    storeText(record.document_name, statusDocumentName(current, in));
    record.queued_jobs = in.queued_jobs > 0 ? static_cast<DWORD>(in.queued_jobs) : 0;
    record.page = current.page();
    record.copies = current.copyCount();
    record.setSubmitDate(automationDate(current.submitTime()).value_or(0.0));
    record.setStartDate(automationDate(current.startTime()).value_or(0.0));
    record.app_code = current.appCode();
    return record;
}

std::set<HWND> RecordsTold::newsFor(const std::set<HWND>& listeners,
                                    const StatusUpdateRecord& record) {
    std::erase_if(m_last, [&](const auto& told) { return listeners.count(told.first) == 0; });
    std::set<HWND> news;
    for (HWND window : listeners) {
        const auto [last, first] = m_last.try_emplace(window, record);
        if (!first && std::memcmp(&last->second, &record, sizeof record) == 0) continue;
        last->second = record;
        news.insert(window);
    }
    return news;
}

Delivery sendStatusRecord(const std::set<HWND>& listeners, HWND from,
                          const StatusUpdateRecord& record) {
    Delivery delivery;
    for (HWND window : listeners) {
        char title[260] = {};
        if (GetWindowTextA(window, title, sizeof title) <= 0) continue;
        if (std::strcmp(title, kListenerWindowTitle) != 0) continue;
        COPYDATASTRUCT data{0, sizeof record, const_cast<StatusUpdateRecord*>(&record)};
        DWORD_PTR result = 0;
        // A listener that hangs is given up after the time-out, so that the others (and the
        // job) go on; records still reach every listener in the order of the reports.
        SetLastError(0);
        SendMessageTimeoutA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                            reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, kListenerSendTimeout,
                            &result);
        const DWORD error = GetLastError();
        if (error == 0)
            ++delivery.delivered;
        else if (error == ERROR_TIMEOUT)
            delivery.timed_out.insert(window);
    }
    return delivery;
}

}  // namespace spoolhost
