// The web account object: each operation checks its arguments, sends one form and maps the answer.
#include "web_account_object.h"

#include <charconv>
#include <cstring>

#include "http_request.h"
#include "platform/base/text.h"
#include "platform/kernel/process.h"
#include "settings_file.h"
#include "webaccount/unicode_string_ptr.h"
#include "workflow.h"

namespace webaccount {
namespace {

constexpr uint16_t kServicePort = 443;
constexpr const char* kUserAgent = "Veltrane";

// An unsigned decimal number and nothing else.
std::optional<uint32_t> decimalBody(const std::string& body) {
    // For an unsigned type from_chars takes no sign, space or prefix. Empty text, trailing
    // characters as in "12x" and numbers past 4294967295 all give nullopt.
    uint32_t value = 0;
    const char* first = body.data();
    const char* last = first + body.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || end != last) return std::nullopt;
    return value;
}

std::string narrow(const char16_t* text) { return platform::utf16ToUtf8(text); }

// A settings name as the settings file keeps it: a plain INI name.
std::optional<std::string> settingName(const char16_t* name) {
    if (!name || !*name) return std::nullopt;
    return narrow(name);
}

}  // namespace

WebAccount::WebAccount(Configuration configuration) : m_configuration(std::move(configuration)) {}

// Sends the fields as one form and waits for the answer. A result of 0 means that an answer
// arrived, whatever its status, so the caller still has to judge *http_status. kResultNoConnection
// stands for a host that Connect refuses or a service that cannot be reached; time-outs, a bad
// subdomain and missing configuration give E_FAIL.
int32_t WebAccount::post(const char16_t* subdomain, const char* path,
                         const std::vector<Field>& fields, int32_t* http_status,
                         std::string* body) {
    std::string host;
    // An empty subdomain selects the creation host. CreateAccount passes one on purpose; the other
    // operations refuse an empty subdomain before they get here.
    if (*subdomain == u'\0') {
        host = m_configuration.creation_host;
    } else {
        if (!isValidSubdomain(subdomain)) return E_FAIL;
        // The suffix needs its leading dot: acme with .example.com gives acme.example.com, while
        // without the dot the label would run into the domain and name a different host.
        if (m_configuration.host_suffix.size() < 2 || m_configuration.host_suffix.front() != '.') {
            return E_FAIL;
        }
        host = narrow(subdomain) + m_configuration.host_suffix;
    }
    if (host.empty() || m_configuration.service_user_name.empty()) return E_FAIL;
    std::string form;
    for (const auto& field : fields) {
        // Values are encoded but field names go in as written. A user a&b with password "c d"
        // gives username=a%26b&password=c%20d.
        if (!form.empty()) form += '&';
        form += std::string(field.name) + "=" + FormEncode(field.value);
    }
    VWAHttpRequest request(kUserAgent, host, kServicePort, m_configuration.service_user_name,
                           m_configuration.service_password, path,
                           {m_configuration.trust_anchors, m_configuration.connect_to});
    if (!request.Connect()) return kResultNoConnection;
    const bool sent = request.Send("POST", form, http_status, body, m_configuration.timeout_ms);
    // Close leaves the noConnection() flag alone, so it can still be asked below.
    request.Close();
    if (sent) return 0;
    return request.noConnection() ? kResultNoConnection : E_FAIL;
}

// Turns the outcome of post into a result for operations that report field errors. A failure from
// post passes through unchanged. *error_bits is written for 200, for 401 and for a 400 with a
// readable mask; otherwise it keeps the caller's value.
int32_t WebAccount::withErrorBits(int32_t sent, int32_t status, const std::string& body,
                                  int32_t* error_bits) {
    if (sent != 0) return sent;
    switch (status) {
        case 200:
            *error_bits = 0;
            return 0;
        case 400: {
            // The body of a 400 is the mask itself in decimal: "5" sets bits 0 and 2, and the
            // result is kResultRejected.
            const auto mask = decimalBody(body);
            if (!mask) return E_FAIL;
            *error_bits = static_cast<int32_t>(*mask);
            return kResultRejected;
        }
        case 401:
            *error_bits = 0;
            return kResultRejected;
        default:
            return E_FAIL;
    }
}

