#pragma once
// jobtool's side of the job status link: the printing services' status client, listening to
// the job server's records.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

#include "platform/base/tick.h"
#include "pressroom/status_update_client.h"

namespace jobtool {

// Record kinds: a job's start, and those that end it.
inline constexpr DWORD kRecordStarted = 0;
inline constexpr DWORD kRecordFinished = 1;
inline constexpr DWORD kRecordCancelled = 11;
inline constexpr DWORD kRecordJobError = 12;
inline constexpr DWORD kRecordOtherError = 13;

// A record kind's name, as watch prints it: "started", "finished", "job error" ...
const char* recordKindName(DWORD kind);

class StatusWatch final : public pressroom::CStatusUpdateClient {
public:
    // `out`: each record as one JSON line (null: none). `job`: the job whose end is awaited
    // (0: none), of the application `app_code` (ids are unique only within one application).
    StatusWatch(std::FILE* out, DWORD job, DWORD app_code = 0)
        : m_out(out), m_job(job), m_app_code(app_code) {}

    LRESULT OnStatusRecord(printing::StatusUpdateRecord record) override;
    void OnServerFound() override { m_server_lost = false; }
    void OnServerLost() override { m_server_lost = true; }

    // Called with every record after it was noted.
    void setObserver(std::function<void(const printing::StatusUpdateRecord&)> observer) {
        m_observer = std::move(observer);
    }

    // The awaited job's last record kind once it ended.
    std::optional<DWORD> jobEnd() const { return m_end; }
    // True when the awaited job ended as failed at a server that never started it: one that
    // refused to run it again after servers died on it twice, or while its output was being
    // put in place.
    bool refusedByServer() const {
        return m_end == kRecordOtherError && m_started_at.count(m_end_server) == 0;
    }
    // True when the awaited job ended with a job error at a server that never started it: one
    // that could not keep it in its journal.
    bool refusedBeforeStart() const {
        return m_end == kRecordJobError && m_started_at.count(m_end_server) == 0;
    }
    bool serverLost() const { return m_server_lost; }

private:
    std::FILE* m_out;
    DWORD m_job;
    DWORD m_app_code;
    std::optional<DWORD> m_end;
    DWORD m_end_server = 0;
    std::set<DWORD> m_started_at;  // the servers (process ids) that started the awaited job
    bool m_server_lost = false;
    std::function<void(const printing::StatusUpdateRecord&)> m_observer;
};

// Dispatches this thread's messages for up to `milliseconds` or until `done` says so.
template <typename Done>
bool pumpUntil(DWORD milliseconds, Done done) {
    const DWORD start = GetTickCount();
    MSG message{};
    while (!done()) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(milliseconds - spent, 200),
                                  QS_ALLINPUT);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

}  // namespace jobtool
