// Processes of the user that misuse the job server's window, end to end: the real spoolhost and
// jobtool programs. A thousand connections that never say anything, or that each send one
// message and hang up while a page starts, leave the jobs their descriptors and the server does
// not spin; a client that floods the window while a page starts costs the server no memory and
// is refused; listeners that have gone, and registrations of windows that do not exist, are told
// nothing more.
//
// The misbehaving client speaks to the window's socket directly, as any process of the user
// may: its datagrams are written here from the wire layout (a 48-byte little-endian header:
// magic "FLWM", version 1, kind, target window id, message, title length, data length, wParam,
// lParam, data word; then the data), not by the window layer.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <set>

#include "intake_fixture.h"
#include "printing/names.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using spoolhost_e2e::BusyCores;

constexpr std::uint16_t kPost = 1;
constexpr std::uint16_t kSend = 2;
constexpr std::uint32_t kCopyData = 0x004A;  // WM_COPYDATA
constexpr std::size_t kLargestBlock = 128 * 1024;

std::vector<std::uint8_t> datagram(std::uint16_t kind, std::uint32_t target, std::uint32_t message,
                                   std::uint64_t wparam, std::uint64_t lparam,
                                   std::size_t data_size) {
    std::vector<std::uint8_t> out;
    const auto put = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(0x4D574C46, 4);  // "FLWM"
    put(1, 2);
    put(kind, 2);
    put(target, 4);
    put(message, 4);
    put(0, 4);  // no title condition
    put(data_size, 4);
    put(wparam, 8);
    put(lparam, 8);
    put(0, 8);
    out.resize(out.size() + data_size, 0x5A);
    return out;
}

std::uint32_t idOf(HWND window) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

