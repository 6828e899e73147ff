/*
 * Sends account requests through the library's public interface to a local TLS server and compares
 * three views of each outcome: the returned result, the status and error bits written through
 * pointers, and the server's log, which tells whether a request arrived at all. A result of 0 is
 * success, kResultRejected a refusal by the server, kResultNoConnection a server that could not be
 * reached, and E_FAIL the other failures. Tests start the server, check that it runs, write the
 * settings and only then create the account object. The form encoder, the subdomain check and the
 * loadable library are tested on their own.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "account_service.h"
#include "http_request.h"
#include "platform/com/module_library.h"
#include "webaccount/error_bits.h"
#include "webaccount/unicode_string_ptr.h"
#include "webaccount/web_account.h"

namespace {

using webaccount::FormEncode;
using webaccount::UnicodeStringPtr;
using webaccount_test::AccountService;
using webaccount_test::Identity;

// The object is given up through DestroyServices() instead of delete. unique_ptr skips the deleter
// for a null pointer, so a failed creation needs no special case.
struct Destroy {
    void operator()(IWebAccount* account) const { account->DestroyServices(); }
};
using Account = std::unique_ptr<IWebAccount, Destroy>;

Account makeAccount() { return Account(CreateWebAccount()); }

TEST(WebAccountLibrary, StartsWhenLoadedAndServesItsExport) {
    auto library = platform::com::ModuleLibrary::load(WEBACCOUNT_LIBRARY);
    ASSERT_TRUE(library) << library.error();
    ASSERT_NE((*library)->symbol("FlarionModuleStart"), nullptr);
    using Create = IWebAccount* (*)();
    // The symbol comes back as a bare address, so the type named here must match the exported
    // function exactly; the compiler cannot check it.
    const auto create = reinterpret_cast<Create>((*library)->symbol("CreateWebAccount"));
    ASSERT_NE(create, nullptr);
    IWebAccount* account = create();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->NoOperation(), 0);
    // Called directly and not through Account, because its result is checked. The pointer must not
    // be used afterwards, and the library, declared earlier, stays loaded until the test ends.
    EXPECT_EQ(account->DestroyServices(), 0);
}

TEST(FormEncode, KeepsOnlyTheSafeBytes) {
    struct Case {
        std::u16string value;
        std::string want;
    };
    // Escapes are made from the UTF-8 bytes, so U+00E9 gives two of them and the surrogate pair of
    // U+1F600 is joined first and gives four. A space becomes %20 and a real plus sign %2B, so the
    // two cannot be confused. The lone surrogate D800 has no UTF-8 form and is sent as U+FFFD,
    // which is EF BF BD.
    const Case cases[] = {
        {u"a b+c%", "a%20b%2Bc%25"},
        {u"\u00e9", "%C3%A9"},
        {u"~", "%7E"},
        {u"!$'()*,-._", "!$'()*,-._"},
        {u"Az09", "Az09"},
        {u"&=?/#", "%26%3D%3F%2F%23"},
        {std::u16string(1, char16_t(0xD800)), "%EF%BF%BD"},
        {u"\U0001F600", "%F0%9F%98%80"},
        {u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(FormEncode(c.value), c.want);
    }
}

TEST(Subdomain, OnlyOneDnsLabelReachesTheNetwork) {
    // A valid subdomain is made of ASCII letters, digits and hyphens, with no hyphen at either
    // end. Dots are refused because the value must stay a single label in front of the configured
    // host suffix.
    const struct {
        const char16_t* subdomain;
        bool valid;
    } cases[] = {
        {u"acme", true}, {u"a-b-9", true}, {u"A", true},    {u"", false},
        {u"-a", false},  {u"a-", false},   {u"a.b", false}, {u"evil.example/x?", false},
        {u"a b", false}, {u"a@b", false},  {u"a:1", false}, {u"\u00e9", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(webaccount::isValidSubdomain(cases[i].subdomain), cases[i].valid);
    }
    // DNS allows at most 63 bytes in one label, so 63 passes and 64 does not.
    EXPECT_TRUE(webaccount::isValidSubdomain(std::u16string(63, u'a')));
    EXPECT_FALSE(webaccount::isValidSubdomain(std::u16string(64, u'a')));

    AccountService service;
    ASSERT_TRUE(service.running()) << service.error();
    service.configure();
    const auto account = makeAccount();
    int32_t status = 0;
    // Joined to the suffix, this value would read evil.example/x?.accounts.test, which names the
    // host evil.example and pushes the suffix into the query. The empty log below shows that the
    // request never reached the server.
    EXPECT_EQ(account->GetAuthKey(u"evil.example/x?", u"alice", u"secret1", &status, nullptr),
              E_FAIL);
    EXPECT_EQ(service.log(), "");
}

// Gives each test its own server, so changed passwords and log lines do not carry over. A failed
// ASSERT in SetUp() keeps the test body from running. The account is declared after the service
// and so is destroyed first, while the server is still up.
class Requests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.running()) << m_service.error();
        m_service.configure();
        m_account = makeAccount();
        ASSERT_TRUE(m_account);
    }

    AccountService m_service;
    Account m_account;
};

TEST_F(Requests, EachEndpointMapsItsStatuses) {
    int32_t status = 0;
    int32_t bits = -1;
    std::u16string text;
    UnicodeStringPtr out(&text);

    // Authentication key: 200, 401, other, 400 without a mask.
    EXPECT_EQ(m_account->GetAuthKey(u"acme", u"alice", u"secret1", &status, &out), 0);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(text, u"key-acme-alice");
    EXPECT_EQ(m_account->GetAuthKey(u"acme", u"alice", u"wrong", &status, &out),
              webaccount::kResultRejected);
    EXPECT_EQ(status, 401);
    EXPECT_EQ(m_account->GetAuthKey(u"boom", u"alice", u"secret1", &status, &out), E_FAIL);
    // The status is handed back even though the call failed, so a caller can tell a server error
    // from a request that got no answer.
    EXPECT_EQ(status, 500);

    // User information arrives as sent.
    EXPECT_EQ(m_account->GetUserInfo(u"acme", u"alice", u"secret1", &status, &out), 0);
    // The company name is stored as Acme & <Sons>; it must come back with its XML escapes intact,
    // since the library passes the document on undecoded.
    EXPECT_NE(text.find(u"<company_name>Acme &amp; &lt;Sons&gt;</company_name>"),
              std::u16string::npos);
    EXPECT_EQ(m_account->GetUserInfo(u"acme", u"bob", u"secret1", &status, &out),
              webaccount::kResultRejected);
    // A 200 whose body is no text is a failure, not an account without details.
    text = u"before";
    EXPECT_EQ(m_account->GetUserInfo(u"binary", u"alice", u"secret1", &status, &out), E_FAIL);
    EXPECT_EQ(status, 200);
    // The earlier text is still there, so this failure left the caller's string alone.
    EXPECT_EQ(text, u"before");

    // Account creation: 200, 400 with a mask, 400 without one, other statuses.
    EXPECT_EQ(m_account->CreateAccount(u"New Co", u"newco", u"nina", u"n1n4pass", u"Nina", u"New",
                                       u"nina@new.example", &status, &bits),
              0);
    // bits started at -1, so 0 here shows that success writes it as well.
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(m_account->CreateAccount(u"Acme", u"acme", u"al", u"longpass", u"A", u"B",
                                       u"not-an-address", &status, &bits),
              webaccount::kResultRejected);
    EXPECT_EQ(status, 400);
    // One answer can report several problems: the subdomain is already taken and the address is
    // malformed, so both bits are set.
    EXPECT_EQ(bits, webaccount::subdomainInUseError | webaccount::emailInvalidError);
    EXPECT_EQ(m_account->CreateAccount(u"X", u"nonnum", u"x", u"xxxx", u"X", u"X", u"x@x.example",
                                       &status, &bits),
              E_FAIL);
    EXPECT_EQ(m_account->CreateAccount(u"X", u"boom", u"x", u"xxxx", u"X", u"X", u"x@x.example",
                                       &status, &bits),
              E_FAIL);

    // Reset: 200, 401.
    EXPECT_EQ(m_account->ResetPassword(u"acme", u"alice", u"alice@acme.example", &status), 0);
    // The account exists, but the address differs from the one stored for it, which is enough for
    // a refusal.
    EXPECT_EQ(m_account->ResetPassword(u"acme", u"alice", u"other@acme.example", &status),
              webaccount::kResultRejected);

    // Update: 400 with a mask, 401, 200; the new password then works.
    EXPECT_EQ(m_account->UpdatePassword(u"acme", u"alice", u"secret1", u"x", &status, &bits),
              webaccount::kResultRejected);
    EXPECT_EQ(bits, webaccount::passwordInvalidError);
    EXPECT_EQ(m_account->UpdatePassword(u"acme", u"alice", u"wrong", u"secret2", &status, &bits),
              webaccount::kResultRejected);
    // The call before left passwordInvalidError in bits, so 0 shows that a 401 clears the old
    // mask.
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(m_account->UpdatePassword(u"acme", u"alice", u"secret1", u"secret2", &status, &bits),
              0);
    // Passing no text pointer is allowed when only the result and status matter.
    EXPECT_EQ(m_account->GetAuthKey(u"acme", u"alice", u"secret2", &status, nullptr), 0);

    // Language: 200, 400 with a mask, 400 "oops".
    EXPECT_EQ(m_account->SetServerLanguage(u"zed", u"zoe", u"zpass", u"DE", &status, &bits), 0);
    EXPECT_EQ(m_account->SetServerLanguage(u"zed", u"zoe", u"zpass", u"DEU", &status, &bits),
              webaccount::kResultRejected);
    EXPECT_EQ(bits, webaccount::backEndError);
    EXPECT_EQ(m_account->SetServerLanguage(u"nonnum", u"zoe", u"zpass", u"DE", &status, &bits),
              E_FAIL);

    // The log names fields, never their values, and every request was HTTP/1.0 with the
    // credentials (none was refused with 403 or 415).
    const auto log = m_service.log();
    // Both passwords used for alice, secret1 and secret2, contain this word, so one search covers
    // them.
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("status=403"), std::string::npos);
    EXPECT_EQ(log.find("status=415"), std::string::npos);
    // Account creation goes to the configured creation host, not to a host built from the new
    // subdomain. The line also fixes the order of the form fields.
    EXPECT_NE(log.find("POST /client/create host=create.accounts.test version=HTTP/1.0 "
                       "fields=company_name,subdomain,username,password,first_name,last_name,"
                       "email status=200"),
              std::string::npos);
}

TEST_F(Requests, NullArgumentsSendNothing) {
    int32_t status = 0;
    int32_t bits = 0;
    EXPECT_EQ(m_account->CreateAccount(u"c", u"s", u"u", u"p", u"f", u"l", nullptr, &status, &bits),
              E_FAIL);
    EXPECT_EQ(m_account->GetAuthKey(u"acme", nullptr, u"p", &status, nullptr), E_FAIL);
    // The status pointer is required, unlike the text pointer, which other tests leave null in
    // calls that succeed.
    EXPECT_EQ(m_account->GetAuthKey(u"acme", u"alice", u"secret1", nullptr, nullptr), E_FAIL);
    EXPECT_EQ(m_account->ResetPassword(u"acme", u"alice", nullptr, &status), E_FAIL);
    EXPECT_EQ(m_account->UpdatePassword(u"acme", u"alice", u"a", u"b", &status, nullptr), E_FAIL);
    EXPECT_EQ(m_service.log(), "");
}

TEST_F(Requests, PendingLanguageGoesWithTheNextKey) {
    auto* account = m_account.get();
    int32_t status = 0;
    // SetLanguage() takes no subdomain or login, so it can only keep the choice. The next
    // GetAuthKey() supplies these, and the language request then goes to that account's host.
    EXPECT_EQ(account->SetLanguage(u"EN"), 0);
    EXPECT_EQ(account->SetLanguage(u"EN"), 0);  // still pending: it was never sent
    EXPECT_EQ(account->GetAuthKey(u"zed", u"zoe", u"zpass", &status, nullptr), 0);
    EXPECT_NE(m_service.log().find("/capi/set_language host=zed.accounts.test"), std::string::npos);

    // Sent once: a second key request sends no language.
    EXPECT_EQ(account->GetAuthKey(u"zed", u"zoe", u"zpass", &status, nullptr), 0);
    const auto log = m_service.log();
    // The inner search finds the first entry and the outer one starts just past it, so only a
    // second entry could match. This relies on the check above having found one: npos + 1 would
    // wrap to 0 and search from the start.
    EXPECT_EQ(log.find("/capi/set_language", log.find("/capi/set_language") + 1),
              std::string::npos);
}

TEST(RequestFailures, UntrustedServersAndPlainHttpFail) {
    for (const auto identity : {Identity::Rogue, Identity::OtherName}) {
        AccountService service(identity);
        ASSERT_TRUE(service.running()) << service.error();
        service.configure();
        const auto account = makeAccount();
        int32_t status = 0;
        EXPECT_EQ(account->GetAuthKey(u"acme", u"alice", u"secret1", &status, nullptr), E_FAIL);
        EXPECT_EQ(service.log(), "");  // no request got through the handshake
    }

    AccountService service;
    ASSERT_TRUE(service.running()) << service.error();
    // This server would answer the key request correctly over plain HTTP, so the call can only
    // fail because the library insists on TLS.
    httplib::Server plain;
    plain.Post("/authenticate/key", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("plain-key", "text/plain");
    });
    // Binding before the thread starts makes the port known at once. The loop then waits until the
    // server is listening, so that neither the request nor stop() comes too early.
    const int port = plain.bind_to_any_port("127.0.0.1");
    std::thread listener([&plain] { plain.listen_after_bind(); });
    while (!plain.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    service.configure(port);
    const auto account = makeAccount();
    int32_t status = 0;
    std::u16string key;
    UnicodeStringPtr out(&key);
    EXPECT_EQ(account->GetAuthKey(u"acme", u"alice", u"secret1", &status, &out), E_FAIL);
    EXPECT_EQ(key, u"");
    // The listener returns only after stop(), so the order matters. Use EXPECT and not ASSERT
    // between starting the thread and joining it: an early return would destroy a joinable thread,
    // which ends the process.
    plain.stop();
    listener.join();
}

TEST(RequestFailures, ClosedPortIsNoConnectionAndSilenceIsFailure) {
    AccountService service(Identity::Good, 8000);
    ASSERT_TRUE(service.running()) << service.error();
    const int closed_port = testing_support::closedLoopbackPort();
    service.configure(closed_port);
    int32_t status = 0;
    EXPECT_EQ(makeAccount()->GetAuthKey(u"acme", u"alice", u"secret1", &status, nullptr),
              webaccount::kResultNoConnection);

    // Port 0 selects the service's own port again, now with a time-out of 300 ms against a server
    // delay of 8000 ms.
    service.configure(0, 300);
    const auto account = makeAccount();
    // Linux lists one directory per thread of the process here, so the number of entries is the
    // number of threads.
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    // Counted after the account is created, so that threads the object may keep for itself are
    // part of the baseline.
    const auto threads_before = threads();
    // The four-second limit below lies far above the 300 ms time-out, which leaves room for a busy
    // machine, and well under the server's delay, so waiting for the answer would fail the test.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(account->GetAuthKey(u"slow", u"alice", u"secret1", &status, nullptr), E_FAIL);
    // The server answers after eight seconds; the call gave up long before, and its worker is
    // gone with it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(threads(), threads_before);
}

TEST_F(Requests, CurlSendsTheSameFormAndGetsTheSameAnswer) {
    const auto output = m_service.folder() / "curl.out";
    // An independent client checks that the server accepts this exact form. The empty host and
    // port in --connect-to match any target, so curl connects to the local port while the
    // certificate is still checked against acme.accounts.test.
    const bool ran = testing_support::runProgram(
        {"curl", "--silent", "--show-error", "--http1.0", "--cacert",
         m_service.ca().caFile().string(), "--connect-to",
         "::127.0.0.1:" + std::to_string(m_service.port()), "--user",
         m_service.serviceUser() + ":" + m_service.servicePassword(), "-H",
         "Content-Type: application/x-www-form-urlencoded; charset=UTF-8", "-H",
         "Veltrane-API-Version: 2", "--data-raw", "username=alice&password=secret1", "--output",
         output.string(), "https://acme.accounts.test/authenticate/key"},
        m_service.folder() / "curl.log");
    ASSERT_TRUE(ran);
    std::ifstream in(output);
    std::stringstream body;
    body << in.rdbuf();
    EXPECT_EQ(body.str(), "key-acme-alice");

    std::u16string key;
    UnicodeStringPtr out(&key);
    int32_t status = 0;
    EXPECT_EQ(m_account->GetAuthKey(u"acme", u"alice", u"secret1", &status, &out), 0);
    EXPECT_EQ(key, u"key-acme-alice");
}

}  // namespace
