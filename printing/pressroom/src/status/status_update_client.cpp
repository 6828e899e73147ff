/*
 * Keeps a program subscribed to the print server's status records through window messages. The
 * monitor owns a listening window that takes records as WM_COPYDATA, checks the sender's title and
 * hands a copy of each record to its owner, the client. In the other direction the client posts
 * control codes to the server's main window under a registered message. When no record comes for a
 * whole period, the monitor's timer has the client ask for a report, and each such call also
 * checks the server window again. Connect sets the owner before the window exists, and Disconnect
 * posts the removal before the window goes.
 */
#include "pressroom/status_update_client.h"

#include <atomic>
#include <cstring>

#include "platform/base/tick.h"
#include "printing/names.h"

namespace pressroom {
namespace {

constexpr DWORD kListenerExStyle = WS_EX_NOPARENTNOTIFY | WS_EX_TRANSPARENT;
constexpr DWORD kListenerStyle = WS_POPUP | WS_DISABLED;

// The title of `window` equals the server's exactly (titles are compared up to 259 bytes).
bool isServerWindow(HWND window) {
    if (window == nullptr || !IsWindow(window)) return false;
    char title[260] = {};
    GetWindowTextA(window, title, static_cast<int>(sizeof title));
    return std::strcmp(title, printing::kMainWindowTitle) == 0;
}

}  // namespace

// A second call keeps the window and returns TRUE. Its new period, 30 seconds giving 30000 ms for
// example, reaches the running timer when onTimer next sets it again.
BOOL CStatusUpdateMonitor::Create(DWORD periodSeconds) {
    m_last_record_tick = GetTickCount();
    m_period = periodSeconds != 0 ? periodSeconds * 1000 : kDefaultPeriod;
    if (m_window != nullptr) return TRUE;
    WNDCLASSA windowClass{};
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.lpszClassName = kListenerClass;
    RegisterClassA(&windowClass);  // already registered by an earlier listener: fine
    // The last argument comes back in WM_NCCREATE, which is how windowProc learns which monitor a
    // window belongs to.
    m_window = CreateWindowExA(kListenerExStyle, kListenerClass, printing::kListenerWindowTitle,
                               kListenerStyle, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    if (m_window != nullptr) SetTimer(m_window, m_timer_id, m_period, nullptr);
    m_created = m_window != nullptr ? TRUE : FALSE;
    return m_created;
}

void CStatusUpdateMonitor::Stop() {
    if (m_window != nullptr) {
        KillTimer(m_window, m_timer_id);
        // DestroyWindow sends further messages to windowProc. With the pointer cleared first, they
        // find no monitor and go to the default handling.
        SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    m_window = nullptr;
    m_created = FALSE;
}

LRESULT CStatusUpdateMonitor::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* monitor =
        reinterpret_cast<CStatusUpdateMonitor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (monitor != nullptr) {
        if (message == WM_COPYDATA)
            return monitor->onCopyData(reinterpret_cast<HWND>(wparam),
                                       reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        if (message == WM_TIMER && wparam == monitor->m_timer_id) monitor->onTimer();
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CStatusUpdateMonitor::onCopyData(HWND sender, const COPYDATASTRUCT* data) {
    const DWORD now = GetTickCount();
    // A sender that passed the title check is accepted without reading its title again until
    // kSenderRecheckMs has gone by. The unsigned difference survives the tick counter's wrap: from
    // 0xFFFFFF00 to 0x100 gives 0x200, that is 512 ms.
    if (sender == nullptr || sender != m_server_sender ||
        now - m_server_sender_tick >= kSenderRecheckMs) {
        if (!isServerWindow(sender)) return 0;
        m_server_sender = sender;
        m_server_sender_tick = now;
    }
    // The server is alive even when what it sent cannot be used.
    m_last_record_tick = GetTickCount();
    if (data == nullptr || data->lpData == nullptr ||
        data->cbData < sizeof(printing::StatusUpdateRecord) || m_owner == nullptr)
        return 0;
    printing::StatusUpdateRecord record;
    // The sender's buffer is valid only while this message is handled, so the owner gets a copy.
    // Bytes beyond the record's size are ignored.
    std::memcpy(&record, data->lpData, sizeof record);
    return m_owner->OnStatusRecord(record);
}

void CStatusUpdateMonitor::onTimer() {
    // The timer is stopped while the owner runs, so a slow call does not meet a second tick. It is
    // set again below with the current period.
    KillTimer(m_window, m_timer_id);
    if (m_owner != nullptr && GetTickCount() - m_last_record_tick > m_period)
        m_owner->SendControl(printing::kControlReport, reinterpret_cast<LPARAM>(m_window));
    // The owner's call may have stopped the listener.
    if (m_window != nullptr) SetTimer(m_window, m_timer_id, m_period, nullptr);
}

CStatusUpdateClient::CStatusUpdateClient()
    : m_server_window(FindServerWindow()),
      m_control_message(RegisterWindowMessageA(printing::kControlMessageName)) {}

CStatusUpdateClient::~CStatusUpdateClient() {
    m_monitor.Stop();
    m_listener_window = nullptr;
    m_server_window = nullptr;
}

HWND CStatusUpdateClient::FindServerWindow() {
    // A search by title reads every published window's title, and every listener of every
    // waiting program is one: the window found last is asked first, as one read, so that waiters
    // that look at each record they hear do not cost each other.
    static std::atomic<HWND> last_found{nullptr};
    // A remembered handle that is null, destroyed or now carries another title fails the check,
    // and the search by title runs again.
    if (const HWND known = last_found.load(); isServerWindow(known)) return known;
    const HWND found = FindWindowA(nullptr, printing::kMainWindowTitle);
    last_found.store(found);
    return found;
}

BOOL CStatusUpdateClient::Connect(DWORD keepAlivePeriodSeconds) {
    m_monitor.setOwner(this);
    const BOOL created = m_monitor.Create(keepAlivePeriodSeconds);
    if (created) m_listener_window = m_monitor.window();
    // A listener that could not be made is not registered: the server would keep a null window.
    if (m_listener_window != nullptr)
        SendControl(printing::kControlAddListener, reinterpret_cast<LPARAM>(m_listener_window));
    return created;
}

void CStatusUpdateClient::Disconnect() {
    // The code is sent while the window still exists, because its handle is what tells the server
    // which listener to drop.
    SendControl(printing::kControlRemoveListener, reinterpret_cast<LPARAM>(m_listener_window));
    m_monitor.Stop();
    m_listener_window = nullptr;
}

bool CStatusUpdateClient::serverWindowValid() const { return isServerWindow(m_server_window); }

// Returns whether the known server window was still valid on entry. After a restart of the server
// the result is FALSE even though the code was posted to the window just found.
BOOL CStatusUpdateClient::SendControl(WPARAM code, LPARAM value) {
    const bool valid = serverWindowValid();
    if (!valid) {
        if (m_record_seen) OnServerLost();
        m_server_window = FindServerWindow();
        if (m_server_window != nullptr) {
            // A newly found server does not know this listener yet, so it is registered ahead of
            // the requested code. The nested call sees the updated m_server_window and normally
            // goes straight to the post.
            if (m_listener_window != nullptr)
                SendControl(printing::kControlAddListener,
                            reinterpret_cast<LPARAM>(m_listener_window));
            OnServerFound();
        }
    }
    if (m_control_message != 0 && m_server_window != nullptr)
        PostMessageA(m_server_window, m_control_message, code, value);
    return valid ? TRUE : FALSE;
}

LRESULT CStatusUpdateClient::OnStatusRecord(printing::StatusUpdateRecord record) {
    // Counts switches between jobs, not distinct jobs: the ids 5, 5, 7, 7, 5 give 2. The first
    // record has nothing to compare with and does not count.
    if (m_record_seen && record.job_id != m_current_job_id) ++m_job_change_count;
    m_current_job_id = record.job_id;
    m_record_seen = TRUE;
    return 0;
}

}  // namespace pressroom
