/*
 * Starts a local account server for one test and writes the registry settings that lead the
 * library to it. The constructor makes the certificates, credentials file and tenants file, then
 * launches the server and keeps its pid, port and error text. configure() later stores the same
 * generated user name and password, so client and server agree on them. A failed start shows only
 * through running() and error(), so callers check those before configure() or any request.
 */
#include "account_service.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"

namespace webaccount_test {
namespace {

// Gives lower-case letters only, so the result can stand in the user:password line without a colon
// or line break that would split it.
std::string randomLetters(std::size_t count) {
    std::random_device device;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + device() % 26);
    return text;
}

void setText(HKEY key, const char* name, const std::string& value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                   static_cast<DWORD>(value.size()));
}

}  // namespace

AccountService::AccountService(Identity identity, int slow_ms)
    : m_ca({"create.accounts.test", "*.accounts.test"}, "other.test"),
      m_config("FLARION_CONFIG_DIR", (m_dir.path() / "config").string()),
      m_data("FLARION_DATA_DIR", (m_dir.path() / "data").string()),
      m_user(randomLetters(12)),
      m_password(randomLetters(10)) {
    // Returning here leaves m_port at 0, so running() answers false and error() gives the reason.
    if (!m_ca.ok()) {
        m_error = m_ca.error();
        return;
    }
    // configure() names the same caFile() for each identity, so the certificate picked here alone
    // decides whether the library should accept the server.
    const auto& server = identity == Identity::Good    ? m_ca.good()
                         : identity == Identity::Rogue ? m_ca.rogue()
                                                       : m_ca.other();
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before the server starts and reads them.
    std::ofstream(m_dir.path() / "credentials") << m_user << ':' << m_password << '\n';
    std::ofstream(m_dir.path() / "tenants")
        << "acme\talice\tsecret1\talice@acme.example\tAcme & <Sons>\tAlice\tAble\tpro\n"
        << "zed\tzoe\tzpass\tzoe@zed.example\tZed\tZoe\tZ\tfree\n";

    const std::vector<std::string> argv = {ACCOUNTD,
                                           "--cert",
                                           server.certificate.string(),
                                           "--key",
                                           server.key.string(),
                                           "--credentials",
                                           (m_dir.path() / "credentials").string(),
                                           "--tenants",
                                           (m_dir.path() / "tenants").string(),
                                           "--log",
                                           (m_dir.path() / "accountd.log").string(),
                                           "--slow-ms",
                                           std::to_string(slow_ms)};
    const auto started = testing_support::startPortServer(argv);
    m_pid = started.pid;
    m_port = started.port;
    m_error = started.error;
}

// The destructor body runs before the members are destroyed, so the server is stopped while its
// folder still exists.
AccountService::~AccountService() { stop(); }

void AccountService::stop() { testing_support::stopServer(m_pid); }

// A log that is absent or empty gives an empty string, which tests compare against to show that no
// request arrived.
std::string AccountService::log() const {
    std::ifstream in(m_dir.path() / "accountd.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void AccountService::configure(int port, unsigned timeout_ms) const {
    // This comes before the key is created, so that the writes below go to memory.
    platform::registry::useMemoryStore();
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrane\\WebAccount\\1.0", 0, nullptr, 0,
                    KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    const platform::registry::UniqueKey owner(key);
    setText(key, "AccountCreationHost", "create.accounts.test");
    setText(key, "AccountHostSuffix", ".accounts.test");
    setText(key, "ServiceUserName", m_user);
    setText(key, "ServicePassword", m_password);
    setText(key, "UpgradeAddress", "https://www.accounts.test/upgrade");
    setText(key, "TrustAnchors", m_ca.caFile().string());
    setText(key, "ConnectTo", "127.0.0.1:" + std::to_string(port ? port : m_port));
    // The value is laid out low byte first: 300 is 0x012C and becomes 2C 01 00 00.
    const BYTE timeout[4] = {static_cast<BYTE>(timeout_ms), static_cast<BYTE>(timeout_ms >> 8),
                             static_cast<BYTE>(timeout_ms >> 16),
                             static_cast<BYTE>(timeout_ms >> 24)};
    RegSetValueExA(key, "Timeout", 0, REG_DWORD, timeout, 4);
    HKEY english = nullptr;
    RegCreateKeyExA(key, "EN", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &english, nullptr);
    const platform::registry::UniqueKey english_owner(english);
    setText(english, "ContentPath", WEBACCOUNT_PAGES);
}

}  // namespace webaccount_test
