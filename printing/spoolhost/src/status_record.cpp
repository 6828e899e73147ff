/*
 * Turns a job's state and a status id into the record that listener windows get, and hands it to
 * the courier. A caller builds it with makeStatusRecord, may narrow the listeners with
 * RecordsTold::newsFor, and sends it with sendStatusRecord, which returns the courier's failures
 * sorted by cause. Only RecordsTold keeps state between calls: the last record of each window.
 */
#include "status_record.h"

#include <cstring>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/window/courier.h"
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
    // makeStatusRecord stores this 0 as the record's kind, so an unmapped id still yields a
    // record.
    return 0;
}

std::string statusDocumentName(const PrintJobRecord& current, const StatusRecordInput& in) {
    std::string name = in.settings_document_name;
    if (name.empty()) name = platform::utf16ToCp1252(loadText16(current.document_name));
    // Cut after the conversion, so the limit counts code page 1252 bytes: a name of 300 keeps its
    // first 259.
    if (name.size() > 259) name.resize(259);
    return name;
}

StatusUpdateRecord makeStatusRecord(const PrintJobRecord& current, const StatusRecordInput& in) {
    // Starts zeroed because newsFor compares whole records byte by byte: a field left unset, such
    // as percent outside kStatusPercent, must not differ between two equal states.
    StatusUpdateRecord record{};
    record.process_id = in.process_id;
    record.job_id = current.jobId();
    record.kind = recordKindForStatus(in.status_id);
    if (in.status_id == kStatusPercent) record.percent = in.value;
    storeText(record.document_name, statusDocumentName(current, in));
    // A negative count becomes 0; cast directly, -1 would read as 4294967295.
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
    // Forgets windows missing from the set, so one that returns hears its next record even if
    // unchanged. Pass the full set: a subset would wipe what the others were told.
    std::erase_if(m_last, [&](const auto& told) { return listeners.count(told.first) == 0; });
    std::set<HWND> news;
    for (HWND window : listeners) {
        const auto [last, first] = m_last.try_emplace(window, record);
        // A new window's entry already equals the record, so only the insertion flag shows it is
        // news. Percent 40, 40, 41 gives two sends.
        if (!first && std::memcmp(&last->second, &record, sizeof record) == 0) continue;
        last->second = record;
        news.insert(window);
    }
    return news;
}

Delivery deliveryFailures(platform::window::Courier& courier) {
    Delivery delivery;
    for (const auto& [window, error] : courier.takeFailures()) {
        if (error == ERROR_TIMEOUT)
            delivery.timed_out.insert(window);
        else if (error == ERROR_INVALID_WINDOW_HANDLE)
            delivery.gone.insert(window);
        else
            delivery.unreached.emplace(window, error);
    }
    return delivery;
}

Delivery sendStatusRecord(platform::window::Courier& courier, const std::set<HWND>& listeners,
                          HWND from, const StatusUpdateRecord& record) {
    const std::vector<HWND> windows(listeners.begin(), listeners.end());
    // Listeners that hang cost nobody a time-out: the courier gives each its records in order,
    // and the server goes on meanwhile. Each listener's process tells whether its window still
    // has the listener title as the record comes: no title is read here, listener by listener.
    COPYDATASTRUCT data{0, sizeof record, const_cast<StatusUpdateRecord*>(&record)};
    courier.send(windows, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                 reinterpret_cast<LPARAM>(&data));
    // The courier delivers while the server goes on, so these failures may stem from earlier
    // records.
    return deliveryFailures(courier);
}

}  // namespace spoolhost
