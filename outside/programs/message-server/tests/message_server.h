#pragma once
// The message server stand-in for one test: msgserver on 127.0.0.1 with a CA and a certificate
// for 127.0.0.1 made for this run, serving a scenario folder that the test fills.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "testing/test_ca.h"

namespace message_server_test {

enum class Identity { Good, Rogue, OtherName };

class MessageServer {
public:
    explicit MessageServer(Identity identity = Identity::Good);
    ~MessageServer();
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    // Starts msgserver; false (with error()) when it does not come up.
    bool start();
    // Stops the server now (its log stays readable).
    void stop();

    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    const testing_support::TestCa& ca() const { return m_ca; }
    std::filesystem::path scenario() const { return m_dir.path() / "scenario"; }
    std::filesystem::path logFolder() const { return m_dir.path() / "log"; }
    // The request log, one line per request.
    std::string log() const;
    // The body of the n-th POST (from 1), byte for byte.
    std::string request(int number) const;

private:
    testing_support::TempDir m_dir;
    testing_support::TestCa m_ca;
    Identity m_identity;
    std::string m_error;
    pid_t m_pid = -1;
    int m_port = 0;
};

// The text of a file ("" when it cannot be read).
std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace message_server_test
