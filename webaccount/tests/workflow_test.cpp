/*
 * Runs sign-in, account management and address opening against a test service, with scripted
 * actions standing in for the person at each dialog page. A test queues its action lists first,
 * because the pages run inside the call under test, then checks the status, the pages shown and
 * what was saved or returned. The fixture gives each test its own service, account object and URL
 * opener, and takes back the overrides that would otherwise reach the next test.
 */
#include "workflow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "account_service.h"
#include "dialog.h"
#include "platform/base/text.h"
#include "platform/html/driver.h"
#include "platform/net/http.h"
#include "platform/window/cursor.h"
#include "testing/temp_dir.h"
#include "webaccount/unicode_string_ptr.h"
#include "webaccount/web_account.h"

namespace {

using platform::html::HtmlBrowser;
using platform::html::ScriptValue;
using webaccount::UnicodeStringPtr;
using webaccount::VWADialog;
using webaccount_test::AccountService;

// Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string fileName(const std::string& url) { return url.substr(url.rfind('/') + 1); }

// Acts on each page as the person and the page's script would: one list of actions per page
// shown, run when the page completes. Records every page shown.
class PageDriver : public platform::html::PageDriver {
public:
    using Action = std::function<void(HtmlBrowser&)>;
    // Each call covers one page, in the order the pages appear. A page that needs no action but
    // has scripted pages after it still needs its own list, or the later lists shift forward by
    // one.
    void then(std::vector<Action> actions) { m_pages.push_back(std::move(actions)); }
    // The page is recorded before the queue is checked, so pages shows unscripted pages too. These
    // get no action at all.
    void documentComplete(HtmlBrowser& browser) override {
        pages.push_back(fileName(browser.LocationURL()));
        if (m_pages.empty()) return;
        // The list leaves the queue before it runs, so if an action makes another page complete,
        // that page takes the next list and not this one again.
        const auto actions = std::move(m_pages.front());
        m_pages.pop_front();
        for (const auto& action : actions) action(browser);
    }
    std::vector<std::string> pages;

private:
    std::deque<std::vector<Action>> m_pages;
};

// Sets the page values and submits, as the pages' script does.
PageDriver::Action submit(std::map<std::u16string, std::u16string> values) {
    // The map is captured by copy because the action runs long after submit has returned. It is
    // walked in name order, not in the order a test writes it: "submit" is sent before "username".
    // A failed ASSERT leaves this lambda alone, so the click is skipped but later actions of the
    // page still run.
    return [values](HtmlBrowser& browser) {
        for (const auto& [name, value] : values) {
            ASSERT_EQ(platform::html::callExternal(browser, "SetParam", {name, value}), S_OK)
                << "page without window.external";
        }
        ASSERT_TRUE(platform::html::click(browser, "ButtonClose"));
    };
}

PageDriver::Action expectValue(std::u16string name, std::u16string want) {
    return [name, want](HtmlBrowser& browser) {
        ScriptValue value;
        ASSERT_EQ(platform::html::callExternal(browser, "GetParam", {name}, &value), S_OK);
        EXPECT_EQ(value, ScriptValue(want)) << "page value of length " << name.size();
    };
}

class Workflow : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but not TearDown, which is why m_account starts as
    // null and is checked there. The driver is registered for this thread, so dialogs have to run
    // on it.
    void SetUp() override {
        ASSERT_TRUE(m_service.running()) << m_service.error();
        m_service.configure();
        platform::net::setNetworkConnectedForTests(true);
        webaccount::resetTransientPasswordForTests();
        m_driver = std::make_shared<PageDriver>();
        platform::html::setThreadPageDriver(m_driver);
        m_account = CreateWebAccount();
        const auto opener = m_service.folder() / "opener.sh";
        // The script writes its first argument to a temporary name and then renames it, so
        // opened() cannot see the file half written. printf adds no newline, which lets tests
        // compare the address exactly. The stream is a temporary and closes at the end of the
        // statement, before the script is made executable and used. The folder path sits in single
        // quotes and must not contain one.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '"
                              << (m_service.folder() / "opened").string() << ".tmp' && mv '"
                              << (m_service.folder() / "opened").string() << ".tmp' '"
                              << (m_service.folder() / "opened").string() << "'\n";
        ::chmod(opener.c_str(), 0700);
        m_opener =
            std::make_unique<testing_support::ScopedEnv>("FLARION_URL_OPENER", opener.string());
    }
    // These overrides live outside the fixture, so they are taken back here. nullopt drops the
    // forced connection state, where false would force "not connected" on later tests.
    void TearDown() override {
        if (m_account) m_account->DestroyServices();
        platform::html::setThreadPageDriver(nullptr);
        platform::net::setNetworkConnectedForTests(std::nullopt);
        webaccount::resetTransientPasswordForTests();
    }

