// The object the host holds: it hands every call to the library object and keeps exceptions from
// crossing the interface. Running out of memory, or of threads for a request's worker, answers
// E_FAIL as any other failure does.
#include <memory>

#include "web_account_object.h"

namespace webaccount {
namespace {

// Runs the body at once and passes its result through unchanged; whatever it throws becomes
// E_FAIL. Out-parameters the body wrote before throwing keep those values, so a caller should look
// at the result first. Since the function is noexcept, an exception that got past the catch would
// end the process.
template <typename Body>
int32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return E_FAIL;
    }
}

// Owns one WebAccount and forwards the interface's calls to it with the arguments untouched. It
// adds no checks of its own: null pointers and bad text reach the library object as they came. A
// new method that can throw should go through guarded as its neighbours do.
class AccountBoundary final : public IWebAccount {
public:
    explicit AccountBoundary(std::unique_ptr<WebAccount> account) : m_account(std::move(account)) {}

    int32_t CreateAccount(const char16_t* company, const char16_t* subdomain,
                          const char16_t* user_name, const char16_t* password,
                          const char16_t* first_name, const char16_t* last_name,
                          const char16_t* email, int32_t* http_status,
                          int32_t* error_bits) override {
        // Capturing by reference is enough here and in the methods below, because guarded calls
        // the lambda before it returns and never stores it.
        return guarded([&] {
            return m_account->CreateAccount(company, subdomain, user_name, password, first_name,
                                            last_name, email, http_status, error_bits);
        });
    }
    int32_t SignIn(IUnicodeString* subdomain, IUnicodeString* user_name, IUnicodeString* password,
                   IUnicodeString* key, HWND parent) override {
        return guarded(
            [&] { return m_account->SignIn(subdomain, user_name, password, key, parent); });
    }
    int32_t GetUserInfo(const char16_t* subdomain, const char16_t* user_name,
                        const char16_t* password, int32_t* http_status,
                        IUnicodeString* xml) override {
        return guarded([&] {
            return m_account->GetUserInfo(subdomain, user_name, password, http_status, xml);
        });
    }
    int32_t GetProtectedSetting(const char16_t* name, void* buffer, uint32_t size) override {
        return guarded([&] { return m_account->GetProtectedSetting(name, buffer, size); });
    }
    int32_t NoOperation() override { return m_account->NoOperation(); }
    int32_t OpenServicePage(const char16_t* address_template, HWND parent) override {
        return guarded([&] { return m_account->OpenServicePage(address_template, parent); });
    }
    int32_t OpenUrl(const char16_t* address) override {
        return guarded([&] { return m_account->OpenUrl(address); });
    }
    int32_t GetAuthKey(const char16_t* subdomain, const char16_t* user_name,
                       const char16_t* password, int32_t* http_status,
                       IUnicodeString* key) override {
        return guarded([&] {
            return m_account->GetAuthKey(subdomain, user_name, password, http_status, key);
        });
    }
    int32_t ManageAccount(HWND parent) override {
        return guarded([&] { return m_account->ManageAccount(parent); });
    }
    int32_t ResetPassword(const char16_t* subdomain, const char16_t* user_name,
                          const char16_t* email, int32_t* http_status) override {
        return guarded(
            [&] { return m_account->ResetPassword(subdomain, user_name, email, http_status); });
    }
    int32_t UpdatePassword(const char16_t* subdomain, const char16_t* user_name,
                           const char16_t* old_password, const char16_t* new_password,
                           int32_t* http_status, int32_t* error_bits) override {
        return guarded([&] {
            return m_account->UpdatePassword(subdomain, user_name, old_password, new_password,
                                             http_status, error_bits);
        });
    }
    int32_t SetProtectedSetting(const char16_t* name, const char16_t* value) override {
        return guarded([&] { return m_account->SetProtectedSetting(name, value); });
    }
    // Ends the object's life and, through m_account, that of the library object. It works only
    // because CreateWebAccount makes the object with new. The host must not use the pointer again,
    // not even for a second DestroyServices.
    int32_t DestroyServices() override {
        delete this;
        // Touches no member, which matters because the object is already gone.
        return 0;
    }
    int32_t DeleteProtectedSetting(const char16_t* name) override {
        return guarded([&] { return m_account->DeleteProtectedSetting(name); });
    }
    int32_t SetLanguage(const char16_t* language) override {
        return guarded([&] { return m_account->SetLanguage(language); });
    }
    int32_t SetServerLanguage(const char16_t* subdomain, const char16_t* user_name,
                              const char16_t* password, const char16_t* language,
                              int32_t* http_status, int32_t* error_bits) override {
        return guarded([&] {
            return m_account->SetServerLanguage(subdomain, user_name, password, language,
                                                http_status, error_bits);
        });
    }

private:
    // Sole owner of the library object, so deleting the boundary is all the cleanup there is.
    std::unique_ptr<WebAccount> m_account;
};

}  // namespace
}  // namespace webaccount

// Reads the settings, builds the library object from them and wraps it. The registry is read here,
// once per object, so a changed setting reaches only objects created later. An absent
// configuration key doesn't lead to null, because readConfiguration then returns its defaults.
IWebAccount* CreateWebAccount() {
    // Has its own try block because guarded can only answer with an int32_t, while failure here
    // must be a null pointer. If a later step throws, the unique_ptr frees a WebAccount that was
    // already built.
    try {
        return new webaccount::AccountBoundary(
            std::make_unique<webaccount::WebAccount>(webaccount::readConfiguration()));
    } catch (...) {
        return nullptr;  // out of memory
    }
}
