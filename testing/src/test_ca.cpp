/*
 * Makes short-lived certificate authorities and server certificates with the openssl program, and
 * starts and stops servers that print their port. TestCa's constructor makes the authorities
 * before issuing from them, since issuing reads their keys and certificates from disk, and stops
 * at the first failure. runProgram waits for its command to end, while startPortServer returns
 * with the server still running, for the caller to end with stopServer.
 */
#include "testing/test_ca.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>

extern char** environ;

namespace testing_support {

// Output is appended to log, or dropped if log is empty. Only a normal exit with status 0 gives
// true; a failed start or death by a signal gives false. argv must not be empty, since its first
// entry is the program looked up in PATH.
bool runProgram(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string out = log.empty() ? std::string("/dev/null") : log.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they were added, so this must follow the open of descriptor 1
    // for standard error to reach the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The address leaves the port at 0, so the kernel picks a free one. Nothing listens on it once the
// socket is closed, but nothing reserves it either. 0 means that no port could be found.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool TestCa::run(const std::vector<std::string>& argv) {
    if (runProgram(argv, m_dir.path() / "openssl.log")) return true;
    // The message names the openssl subcommand, so argv needs at least two entries.
    m_error =
        "openssl failed: " + argv[1] + " (see " + (m_dir.path() / "openssl.log").string() + ")";
    return false;
}

// Leaves a self-signed stem.pem and its stem.key in the directory. -nodes keeps the key
// unencrypted, so openssl doesn't stop to ask for a passphrase.
bool TestCa::makeCa(const std::string& stem, const std::string& subject) {
    const auto base = (m_dir.path() / stem).string();
    return run({"openssl",
                "req",
                "-x509",
                "-newkey",
                "ec",
                "-pkeyopt",
                "ec_paramgen_curve:P-256",
                "-nodes",
                "-keyout",
                base + ".key",
                "-out",
                base + ".pem",
                "-days",
                "2",
                "-subj",
                subject,
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"});
}

// names must not be empty, as its first entry also becomes the common name. ca_stem must already
// have been through makeCa.
bool TestCa::issue(const std::string& ca_stem, const std::string& stem,
                   const std::vector<std::string>& names, ServerIdentity& out) {
    const auto base = (m_dir.path() / stem).string();
    const auto ca = (m_dir.path() / ca_stem).string();
    std::string san = "subjectAltName=";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A dotted IPv4 address is named as an address, everything else as a DNS name.
        in_addr address{};
        const bool ip = inet_pton(AF_INET, names[i].c_str(), &address) == 1;
        san += std::string(i ? "," : "") + (ip ? "IP:" : "DNS:") + names[i];
    }
    {
        // The block around this stream closes it, so the extensions are on disk before openssl
        // reads them.
        std::ofstream ext(base + ".ext");
        ext << san << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    }
    // Both paths are filled in before openssl runs, so they don't show that the files exist; the
    // return value does.
    out.certificate = base + ".pem";
    out.key = base + ".key";
    return run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-nodes", "-keyout", base + ".key", "-out", base + ".csr", "-subj",
                "/CN=" + names.front()}) &&
           run({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", ca + ".pem", "-CAkey",
                ca + ".key", "-CAcreateserial", "-out", base + ".pem", "-days", "2", "-extfile",
                base + ".ext"});
}

TestCa::TestCa(const std::vector<std::string>& names, const std::string& other_name) {
    m_ca = m_dir.path() / "ca.pem";
    // The two authorities share a subject but not a key: the rogue certificate names the expected
    // issuer, yet its signature doesn't verify against ca.pem. The third certificate is signed by
    // the real authority, but for other_name.
    m_ok = makeCa("ca", "/CN=Flarion Test CA") && makeCa("rogue-ca", "/CN=Flarion Test CA") &&
           issue("ca", "good", names, m_good) && issue("rogue-ca", "rogue", names, m_rogue) &&
           issue("ca", "other", {other_name}, m_other);
}

StartedServer startPortServer(const std::vector<std::string>& argv) {
    StartedServer started;
    int output[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the server; the duplicate made as its
    // standard output doesn't carry the flag.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        started.error = "no pipe";
        return started;
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const int spawned = posix_spawn(&started.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        started.pid = -1;
        ::close(output[0]);
        started.error = argv[0] + " not started";
        return started;
    }
    // The parent's write end is closed by now, so a server that exits without printing ends the
    // loop with end of file. One that stays silent but alive blocks it.
    std::string line;
    char c = 0;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(output[0]);
    // The line "port 4433" gives 4433. If the line doesn't match, pid stays set, so the caller
    // still has to stop the server.
    if (std::sscanf(line.c_str(), "port %d", &started.port) != 1) {
        started.port = 0;
        started.error = argv[0] + " printed no port: " + line;
    }
    return started;
}

void stopServer(pid_t& pid) {
    // kill takes 0 and negative values as process groups or as all processes, so they mean no
    // server here. The -1 stored at the end makes a second call do nothing.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace testing_support
