#pragma once
// The library object behind IWebAccount: one per CreateWebAccount, held by the object the host
// gets (account_boundary.cpp), which keeps exceptions inside and deletes both on DestroyServices.
#include <string>
#include <vector>

#include "configuration.h"
#include "webaccount/web_account.h"

namespace webaccount {

class WebAccount final : public IWebAccount {
public:
    explicit WebAccount(Configuration configuration);

    int32_t CreateAccount(const char16_t* company, const char16_t* subdomain,
                          const char16_t* user_name, const char16_t* password,
                          const char16_t* first_name, const char16_t* last_name,
                          const char16_t* email, int32_t* http_status,
                          int32_t* error_bits) override;
    int32_t SignIn(IUnicodeString* subdomain, IUnicodeString* user_name, IUnicodeString* password,
                   IUnicodeString* key, HWND parent) override;
    int32_t GetUserInfo(const char16_t* subdomain, const char16_t* user_name,
                        const char16_t* password, int32_t* http_status,
                        IUnicodeString* xml) override;
    int32_t GetProtectedSetting(const char16_t* name, void* buffer, uint32_t size) override;
    int32_t NoOperation() override;
    int32_t OpenServicePage(const char16_t* address_template, HWND parent) override;
    int32_t OpenUrl(const char16_t* address) override;
    int32_t GetAuthKey(const char16_t* subdomain, const char16_t* user_name,
                       const char16_t* password, int32_t* http_status,
                       IUnicodeString* key) override;
    int32_t ManageAccount(HWND parent) override;
    int32_t ResetPassword(const char16_t* subdomain, const char16_t* user_name,
                          const char16_t* email, int32_t* http_status) override;
    int32_t UpdatePassword(const char16_t* subdomain, const char16_t* user_name,
                           const char16_t* old_password, const char16_t* new_password,
                           int32_t* http_status, int32_t* error_bits) override;
    int32_t SetProtectedSetting(const char16_t* name, const char16_t* value) override;
    int32_t DestroyServices() override;
    int32_t DeleteProtectedSetting(const char16_t* name) override;
    int32_t SetLanguage(const char16_t* language) override;
    int32_t SetServerLanguage(const char16_t* subdomain, const char16_t* user_name,
                              const char16_t* password, const char16_t* language,
                              int32_t* http_status, int32_t* error_bits) override;

    const Configuration& configuration() const { return m_configuration; }
    const std::u16string& pendingServerLanguage() const { return m_pending_server_language; }

private:
    struct Field {
        const char* name;
        const char16_t* value;
    };
    // Sends one form to the service: "" as subdomain means the account-creation host. 0 when an
    // answer came (status and body set), 2250 without connection, E_FAIL otherwise.
    int32_t post(const char16_t* subdomain, const char* path, const std::vector<Field>& fields,
                 int32_t* http_status, std::string* body);
    // The shared ending of the operations that report field errors: 200, 400 with a mask, 401.
    int32_t withErrorBits(int32_t sent, int32_t status, const std::string& body,
                          int32_t* error_bits);
    // Runs the sign-in workflow from `entry` and answers its final state.
    int32_t runWorkflow(int32_t entry, HWND parent, std::u16string* subdomain,
                        std::u16string* user_name, std::u16string* password, std::u16string* key);

    Configuration m_configuration;
    std::u16string m_interface_language;
    std::u16string m_pending_server_language;
};

}  // namespace webaccount
