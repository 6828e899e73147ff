#include "status_watch.h"

#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "printing/byte_fields.h"
#include "printing/names.h"

namespace jobtool {
namespace {

constexpr char kWindowClass[] = "JobtoolStatusWatch";
constexpr UINT_PTR kKeepAliveTimer = 1;
constexpr DWORD kDefaultPeriodMs = 10000;

// The server's main window is the one titled so; records from any other window are refused.
bool isServerWindow(HWND window) {
    char title[260] = {};
    return window != nullptr && GetWindowTextA(window, title, sizeof title) > 0 &&
           std::strcmp(title, printing::kMainWindowTitle) == 0;
}

}  // namespace

const char* recordKindName(DWORD kind) {
    switch (kind) {
        case kRecordStarted:
            return "started";
        case kRecordFinished:
            return "finished";
        case 2:
            return "busy";
        case 3:
            return "paused";
        case 6:
            return "percent";
        case 7:
            return "page set up";
        case 9:
            return "layout";
        case kRecordCancelled:
            return "cancelled";
        case kRecordJobError:
            return "job error";
        case kRecordOtherError:
            return "failed";
        case 14:
            return "idle";
        default:
            return "other";
    }
}

StatusWatch::StatusWatch(std::FILE* out, DWORD job, DWORD app_code)
    : m_out(out),
      m_job(job),
      m_app_code(app_code),
      m_server(FindServerWindow()),
      m_control_message(RegisterWindowMessageA(printing::kControlMessageName)) {}

StatusWatch::~StatusWatch() {
    if (m_window != nullptr) {
        SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

HWND StatusWatch::FindServerWindow() { return FindWindowA(nullptr, printing::kMainWindowTitle); }

bool StatusWatch::Connect(DWORD keepAliveSeconds) {
    m_period = keepAliveSeconds != 0 ? keepAliveSeconds * 1000 : kDefaultPeriodMs;
    m_last_record_tick = GetTickCount();
    if (m_window == nullptr) {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = windowProc;
        window_class.lpszClassName = kWindowClass;
        RegisterClassA(&window_class);  // registered by an earlier watch: fine
        m_window =
            CreateWindowExA(0, kWindowClass, printing::kListenerWindowTitle, WS_POPUP | WS_DISABLED,
                            0, 0, 0, 0, nullptr, nullptr, nullptr, this);
        if (m_window == nullptr) return false;
        SetTimer(m_window, kKeepAliveTimer, m_period, nullptr);
    }
    m_server = nullptr;  // registers with whichever server runs now
    follow();
    return true;
}

void StatusWatch::Disconnect() {
    if (m_window == nullptr) return;
    SendControl(printing::kControlRemoveListener, reinterpret_cast<LPARAM>(m_window));
    SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
    m_window = nullptr;
}

void StatusWatch::follow() {
    const HWND server = FindServerWindow();
    if (server == m_server) return;
    if (m_server != nullptr) m_server_lost = true;
    m_server = server;
    if (server == nullptr || m_window == nullptr || m_control_message == 0) return;
    m_server_lost = false;
    PostMessageA(server, m_control_message, printing::kControlAddListener,
                 reinterpret_cast<LPARAM>(m_window));
}

void StatusWatch::SendControl(WPARAM code, LPARAM value) {
    follow();
    if (m_server != nullptr && m_control_message != 0)
        PostMessageA(m_server, m_control_message, code, value);
}

LRESULT StatusWatch::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* watch = reinterpret_cast<StatusWatch*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (watch != nullptr) {
        if (message == WM_COPYDATA)
            return watch->onCopyData(reinterpret_cast<HWND>(wparam),
                                     reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        if (message == WM_TIMER && wparam == kKeepAliveTimer) watch->onTimer();
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT StatusWatch::onCopyData(HWND sender, const COPYDATASTRUCT* data) {
    if (!isServerWindow(sender)) return 0;
    m_last_record_tick = GetTickCount();
    if (data == nullptr || data->lpData == nullptr ||
        data->cbData < sizeof(printing::StatusUpdateRecord))
        return 0;
    printing::StatusUpdateRecord record;
    std::memcpy(&record, data->lpData, sizeof record);
    m_heard = true;
    note(record);
    return 0;
}

void StatusWatch::onTimer() {
    if (GetTickCount() - m_last_record_tick > m_period)
        SendControl(printing::kControlReport, reinterpret_cast<LPARAM>(m_window));
}

void StatusWatch::note(const printing::StatusUpdateRecord& record) {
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
}

}  // namespace jobtool
