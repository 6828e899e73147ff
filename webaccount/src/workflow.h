#pragma once
// The sign-in workflow: a state machine over the account pages. It signs in silently when the
// saved values work, and otherwise shows the pages that ask for what is missing. SignIn enters
// it at the connection check and succeeds in the signed-in state; ManageAccount enters it at the
// manage-account entry and succeeds in the manage-account finished state.
#include <string>

#include "dialog.h"

namespace webaccount {

class WebAccount;

// The last password entered or confirmed, kept for the life of the library when it is not
// saved. Shared by every web account object.
std::u16string& transientPassword();
void resetTransientPasswordForTests();

class VWAWorkflow : public VWADialog {
public:
    static constexpr int32_t kCloseRequested = 2;
    static constexpr int32_t kSignedIn = 7;
    static constexpr int32_t kConnectionCheck = 8;
    static constexpr int32_t kManageFinished = 15;
    static constexpr int32_t kManageEntry = 16;
    static constexpr int32_t kNone = 29;

    VWAWorkflow(WebAccount& account, HWND parent);

    int32_t GetState() const { return m_state; }
    // Enters `state` and runs its handler; states outside 0..28 run nothing.
    void SetState(int32_t state);
    void OnCancel() override;

    const std::u16string& subdomain() const { return m_subdomain; }
    const std::u16string& username() const { return m_username; }
    const std::u16string& authenticationKey() const { return m_key; }
    // The password a sign-in ended with: the saved one, else the transient one.
    std::u16string signedInPassword() const;

private:
    void ResetFields();
    void ReadFormFields();
    void WriteFormFields();
    void SetPageValue(const char16_t* name, const std::u16string& value);
    void ShowPage(const char16_t* page);
    void ClosePage();
    bool HasStoredCredentials(bool allow_transient) const;
    bool IsPasswordRemembered() const;
    bool LoadUserInfo(const std::u16string& password);
    void LoadSavedCredentials();
    void SaveCredentials();

    void onAccountCreatedRead();  // 0
    void onCreateAccount();       // 5
    void onSignedIn();            // 7
    void onConnectionCheck();     // 8
    void onLoginCompleteRead();   // 9
    void onSignIn();              // 11
    void onManageChoice();        // 13
    void onManagePage();          // 14
    void onManageFinished();      // 15
    void onNeedAccountChoice();   // 17
    void onResetPassword();       // 21
    void onUpdatePassword();      // 23
    void onPasswordUpdatePage();  // 24
    void showPageState(int32_t state);

    WebAccount& m_account;
    VWAJavascriptExtension m_script;
    bool m_shown = false;
    int32_t m_state = kNone;
    int32_t m_return_state = kNone;
    std::u16string m_key;
    std::u16string m_companyName, m_email, m_firstName, m_lastName, m_newPassword,
        m_newPasswordConfirm, m_password, m_passwordConfirm, m_planId, m_subdomain, m_submit,
        m_username;
    bool m_credentialsInvalid = false;
    bool m_firstTime = true;
    bool m_rememberPassword = true;
    bool m_resetForm = false;
    bool m_signInPage = false;
    bool m_rememberAtShow = false;
    uint32_t m_errorBits = 0;
};

}  // namespace webaccount
