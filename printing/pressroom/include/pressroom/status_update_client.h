#pragma once
// The client side of the job status link: a hidden listener window registered with the print job
// server's main window receives the server's status records by WM_COPYDATA, control codes go to
// the server with its registered control message, and a server that went away (or came back) is
// noticed at the next control code, a keep-alive request at the latest.
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "printing/names.h"
#include "printing/queue_records.h"

namespace pressroom {

// The window class of the listener window; the module unregisters it when it unloads.
inline constexpr char kListenerClass[] = "PressroomStatusUpdateListener";

class CStatusUpdateClient;

// The hidden listener window: accepts records only from the server's window, and asks for a
// fresh report when none came for one keep-alive period.
class CStatusUpdateMonitor {
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr DWORD kDefaultPeriod = 10000;  // milliseconds
    // The sender last found to be the server's window is taken as such this long (ms) before its
    // title is read again: not at each of the many records a job sends.
    static constexpr DWORD kSenderRecheckMs = 1000;

    CStatusUpdateMonitor() = default;
    ~CStatusUpdateMonitor() { Stop(); }
    CStatusUpdateMonitor(const CStatusUpdateMonitor&) = delete;
    CStatusUpdateMonitor& operator=(const CStatusUpdateMonitor&) = delete;

    // Starts the keep-alive clock with the period (seconds, 0 for the default); makes the window
    // and its timer unless it exists. True when the window exists.
    BOOL Create(DWORD periodSeconds);
    // Kills the timer and destroys the window.
    void Stop();

    HWND window() const { return m_window; }
    void setOwner(CStatusUpdateClient* owner) { m_owner = owner; }

private:
    static LRESULT windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT onCopyData(HWND sender, const COPYDATASTRUCT* data);
    void onTimer();

    HWND m_window = nullptr;
    BOOL m_created = FALSE;
    UINT_PTR m_timer_id = kTimerId;
    DWORD m_period = 0;
    CStatusUpdateClient* m_owner = nullptr;
    DWORD m_last_record_tick = 0;
    // The sender last found to be the server's window, and when.
    HWND m_server_sender = nullptr;
    DWORD m_server_sender_tick = 0;
};

class CStatusUpdateClient {
public:
    // Finds the server's window and registers the control message.
    CStatusUpdateClient();
    virtual ~CStatusUpdateClient();
    CStatusUpdateClient(const CStatusUpdateClient&) = delete;
    CStatusUpdateClient& operator=(const CStatusUpdateClient&) = delete;

    // The top-level window titled as the server's main window, or null.
    static HWND FindServerWindow();

    // Makes the listener and registers it with the server. True when the listener exists.
    BOOL Connect(DWORD keepAlivePeriodSeconds);
    // Unregisters the listener and stops it.
    void Disconnect();
    // Posts a control code (printing::StatusControlCode) to the server; answers whether the
    // server window known before the call was still the server's. A server that went away is
    // looked up again first.
    BOOL SendControl(WPARAM code, LPARAM value);

    // A record from the server; the base version keeps the job id and counts job changes. Its
    // result becomes the WM_COPYDATA result.
    virtual LRESULT OnStatusRecord(printing::StatusUpdateRecord record);
    virtual void OnServerFound() = 0;
    virtual void OnServerLost() = 0;

    DWORD currentJobId() const { return m_current_job_id; }
    DWORD jobChangeCount() const { return m_job_change_count; }
    BOOL recordSeen() const { return m_record_seen; }
    HWND listenerWindow() const { return m_listener_window; }

private:
    bool serverWindowValid() const;

    DWORD m_current_job_id = 0;
    DWORD m_job_change_count = 0;
    BOOL m_record_seen = FALSE;
    HWND m_listener_window = nullptr;
    HWND m_server_window = nullptr;
    UINT m_control_message = 0;
    CStatusUpdateMonitor m_monitor;
};

}  // namespace pressroom
