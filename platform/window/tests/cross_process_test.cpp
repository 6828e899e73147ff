// Windows of two processes of the same user (the second made by fork()), and a process of
// another user that must be refused.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/handles.h"
#include "remote.h"
#include "wire.h"
#include "window_table.h"

namespace {

using namespace window_test;
using kernel_test::Child;
using kernel_test::Signal;

constexpr char kServerTitle[] = "Spool Host Zeta";
constexpr char kListenerTitle[] = "Status Update Listener 14.0";
constexpr char kControlMessage[] = "Press room, Print Status Control Message";
constexpr DWORD kRecordSize = 568;
constexpr int kCodes = 40;

std::vector<BYTE> record(DWORD size, BYTE seed) {
    std::vector<BYTE> bytes(size);
    for (DWORD i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(seed + i * 7);
    return bytes;
}

bool titleIs(HWND hwnd, const char* expected) {
    char title[260];
    GetWindowTextA(hwnd, title, sizeof title);
    return std::strcmp(title, expected) == 0;
}

// The child's server window: keeps the control codes in arrival order and answers a status
// record by sending one back to the sender's window before it returns.
struct ServerState {
    UINT control = 0;
    std::vector<std::pair<WPARAM, LPARAM>> codes;
    bool record_ok = false;
};
ServerState g_server;

LRESULT serverProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == g_server.control) {
        g_server.codes.emplace_back(wparam, lparam);
        return 0;
    }
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        const auto* bytes = static_cast<const BYTE*>(copy->lpData);
        const HWND sender = reinterpret_cast<HWND>(wparam);
        if (copy->dwData != 0 || copy->cbData != kRecordSize ||
            std::vector<BYTE>(bytes, bytes + copy->cbData) != record(kRecordSize, 1) ||
            !titleIs(sender, kListenerTitle))
            return 0;
        // Re-entrant across processes: the sender is blocked in its own SendMessageA.
        auto answer = record(600, 9);
        COPYDATASTRUCT reply{0, static_cast<DWORD>(answer.size()), answer.data()};
        g_server.record_ok =
            SendMessageA(sender, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
                         reinterpret_cast<LPARAM>(&reply)) == 1;
        return 0x1234;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

int runServer(Signal& ready, bool pump) {
    g_server.control = RegisterWindowMessageA(kControlMessage);
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = serverProcedure;
    window_class.lpszClassName = "Server";
    RegisterClassA(&window_class);
    if (CreateWindowExA(0, "Server", kServerTitle, WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                        nullptr, nullptr) == nullptr)
        return 10;
    ready.notify();
    if (!pump) {
        for (;;) Sleep(1000);
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    if (!g_server.record_ok) return 11;
    if (g_server.codes.size() != kCodes) return 12;
    for (int i = 0; i < kCodes; ++i)
        if (g_server.codes[i] != std::pair<WPARAM, LPARAM>(i % 5, i * 10)) return 13;
    return 0;
}

struct ListenerState {
    int records = 0;
    bool record_ok = false;
};
ListenerState g_listener;

LRESULT listenerProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        const auto* bytes = static_cast<const BYTE*>(copy->lpData);
        ++g_listener.records;
        g_listener.record_ok = titleIs(reinterpret_cast<HWND>(wparam), kServerTitle) &&
                               std::vector<BYTE>(bytes, bytes + copy->cbData) == record(600, 9);
        return 1;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

HWND findWithin(const char* title, int milliseconds) {
    HWND found = nullptr;
    pumpUntil([&] { return (found = FindWindowA(nullptr, title)) != nullptr; }, milliseconds);
    return found;
}

class CrossProcess : public WindowTest {};

TEST_F(CrossProcess, FindPostAndSendBetweenTwoProcesses) {
    Signal ready;
    Child server([&] { return runServer(ready, true); });
    ASSERT_TRUE(ready.wait());

    WNDCLASSA window_class{};
    window_class.lpfnWndProc = listenerProcedure;
    window_class.lpszClassName = "Listener";
    RegisterClassA(&window_class);
    HWND listener = CreateWindowExA(WS_EX_NOPARENTNOTIFY | WS_EX_TRANSPARENT, "Listener",
                                    kListenerTitle, WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(listener, nullptr);

    const HWND found = FindWindowA(nullptr, kServerTitle);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(IsWindow(found));
    EXPECT_TRUE(IsWindowVisible(found));
    EXPECT_TRUE(titleIs(found, kServerTitle));
    char name[32];
    EXPECT_EQ(GetClassNameA(found, name, sizeof name), 6);
    EXPECT_EQ(FindWindowA("server", kServerTitle), found);
    EXPECT_EQ(FindWindowA(nullptr, "Spool Host Zeta "), nullptr);
    EXPECT_FALSE(SetWindowTextA(found, "taken over"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Control codes posted with the registered message arrive in order.
    const UINT control = RegisterWindowMessageA(kControlMessage);
    for (int i = 0; i < kCodes; ++i) ASSERT_TRUE(PostMessageA(found, control, i % 5, i * 10));
    // Pointer-carrying system messages do not cross.
    EXPECT_FALSE(PostMessageA(found, WM_SETTEXT, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);

    // A 568-byte record is delivered and answered; meanwhile the server's own record to this
    // process's listener is handled here.
    auto bytes = record(kRecordSize, 1);
    COPYDATASTRUCT copy{0, kRecordSize, bytes.data()};
    EXPECT_EQ(SendMessageA(found, WM_COPYDATA, reinterpret_cast<WPARAM>(listener),
                           reinterpret_cast<LPARAM>(&copy)),
              0x1234);
    EXPECT_EQ(g_listener.records, 1);
    EXPECT_TRUE(g_listener.record_ok);

    ASSERT_TRUE(PostMessageA(found, WM_CLOSE, 0, 0));
    EXPECT_EQ(server.join(), 0);
    // Gone with its process.
    EXPECT_FALSE(IsWindow(found));
    EXPECT_EQ(FindWindowA(nullptr, kServerTitle), nullptr);
    EXPECT_EQ(SendMessageA(found, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    DestroyWindow(listener);
}

TEST_F(CrossProcess, AHungOrDeadPeerGivesAnErrorWithinTheTimeOut) {
    Signal ready;
    Child server([&] { return runServer(ready, false); });
    ASSERT_TRUE(ready.wait());
    const HWND found = findWithin(kServerTitle, 5000);
    ASSERT_NE(found, nullptr);
    // Its I/O thread still answers queries although its window thread never pumps.
    EXPECT_TRUE(titleIs(found, kServerTitle));

    DWORD_PTR result = 7;
    EXPECT_EQ(SendMessageTimeoutA(found, WM_USER, 0, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    // Killed while a send waits for it: the send ends at once, not after the time-out.
    std::thread killer([&] {
        Sleep(100);
        server.kill();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageA(found, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kCrossProcessSendTimeout));
    killer.join();
    EXPECT_FALSE(PostMessageA(found, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(IsWindow(found));
}

TEST_F(CrossProcess, AnotherUsersProcessIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    clearSeen();
    HWND target = createRecorder("Target");
    ASSERT_NE(target, nullptr);
    const auto socket_file = platform::window::socketPath(platform::window::idOf(target));
    ASSERT_TRUE(socket_file);
    // Let the other user reach the socket at all; the folder check and the peer check remain.
    const auto folder = socket_file->parent_path();
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_file->c_str(), 0666), 0);

    Child intruder([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 1;
        // Through the API: the runtime folder is not this user's.
        if (PostMessageA(target, WM_USER + 5, 0, 0) || GetLastError() != ERROR_ACCESS_DENIED)
            return 2;
        // By hand: the window's process hangs up without reading anything.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_file->c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 3;
        platform::window::Frame frame;
        frame.kind = platform::window::FrameKind::Post;
        frame.target = platform::window::idOf(target);
        frame.message = WM_USER + 5;
        const auto bytes = platform::window::encodeFrame(frame);
        static_cast<void>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 3000) != 1) return 4;
        char answer[64];
        return ::recv(fd, answer, sizeof answer, 0) <= 0 ? 0 : 5;
    });
    const int intruder_result = intruder.join();
    ::chmod(folder.c_str(), 0700);
    ::chmod(folder.parent_path().c_str(), 0700);
    EXPECT_EQ(intruder_result, 0);
    pumpUntil([] { return false; }, 50);
    for (const auto& seen : seenMessages()) EXPECT_NE(seen.message, WM_USER + 5u);
    // This user's posts still get through.
    EXPECT_TRUE(PostMessageA(target, WM_USER + 6, 0, 0));
    DestroyWindow(target);
}

}  // namespace
