#pragma once
// The web account library's one export and its interface. Every text is UTF-16 and belongs to
// the caller; results go out through IUnicodeString objects and int pointers.
//
// Results: 0 success; E_FAIL; 1 when the service rejected the credentials (HTTP 401) or reported
// field errors (HTTP 400 with a VWAErrorBits mask); 2250 when no connection could be made.
#include <cstdint>

#include "platform/base/handles.h"
#include "platform/com/unicode_string.h"
#include "webaccount/export.h"

namespace webaccount {

inline constexpr int32_t kResultRejected = 1;
inline constexpr int32_t kResultNoConnection = 2250;

// The deployment's settings (the service's hosts and credentials, the time-out, the pages'
// folder), under HKEY_LOCAL_MACHINE: a host that finds a call failing may tell its user where
// they belong.
inline constexpr const char* kConfigurationKey = "Software\\Veltrane\\WebAccount\\1.0";

}  // namespace webaccount

// The slot order is the contract with the host: never reorder or insert.
class IWebAccount {
public:
    virtual int32_t CreateAccount(const char16_t* company, const char16_t* subdomain,
                                  const char16_t* user_name, const char16_t* password,
                                  const char16_t* first_name, const char16_t* last_name,
                                  const char16_t* email, int32_t* http_status,
                                  int32_t* error_bits) = 0;
    virtual int32_t SignIn(IUnicodeString* subdomain, IUnicodeString* user_name,
                           IUnicodeString* password, IUnicodeString* key, HWND parent) = 0;
    virtual int32_t GetUserInfo(const char16_t* subdomain, const char16_t* user_name,
                                const char16_t* password, int32_t* http_status,
                                IUnicodeString* xml) = 0;
    virtual int32_t GetProtectedSetting(const char16_t* name, void* buffer, uint32_t size) = 0;
    virtual int32_t NoOperation() = 0;
    virtual int32_t OpenServicePage(const char16_t* address_template, HWND parent) = 0;
    virtual int32_t OpenUrl(const char16_t* address) = 0;
    virtual int32_t GetAuthKey(const char16_t* subdomain, const char16_t* user_name,
                               const char16_t* password, int32_t* http_status,
                               IUnicodeString* key) = 0;
    virtual int32_t ManageAccount(HWND parent) = 0;
    virtual int32_t ResetPassword(const char16_t* subdomain, const char16_t* user_name,
                                  const char16_t* email, int32_t* http_status) = 0;
    virtual int32_t UpdatePassword(const char16_t* subdomain, const char16_t* user_name,
                                   const char16_t* old_password, const char16_t* new_password,
                                   int32_t* http_status, int32_t* error_bits) = 0;
    virtual int32_t SetProtectedSetting(const char16_t* name, const char16_t* value) = 0;
    virtual int32_t DestroyServices() = 0;
    virtual int32_t DeleteProtectedSetting(const char16_t* name) = 0;
    virtual int32_t SetLanguage(const char16_t* language) = 0;
    virtual int32_t SetServerLanguage(const char16_t* subdomain, const char16_t* user_name,
                                      const char16_t* password, const char16_t* language,
                                      int32_t* http_status, int32_t* error_bits) = 0;
    virtual ~IWebAccount() = default;
};

// A new web account object, or null when memory runs out. Released by DestroyServices.
extern "C" WEBACCOUNT_EXPORT IWebAccount* CreateWebAccount();
