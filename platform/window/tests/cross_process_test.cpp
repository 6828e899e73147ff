// Windows of two processes of the same user (the second made by fork()), and a process of
// another user that must be refused.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/kernel/handles.h"
#include "remote.h"
#include "testing/byte_builder.h"
#include "window_table.h"
#include "wire.h"

namespace {

using namespace window_test;
namespace fs = std::filesystem;
using testing_support::ByteBuilder;
using testing_support::Child;
using testing_support::Signal;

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
        g_server.record_ok = SendMessageA(sender, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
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

// The child's windows for the stopped-peer test: "Stoppable A" checks that the numbered posts
// it gets come in order and, when told how many were accepted, that none is missing; "Stoppable
// B" only answers.
constexpr UINT kNumbered = WM_USER + 2;  // wParam: the post's number
constexpr UINT kAccepted = WM_USER + 3;  // wParam: how many numbered posts were accepted
constexpr UINT kRename = WM_USER + 4;    // the window takes the title kRenamed
constexpr char kRenamed[] = "Stoppable A, renamed";
struct StoppableState {
    HWND counted = nullptr;
    WPARAM last = 0;
    WPARAM count = 0;
    bool in_order = true;
    int result = 20;
};
StoppableState g_stoppable;

LRESULT stoppableProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (hwnd == g_stoppable.counted && message == kNumbered) {
        if (g_stoppable.count != 0 && wparam <= g_stoppable.last) g_stoppable.in_order = false;
        g_stoppable.last = wparam;
        ++g_stoppable.count;
        return 0;
    }
    if (hwnd == g_stoppable.counted && message == kAccepted) {
        g_stoppable.result = !g_stoppable.in_order ? 21 : wparam != g_stoppable.count ? 22 : 0;
        return 0;
    }
    if (message == kRename) {
        SetWindowTextA(hwnd, kRenamed);
        return 0;
    }
    if (message == WM_USER + 1) return static_cast<LRESULT>(wparam) + lparam;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

int runStoppable(Signal& ready) {
    // A process group of its own, so that the test's stop holds. The test's group may have no
    // member whose parent is outside it in the same session (the shell that started the run has
    // gone, or the runner started it apart); the kernel sends every process of such an orphaned
    // group that has a stopped member SIGHUP and then SIGCONT, and the stopped peer died of that
    // midway under load. This group's one member has its parent, the test, outside it for as long
    // as the test runs.
    if (::setpgid(0, 0) != 0) return 9;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = stoppableProcedure;
    window_class.lpszClassName = "Stoppable";
    RegisterClassA(&window_class);
    g_stoppable.counted = CreateWindowExA(0, "Stoppable", "Stoppable A", 0, 0, 0, 0, 0, nullptr,
                                          nullptr, nullptr, nullptr);
    if (g_stoppable.counted == nullptr ||
        CreateWindowExA(0, "Stoppable", "Stoppable B", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                        nullptr) == nullptr)
        return 10;
    ready.notify();
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return g_stoppable.result;
}

// Lets a stopped process go on after `limit`, unless disarmed first. A call that the stopped
// process holds is then let go too, and the watchdog says it had to act: the test fails instead
// of hanging.
class Watchdog {
public:
    Watchdog(pid_t pid, std::chrono::seconds limit)
        : m_thread([this, pid, limit] {
              std::unique_lock lock(m_lock);
              if (!m_wake.wait_for(lock, limit, [this] { return m_disarmed; })) {
                  m_fired = true;
                  ::kill(pid, SIGCONT);
              }
          }) {}
    ~Watchdog() { disarm(); }
    void disarm() {
        {
            std::lock_guard guard(m_lock);
            m_disarmed = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    // Whether it let the process go on.
    bool fired() {
        std::lock_guard guard(m_lock);
        return m_fired;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_disarmed = false;
    bool m_fired = false;
    std::thread m_thread;
};

// How long `call` took, and the last error it left.
template <typename Call>
std::pair<std::chrono::milliseconds, DWORD> timed(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    SetLastError(ERROR_SUCCESS);
    call();
    const DWORD error = GetLastError();
    return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start),
            error};
}

// The file in which the window's process publishes its class, title and style, beside its
// socket.
fs::path infoFile(HWND hwnd) {
    const auto socket = platform::window::socketPath(platform::window::idOf(hwnd));
    return socket ? fs::path(socket->string() + ".info") : fs::path();
}

// Stops `pid` and waits until it is stopped.
bool stop(pid_t pid) {
    int status = 0;
    return ::kill(pid, SIGSTOP) == 0 && ::waitpid(pid, &status, WUNTRACED) == pid &&
           WIFSTOPPED(status);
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
    HWND listener =
        CreateWindowExA(WS_EX_NOPARENTNOTIFY | WS_EX_TRANSPARENT, "Listener", kListenerTitle,
                        WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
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
    // Its title is known although its window thread never pumps.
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
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kCrossProcessSendTimeout));
    killer.join();
    EXPECT_FALSE(PostMessageA(found, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(IsWindow(found));
}

TEST_F(CrossProcess, AStoppedPeerNeverHoldsACallerPastItsTimeOut) {
    using std::chrono::milliseconds;
    // Bounds on events only: what a loaded machine running a sanitizer may take, far above what
    // the events need.
    constexpr int kGenerous = 60000;
    Signal ready;
    Child peer([&] { return runStoppable(ready); });
    ASSERT_TRUE(ready.wait(kGenerous));
    const HWND counted = findWithin("Stoppable A", kGenerous);
    const HWND other = findWithin("Stoppable B", kGenerous);
    ASSERT_NE(counted, nullptr);
    ASSERT_NE(other, nullptr);
    const pid_t pid = peer.pid();

    // A post while the peer runs opens the connection that later posts reuse.
    WPARAM number = 0;
    WPARAM accepted = 0;
    ASSERT_TRUE(PostMessageA(counted, kNumbered, number++, 0));
    ++accepted;
    ASSERT_TRUE(stop(pid));
    // Every call below ends by itself: at once, or at its own time-out (about 11 s in all). One
    // that the stopped peer held would stay held until the watchdog let the peer go, which it
    // does only after two minutes; so the watchdog's having acted is what shows a held caller,
    // not a clock that a loaded machine may stretch.
    Watchdog watchdog(pid, std::chrono::seconds(120));

    // Posts fill the connection's buffer; then they fail at once, and the peer gets none of them.
    int refused = 0;
    int wrong_errors = 0;
    // However large the socket buffers, they fill long before the cap.
    for (int i = 0; refused < 300 && i < 100000; ++i) {
        SetLastError(ERROR_SUCCESS);
        const BOOL posted = PostMessageA(counted, kNumbered, number, 0);
        ++number;
        if (posted) {
            ++accepted;
        } else {
            ++refused;
            if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) ++wrong_errors;
        }
    }
    EXPECT_EQ(refused, 300);
    EXPECT_EQ(wrong_errors, 0);
    EXPECT_FALSE(watchdog.fired());

    // Sends fill the window's backlog of connections; each still gives up at its time-out.
    constexpr UINT kShortTimeout = 20;
    wrong_errors = 0;
    for (int i = 0; i < 200; ++i) {
        DWORD_PTR result = 7;
        SetLastError(ERROR_SUCCESS);
        const LRESULT sent =
            SendMessageTimeoutA(other, WM_USER + 1, 1, 2, SMTO_NORMAL, kShortTimeout, &result);
        if (sent != 0 || GetLastError() != ERROR_TIMEOUT) ++wrong_errors;
    }
    EXPECT_EQ(wrong_errors, 0);
    EXPECT_FALSE(watchdog.fired());
    {
        // A plain send waits its whole default time-out (a lower bound: a clock never runs early).
        LRESULT sent = 1;
        const auto [took, error] = timed([&] { sent = SendMessageA(other, WM_USER + 1, 1, 2); });
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(error, ERROR_TIMEOUT);
        EXPECT_GE(took, milliseconds(kCrossProcessSendTimeout - 100));
    }
    // What the window published is still told: it needs no word from the peer.
    EXPECT_TRUE(titleIs(other, "Stoppable B"));
    // With the backlog full, a post that would need a new connection fails at once too.
    wrong_errors = 0;
    for (int i = 0; i < 200; ++i) {
        SetLastError(ERROR_SUCCESS);
        if (PostMessageA(other, WM_USER + 5, 0, 0) || GetLastError() != ERROR_NOT_ENOUGH_QUOTA)
            ++wrong_errors;
    }
    EXPECT_EQ(wrong_errors, 0);
    EXPECT_FALSE(watchdog.fired());

    // Let go, the peer takes messages again and has every accepted post, in order.
    watchdog.disarm();
    EXPECT_FALSE(watchdog.fired());
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(
        pumpUntil([&] { return PostMessageA(counted, kNumbered, number, 0) != FALSE; }, kGenerous));
    ++accepted;
    DWORD_PTR sum = 0;
    EXPECT_NE(SendMessageTimeoutA(counted, WM_USER + 1, 2, 3, SMTO_NORMAL, kGenerous, &sum), 0);
    EXPECT_EQ(sum, 5u);
    EXPECT_TRUE(PostMessageA(counted, kAccepted, accepted, 0));
    EXPECT_TRUE(PostMessageA(counted, WM_CLOSE, 0, 0));
    EXPECT_EQ(peer.join(), 0);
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

// A stopped process's windows are found by title and by class, and their title, class and
// visibility are told, as their process last published them, without a word from it.
TEST_F(CrossProcess, AStoppedPeersWindowsAreFoundAndToldWithoutIt) {
    constexpr int kGenerous = 60000;
    Signal ready;
    Child peer([&] { return runStoppable(ready); });
    ASSERT_TRUE(ready.wait(kGenerous));
    const HWND counted = findWithin("Stoppable A", kGenerous);
    const HWND other = findWithin("Stoppable B", kGenerous);
    ASSERT_NE(counted, nullptr);
    ASSERT_NE(other, nullptr);
    // Renamed and shown by its own thread, which then stops.
    ASSERT_TRUE(PostMessageA(counted, kRename, 0, 0));
    ShowWindow(counted, SW_SHOWNA);
    ASSERT_TRUE(pumpUntil(
        [&] { return FindWindowA(nullptr, kRenamed) == counted && IsWindowVisible(counted); },
        kGenerous));
    ASSERT_TRUE(stop(peer.pid()));
    // Nothing below waits for the peer; one that did would be let go only when the watchdog
    // continues the peer.
    Watchdog watchdog(peer.pid(), std::chrono::seconds(120));

    struct Case {
        const char* name;
        const char* class_name;
        const char* title;
        HWND want;
    };
    const Case cases[] = {
        {"by its new title", nullptr, kRenamed, counted},
        {"by class and title", "stoppable", "Stoppable B", other},
        {"by its former title", nullptr, "Stoppable A", nullptr},
        {"by title of another class", "Recorder", "Stoppable B", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindWindowA(c.class_name, c.title), c.want);
    }
    const HWND by_class = FindWindowA("Stoppable", nullptr);
    EXPECT_TRUE(by_class == counted || by_class == other);

    EXPECT_TRUE(IsWindow(counted));
    EXPECT_TRUE(IsWindow(other));
    EXPECT_TRUE(titleIs(counted, kRenamed));
    EXPECT_EQ(GetWindowTextLengthA(counted), static_cast<int>(std::strlen(kRenamed)));
    EXPECT_TRUE(titleIs(other, "Stoppable B"));
    char name[32] = "";
    EXPECT_EQ(GetClassNameA(other, name, sizeof name), 9);
    EXPECT_STREQ(name, "Stoppable");
    EXPECT_TRUE(IsWindowVisible(counted));
    EXPECT_FALSE(IsWindowVisible(other));
    // What needs the peer's thread still waits for it, up to its time-out.
    DWORD_PTR result = 7;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendMessageTimeoutA(counted, WM_USER + 1, 1, 2, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_FALSE(watchdog.fired());

    watchdog.disarm();
    ASSERT_EQ(::kill(peer.pid(), SIGCONT), 0);
    EXPECT_TRUE(PostMessageA(counted, kAccepted, 0, 0));
    EXPECT_TRUE(PostMessageA(counted, WM_CLOSE, 0, 0));
    EXPECT_EQ(peer.join(), 0);
    EXPECT_EQ(FindWindowA(nullptr, kRenamed), nullptr);
    EXPECT_FALSE(fs::exists(infoFile(counted)));
}

// A peer killed outright leaves its windows' files behind; its windows are not found, and the
// first process that looks clears the files away.
TEST_F(CrossProcess, AKilledPeersWindowsAreGoneAndTheirFilesCleared) {
    constexpr int kGenerous = 60000;
    Signal ready;
    Child peer([&] { return runStoppable(ready); });
    ASSERT_TRUE(ready.wait(kGenerous));
    const HWND windows[] = {findWithin("Stoppable A", kGenerous),
                            findWithin("Stoppable B", kGenerous)};
    for (const HWND hwnd : windows) {
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(fs::exists(infoFile(hwnd)));
    }
    peer.kill();
    for (const HWND hwnd : windows) EXPECT_TRUE(fs::exists(infoFile(hwnd)));

    EXPECT_EQ(FindWindowA("Stoppable", nullptr), nullptr);
    for (const HWND hwnd : windows) {
        EXPECT_FALSE(IsWindow(hwnd));
        char title[32] = "x";
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        const auto socket = platform::window::socketPath(platform::window::idOf(hwnd));
        ASSERT_TRUE(socket);
        std::error_code ec;
        EXPECT_FALSE(fs::exists(fs::symlink_status(*socket, ec)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(infoFile(hwnd), ec)));
    }
}

// Facts files put in the runtime folder by hand, each locked as a live window's process locks
// its own: only this user's private regular file with the right layout names a window.
TEST_F(CrossProcess, AFactsFileIsTakenOnlyWhenItIsSound) {
    // A window's facts as its process writes them: "FLWI", version 1, class name length,
    // style, process id, title length, the class name, the title.
    const auto facts = [](const std::string& class_name, const std::string& title) {
        ByteBuilder b;
        b.u32(0x49574C46).u16(1).u16(static_cast<std::uint16_t>(class_name.size()));
        b.u32(WS_VISIBLE).u32(4242).u32(static_cast<std::uint32_t>(title.size()));
        b.text(class_name).text(title);
        return b.data();
    };
    const auto folder = platform::runtimeFolder();
    ASSERT_TRUE(folder);
    const fs::path elsewhere = *folder / "planted-elsewhere";
    const auto write = [](const fs::path& path, const std::vector<std::uint8_t>& bytes,
                          mode_t mode) {
        fs::remove(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(::fchmod(fd, mode), 0);
        ::close(fd);
    };

    struct Case {
        const char* name;
        // Makes the file at `path` for the window titled `title`.
        std::function<void(const fs::path& path, const std::string& title)> make;
        bool found;
    };
    std::vector<Case> cases = {
        {"sound", [&](auto& path, auto& title) { write(path, facts("Planted", title), 0600); },
         true},
        {"readable by others",
         [&](auto& path, auto& title) { write(path, facts("Planted", title), 0644); }, false},
        {"a byte after the title",
         [&](auto& path, auto& title) {
             auto bytes = facts("Planted", title);
             bytes.push_back('!');
             write(path, bytes, 0600);
         },
         false},
        {"cut within its title",
         [&](auto& path, auto& title) {
             auto bytes = facts("Planted", title);
             bytes.pop_back();
             write(path, bytes, 0600);
         },
         false},
        {"cut within its header",
         [&](auto& path, auto& title) {
             auto bytes = facts("Planted", title);
             bytes.resize(12);
             write(path, bytes, 0600);
         },
         false},
        {"larger than a window's facts may be",
         [&](auto& path, auto& title) {
             write(path, facts("Planted", title + std::string(70000, ' ')), 0600);
         },
         false},
        {"another magic",
         [&](auto& path, auto& title) {
             auto bytes = facts("Planted", title);
             bytes[3] = 'X';
             write(path, bytes, 0600);
         },
         false},
        {"a link to a sound one",
         [&](auto& path, auto& title) {
             write(elsewhere, facts("Planted", title), 0600);
             fs::remove(path);
             fs::create_symlink(elsewhere, path);
         },
         false},
        {"a FIFO",
         [&](auto& path, auto&) {
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         false},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's",
                         [&](auto& path, auto& title) {
                             write(path, facts("Planted", title), 0600);
                             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                         },
                         false});
    }
    // Ids far above those the window counter hands out in a test.
    std::uint32_t id = 0x7F000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        id += 4;
        const HWND hwnd = platform::window::hwndOf(id);
        const fs::path path = infoFile(hwnd);
        const std::string title = std::string("Planted, ") + c.name;
        c.make(path, title);
        // Locked as its process would lock it (through a link, the file it names).
        const int held = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);

        EXPECT_EQ(FindWindowA(nullptr, title.c_str()), c.found ? hwnd : nullptr);
        EXPECT_EQ(IsWindow(hwnd) != FALSE, c.found);
        EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, c.found);
        char text[128] = "";
        EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text) != 0, c.found);
        if (c.found) {
            EXPECT_EQ(text, title);
        }
        char name[32] = "";
        EXPECT_EQ(GetClassNameA(hwnd, name, sizeof name) != 0, c.found);
        if (c.found) {
            EXPECT_STREQ(name, "Planted");
        }

        ::close(held);
        std::error_code ec;
        fs::remove(path, ec);
        fs::remove(elsewhere, ec);
    }

    // A sound file that nobody holds was left by a process that ended: not a window, and gone
    // once looked at.
    const HWND left = platform::window::hwndOf(id + 4);
    write(infoFile(left), facts("Planted", "Planted, left behind"), 0600);
    EXPECT_EQ(FindWindowA(nullptr, "Planted, left behind"), nullptr);
    EXPECT_FALSE(IsWindow(left));
    EXPECT_FALSE(fs::exists(infoFile(left)));
}

}  // namespace