sockaddr_un addressOf(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Descriptors closed with the test.
class Descriptors {
public:
    ~Descriptors() {
        for (const int fd : m_fds) ::close(fd);
    }
    int keep(int fd) {
        if (fd >= 0) m_fds.push_back(fd);
        return fd;
    }
    std::size_t size() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
};

// A connection to the window's socket; -1 while its process takes none now (or at all).
int connectTo(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const sockaddr_un address = addressOf(socket);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `count` connections that each send `message` and hang up, made until `end` (while the window
// takes none, they are tried again); how many sent it.
int sendFromEach(const fs::path& socket, const std::vector<std::uint8_t>& message, int count,
                 std::chrono::steady_clock::time_point end) {
    int sent = 0;
    while (sent < count && std::chrono::steady_clock::now() < end) {
        const int fd = connectTo(socket);
        if (fd < 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        sent += ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(message.size());
        ::close(fd);
    }
    return sent;
}

// A socket listening where a window's would be, as a window of this test's.
int listenAt(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = addressOf(socket);
    ::unlink(socket.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// The connections that came to a listening socket (each closed at once).
int connectionsTo(int listening) {
    int count = 0;
    for (int fd; (fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++count)
        ::close(fd);
    return count;
}

class ClientsEndToEnd : public spoolhost_e2e::IntakeEndToEnd {
protected:
    fs::path runFolder() const { return m_env.path() / "run"; }
    fs::path socketOf(std::uint32_t id) const {
        char name[32];
        std::snprintf(name, sizeof name, "wnd.%08x", id);
        return runFolder() / name;
    }

    // A lasting server started through `prefix` (a limit), once it says it has started.
    void startServerWith(const std::vector<std::string>& prefix) {
        std::vector<std::string> arguments = prefix;
        arguments.push_back(SPOOLHOST_PATH);
        const auto pid =
            platform::spawnProgram(arguments.front(), {arguments.begin() + 1, arguments.end()},
                                   {runFolder() / "spoolhost.log", false});
        ASSERT_TRUE(pid);
        m_server = *pid;
        const std::string started = "spoolhost: started (process " + std::to_string(m_server) + ")";
        ASSERT_TRUE(until(60s, [&] {
            return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr &&
                   serverLog().find(started) != std::string::npos;
        })) << serverLog();
    }
    std::string serverLog() const { return text(runFolder() / "spoolhost.log"); }

    HWND serverWindow() const { return FindWindowA(nullptr, printing::kMainWindowTitle); }

    // A waiter of a job on the printer "Slow" (`answer` takes its words), once its job runs.
    void startSlowJob(const fs::path& answer, int& waiter) {
        const auto started = platform::spawnProgram(
            JOBTOOL_PATH,
            {"submit", jobWith("slow", "shapes", {"--printer", "Slow"}).string(), "--wait"},
            {answer, false});
        ASSERT_TRUE(started);
        waiter = *started;
        DWORD id = 0;
        ASSERT_TRUE(until(60s, [&] { return (std::ifstream(answer) >> id) && id != 0; }));
        ASSERT_TRUE(until(60s, [&] { return running(id); }));
    }

    // Lets this test keep `count` descriptors more; false where the hard limit is too low.
    static bool roomFor(std::size_t count) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
        const rlim_t wanted = static_cast<rlim_t>(count) + 256;
        if (limit.rlim_cur >= wanted) return true;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
        limit.rlim_cur = wanted;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }

    // What the server holds in memory, in KiB.
    long residentKiB() const {
        std::ifstream status("/proc/" + std::to_string(m_server) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    // How many lines of the server's log hold `words`.
    std::size_t linesWith(const std::string& words) const {
        std::size_t count = 0;
        std::istringstream lines(serverLog());
        for (std::string line; std::getline(lines, line);)
            if (line.find(words) != std::string::npos) ++count;
        return count;
    }

    // True while the server's main thread sleeps (a page that starts late).
    bool mainThreadSleeps() const {
        const std::string task =
            "/proc/" + std::to_string(m_server) + "/task/" + std::to_string(m_server) + "/syscall";
        long call = -1;
        return (std::ifstream(task) >> call) && call == SYS_clock_nanosleep;
    }

    // The server's soft limit of open descriptors.
    long openFileLimit() const {
        std::ifstream limits("/proc/" + std::to_string(m_server) + "/limits");
        for (std::string line; std::getline(limits, line);)
            if (line.rfind("Max open files", 0) == 0) return std::stol(line.substr(26));
        return -1;
    }
};

// With the session's limit of 1024 descriptors (the hard limit too, so that the server cannot
// raise it), a process that connects 1100 times and says nothing, after 1100 connections that
// each sent one message and hung up while a page started: the job that ran meanwhile and the
// next one print, the log says that connections were closed at the cap, and the server does not
// spin while nothing prints. With every core busy.
TEST_F(ClientsEndToEnd, AThousandConnectionsLeaveTheJobsTheirDescriptors) {
    constexpr int kConnections = 1100;
    if (!roomFor(kConnections)) GTEST_SKIP() << "this test may not keep 1100 descriptors";
    printersWithLatePages({{"Slow", 6000}});
    startServerWith({"/usr/bin/prlimit", "--nofile=1024:1024", "--"});
    const std::uint32_t server = idOf(serverWindow());
    const fs::path socket = socketOf(server);
    const BusyCores busy;

    const fs::path slow_answer = m_env.path() / "answer-slow";
    int slow = 0;
    ASSERT_NO_FATAL_FAILURE(startSlowJob(slow_answer, slow));

    // Its page is starting: each connection sends one message and hangs up.
    const auto end = std::chrono::steady_clock::now() + 20s;
    EXPECT_EQ(sendFromEach(socket, datagram(kSend, server, 0, 0, 0, 0), kConnections, end),
              kConnections);

    // ...and as many that say nothing and stay.
    Descriptors idle;
    while (idle.size() < static_cast<std::size_t>(kConnections) &&
           std::chrono::steady_clock::now() < end + 20s)
        if (idle.keep(connectTo(socket)) < 0) std::this_thread::sleep_for(1ms);

    const auto status = platform::waitForProgram(slow, 120000);
    EXPECT_TRUE(status && *status == 0) << text(slow_answer) << serverLog();
    const Submitted next = submitAndWait(job("next", "shapes"));
    EXPECT_EQ(next.status, 0) << text(m_env.path() / "answer-next.job") << serverLog();
    EXPECT_EQ(documents("next"), 1u);
    EXPECT_EQ(documents("slow"), 1u);
    EXPECT_GE(linesWith("connections of other processes are open, as many as this process keeps"),
              1u)
        << serverLog();
    EXPECT_EQ(serverLog().find("its folder does not exist"), std::string::npos) << serverLog();

    // Connections wait to be taken: the server takes them, or closes them, without spinning.
    for (int i = 0; i < 20; ++i) idle.keep(connectTo(socket));
    std::this_thread::sleep_for(300ms);
    const long before = cpuTicks();
    std::this_thread::sleep_for(2s);
    const long spent = cpuTicks() - before;
    EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 5) << "ticks in 2 s: " << spent;
}

// While a page starts, 1500 clients each post one request and hang up, as a thousand jobtools
// registering at once do: together they fill what the window keeps waiting, which the log says
// once, blaming none of them for sending too fast; the job and the next one print.
TEST_F(ClientsEndToEnd, AQueueFilledByManyClientsIsSaidOnceAndBlamesNone) {
    constexpr int kClients = 1500;
    printersWithLatePages({{"Slow", 8000}});
    startServerWith({"/usr/bin/env"});
    const std::uint32_t server = idOf(serverWindow());
    const fs::path socket = socketOf(server);
    const UINT control = RegisterWindowMessageA(printing::kControlMessageName);
    ASSERT_NE(control, 0u);

    const fs::path slow_answer = m_env.path() / "answer-slow";
    int slow = 0;
    ASSERT_NO_FATAL_FAILURE(startSlowJob(slow_answer, slow));
    // Its page has started: the window's thread sleeps in it, and takes no message meanwhile.
    ASSERT_TRUE(until(60s, [&] { return mainThreadSleeps(); })) << serverLog();
    const auto request = datagram(kPost, server, control, printing::kControlReport, 0, 0);
    EXPECT_EQ(sendFromEach(socket, request, kClients, std::chrono::steady_clock::now() + 20s),
              kClients);

    const auto status = platform::waitForProgram(slow, 120000);
    EXPECT_TRUE(status && *status == 0) << text(slow_answer) << serverLog();
    const Submitted next = submitAndWait(job("next", "shapes"));
    EXPECT_EQ(next.status, 0) << serverLog();
    EXPECT_EQ(documents("next"), 1u);
    EXPECT_EQ(linesWith("wait for this process's windows, as many as are kept"), 1u) << serverLog();
    EXPECT_EQ(linesWith("sends faster than the window takes its messages"), 0u) << serverLog();
}

// 300 applications submit at once, more than the server takes in the ten seconds jobtool waits
// for a slot that one command holds: while the server takes one command after another, each
// waits for its turn, and every submission answers 0.
TEST_F(ClientsEndToEnd, ThreeHundredSubmittersAtOnceEachHaveTheirTurn) {
    constexpr int kSubmitters = 300;
    startServerWith({"/usr/bin/env"});
    const fs::path model = job("one", "shapes");
    std::vector<int> submitters;
    for (int i = 0; i < kSubmitters; ++i) {
        const fs::path file = m_env.path() / ("one" + std::to_string(i) + ".job");
        fs::copy_file(model, file);
        const auto pid =
            platform::spawnProgram(JOBTOOL_PATH, {"submit", file.string()},
                                   {m_env.path() / ("answer" + std::to_string(i)), false});
        ASSERT_TRUE(pid);
        submitters.push_back(*pid);
    }
    int answered = 0;
    std::string first_other;
    for (int i = 0; i < kSubmitters; ++i) {
        const auto status =
            platform::waitForProgram(submitters[static_cast<std::size_t>(i)], 300000);
        if (status && *status == 0)
            ++answered;
        else if (first_other.empty())
            first_other = text(m_env.path() / ("answer" + std::to_string(i)));
    }
    EXPECT_EQ(answered, kSubmitters) << first_other;
}

// A server started with the session's soft limit runs with the hard one.
TEST_F(ClientsEndToEnd, TheServerTakesTheMostDescriptorsItMay) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max <= 1024)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    startServerWith({"/usr/bin/prlimit", "--nofile=1024:" + std::to_string(limit.rlim_max), "--"});
    EXPECT_EQ(openFileLimit(), static_cast<long>(limit.rlim_max));
}

// While a page starts, one connection floods the window with the largest WM_COPYDATA blocks and
// another with report requests, as fast as the window's socket takes them: the server's memory
// stays where it was, the flooders are refused (their sockets take no more), each is named once
// in the log, and the jobs print. With every core busy.
TEST_F(ClientsEndToEnd, AFloodWhileAPageStartsCostsTheServerNoMemory) {
    printersWithLatePages({{"Slow", 12000}});
    startServerWith({"/usr/bin/env"});
    const std::uint32_t server = idOf(serverWindow());
    const fs::path socket = socketOf(server);
    const UINT control = RegisterWindowMessageA(printing::kControlMessageName);
    ASSERT_NE(control, 0u);
    const BusyCores busy;

    const fs::path slow_answer = m_env.path() / "answer-slow";
    int slow = 0;
    ASSERT_NO_FATAL_FAILURE(startSlowJob(slow_answer, slow));
    // What the job takes as it starts is not the flood's.
    std::this_thread::sleep_for(1s);
    const long before = residentKiB();
    ASSERT_GT(before, 0);

    // Flooded for five seconds, or until the server has taken half a gigabyte more.
    constexpr long kRunaway = 512 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<long> refused{0};
    const auto flood = [&](std::vector<std::uint8_t> message) {
        const int fd = connectTo(socket);
        if (fd < 0) return;
        while (!stop.load()) {
            if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                if (errno != EAGAIN) break;
                ++refused;
                pollfd room{fd, POLLOUT, 0};
                static_cast<void>(::poll(&room, 1, 10));
            }
        }
        ::close(fd);
    };
    std::thread blocks(flood, datagram(kSend, server, kCopyData, 0, 0, kLargestBlock));
    std::thread reports(flood, datagram(kPost, server, control, printing::kControlReport, 0, 0));
    long most = before;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end && most - before < kRunaway) {
        most = std::max(most, residentKiB());
        std::this_thread::sleep_for(20ms);
    }
    stop = true;
    blocks.join();
    reports.join();

    std::printf("the server's memory: %ld KiB before the flood, %ld KiB at most during it\n",
                before, most);
    EXPECT_LT(most - before, 100 * 1024);
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(linesWith("sends faster than the window takes its messages"), 2u) << serverLog();
    const auto status = platform::waitForProgram(slow, 120000);
    EXPECT_TRUE(status && *status == 0) << text(slow_answer) << serverLog();
    const Submitted next = submitAndWait(job("next", "shapes"));
    EXPECT_EQ(next.status, 0) << serverLog();
    EXPECT_EQ(documents("next"), 1u);
}

// A watcher killed with SIGKILL, and 5000 registrations of windows that do not exist: after the
// next job's first records none of them is told anything more. Sockets of this test stand where
// their windows' would be, and count the connections the server makes to them.
TEST_F(ClientsEndToEnd, ListenersThatHaveGoneAreToldNothingMore) {
    constexpr std::uint32_t kMissing = 5000;
    constexpr std::uint32_t kFirstMissing = 0x7E000000;
    startServerWith({"/usr/bin/env"});
    const HWND server = serverWindow();
    const UINT control = RegisterWindowMessageA(printing::kControlMessageName);
    ASSERT_NE(control, 0u);
    const auto sockets = [&] {
        std::set<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(runFolder(), error))
            if (entry.path().filename().string().rfind("wnd.", 0) == 0) found.insert(entry.path());
        return found;
    };
    const std::set<fs::path> before = sockets();
    const fs::path watched = m_env.path() / "watch.jsonl";
    const auto watcher = platform::spawnProgram(JOBTOOL_PATH, {"watch"}, {watched, false});
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(until(60s, [&] { return text(watched).find("\"kind\"") != std::string::npos; }))
        << text(watched) << serverLog();
    std::vector<fs::path> watcher_sockets;
    for (const fs::path& path : sockets())
        if (before.count(path) == 0) watcher_sockets.push_back(path);
    ASSERT_FALSE(watcher_sockets.empty());
    ASSERT_EQ(::kill(*watcher, SIGKILL), 0);
    static_cast<void>(platform::waitForProgram(*watcher, 10000));

    Descriptors listening;
    std::vector<int> missing;
    for (std::uint32_t i = 0; i < kMissing; i += 250)
        missing.push_back(listening.keep(listenAt(socketOf(kFirstMissing + 4 * i))));
    for (std::uint32_t i = 0; i < kMissing; ++i) {
        const auto window = static_cast<LPARAM>(kFirstMissing + 4 * i);
        ASSERT_TRUE(until(30s, [&] {
            return PostMessageA(server, control, printing::kControlAddListener, window) != FALSE;
        }));
    }

    // The first job finds the watcher gone.
    const Submitted first = submitAndWait(job("first", "text"));
    EXPECT_EQ(first.status, 0) << serverLog();
    std::vector<int> watcher_listening;
    for (const fs::path& path : watcher_sockets)
        watcher_listening.push_back(listening.keep(listenAt(path)));

    const Submitted second = submitAndWait(job("second", "text"));
    EXPECT_EQ(second.status, 0) << serverLog();
    std::this_thread::sleep_for(500ms);
    for (std::size_t i = 0; i < watcher_listening.size(); ++i)
        EXPECT_EQ(connectionsTo(watcher_listening[i]), 0) << watcher_sockets[i];
    int told_missing = 0;
    for (const int fd : missing) told_missing += connectionsTo(fd);
    EXPECT_EQ(told_missing, 0);
    EXPECT_TRUE(serverAlive());
}

}  // namespace