// Registers a new account. The wanted subdomain travels as a form field and is not part of the
// host, so isValidSubdomain is not applied to it here.
int32_t WebAccount::CreateAccount(const char16_t* company, const char16_t* subdomain,
                                  const char16_t* user_name, const char16_t* password,
                                  const char16_t* first_name, const char16_t* last_name,
                                  const char16_t* email, int32_t* http_status,
                                  int32_t* error_bits) {
    if (!company || !subdomain || !user_name || !password || !first_name || !last_name || !email ||
        !http_status || !error_bits) {
        return E_FAIL;
    }
    std::string body;
    const int32_t sent = post(u"", "/client/create",
                              {{"company_name", company},
                               {"subdomain", subdomain},
                               {"username", user_name},
                               {"password", password},
                               {"first_name", first_name},
                               {"last_name", last_name},
                               {"email", email}},
                              http_status, &body);
    // Only 200 and 400 count here: a 401 is no field error.
    if (sent == 0 && *http_status == 401) return E_FAIL;
    return withErrorBits(sent, *http_status, body, error_bits);
}

// Fetches the user information and hands the whole reply to xml, without unescaping it or picking
// out elements. xml is set on success alone.
int32_t WebAccount::GetUserInfo(const char16_t* subdomain, const char16_t* user_name,
                                const char16_t* password, int32_t* http_status,
                                IUnicodeString* xml) {
    if (!subdomain || !*subdomain || !user_name || !password || !http_status || !xml) {
        return E_FAIL;
    }
    std::string body;
    const int32_t sent =
        post(subdomain, "/capi/userinfo", {{"username", user_name}, {"password", password}},
             http_status, &body);
    if (sent != 0) return sent;
    if (*http_status == 200) {
        // Bytes that are not UTF-8 text, or hold a NUL, are no user information: passed on they
        // would arrive cut or empty and look like an account without details.
        const auto text = platform::utf8ToUtf16(body);
        if (body.find('\0') != std::string::npos || platform::utf16ToUtf8(text) != body)
            return E_FAIL;
        xml->Set(text.c_str());
        return 0;
    }
    return *http_status == 401 ? kResultRejected : E_FAIL;
}

// Checks the credentials and returns the authentication key; key may be null when just the check
// matters. A successful call also delivers a language that SetLanguage left pending, as the
// credentials needed for that are at hand here.
int32_t WebAccount::GetAuthKey(const char16_t* subdomain, const char16_t* user_name,
                               const char16_t* password, int32_t* http_status,
                               IUnicodeString* key) {
    if (!subdomain || !*subdomain || !user_name || !password || !http_status) return E_FAIL;
    std::string body;
    const int32_t sent =
        post(subdomain, "/authenticate/key", {{"username", user_name}, {"password", password}},
             http_status, &body);
    if (sent != 0) return sent;
    if (*http_status == 401) return kResultRejected;
    if (*http_status != 200) return E_FAIL;
    if (key) {
        std::u16string widened;
        // Each byte becomes one UTF-16 unit without decoding, and the key ends at the first NUL,
        // if there is one.
        for (const char byte : body) {
            if (byte == '\0') break;
            widened += static_cast<char16_t>(static_cast<unsigned char>(byte));
        }
        key->Set(widened.c_str());
    }
    if (!m_pending_server_language.empty()) {
        // Separate variables keep the caller's *http_status at the answer to the key request. The
        // outcome of the language call does not change the result, as the key has already been
        // obtained.
        int32_t status = 0;
        int32_t bits = 0;
        const std::u16string language = m_pending_server_language;
        const int32_t result =
            SetServerLanguage(subdomain, user_name, password, language.c_str(), &status, &bits);
        // Only an answer from the service settles the language; 2250 (no connection) keeps it
        // pending for the next sign-in.
        if (result == 0 || result == kResultRejected) m_pending_server_language.clear();
    }
    return 0;
}

