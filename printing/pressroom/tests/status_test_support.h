#pragma once
// A window of the test's own process standing in for the job server's main window: it collects
// the control codes posted to it and sends status records as the server does.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/window/test_window.h"
#include "platform/window/window.h"
#include "printing/names.h"
#include "printing/queue_records.h"

namespace status_testing {

class FakeServer {
public:
    FakeServer() { SetWindowTextA(m_window.hwnd(), printing::kMainWindowTitle); }
    HWND hwnd() const { return m_window.hwnd(); }

    // The control codes posted to it so far (code, value).
    std::vector<std::pair<WPARAM, LPARAM>> controls() {
        const UINT message = RegisterWindowMessageA(printing::kControlMessageName);
        std::vector<std::pair<WPARAM, LPARAM>> out;
        MSG msg{};
        while (PeekMessageA(&msg, hwnd(), 0, 0, PM_REMOVE))
            if (msg.message == message) out.emplace_back(msg.wParam, msg.lParam);
        return out;
    }
    // Sends `size` bytes of a record for `job` to the listener, as the server does.
    LRESULT send(HWND listener, DWORD job, std::size_t size) const {
        printing::StatusUpdateRecord record{};
        record.job_id = job;
        return send(listener, record, size);
    }
    LRESULT send(HWND listener, const printing::StatusUpdateRecord& record,
                 std::size_t size = sizeof(printing::StatusUpdateRecord)) const {
        std::vector<BYTE> bytes(std::max(size, sizeof record), 0);
        std::memcpy(bytes.data(), &record, sizeof record);
        COPYDATASTRUCT data{0, static_cast<DWORD>(size), bytes.data()};
        return SendMessageA(listener, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd()),
                            reinterpret_cast<LPARAM>(&data));
    }

private:
    window_testing::TestWindow m_window{10, 10};
};

}  // namespace status_testing
