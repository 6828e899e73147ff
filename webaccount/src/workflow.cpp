/*
 * Drives the account dialog as a chain of numbered states in which a handler often enters the next
 * state before it returns. A state that shows a page has its reader one number below: when the
 * page is left, OnCancel enters that reader, which copies the page's values into the members,
 * looks at the submit value, calls the account service if needed and picks the next state. Values
 * travel to and from the pages through m_script. The first page opens a modal dialog and later
 * ones navigate inside it, so the outermost SetState returns once that dialog has ended, with the
 * outcome in m_state. The password lives in m_password when it is to be saved and in the
 * library-wide transient string otherwise.
 */
#include "workflow.h"

#include "platform/base/text.h"
#include "platform/net/http.h"
#include "platform/ui/wait_cursor.h"
#include "platform/window/message_box.h"
#include "settings_file.h"
#include "user_info.h"
#include "web_account_object.h"
#include "webaccount/error_bits.h"
#include "webaccount/unicode_string_ptr.h"

namespace webaccount {
namespace {

// Every call of the account service shows the wait cursor while it runs (and only then: the
// page the answer leads to is shown with the usual cursor).
template <typename Call>
int32_t withWaitCursor(Call call) {
    // Must be a named local: it then lives until call() has returned, and goes away even if the
    // call throws.
    CWaitCursor wait;
    return call();
}

struct ErrorValue {
    uint32_t bit;
    const char16_t* name;
};
// Pairs each error bit with the page value that shows it. WriteFormFields writes every row as true
// or false, so an error from an earlier attempt is switched off again. A bit without a row here
// never reaches a page.
constexpr ErrorValue kErrorValues[] = {
    {subdomainInUseError, u"subdomainInUseError"},
    {subdomainInvalidError, u"subdomainInvalidError"},
    {subdomainNotFoundError, u"subdomainNotFoundError"},
    {usernameInvalidError, u"usernameInvalidError"},
    {passwordInvalidError, u"passwordInvalidError"},
    {emailInvalidError, u"emailInvalidError"},
    {companyNameInvalidError, u"companyNameInvalidError"},
    {firstNameInvalidError, u"firstNameInvalidError"},
    {lastNameInvalidError, u"lastNameInvalidError"},
    {publicKeyInvalidError, u"publicKeyInvalidError"},
    {backEndError, u"backEndError"},
};

struct PageState {
    int32_t state;
    const char16_t* page;
};
// The states that show a page. A state added here also needs its reader, one number lower, in
// SetState and an entry in OnCancel's list; without that entry, leaving the page closes the
// workflow and its form is not read.
constexpr PageState kPages[] = {
    {1, u"account_created.htm"},
    {4, u"communication_problems.htm"},
    {6, u"create_account.htm"},
    {10, u"login_complete.htm"},
    {12, u"login.htm"},
    {14, u"manage_account.htm"},
    {18, u"need_account.htm"},
    {20, u"not_connected.htm"},
    {22, u"password_reset.htm"},
    {24, u"password_update.htm"},
    {26, u"password_updated.htm"},
    {28, u"reset_sent.htm"},
};

// Null means the state has no page; SetState relies on this to do nothing for a number such as
// kNone (29).
const char16_t* pageOf(int32_t state) {
    for (const auto& page : kPages) {
        if (page.state == state) return page.page;
    }
    return nullptr;
}

std::u16string flag(bool value) { return value ? u"true" : u"false"; }

// Longer than four characters, with an "@" after the first character and before the last ".".
bool IsPlausibleEmail(const std::u16string& email) {
    if (email.size() <= 4) return false;
    const auto at = email.find(u'@', 1);
    const auto dot = email.rfind(u'.');
    return at != std::u16string::npos && dot != std::u16string::npos && at < dot;
}

// Matched by index with the field arrays in LoadSavedCredentials and SaveCredentials, so the order
// must stay subdomain, user name, password in all three.
const char* const kSavedNames[] = {"Subdomain", "Username", "Password"};

}  // namespace

// Callers assign through the returned reference. The string is built on first use and outlives
// each workflow, which lets a later connection check sign in without a saved password.
std::u16string& transientPassword() {
    static std::u16string password;
    return password;
}

void resetTransientPasswordForTests() { transientPassword().clear(); }

VWAWorkflow::VWAWorkflow(WebAccount& account, HWND parent)
    : VWADialog(account.configuration().content_path, u"", parent),
      m_account(account),
      m_script(this) {
    // Done in the body because m_script is constructed after the VWADialog base and does not exist
    // while the base constructor runs.
    setExternal(&m_script);
    ResetFields();
}

std::u16string VWAWorkflow::signedInPassword() const {
    return m_password.empty() ? transientPassword() : m_password;
}

// Leaves m_state, m_return_state, m_key and m_resetForm as they are; those keep their member
// initializers until a handler sets them.
void VWAWorkflow::ResetFields() {
    for (auto* text : {&m_companyName, &m_email, &m_firstName, &m_lastName, &m_newPassword,
                       &m_newPasswordConfirm, &m_password, &m_passwordConfirm, &m_planId,
                       &m_subdomain, &m_submit, &m_username}) {
        text->clear();
    }
    m_credentialsInvalid = false;
    m_firstTime = true;
    m_rememberPassword = true;
    m_errorBits = 0;
    m_shown = false;
    m_signInPage = false;
}

// Besides copying the form, this clears the outcome of the previous attempt, so a handler must set
// m_errorBits, m_credentialsInvalid and m_firstTime after this call, not before. m_signInPage and
// m_resetForm are not read from the page; they keep their values until a handler changes them.
void VWAWorkflow::ReadFormFields() {
    m_credentialsInvalid = false;
    m_firstTime = true;
    m_errorBits = 0;
    const auto get = [this](const char16_t* name) { return m_script.GetParam(name); };
    m_companyName = get(u"companyName");
    m_email = get(u"email");
    m_firstName = get(u"firstName");
    m_lastName = get(u"lastName");
    m_newPassword = get(u"newPassword");
    m_newPasswordConfirm = get(u"newPasswordConfirm");
    m_password = get(u"password");
    m_passwordConfirm = get(u"passwordConfirm");
    m_planId = get(u"planId");
    m_rememberPassword = get(u"rememberPassword") == u"true";
    m_subdomain = get(u"subdomain");
    m_submit = get(u"submit");
    m_username = get(u"username");
}

// Writes the full set of values for every page, including fields the page may not show, because
// ReadFormFields later overwrites all the members from the same names.
void VWAWorkflow::WriteFormFields() {
    // No handler acts on "false", so a page left without a choice does not repeat the previous
    // submit.
    SetPageValue(u"submit", u"false");
    SetPageValue(u"companyName", m_companyName);
    SetPageValue(u"email", m_email);
    SetPageValue(u"firstName", m_firstName);
    SetPageValue(u"lastName", m_lastName);
    SetPageValue(u"newPassword", m_newPassword);
    SetPageValue(u"newPasswordConfirm", m_newPasswordConfirm);
    SetPageValue(u"password", m_password);
    SetPageValue(u"passwordConfirm", m_passwordConfirm);
    SetPageValue(u"planId", m_planId);
    SetPageValue(u"subdomain", m_subdomain);
    SetPageValue(u"username", m_username);
    SetPageValue(u"credentialsInvalid", flag(m_credentialsInvalid));
    SetPageValue(u"firstTime", flag(m_firstTime));
    SetPageValue(u"rememberPassword", flag(m_rememberPassword));
    SetPageValue(u"resetForm", flag(m_resetForm));
    SetPageValue(u"signInPage", flag(m_signInPage));
    for (const auto& error : kErrorValues) {
        SetPageValue(error.name, flag((m_errorBits & error.bit) != 0));
    }
    SetPageValue(u"newPasswordInvalidError", u"false");
}

void VWAWorkflow::SetPageValue(const char16_t* name, const std::u16string& value) {
    m_script.SetParam(name, value);
}

// The first call blocks in DoModal until the dialog ends. Calls made meanwhile from page events
// find m_shown set and only navigate, so no second dialog opens on top of the first.
void VWAWorkflow::ShowPage(const char16_t* page) {
    if (m_shown) {
        Navigate(page);
        return;
    }
    m_shown = true;
    m_page = page;
    DoModal();
    m_shown = false;
}

void VWAWorkflow::ClosePage() {
    // A silent sign-in finishes without any dialog, so there may be nothing to end.
    if (!m_shown) return;
    EndDialog(IDCANCEL);
    m_shown = false;
}

bool VWAWorkflow::HasStoredCredentials(bool allow_transient) const {
    if (m_subdomain.empty() || m_username.empty()) return false;
    return !m_password.empty() || (allow_transient && !transientPassword().empty());
}

// Gives the starting value of the remember choice. With nothing saved it is true, the default for
// a first sign-in. With a user name saved but no password it is false, since the password was
// evidently not kept last time.
bool VWAWorkflow::IsPasswordRemembered() const {
    return !m_password.empty() || (m_subdomain.empty() && m_username.empty());
}

void VWAWorkflow::LoadSavedCredentials() {
    const auto folder = VWASettingsFile::folder();
    if (!folder) return;
    std::u16string* const fields[] = {&m_subdomain, &m_username, &m_password};
    for (int i = 0; i < 3; ++i) {
        std::u16string value;
        // A value that cannot be read leaves its member unchanged, so the three are loaded
        // independently.
        if (VWASettingsFile::ReadProtectedValue(kSettingsSection, *folder / kSettingsFileName,
                                                kSavedNames[i], value)) {
            *fields[i] = value;
        }
    }
}

void VWAWorkflow::SaveCredentials() {
    const auto folder = VWASettingsFile::folder();
    if (!folder) return;
    const auto file = *folder / kSettingsFileName;
    const std::u16string* const fields[] = {&m_subdomain, &m_username, &m_password};
    for (int i = 0; i < 3; ++i) {
        // An empty member deletes its saved value. This is how a password the user no longer wants
        // remembered leaves the settings file: the handlers clear m_password before saving.
        // Results are ignored, so a failed write does not stop the sign-in.
        if (!fields[i]->empty()) {
            (void)VWASettingsFile::WriteProtectedValue(kSettingsSection, kSavedNames[i], *folder,
                                                       file, *fields[i], kProtectionDescription);
        } else {
            (void)VWASettingsFile::DeleteProtectedValue(kSettingsSection, file, kSavedNames[i]);
        }
    }
}

// Returns false only for a negative result. No connection, a status other than 200 or a reply
// without userinfo returns true and leaves the members untouched, so the caller can still show its
// page with what it has.
bool VWAWorkflow::LoadUserInfo(const std::u16string& password) {
    int32_t status = 0;
    std::u16string text;
    UnicodeStringPtr out(&text);
    const int32_t result = withWaitCursor([&] {
        return m_account.GetUserInfo(m_subdomain.c_str(), m_username.c_str(), password.c_str(),
                                     &status, &out);
    });
    if (result < 0) return false;
    if (result != 0 || status != 200) return true;
    // Elements are found in the reply as sent; only their values are unescaped, so an escaped
    // tag inside a value can never end an element early.
    if (text.find(u"<userinfo>") == std::u16string::npos) return true;
    const auto info = ExtractElement(text, u"userinfo");
    const auto value = [&info](std::u16string_view name) {
        return XmlUnescape(ExtractElement(info, name));
    };
    m_companyName = value(u"company_name");
    // The address comes from the recovery element, but m_email is replaced only if the reply has
    // an email element; otherwise the address already held stays.
    if (info.find(u"<email>") != std::u16string::npos) m_email = value(u"recovery");
    m_firstName = value(u"first_name");
    m_lastName = value(u"last_name");
    m_planId = value(u"plan_id");
    return true;
}

// Turns leaving a page into entering its reader: 12 (login) goes to 11, which reads the form and
// signs in. From a state without a page it requests the close.
void VWAWorkflow::OnCancel() {
    switch (m_state) {
        case 1:
        case 4:
        case 6:
        case 10:
        case 12:
        case 14:
        case 18:
        case 20:
        case 22:
        case 24:
        case 26:
        case 28:
            SetState(m_state - 1);
            break;
        default:
            SetState(kCloseRequested);
            break;
    }
}

void VWAWorkflow::SetState(int32_t state) {
    // Set before the handler runs, because OnCancel works from it. Handlers enter further states
    // themselves, so by the time this call returns m_state may hold a later state than the one
    // passed in.
    m_state = state;
    switch (state) {
        case 0:
            onAccountCreatedRead();
            break;
        case 2:
            ClosePage();
            break;
        // The readers of the communication problems, not connected and reset sent pages: these
        // pages offer no further step, so the workflow closes.
        case 3:
        case 19:
        case 27:
            ReadFormFields();
            SetState(kCloseRequested);
            break;
        case 5:
            onCreateAccount();
            break;
        case 7:
            onSignedIn();
            break;
        case 8:
            onConnectionCheck();
            break;
        case 9:
            onLoginCompleteRead();
            break;
        case 11:
            onSignIn();
            break;
        case 13:
            onManageChoice();
            break;
        case 14:
            onManagePage();
            break;
        case 15:
            onManageFinished();
            break;
        case 16:
            // Set before the connection check so that onSignedIn goes on to the manage page (14)
            // instead of closing. The check itself is shared with the plain sign-in.
            m_return_state = 14;
            SetState(kConnectionCheck);
            break;
        case 17:
            onNeedAccountChoice();
            break;
        case 21:
            onResetPassword();
            break;
        case 23:
            onUpdatePassword();
            break;
        case 24:
            onPasswordUpdatePage();
            break;
        case 25:
            ReadFormFields();
            SetState(14);
            break;
        default:
            if (pageOf(state)) showPageState(state);
            break;
    }
}

void VWAWorkflow::showPageState(int32_t state) {
    WriteFormFields();
    // m_password is empty here when the user chose not to save it. The page gets the effective
    // password instead, so that onLoginCompleteRead can still keep it if the choice is changed
    // there.
    if (state == 10) SetPageValue(u"password", signedInPassword());
    ShowPage(pageOf(state));
}

void VWAWorkflow::onAccountCreatedRead() {
    ReadFormFields();
    // Kept before the sign-in finishes, so later code in this process has the new account's
    // password.
    transientPassword() = m_password;
    SetState(kSignedIn);
}

void VWAWorkflow::onCreateAccount() {
    ReadFormFields();
    // ReadFormFields does not clear this flag; left set, it would tell the page to reset again
    // when it is shown with the user's entries after an error.
    m_resetForm = false;
    if (m_submit != u"true") return SetState(kCloseRequested);
    // m_planId is not in the list, so an empty plan does not hold up the creation.
    for (const auto* text : {&m_companyName, &m_email, &m_firstName, &m_lastName, &m_password,
                             &m_passwordConfirm, &m_subdomain, &m_username}) {
        if (text->empty()) {
            m_firstTime = false;
            return SetState(6);
        }
    }
    if (m_password != m_passwordConfirm) {
        m_firstTime = false;
        return SetState(6);
    }
    int32_t status = 0;
    if (!IsPlausibleEmail(m_email)) {
        m_errorBits |= emailInvalidError;
        // Poses as a rejection by the service: the 400 branch below then shows page 6 again with
        // the email error, without a call having been made.
        status = 400;
    } else {
        int32_t bits = 0;
        const int32_t result = withWaitCursor([&] {
            return m_account.CreateAccount(
                m_companyName.c_str(), m_subdomain.c_str(), m_username.c_str(), m_password.c_str(),
                m_firstName.c_str(), m_lastName.c_str(), m_email.c_str(), &status, &bits);
        });
        // The no-connection result is a positive number, so the test for negative results would
        // let it through.
        if (result == kResultNoConnection) return SetState(20);
        if (result < 0) return SetState(4);
        m_errorBits = static_cast<uint32_t>(bits);
    }
    if (status == 200) {
        UnicodeStringPtr key(&m_key);
        // Creating the account does not yield the key, so a second call fetches it into m_key
        // before the account created page is shown.
        const int32_t result = withWaitCursor([&] {
            return m_account.GetAuthKey(m_subdomain.c_str(), m_username.c_str(), m_password.c_str(),
                                        &status, &key);
        });
        if (result == 0) return SetState(1);
        return SetState(result == kResultNoConnection ? 20 : 4);
    }
    if (status == 400) {
        // A back-end error is not something the user can correct in the form, so it leads to the
        // communication problems page instead of back to the form.
        if (m_errorBits & backEndError) return SetState(4);
        m_firstTime = false;
        return SetState(6);
    }
    SetState(4);
}

void VWAWorkflow::onSignedIn() {
    // Must come before the branch: with a return state the next page may be closed without saving,
    // and without one the workflow ends here.
    SaveCredentials();
    if (m_return_state == kNone) return ClosePage();
    SetState(m_return_state);
}

void VWAWorkflow::onConnectionCheck() {
    if (!platform::net::isNetworkConnected()) return SetState(20);
    LoadSavedCredentials();
    // Has to follow the load, since it judges by which values were found.
    m_rememberPassword = IsPasswordRemembered();
    if (HasStoredCredentials(true)) {
        int32_t status = 0;
        UnicodeStringPtr key(&m_key);
        const std::u16string password = signedInPassword();
        const int32_t result = withWaitCursor([&] {
            return m_account.GetAuthKey(m_subdomain.c_str(), m_username.c_str(), password.c_str(),
                                        &status, &key);
        });
        if (result == 0) return SetState(kSignedIn);
        if (result == kResultNoConnection) return SetState(20);
    }
    // Reached when no complete credentials exist or the silent attempt failed. A known subdomain
    // or user name leads to the login page with it filled in; with neither, the user is asked
    // whether an account is needed.
    SetState((!m_subdomain.empty() || !m_username.empty()) ? 12 : 18);
}

void VWAWorkflow::onLoginCompleteRead() {
    ReadFormFields();
    // The page was given the effective password, so the read has put it into m_password; clearing
    // it keeps SaveCredentials from storing it.
    if (!m_rememberPassword) m_password.clear();
    SetState(kSignedIn);
}

void VWAWorkflow::onSignIn() {
    ReadFormFields();
    // Remembered locally because the member is cleared for the states that follow. It is restored
    // only where the login page is shown again, after empty fields or a 401, so that the retry
    // ends the same way as the first try would have.
    const bool sign_in_page = m_signInPage;
    m_signInPage = false;
    m_resetForm = false;
    if (m_submit == u"forgotPassword") return SetState(22);
    if (m_submit != u"true") return SetState(kCloseRequested);
    if (m_password.empty() || m_subdomain.empty() || m_username.empty()) {
        m_firstTime = false;
        m_signInPage = sign_in_page;
        return SetState(12);
    }
    int32_t status = 0;
    UnicodeStringPtr key(&m_key);
    const int32_t result = withWaitCursor([&] {
        return m_account.GetAuthKey(m_subdomain.c_str(), m_username.c_str(), m_password.c_str(),
                                    &status, &key);
    });
    if (result == kResultNoConnection) return SetState(20);
    if (result < 0) return SetState(4);
    if (status == 200) {
        // Copied before m_password may be cleared; from here on the transient string is the one
        // sure to hold the password.
        transientPassword() = m_password;
        if (!m_rememberPassword) m_password.clear();
        // The login complete page appears only if the user chose to log in from another page and
        // no manage page is waiting. If the user information call fails outright, the page is
        // skipped, but the sign-in still succeeds.
        if (sign_in_page && m_return_state == kNone) {
            return SetState(LoadUserInfo(transientPassword()) ? 10 : kSignedIn);
        }
        return SetState(kSignedIn);
    }
    if (status == 401) {
        m_signInPage = sign_in_page;
        m_credentialsInvalid = true;
        m_firstTime = false;
        return SetState(12);
    }
    SetState(4);
}

void VWAWorkflow::onManageChoice() {
    ReadFormFields();
    // onManagePage handed the effective password to the page, so it arrives here even when it is
    // not to be saved.
    if (!m_rememberPassword) m_password.clear();
    if (m_submit == u"createAccount") {
        m_resetForm = true;
        return SetState(6);
    }
    if (m_submit == u"login") {
        m_resetForm = true;
        // Has no visible effect on the ending while m_return_state is 14: a sign-in started from
        // here returns to the manage page.
        m_signInPage = true;
        return SetState(12);
    }
    if (m_submit == u"passwordUpdate") {
        m_resetForm = true;
        return SetState(24);
    }
    if (m_submit == u"upgradeAccount") {
        const auto address = platform::utf8ToUtf16(m_account.configuration().upgrade_address);
        (void)m_account.OpenUrl(address.c_str());
        return SetState(kManageFinished);
    }
    SetState(m_submit == u"true" ? kManageFinished : kCloseRequested);
}

void VWAWorkflow::onManagePage() {
    // Taken as a copy, so the page value set below is the same password that was used to load the
    // user information.
    const std::u16string password = signedInPassword();
    LoadUserInfo(password);
    // onManageFinished compares against this to see whether the user changed the choice on the
    // page. It is taken anew each time the page is shown.
    m_rememberAtShow = m_rememberPassword;
    WriteFormFields();
    SetPageValue(u"password", password);
    ShowPage(pageOf(14));
}

void VWAWorkflow::onManageFinished() {
    // Only a change of the choice moves the password. Switching it on brings the transient
    // password into m_password for saving. Switching it off clears both, so the next connection
    // check has to ask. If it was off and stays off, the transient password is kept and silent
    // sign-in goes on working in this process.
    if (m_rememberPassword != m_rememberAtShow) {
        if (m_rememberPassword) {
            m_password = transientPassword();
        } else {
            m_password.clear();
            transientPassword().clear();
        }
    }
    SaveCredentials();
    ClosePage();
}

void VWAWorkflow::onNeedAccountChoice() {
    ReadFormFields();
    if (m_submit == u"createAccount") return SetState(6);
    if (m_submit == u"login") {
        // Marks the sign-in as chosen by the user, which makes onSignIn end on the login complete
        // page when no return state is set.
        m_signInPage = true;
        return SetState(12);
    }
    SetState(kCloseRequested);
}

void VWAWorkflow::onResetPassword() {
    ReadFormFields();
    if (m_submit != u"true") return SetState(kCloseRequested);
    if (m_email.empty() || m_subdomain.empty() || m_username.empty()) {
        m_firstTime = false;
        return SetState(22);
    }
    // Checked here as in onCreateAccount, so an implausible address returns to the form without a
    // call to the service.
    if (!IsPlausibleEmail(m_email)) {
        m_errorBits |= emailInvalidError;
        m_firstTime = false;
        return SetState(22);
    }
    int32_t status = 0;
    const int32_t result = withWaitCursor([&] {
        return m_account.ResetPassword(m_subdomain.c_str(), m_username.c_str(), m_email.c_str(),
                                       &status);
    });
    if (result == kResultNoConnection) return SetState(20);
    if (result < 0) return SetState(4);
    if (status == 200) return SetState(28);
    // For this call a 401 means the names and address were not accepted, so the form comes back
    // with the user's entries instead of the communication problems page.
    if (status == 401) {
        m_credentialsInvalid = true;
        m_firstTime = false;
        return SetState(22);
    }
    SetState(4);
}

void VWAWorkflow::onUpdatePassword() {
    ReadFormFields();
    m_resetForm = false;
    if (m_submit != u"true") return SetState(kCloseRequested);
    if (m_password.empty() || m_newPassword.empty() || m_newPasswordConfirm.empty() ||
        m_newPassword != m_newPasswordConfirm) {
        m_firstTime = false;
        return SetState(24);
    }
    int32_t status = 0;
    int32_t bits = 0;
    const int32_t result = withWaitCursor([&] {
        return m_account.UpdatePassword(m_subdomain.c_str(), m_username.c_str(), m_password.c_str(),
                                        m_newPassword.c_str(), &status, &bits);
    });
    if (result == kResultNoConnection) return SetState(20);
    if (result < 0) return SetState(4);
    m_errorBits = static_cast<uint32_t>(bits);
    if (status == 200) {
        // Both copies must change together: with only one replaced, signedInPassword could return
        // the old password. m_password is then dropped again if it is not to be saved.
        m_password = m_newPassword;
        transientPassword() = m_newPassword;
        if (!m_rememberPassword) m_password.clear();
        return SetState(26);
    }
    if (status == 400) {
        if (m_errorBits & backEndError) return SetState(4);
        m_firstTime = false;
        return SetState(24);
    }
    if (status == 401) {
        m_credentialsInvalid = true;
        m_firstTime = false;
        return SetState(24);
    }
    SetState(4);
}

// The service reports a bad new password with the same bit the other pages use for the password
// field, while this page has two password fields. After a 400 with that bit the mark moves to the
// new password; after a 401 the old password is marked. This has to follow WriteFormFields, which
// sets both values first.
void VWAWorkflow::onPasswordUpdatePage() {
    WriteFormFields();
    if (!m_firstTime) {
        if (m_errorBits & passwordInvalidError) {
            SetPageValue(u"passwordInvalidError", u"false");
            SetPageValue(u"newPasswordInvalidError", u"true");
        }
        if (m_credentialsInvalid) SetPageValue(u"passwordInvalidError", u"true");
    }
    ShowPage(pageOf(24));
}

}  // namespace webaccount