// Takes the user name and email and no password. Here a 400 is a plain E_FAIL, as there is no
// parameter to hand back error bits.
int32_t WebAccount::ResetPassword(const char16_t* subdomain, const char16_t* user_name,
                                  const char16_t* email, int32_t* http_status) {
    if (!subdomain || !*subdomain || !user_name || !email || !http_status) return E_FAIL;
    std::string body;
    const int32_t sent = post(subdomain, "/capi/reset_password",
                              {{"username", user_name}, {"email", email}}, http_status, &body);
    if (sent != 0) return sent;
    if (*http_status == 200) return 0;
    return *http_status == 401 ? kResultRejected : E_FAIL;
}

int32_t WebAccount::UpdatePassword(const char16_t* subdomain, const char16_t* user_name,
                                   const char16_t* old_password, const char16_t* new_password,
                                   int32_t* http_status, int32_t* error_bits) {
    if (!subdomain || !*subdomain || !user_name || !old_password || !new_password || !http_status ||
        !error_bits) {
        return E_FAIL;
    }
    std::string body;
    const int32_t sent = post(
        subdomain, "/capi/update_password",
        {{"username", user_name}, {"old_password", old_password}, {"new_password", new_password}},
        http_status, &body);
    return withErrorBits(sent, *http_status, body, error_bits);
}

// Sends the language at once and leaves m_pending_server_language alone; GetAuthKey, which calls
// this for a pending language, clears that itself.
int32_t WebAccount::SetServerLanguage(const char16_t* subdomain, const char16_t* user_name,
                                      const char16_t* password, const char16_t* language,
                                      int32_t* http_status, int32_t* error_bits) {
    if (!subdomain || !*subdomain || !user_name || !password || !language || !http_status ||
        !error_bits) {
        return E_FAIL;
    }
    std::string body;
    const int32_t sent =
        post(subdomain, "/capi/set_language",
             {{"username", user_name}, {"password", password}, {"language", language}}, http_status,
             &body);
    return withErrorBits(sent, *http_status, body, error_bits);
}

// Copies a setting into the caller's buffer as NUL-terminated UTF-16. size counts bytes, not
// characters, and on failure the buffer is left untouched.
int32_t WebAccount::GetProtectedSetting(const char16_t* name, void* buffer, uint32_t size) {
    const auto key = settingName(name);
    const auto folder = VWASettingsFile::folder();
    if (!key || !buffer || !folder) return E_FAIL;
    std::u16string value;
    if (!VWASettingsFile::ReadProtectedValue(kSettingsSection, *folder / kSettingsFileName, *key,
                                             value)) {
        return E_FAIL;
    }
    // Room for the terminator is included: a value of 5 units needs 12 bytes, so a size of 10
    // fails.
    const std::size_t needed = (value.size() + 1) * sizeof(char16_t);
    if (needed > size) return E_FAIL;
    // Clearing the whole buffer supplies the terminator and leaves no earlier content behind the
    // value.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, value.data(), value.size() * sizeof(char16_t));
    return 0;
}

int32_t WebAccount::SetProtectedSetting(const char16_t* name, const char16_t* value) {
    const auto key = settingName(name);
    const auto folder = VWASettingsFile::folder();
    if (!key || !value || !folder) return E_FAIL;
    return VWASettingsFile::WriteProtectedValue(kSettingsSection, *key, *folder,
                                                *folder / kSettingsFileName, value,
                                                kProtectionDescription)
               ? 0
               : E_FAIL;
}

int32_t WebAccount::DeleteProtectedSetting(const char16_t* name) {
    const auto key = settingName(name);
    const auto folder = VWASettingsFile::folder();
    if (!key || !folder) return E_FAIL;
    return VWASettingsFile::DeleteProtectedValue(kSettingsSection, *folder / kSettingsFileName,
                                                 *key)
               ? 0
               : E_FAIL;
}

int32_t WebAccount::NoOperation() { return 0; }

int32_t WebAccount::OpenUrl(const char16_t* address) {
    if (!address || !*address) return E_FAIL;
    return platform::openUrl(narrow(address)) ? 0 : E_FAIL;
}

