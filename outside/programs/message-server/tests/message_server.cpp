/*
 * Runs the msgserver program as a child process for tests and reads back what it recorded. The
 * constructor makes the scenario folder, which a test can fill with writeText; start() then
 * launches the server with the certificate of the chosen identity and learns its port, which url()
 * needs. log() and request() read the files the server writes in its log folder.
 */
#include "message_server.h"

#include <fstream>
#include <sstream>

namespace message_server_test {

MessageServer::MessageServer(Identity identity)
    : m_ca({"127.0.0.1"}, "other.test"), m_identity(identity) {
    // Made here because writeText creates no folders.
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
    auto started = testing_support::startPortServer(
        {MSGSERVER, "--scenario", scenario().string(), "--cert", server.certificate.string(),
         "--key", server.key.string(), "--log", logFolder().string()});
    m_pid = started.pid;
    m_port = started.port;
    m_error = started.error;
    // A port of 0 or less means the start failed; m_error then holds what startPortServer
    // reported.
    return m_port > 0;
}

void MessageServer::stop() { testing_support::stopServer(m_pid); }

std::string MessageServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string MessageServer::log() const { return readText(logFolder() / "requests.log"); }

std::string MessageServer::request(int number) const {
    return readText(logFolder() / ("request-" + std::to_string(number) + ".xml"));
}

std::string readText(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace message_server_test
