#pragma once
// The class library's dialog and its data exchange.
//
// A CDialog is made from a template of the resource bundles (by id, or by a name "#123"), runs
// modally (DoModal, driven by the thread's script when headless) or modeless (Create). Its
// object attaches to the dialog window before WM_INITDIALOG reaches OnInitDialog, so the
// dialog's message map hears every later message first; what it leaves goes on to the dialog
// manager. OK reads the controls (UpdateData) and ends the dialog with IDOK, Cancel ends it with
// IDCANCEL.
//
// Data exchange (DoDataExchange with the DDX_ and DDV_ functions) sets the controls from the
// members or reads them back and checks them. A failed check tells the user through the
// question policy, puts the focus on the control and marks the exchange failed: the remaining
// exchanges do nothing and UpdateData answers FALSE.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/dialog.h"
#include "platform/ui/export.h"
#include "platform/ui/wnd.h"
#include "platform/window/message_box.h"

class PLATFORM_UI_EXPORT CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    CDialog(UINT template_id, CWnd* parent = nullptr);
    // A template named by MAKEINTRESOURCE or "#<id>".
    CDialog(const WCHAR* template_name, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or EndDialog's value; -1 when the dialog could not be made.
    virtual INT_PTR DoModal();
    // A modeless dialog; FALSE when it could not be made. Without a parent (given or from the
    // constructor) its parent is the application's main window, when there is one.
    using CWnd::Create;
    virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
    // A dialog made from a template in memory (kept by the caller while the dialog lives).
    BOOL InitModalIndirect(const platform::DialogTemplate* dialog, CWnd* parent = nullptr);
    BOOL CreateIndirect(const platform::DialogTemplate* dialog, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    // The dialog's caption comes from the template; the id is the template's.
    UINT templateId() const { return m_nIDHelp; }

    UINT m_nIDHelp = 0;  // the template id (also the dialog's help id)
    CWnd* m_pParentWnd = nullptr;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    // Where the template is found: null for the current resource bundle.
    HINSTANCE m_hResource = nullptr;
    const platform::DialogTemplate* m_lpDialogTemplate = nullptr;
    const char* templateName() const;

    DECLARE_MESSAGE_MAP()
};

// The procedure CDialog passes to the dialog manager (its lParam is the object).
PLATFORM_UI_EXPORT INT_PTR flarionDialogProcedure(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

class PLATFORM_UI_EXPORT CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL save_and_validate);
    BOOL m_bSaveAndValidate;  // TRUE: controls to members (with checks)
    CWnd* m_pDlgWnd;
    // The control of `id` (remembered for a failing check); null when there is none, which also
    // fails the exchange.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Ends the exchange as failed: the focus goes to the last prepared control.
    void Fail();
    bool failed() const { return m_failed; }
    HWND lastControl() const { return m_last_control; }

private:
    HWND m_last_control = nullptr;
    bool m_failed = false;
};

PLATFORM_UI_EXPORT void DDX_Text(CDataExchange* exchange, int id, std::string& value);
PLATFORM_UI_EXPORT void DDX_Text(CDataExchange* exchange, int id, int& value);
PLATFORM_UI_EXPORT void DDX_Text(CDataExchange* exchange, int id, UINT& value);
PLATFORM_UI_EXPORT void DDX_Text(CDataExchange* exchange, int id, double& value);
PLATFORM_UI_EXPORT void DDX_Check(CDataExchange* exchange, int id, int& value);
// The index of the checked button of the group that starts at `id` (-1 for none).
PLATFORM_UI_EXPORT void DDX_Radio(CDataExchange* exchange, int id, int& value);
PLATFORM_UI_EXPORT void DDX_CBIndex(CDataExchange* exchange, int id, int& index);
PLATFORM_UI_EXPORT void DDX_CBString(CDataExchange* exchange, int id, std::string& value);
// Subclasses the control with `control` the first time.
PLATFORM_UI_EXPORT void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
PLATFORM_UI_EXPORT void DDV_MinMaxInt(CDataExchange* exchange, int value, int minimum, int maximum);
PLATFORM_UI_EXPORT void DDV_MinMaxUInt(CDataExchange* exchange, UINT value, UINT minimum,
                                       UINT maximum);
PLATFORM_UI_EXPORT void DDV_MinMaxDouble(CDataExchange* exchange, double value, double minimum,
                                         double maximum);
// At most `count` characters (code points); also limits the edit control when setting.
PLATFORM_UI_EXPORT void DDV_MaxChars(CDataExchange* exchange, const std::string& value, int count);
