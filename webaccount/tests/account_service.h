#pragma once
// The account service stand-in for one test: accountd on 127.0.0.1 with a CA, credentials and
// tenants made for this run, and the library's settings (in an in-memory registry) pointing at
// it. Configuration and data folders are private to the test.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "testing/test_ca.h"

namespace webaccount_test {

enum class Identity { Good, Rogue, OtherName };

class AccountService {
public:
    explicit AccountService(Identity identity = Identity::Good, int slow_ms = 10000);
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    bool running() const { return m_port > 0; }
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    const std::string& serviceUser() const { return m_user; }
    const std::string& servicePassword() const { return m_password; }
    const testing_support::TestCa& ca() const { return m_ca; }
    std::filesystem::path folder() const { return m_dir.path(); }
    std::string log() const;

    // Writes the library's settings: service hosts and credentials, the CA, the connect-to
    // address (`port`, default this server's), the time-out and the page folder.
    void configure(int port = 0, unsigned timeout_ms = 20000) const;
    // Stops the server now (its log stays readable).
    void stop();

private:
    testing_support::TempDir m_dir;
    testing_support::TestCa m_ca;
    testing_support::ScopedEnv m_config;
    testing_support::ScopedEnv m_data;
    std::string m_user;
    std::string m_password;
    std::string m_error;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace webaccount_test
