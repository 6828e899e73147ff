#pragma once
// Certificates minted per test run with the openssl program: a CA, a server certificate from it
// for chosen names, a rogue CA that issues a certificate for the same names, and a certificate
// from the real CA for another name. Nothing is reused between runs.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace testing_support {

struct ServerIdentity {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM
};

class TestCa {
public:
    // `names`: DNS names (wildcards allowed) or IPv4 addresses of the good server certificate;
    // `other_name`: the name of the real CA's certificate for a host that is not asked for.
    TestCa(const std::vector<std::string>& names, const std::string& other_name);
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    const std::filesystem::path& caFile() const { return m_ca; }
    const ServerIdentity& good() const { return m_good; }
    const ServerIdentity& rogue() const { return m_rogue; }
    const ServerIdentity& other() const { return m_other; }
    const std::filesystem::path& folder() const { return m_dir.path(); }

private:
    bool run(const std::vector<std::string>& argv);
    bool makeCa(const std::string& stem, const std::string& subject);
    bool issue(const std::string& ca_stem, const std::string& stem,
               const std::vector<std::string>& names, ServerIdentity& out);

    TempDir m_dir;
    bool m_ok = false;
    std::string m_error;
    std::filesystem::path m_ca;
    ServerIdentity m_good, m_rogue, m_other;
};

// Runs `argv` (argv[0] looked up in PATH, no shell) with standard output and error appended to
// `log` (or dropped when empty); true when it exits with 0.
bool runProgram(const std::vector<std::string>& argv, const std::filesystem::path& log = {});

// A stand-in server started by a test: its process and the port it printed.
struct StartedServer {
    pid_t pid = -1;
    int port = 0;
    std::string error;  // why it did not start
};

// Starts `argv` (argv[0] a path, no shell) with its standard output on a pipe and reads the
// first line, which must be "port N".
StartedServer startPortServer(const std::vector<std::string>& argv);
// Ends a server started above (SIGTERM) and waits for it; sets `pid` to -1.
void stopServer(pid_t& pid);

// A port of 127.0.0.1 that nothing listens on: bound once by the system's choice, then closed.
int closedLoopbackPort();

}  // namespace testing_support
