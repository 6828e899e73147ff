#pragma once
// The status record that the main window builds for every WM_JOBSTATUS and sends to each
// registered listener window.
#include <map>
#include <set>
#include <string>

#include "platform/base/types.h"
#include "platform/window/courier.h"
#include "platform/window/window.h"
#include "printing/queue_records.h"

namespace spoolhost {

// The record kind of a status text id; ids without one give kRecordStarted (0).
DWORD recordKindForStatus(DWORD statusId);
// Whether the status text id has a kind of its own (and so changes the status label).
bool isMappedStatus(DWORD statusId);

struct StatusRecordInput {
    DWORD status_id = 0;
    DWORD value = 0;
    DWORD process_id = 0;
    LONG queued_jobs = 0;  // a negative count (a closed area) counts as 0
    // The job's document name from its settings while a run is in progress, else empty; the
    // record's 16-bit name serves when this is empty.
    std::string settings_document_name;
};

// Builds a record from scratch: kind, job and application, the document name (ANSI), the
// page, copies, times and percent (percent only for kRecordPercent).
printing::StatusUpdateRecord makeStatusRecord(const printing::PrintJobRecord& current,
                                              const StatusRecordInput& in);

// The document name that makeStatusRecord puts into the record, ANSI, 259 bytes at most.
std::string statusDocumentName(const printing::PrintJobRecord& current,
                               const StatusRecordInput& in);

// The record each listener window was told last, so that a listener hears each change once: a
// record the same as the last one it was told tells it nothing (a second busy report in a row,
// the answer to a keep-alive when nothing changed since).
class RecordsTold {
public:
    // The windows of `listeners` for which `record` is news; they count as told it from now.
    // Windows no longer in `listeners` are forgotten.
    std::set<HWND> newsFor(const std::set<HWND>& listeners,
                           const printing::StatusUpdateRecord& record);
    // `listener` hears the next record whatever it is (it registered anew).
    void forget(HWND listener) { m_last.erase(listener); }

private:
    std::map<HWND, printing::StatusUpdateRecord> m_last;
};

// How long the server waits for the listeners to take a record: one time-out for all of them,
// however many do not answer.
inline constexpr UINT kListenerSendTimeout = 2000;

// The listeners that stopped taking records since the last delivery: those that did not take
// one within the time-out (stopped or hung), those that could not be reached at all, with the
// system's reason (no descriptor left for a connection, say), and those that have gone (their
// program ended, killed or not, or the window no longer has the listener title). The caller
// drops them, so that they hold up no later record and cost nothing more.
struct Delivery {
    std::set<HWND> timed_out;
    std::map<HWND, DWORD> unreached;
    std::set<HWND> gone;
};

// Sends the record with WM_COPYDATA (data word 0, `from` as the sender) through `courier` to each
// window of `listeners` whose title is exactly the listener title (the courier's); windows that
// fail the title test, and windows that have gone, take nothing (and come back as gone, once
// found). Windows of other processes take
// it after the records sent before, without the caller waiting for them; those of this process
// at once (meanwhile the calling thread takes what is sent to its own windows). Answers what the
// courier found since the last delivery.
Delivery sendStatusRecord(platform::window::Courier& courier, const std::set<HWND>& listeners,
                          HWND from, const printing::StatusUpdateRecord& record);
// What the courier found since the last delivery, without sending anything.
Delivery deliveryFailures(platform::window::Courier& courier);

}  // namespace spoolhost