// Records the interface language and, if it changed or one is already pending, marks it for
// delivery by the next successful GetAuthKey. With en set and nothing pending, en again marks
// nothing, while de becomes pending; a further call before delivery replaces it.
int32_t WebAccount::SetLanguage(const char16_t* language) {
    if (!language) return E_FAIL;
    if (!m_pending_server_language.empty() || m_interface_language != language) {
        m_pending_server_language = language;
    }
    m_interface_language = language;
    return 0;
}

// Runs one workflow from the given entry state and returns the state read back afterwards. The
// outputs are filled whatever that state is, so the caller must check the result before using
// them; null outputs are skipped.
int32_t WebAccount::runWorkflow(int32_t entry, HWND parent, std::u16string* subdomain,
                                std::u16string* user_name, std::u16string* password,
                                std::u16string* key) {
    VWAWorkflow workflow(*this, parent);
    workflow.SetState(entry);
    const int32_t final_state = workflow.GetState();
    if (subdomain) *subdomain = workflow.subdomain();
    if (user_name) *user_name = workflow.username();
    if (password) *password = workflow.signedInPassword();
    if (key) *key = workflow.authenticationKey();
    return final_state;
}

int32_t WebAccount::SignIn(IUnicodeString* subdomain, IUnicodeString* user_name,
                           IUnicodeString* password, IUnicodeString* key, HWND parent) {
    // Collected locally first, so a sign-in that does not end in kSignedIn leaves the caller's
    // strings unchanged.
    std::u16string values[4];
    if (runWorkflow(VWAWorkflow::kConnectionCheck, parent, &values[0], &values[1], &values[2],
                    &values[3]) != VWAWorkflow::kSignedIn) {
        return E_FAIL;
    }
    // The order must match that of values: subdomain, user name, password, key. A null target is
    // skipped.
    IUnicodeString* const targets[4] = {subdomain, user_name, password, key};
    for (int i = 0; i < 4; ++i) {
        if (targets[i]) targets[i]->Set(values[i].c_str());
    }
    return 0;
}

int32_t WebAccount::ManageAccount(HWND parent) {
    return runWorkflow(VWAWorkflow::kManageEntry, parent, nullptr, nullptr, nullptr, nullptr) ==
                   VWAWorkflow::kManageFinished
               ? 0
               : E_FAIL;
}

int32_t WebAccount::OpenServicePage(const char16_t* address_template, HWND parent) {
    if (!address_template) return E_FAIL;
    // The person signs in first; only then is the address checked and made.
    std::u16string subdomain, user_name, password, key;
    UnicodeStringPtr out[4] = {UnicodeStringPtr(&subdomain), UnicodeStringPtr(&user_name),
                               UnicodeStringPtr(&password), UnicodeStringPtr(&key)};
    const int32_t signed_in = SignIn(&out[0], &out[1], &out[2], &out[3], parent);
    if (signed_in != 0) return signed_in;
    std::u16string address = address_template;
    static constexpr std::u16string_view kMarker = u"%SUBDOMAIN%";
    const auto marker = address.find(kMarker);
    // A template without the marker is refused, though the sign-in has taken place by then. If
    // there are several markers, the first one is replaced.
    if (marker == std::u16string::npos) return E_FAIL;
    address.replace(marker, kMarker.size(), subdomain);
    // The separator depends on whether a query is already there: with acme and key K,
    // %SUBDOMAIN%/a gives acme/a?authkey=K and %SUBDOMAIN%/a?x=1 gives acme/a?x=1&authkey=K.
    address += address.find(u'?') == std::u16string::npos ? u"?" : u"&";
    address += u"authkey=" + key;
    // A page the browser could not be given is not reported as opened.
    return OpenUrl(address.c_str());
}

int32_t WebAccount::DestroyServices() {
    // The object must come from new, and no pointer to it may be used after this call. Code after
    // this line must not touch a member.
    delete this;
    return 0;
}

}  // namespace webaccount
