#pragma once
// jobtool's side of the job status link: the link's client (the one the job status window
// keeps), each record noted as it comes: printed as a JSON line, and the end of an awaited job
// kept. A server that dropped the listener (it took nothing in time, stopped by its user)
// registers it again at the next keep-alive, and a server that has changed is told of it first.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/tick.h"
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "pressroom/status_update_client.h"
#include "printing/queue_records.h"

namespace jobtool {

// Record kinds: a job's start, and those that end it.
using printing::kRecordCancelled;
using printing::kRecordFinished;
using printing::kRecordJobError;
using printing::kRecordOtherError;
using printing::kRecordStarted;

// A record kind's name, as watch prints it: "started", "finished", "job error" ...
const char* recordKindName(DWORD kind);

class StatusWatch : public pressroom::CStatusUpdateClient {
public:
    // `out`: each record as one JSON line (null: none). `job`: the job whose end is awaited
    // (0: none), of the application `app_code` (ids are unique only within one application).
    StatusWatch(std::FILE* out, DWORD job, DWORD app_code = 0);

    // Makes the listener window and registers it with the server; a report is asked for when no
    // record came for `keepAliveSeconds` (0: ten). False when the window cannot be made.
    bool Connect(DWORD keepAliveSeconds) { return CStatusUpdateClient::Connect(keepAliveSeconds); }
    // Connect with the default keep-alive; when the listener cannot be made, says so on standard
    // error, with the runtime folder it lives in and why nothing can be made there (a read-only
    // or full file system), ending with `unsent` (what did not happen because of it).
    bool connectOrSay(const char* unsent);

    // Called with every record after it was noted.
    void setObserver(std::function<void(const printing::StatusUpdateRecord&)> observer) {
        m_observer = std::move(observer);
    }

    // How many answers to a report (busy or idle records) came from the server since Connect.
    DWORD reportsHeard() const { return m_reports; }
    // The awaited job's submit date as the server's journal holds it. Two jobs of the
    // application may share an id (each the first process of a process-id namespace, or a
    // process id used again later), and the server gives each job a submit time of its own: from
    // now on only the records of that date are the awaited job's.
    void setSubmitDate(double date) { m_submitted = date; }
    // The awaited job's last record kind once it ended. Before its submit date is known, the
    // first end heard of a job of its id.
    std::optional<DWORD> jobEnd() const;
    // True when the awaited job ended as failed at a server that never started it: one that
    // found it must not run it (servers died on it, its file is gone).
    bool refusedByServer() const { return endedUnstarted(kRecordOtherError); }
    // True when the awaited job ended with a job error at a server that never started it: one
    // that could not keep it in its journal. Before its submit date is known, any job of its id
    // that ended so.
    bool refusedBeforeStart() const { return endedUnstarted(kRecordJobError); }
    // The server the watch heard from has gone (noticed at a control code, a keep-alive at the
    // latest), and no other runs in its place.
    bool serverLost() const { return m_server_lost; }
    HWND window() const { return listenerWindow(); }

    LRESULT OnStatusRecord(printing::StatusUpdateRecord record) override;
    void OnServerFound() override { m_server_lost = false; }
    void OnServerLost() override { m_server_lost = true; }

private:
    // How a job of the awaited id ended: its record kind, the server (process id) that said so,
    // and the job's submit date.
    struct Ended {
        DWORD kind;
        DWORD server;
        double submitted;
    };
    bool endedUnstarted(DWORD kind) const;

    std::FILE* m_out;
    DWORD m_job;
    DWORD m_app_code;
    std::optional<double> m_submitted;
    std::vector<Ended> m_ends;  // in the order heard, one for each submit date
    // The servers (process ids) that started a job of the awaited id, with the job's submit date.
    std::set<std::pair<DWORD, double>> m_started_at;
    bool m_server_lost = false;
    DWORD m_reports = 0;
    std::function<void(const printing::StatusUpdateRecord&)> m_observer;
};

// How often pumpUntil asks whether it is done, when no message comes meanwhile.
constexpr DWORD kPumpStepMs = 200;

// Dispatches this thread's messages for up to `milliseconds` or until `done` says so, which is
// asked at least every `step` milliseconds.
template <typename Done>
bool pumpUntil(DWORD milliseconds, Done done, DWORD step = kPumpStepMs) {
    const DWORD start = GetTickCount();
    MSG message{};
    while (!done()) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(milliseconds - spent, step),
                                  QS_ALLINPUT);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

}  // namespace jobtool
