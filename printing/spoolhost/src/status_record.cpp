#include "status_record.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/text.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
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
    std::vector<HWND> windows;
    for (HWND window : listeners) {
        char title[260] = {};
        if (GetWindowTextA(window, title, sizeof title) <= 0) continue;
        if (std::strcmp(title, kListenerWindowTitle) == 0) windows.push_back(window);
    }
    // Each window's answer: 0 when it took the record, else why not.
    std::vector<DWORD> answers(windows.size(), ERROR_SUCCESS);
    const auto sendTo = [&](std::size_t index) {
        COPYDATASTRUCT data{0, sizeof record, const_cast<StatusUpdateRecord*>(&record)};
        DWORD_PTR result = 0;
        SetLastError(0);
        SendMessageTimeoutA(windows[index], WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                            reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, kListenerSendTimeout,
                            &result);
        answers[index] = GetLastError();
    };
    if (windows.size() == 1) {
        sendTo(0);
    } else if (!windows.empty()) {
        // All at once, each on a thread of its own, so that listeners that hang cost one
        // time-out in all, not one each. The record goes out only when the last one has been
        // taken or given up, so that records still reach each listener in order. Meanwhile this
        // thread takes what is sent to its own windows, as a single send does while it waits:
        // a listener of this thread is one of those.
        std::atomic<std::size_t> left{windows.size()};
        const platform::kernel::UniqueKernelHandle all_done(
            CreateEventA(nullptr, TRUE, FALSE, nullptr));
        std::vector<std::thread> senders;
        senders.reserve(windows.size());
        for (std::size_t index = 0; index < windows.size(); ++index)
            senders.emplace_back([&, index] {
                sendTo(index);
                if (--left == 0) SetEvent(all_done.get());
            });
        // Without the event (no handles left) the join alone waits: still one time-out.
        const HANDLE done = all_done.get();
        DWORD waited = WAIT_FAILED;
        do {
            waited = done != nullptr
                         ? MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_SENDMESSAGE)
                         : WAIT_FAILED;
        } while (waited != WAIT_OBJECT_0 && waited != WAIT_FAILED);
        for (std::thread& sender : senders) sender.join();
    }
    Delivery delivery;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (answers[index] == ERROR_SUCCESS)
            ++delivery.delivered;
        else if (answers[index] == ERROR_TIMEOUT)
            delivery.timed_out.insert(windows[index]);
    }
    return delivery;
}

}  // namespace spoolhost
