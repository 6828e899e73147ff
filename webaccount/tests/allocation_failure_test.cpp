// The account object as the host meets it, under failing allocations: each allocation a call
// makes on the host's thread is made to fail in turn (among them the start of the request's
// worker thread), and each time the call answers success or E_FAIL instead of letting an
// exception out into the host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "account_service.h"
#include "failing_allocations.h"
#include "webaccount/unicode_string_ptr.h"
#include "webaccount/web_account.h"

// The library's start entry, which the loader runs (linked in here with the library's objects).
extern "C" BOOL FlarionModuleStart();

namespace {

using webaccount::UnicodeStringPtr;
using webaccount_test::AccountService;

struct Destroy {
    void operator()(IWebAccount* account) const { account->DestroyServices(); }
};
using Account = std::unique_ptr<IWebAccount, Destroy>;

// Run first in its process (ctest runs each test alone), so that the start does its work here.
TEST(AccountUnderFailingAllocations, StartingAnswersFailure) {
    for (long before = 0;; ++before) {
        testing_support::failAllocationAfter(before);
        BOOL started = FALSE;
        EXPECT_NO_THROW(started = FlarionModuleStart()) << "allocation " << before;
        const bool failed = testing_support::allocationFailed();
        if (!failed) {
            EXPECT_TRUE(started);
            break;
        }
    }
}

TEST(AccountUnderFailingAllocations, CreatingTheObjectAnswersNull) {
    for (long before = 0;; ++before) {
        testing_support::failAllocationAfter(before);
        IWebAccount* account = nullptr;
        EXPECT_NO_THROW(account = CreateWebAccount()) << "allocation " << before;
        const bool failed = testing_support::allocationFailed();
        if (account != nullptr) account->DestroyServices();
        if (!failed) {
            EXPECT_NE(account, nullptr);
            break;
        }
    }
}

TEST(AccountUnderFailingAllocations, EveryCallAnswersSuccessOrFailure) {
    AccountService service;
    ASSERT_TRUE(service.running()) << service.error();
    service.configure();
    const Account account(CreateWebAccount());
    ASSERT_TRUE(account);
    std::u16string text;
    UnicodeStringPtr out(&text);
    int32_t status = 0;
    int32_t bits = 0;
    char16_t buffer[64] = {};
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        bool needs_value = false;  // the call works on a stored value, written before each run
    };
    const Case cases[] = {
        {"GetUserInfo",
         [&] { return account->GetUserInfo(u"acme", u"alice", u"secret1", &status, &out); }},
        {"GetAuthKey",
         [&] { return account->GetAuthKey(u"acme", u"alice", u"secret1", &status, &out); }},
        {"UpdatePassword",
         [&] {
             return account->UpdatePassword(u"acme", u"alice", u"secret1", u"secret1", &status,
                                            &bits);
         }},
        {"SetProtectedSetting",
         [&] { return account->SetProtectedSetting(u"Password", u"value"); }},
        {"GetProtectedSetting",
         [&] { return account->GetProtectedSetting(u"Password", buffer, sizeof buffer); }, true},
        {"DeleteProtectedSetting", [&] { return account->DeleteProtectedSetting(u"Password"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (long before = 0;; ++before) {
            if (c.needs_value) {
                ASSERT_EQ(account->SetProtectedSetting(u"Password", u"value"), 0);
            }
            testing_support::failAllocationAfter(before);
            int32_t result = -1;
            EXPECT_NO_THROW(result = c.call()) << "allocation " << before;
            const bool failed = testing_support::allocationFailed();
            if (!failed) {
                EXPECT_EQ(result, 0);
                break;
            }
            EXPECT_TRUE(result == 0 || result == E_FAIL)
                << "allocation " << before << ": " << result;
        }
    }
}

}  // namespace
