/*
 * Runs the msgserver program as a child process for tests and gives access to what it logged. The
 * constructor creates the scenario folder; start() then picks a certificate by identity, spawns
 * the server and waits for the line that names its port. url() needs that port, so it is of use
 * after start() has succeeded. The log and the numbered requests are read from files in the log
 * folder. stop() ends the child and waits for it, and the destructor calls it too.
 */
#include "message_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace message_server_test {

MessageServer::MessageServer(Identity identity)
    : m_ca({"127.0.0.1"}, "other.test"), m_identity(identity) {
    std::filesystem::create_directories(scenario());
}

MessageServer::~MessageServer() { stop(); }

bool MessageServer::start() {
    if (!m_ca.ok()) {
        m_error = m_ca.error();
        return false;
    }
    const auto& server = m_identity == Identity::Good    ? m_ca.good()
                         : m_identity == Identity::Rogue ? m_ca.rogue()
                                                         : m_ca.other();
    int output[2];
    // Both ends close themselves in the child; the copy that adddup2 makes on descriptor 1 doesn't
    // inherit that flag and stays open as its standard output.
    if (::pipe2(output, O_CLOEXEC) != 0) return false;
    const std::vector<std::string> argv = {MSGSERVER,
                                           "--scenario",
                                           scenario().string(),
                                           "--cert",
                                           server.certificate.string(),
                                           "--key",
                                           server.key.string(),
                                           "--log",
                                           logFolder().string()};
    // These pointers lead into the strings of argv, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const int spawned = posix_spawn(&m_pid, MSGSERVER, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        m_pid = -1;
        ::close(output[0]);
        m_error = "msgserver not started";
        return false;
    }
    // Blocks until a newline or the end of the output. The parent's copy of the write end is
    // closed by now, so a child that exits without a word ends the loop.
    std::string line;
    char c = 0;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(output[0]);
    if (std::sscanf(line.c_str(), "port %d", &m_port) != 1) {
        m_port = 0;
        m_error = "msgserver printed no port: " + line;
        return false;
    }
    return true;
}

void MessageServer::stop() {
    // Makes repeated calls harmless and guards kill, for which 0 and -1 would mean whole groups of
    // processes.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string MessageServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string MessageServer::log() const { return readText(logFolder() / "requests.log"); }

std::string MessageServer::request(int number) const {
    return readText(logFolder() / ("request-" + std::to_string(number) + ".xml"));
}

// A file that is missing gives an empty string, not an error.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace message_server_test