    // A null argument leaves that setting untouched, which is how a test starts with a user name
    // but no password.
    void save(const char16_t* subdomain, const char16_t* user, const char16_t* password) {
        if (subdomain) {
            ASSERT_EQ(m_account->SetProtectedSetting(u"Subdomain", subdomain), 0);
        }
        if (user) {
            ASSERT_EQ(m_account->SetProtectedSetting(u"Username", user), 0);
        }
        if (password) {
            ASSERT_EQ(m_account->SetProtectedSetting(u"Password", password), 0);
        }
    }
    std::u16string saved(const char16_t* name) {
        char16_t buffer[128] = {};
        return m_account->GetProtectedSetting(name, buffer, sizeof buffer) == 0 ? buffer
                                                                                : u"<none>";
    }
    // Results land in m_out in the order subdomain, user name, password, key.
    int32_t signIn() {
        UnicodeStringPtr out[4] = {UnicodeStringPtr(&m_out[0]), UnicodeStringPtr(&m_out[1]),
                                   UnicodeStringPtr(&m_out[2]), UnicodeStringPtr(&m_out[3])};
        return m_account->SignIn(&out[0], &out[1], &out[2], &out[3], nullptr);
    }
    // The opener may finish after the call that started it, so this waits for its file, at most
    // 250 × 20 ms = 5 seconds. If nothing was opened the result is an empty string. The file is
    // not removed afterwards, so a second address opened in the same test could be read as the
    // first.
    std::string opened() {
        const auto file = m_service.folder() / "opened";
        for (int i = 0; i < 250 && !std::filesystem::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared first and so destroyed last: the opener script lives in this object's folder.
    AccountService m_service;
    std::shared_ptr<PageDriver> m_driver;
    IWebAccount* m_account = nullptr;
    std::u16string m_out[4];
    std::unique_ptr<testing_support::ScopedEnv> m_opener;
};

TEST_F(Workflow, SavedCredentialsSignInWithoutAPage) {
    save(u"acme", u"alice", u"secret1");
    EXPECT_EQ(signIn(), 0);
    EXPECT_TRUE(m_driver->pages.empty());
    EXPECT_EQ(m_out[0], u"acme");
    EXPECT_EQ(m_out[1], u"alice");
    EXPECT_EQ(m_out[2], u"secret1");
    EXPECT_EQ(m_out[3], u"key-acme-alice");
}

// No list is queued, so the page submits nothing and sign-in ends after it.
TEST_F(Workflow, NothingSavedAsksForAnAccountAndClosingFails) {
    EXPECT_EQ(signIn(), E_FAIL);
    EXPECT_EQ(m_driver->pages, std::vector<std::string>{"need_account.htm"});
}

// The credentials would be enough to sign in, so this shows that the connection is checked before
// they are used.
TEST_F(Workflow, NoConnectionShowsTheNotConnectedPage) {
    platform::net::setNetworkConnectedForTests(false);
    save(u"acme", u"alice", u"secret1");
    EXPECT_EQ(signIn(), E_FAIL);
    EXPECT_EQ(m_driver->pages, std::vector<std::string>{"not_connected.htm"});
}

TEST_F(Workflow, UncheckedRememberKeepsThePasswordOutOfTheFileButReturnsIt) {
    m_driver->then({submit({{u"submit", u"login"}})});
    m_driver->then({submit({{u"subdomain", u"acme"},
                            {u"username", u"alice"},
                            {u"password", u"secret1"},
                            {u"rememberPassword", u"false"},
                            {u"submit", u"true"}})});
    // Filled from inside the completed page, since the cursor after signIn() returns would say
    // nothing about what the person saw.
    HCURSOR cursor = nullptr;
    m_driver->then({expectValue(u"companyName", u"Acme & <Sons>"),
                    [&cursor](HtmlBrowser&) { cursor = GetCursor(); }});
    EXPECT_EQ(signIn(), 0);
    // The wait cursor of the service calls is gone by the time their page shows.
    EXPECT_EQ(cursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(m_driver->pages,
              (std::vector<std::string>{"need_account.htm", "login.htm", "login_complete.htm"}));
    EXPECT_EQ(m_out[2], u"secret1");
    EXPECT_EQ(saved(u"Subdomain"), u"acme");
    EXPECT_EQ(saved(u"Username"), u"alice");
    EXPECT_EQ(saved(u"Password"), u"<none>");
}

TEST_F(Workflow, RejectedPasswordReturnsToTheLoginPage) {
    // With no password saved, sign-in has to show the login page, already filled with the saved
    // user name. The second page gets a check but no submit, which ends the sign-in with E_FAIL.
    save(u"acme", u"alice", nullptr);
    m_driver->then({expectValue(u"username", u"alice"),
                    submit({{u"password", u"wrong"}, {u"submit", u"true"}})});
    m_driver->then({expectValue(u"credentialsInvalid", u"true")});
    EXPECT_EQ(signIn(), E_FAIL);
    EXPECT_EQ(m_driver->pages, (std::vector<std::string>{"login.htm", "login.htm"}));
}

TEST_F(Workflow, ConfirmationMismatchShowsTheFormAgain) {
    m_driver->then({submit({{u"submit", u"createAccount"}})});
    m_driver->then({submit({{u"companyName", u"N"},
                            {u"subdomain", u"newco"},
                            {u"username", u"nina"},
                            {u"password", u"one1"},
                            {u"passwordConfirm", u"two2"},
                            {u"firstName", u"N"},
                            {u"lastName", u"N"},
                            {u"email", u"n@new.example"},
                            {u"submit", u"true"}})});
    m_driver->then({expectValue(u"firstTime", u"false")});
    EXPECT_EQ(signIn(), E_FAIL);
    EXPECT_EQ(m_driver->pages, (std::vector<std::string>{"need_account.htm", "create_account.htm",
                                                         "create_account.htm"}));
    // The two passwords differ, so the form comes back before any create request reaches the
    // service.
    EXPECT_EQ(m_service.log().find("/client/create"), std::string::npos);
}

TEST_F(Workflow, ServiceFailureShowsCommunicationProblems) {
    // Complete saved credentials do not sign in here: login.htm appears first, and submitting the
    // same values there leads to the failure page.
    save(u"boom", u"alice", u"secret1");
    m_driver->then({submit({{u"subdomain", u"boom"},
                            {u"username", u"alice"},
                            {u"password", u"secret1"},
                            {u"submit", u"true"}})});
    EXPECT_EQ(signIn(), E_FAIL);
    EXPECT_EQ(m_driver->pages,
              (std::vector<std::string>{"login.htm", "communication_problems.htm"}));
}

TEST_F(Workflow, ManageAccountUpdatesThePassword) {
    save(u"acme", u"alice", u"secret1");
    m_driver->then({expectValue(u"planId", u"pro"),
                    submit({{u"rememberPassword", u"true"}, {u"submit", u"passwordUpdate"}})});
    m_driver->then({submit({{u"password", u"secret1"},
                            {u"newPassword", u"secret9"},
                            {u"newPasswordConfirm", u"secret9"},
                            {u"rememberPassword", u"true"},
                            {u"submit", u"true"}})});
    m_driver->then({submit({{u"rememberPassword", u"true"}})});  // closes "password updated"
    m_driver->then({submit({{u"rememberPassword", u"true"}, {u"submit", u"true"}})});
    EXPECT_EQ(m_account->ManageAccount(nullptr), 0);
    EXPECT_EQ(m_driver->pages,
              (std::vector<std::string>{"manage_account.htm", "password_update.htm",
                                        "password_updated.htm", "manage_account.htm"}));
    EXPECT_EQ(saved(u"Password"), u"secret9");
    int32_t status = 0;
    // The saved setting shows the local half of the change. Getting a key with the new password
    // shows that the service took it as well.
    EXPECT_EQ(m_account->GetAuthKey(u"acme", u"alice", u"secret9", &status, nullptr), 0);
}

TEST_F(Workflow, UpgradeOpensTheConfiguredAddress) {
    save(u"acme", u"alice", u"secret1");
    // The page sends just the choice "upgradeAccount"; the address checked below is not among its
    // values.
    m_driver->then({submit({{u"rememberPassword", u"true"}, {u"submit", u"upgradeAccount"}})});
    EXPECT_EQ(m_account->ManageAccount(nullptr), 0);
    EXPECT_EQ(opened(), "https://www.accounts.test/upgrade");
}

TEST_F(Workflow, ServicePageGetsTheSubdomainAndKey) {
    save(u"acme", u"alice", u"secret1");
    // The sign-in comes first (its key request reaches the service), then the address check.
    EXPECT_EQ(m_account->OpenServicePage(u"https://www.accounts.test/home", nullptr), E_FAIL);
    EXPECT_NE(m_service.log().find("/authenticate/key"), std::string::npos) << m_service.log();
    // An address the browser cannot be given is not reported as opened.
    EXPECT_EQ(m_account->OpenServicePage(u"https://%SUBDOMAIN%.accounts.test/a b", nullptr),
              E_FAIL);
    // The placeholder becomes the signed-in subdomain, and as the address already has a query, the
    // key is joined with "&": "/p?x=1" turns into "/p?x=1&authkey=key-acme-alice".
    EXPECT_EQ(m_account->OpenServicePage(u"https://%SUBDOMAIN%.accounts.test/p?x=1", nullptr), 0);
    EXPECT_EQ(opened(), "https://acme.accounts.test/p?x=1&authkey=key-acme-alice");
}

TEST_F(Workflow, OnlyContentPagesLoadAndGetTheExternalObject) {
    // A page that links elsewhere: file links are cancelled, web links go to the user's browser.
    m_driver->then({[](HtmlBrowser& browser) {
        const std::string page = browser.LocationURL();
        EXPECT_EQ(platform::html::callExternal(browser, "GetParam", {std::u16string(u"x")}), S_OK);
        for (const char* foreign :
             {"../CMakeLists.txt", "/etc/passwd", "missing.htm", "file:///etc/passwd",
              "javascript:alert(1)", "https://elsewhere.test/x"}) {
            SCOPED_TRACE(foreign);
            EXPECT_EQ(browser.navigateFrom(foreign, page), S_FALSE);
        }
        // A refused link must leave no navigation pending, so the page stays as it was.
        EXPECT_FALSE(browser.busy());
        EXPECT_FALSE(browser.dropTarget());
        EXPECT_FALSE(browser.contextMenu());
    }});
    // Declared before the dialogs that are handed its address, so it outlives them both.
    webaccount::VWAJavascriptExtension external(nullptr);
    // The u prefix of the empty literal applies to the whole joined literal, which makes the
    // narrow path macro a UTF-16 string.
    VWADialog dialog(u"" WEBACCOUNT_PAGES "/", u"login.htm", nullptr);
    dialog.setExternal(&external);
    dialog.DoModal();
    EXPECT_EQ(m_driver->pages, std::vector<std::string>{"login.htm"});
    EXPECT_EQ(opened(), "https://elsewhere.test/x");

    // A link in the content folder to a page outside it neither loads nor reaches the object.
    testing_support::TempDir folder;
    std::filesystem::create_directory(folder.path() / "content");
    std::filesystem::copy_file(WEBACCOUNT_PAGES "/login.htm", folder.path() / "content/login.htm");
    std::filesystem::copy_file(WEBACCOUNT_PAGES "/login.htm", folder.path() / "outside.htm");
    // By its path evil.htm lies inside the content folder, but it resolves to outside.htm. A check
    // on the path text alone would let it through.
    std::filesystem::create_symlink(folder.path() / "outside.htm",
                                    folder.path() / "content/evil.htm");
    // Drops the first dialog's entry, so the empty list below speaks for the linked page alone.
    m_driver->pages.clear();
    VWADialog linked(platform::utf8ToUtf16((folder.path() / "content/").string()), u"evil.htm",
                     nullptr);
    linked.setExternal(&external);
    linked.DoModal();
    EXPECT_TRUE(m_driver->pages.empty());
    EXPECT_FALSE(linked.allowExternal("file://" + (folder.path() / "content/evil.htm").string()));
    EXPECT_FALSE(linked.allowExternal("file://" + (folder.path() / "outside.htm").string()));
    // A regular file in the same folder is accepted, so the refusals above come from where the
    // pages really are and not from the temporary folder.
    EXPECT_TRUE(linked.allowExternal("file://" + (folder.path() / "content/login.htm").string()));
}

TEST(WebAccountObject, OpenUrlTakesWebAddressesOnly) {
    IWebAccount* account = CreateWebAccount();
    // Points at a program that does not exist, so an address that got past the check would still
    // not start a browser.
    testing_support::ScopedEnv opener("FLARION_URL_OPENER", "/nonexistent/opener");
    for (const char16_t* address :
         {u"", u"file:///etc/passwd", u"javascript:x", u"-rf", u"https://a b", u"http:/x"}) {
        EXPECT_EQ(account->OpenUrl(address), E_FAIL);
    }
    EXPECT_EQ(account->OpenUrl(nullptr), E_FAIL);
    EXPECT_EQ(account->NoOperation(), 0);
    account->DestroyServices();
}

}  // namespace
