/*
 * Runs a CUPS scheduler of the test's own on a free loopback port, with its configuration, spool
 * and logs in a temporary folder. The constructor writes the configuration, spawns cupsd and waits
 * until its port accepts connections; only then does it set CUPS_SERVER and HOME, and otherwise it
 * leaves the reason in m_error. startIppPrinter starts a printer process in the same way. A
 * process id of -1 means there is nothing to signal, and spawn, waitForPort and stop keep to that.
 */
#include "testing/private_cupsd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

// Binding to port 0 lets the kernel choose, and getsockname tells the choice. The socket is closed
// so that a server can listen there; 0 means failure.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Asks first, then kills after 100 waits of 50 ms, some 5 seconds. Reaping the child and setting
// `pid` to -1 makes a second call do nothing; kill with 0 or -1 would reach a whole group of
// processes.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);  // a scheduler a test stopped takes the signal too
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

PrivateCupsd::PrivateCupsd() {
    namespace fs = std::filesystem;
    const fs::path root = m_dir.path();
    // The scheduler runs its filters and backends as another user: the folders must let it in.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out", "ipp", "home"}) {
        fs::create_directories(root / sub);
        fs::permissions(root / sub, fs::perms::all);
    }
    m_port = freePort();
    {
        // The block closes the stream, so the file is complete before cupsd reads it.
        std::ofstream conf(root / "cupsd.conf");
        conf << "Listen 127.0.0.1:" << m_port << "\n"
             << "ServerName 127.0.0.1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
             // Every request in the access log: tests count what a call asked of the scheduler.
             << "AccessLogLevel all\n"
             << "DefaultAuthType None\nDefaultPolicy open\n"
             << "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
             << "<Policy open>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    }
    {
        std::ofstream files(root / "cups-files.conf");
        files << "FileDevice Yes\n"
              << "ServerRoot " << root.string() << "\n"
              << "RequestRoot " << (root / "spool").string() << "\n"
              << "TempDir " << (root / "spool/tmp").string() << "\n"
              << "CacheDir " << (root / "cache").string() << "\n"
              << "StateDir " << (root / "state").string() << "\n"
              << "ErrorLog " << (root / "log/error_log").string() << "\n"
              << "AccessLog " << (root / "log/access_log").string() << "\n"
              << "PageLog " << (root / "log/page_log").string() << "\n";
    }
    if (::access("/usr/sbin/cupsd", X_OK) != 0) {
        m_error = "cupsd is not installed";
        return;
    }
    // -f keeps cupsd in the foreground, so the spawned process is the scheduler itself and can be
    // signalled and reaped.
    m_cupsd = spawn({"/usr/sbin/cupsd", "-f", "-c", (root / "cupsd.conf").string(), "-s",
                     (root / "cups-files.conf").string()},
                    root / "log/cupsd.out");
    if (!waitForPort(m_port, m_cupsd)) {
        m_error =
            "cupsd did not start: " + command("cat '" + (root / "log/cupsd.out").string() + "' '" +
                                              (root / "log/error_log").string() + "'");
        stop(m_cupsd);
        return;
    }
    m_server.emplace("CUPS_SERVER", server());
    m_home.emplace("HOME", (root / "home").string());
}

PrivateCupsd::~PrivateCupsd() {
    stop(m_ipp);
    stop(m_cupsd);
}

// A stopped scheduler keeps its listening socket, so clients can still connect but get no answer
// until resume.
bool PrivateCupsd::pause() const { return m_cupsd > 0 && ::kill(m_cupsd, SIGSTOP) == 0; }

bool PrivateCupsd::resume() const { return m_cupsd > 0 && ::kill(m_cupsd, SIGCONT) == 0; }

std::optional<std::string> PrivateCupsd::startIppPrinter(const std::string& name) {
    const int port = freePort();
    m_ipp = spawn(
        {"/usr/sbin/ippeveprinter", "-p", std::to_string(port), "-n", "127.0.0.1", "-r", "off",
         "-k", "-2", "-d", ippSpool().string(), "-f", "application/pdf,image/pwg-raster", name},
        m_dir.path() / "log/ippeveprinter.out");
    // stop also ends a printer that runs but never listened; if it had already exited, m_ipp is -1
    // and nothing happens.
    if (!waitForPort(port, m_ipp)) {
        stop(m_ipp);
        return std::nullopt;
    }
    return "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print";
}

// `line` goes to the shell as it is, so callers quote their paths. `status` gets the exit code, or
// -1 after a signal, and stays untouched when the pipe cannot be opened.
std::string PrivateCupsd::command(const std::string& line, int* status) const {
    std::string out;
    const std::string full = "CUPS_SERVER=" + server() + " " + line + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Taken before the calls under test, this is the offset to give requestsSince; a log not there yet
// counts as 0.
std::uintmax_t PrivateCupsd::accessLogSize() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(m_dir.path() / "log" / "access_log", ec);
    return ec ? 0 : size;
}

// Sends a last request, for the printer Marker, and polls the log until its line shows up: the
// lines between `from` and it are the answer. Each try reads again from `from` into a new list, so
// nothing is counted twice.
std::vector<std::string> PrivateCupsd::requestsSince(std::uintmax_t from) const {
    command("ipptool ipp://" + server() + "/printers/Marker get-printer-attributes.test");
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(m_dir.path() / "log" / "access_log");
        in.seekg(static_cast<std::streamoff>(from));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (line.find("/printers/Marker") != std::string::npos) return lines;
            lines.push_back(line);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Not an empty list, which would look as if no request had been made.
    return {"the marker request was never logged"};
}

pid_t PrivateCupsd::spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order: stdout must be open on the log before stderr is made a copy of
    // it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to 200 times 50 ms, some 10 seconds, but gives up at once when the spawn failed or the
// child has exited.
bool PrivateCupsd::waitForPort(int port, pid_t& pid) {
    for (int i = 0; i < 200 && pid > 0; ++i) {
        if (accepts(port)) return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;  // gone: never signal the number again
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace testing_support
