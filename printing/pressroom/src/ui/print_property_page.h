#pragma once
// The bases of every Print and Page Setup page and sheet.
//
// CSpinCtrlPropertyPage commits a value still being typed into a spin field before the page
// applies. CPrintPropertyPage is the base of the Print sheet's pages: it loads the page from the
// document's settings after initialisation (posted) and on WM_USER+1, stores it on WM_USER+2
// once loaded, and tells its sheet of an apply with WM_USER+3; context help comes from a
// widgetkit plug-in. CPrintPropertySheet is the base of the Print and Page Setup sheets: it adds
// the application's extra pages and themes its tab control.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/property_classes.h"
#include "pressroom/widgetkit.h"
#include "skinkit/themed_dialog.h"
#include "ui/dialog_units.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

// The page protocol.
inline constexpr UINT WM_PRINT_LOAD = WM_USER + 1;     // load the page from the settings
inline constexpr UINT WM_PRINT_STORE = WM_USER + 2;    // store the page into the settings
inline constexpr UINT WM_PRINT_APPLIED = WM_USER + 3;  // to the sheet: a page applied

class CSpinCtrlPropertyPage : public CPropertyPage {
    DECLARE_DYNAMIC(CSpinCtrlPropertyPage)
public:
    explicit CSpinCtrlPropertyPage(UINT templateId);

    // Commits the focused spin field's typed value (and tells the page, as the field's own
    // commit would: WM_COMMAND with notification 3), then the property page's apply.
    BOOL OnApply() override;
};

// Holds the facade for a page or sheet; not owned.
class CPrintUIInterfaceProvider {
public:
    explicit CPrintUIInterfaceProvider(CPrintUIInterface* ui) : m_ui(ui) {}
    CPrintUIInterface* GetUIInterface() const { return m_ui; }

protected:
    ~CPrintUIInterfaceProvider() = default;

private:
    CPrintUIInterface* m_ui;
};

class CPrintPropertyPage : public CPrintUIInterfaceProvider,
                           public CSpinCtrlPropertyPage,
                           public WWndPlugInClient,
                           public CDialogUnits {
    DECLARE_DYNAMIC(CPrintPropertyPage)
public:
    CPrintPropertyPage(UINT templateId, CPrintUIInterface* ui);

    virtual void LoadFromSettings() = 0;
    virtual void SaveToSettings() = 0;
    virtual void UpdatePrinterInfo() = 0;

    BOOL OnInitDialog() override;
    // Clears the unapplied flag and tells a CPrintPropertySheet parent (WM_USER+3).
    BOOL OnApply() override;
    // Remembers the window that has the focus.
    void RememberFocus();
    // When nothing has the focus: gives it to the first enabled control from the remembered one
    // (or the first child) onwards, without wrapping.
    void RestoreFocus();

    UINT GetTemplateId() const { return m_template_id; }
    BOOL IsUnapplied() const { return m_unapplied; }
    BOOL IsInitialised() const { return m_initialised; }
    BOOL IsLoaded() const { return m_loaded; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    LRESULT OnLoadMessage(WPARAM wparam, LPARAM lparam);
    LRESULT OnStoreMessage(WPARAM wparam, LPARAM lparam);
    LRESULT OnShowWindowMessage(WPARAM wparam, LPARAM lparam);

    DECLARE_MESSAGE_MAP()

private:
    UINT m_template_id;
    WPLGINData m_plugins;
    BOOL m_unapplied = FALSE;
    HWND m_focus = nullptr;
    BOOL m_initialised = FALSE;
    BOOL m_loaded = FALSE;
};

class CPrintPropertySheet : public VtrTheming::CThemedPropertySheet, public WWndPlugInClient {
    DECLARE_DYNAMIC(CPrintPropertySheet)
public:
    // `extraPages` (the application's, may be null) are added after the sheet's own pages.
    CPrintPropertySheet(const char* caption, CPrintUIInterface* ui,
                        const PropertyPageArray* extraPages, CWnd* parent, UINT firstPage);

    CPrintUIInterface* GetUIInterface() const { return m_ui; }
    // Adds the extra pages after the sheet's own, then runs the sheet: the sheet takes its
    // pages when its window is made.
    INT_PTR DoModal() override;
    // Themes the tab control.
    BOOL OnInitDialog() override;
    // The value the sheet's help plug-in takes: its first page's template id (0 without pages).
    int GetHelpValue() const;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    LRESULT OnContextMenuMessage(WPARAM wparam, LPARAM lparam);

    DECLARE_MESSAGE_MAP()

private:
    CPrintUIInterface* m_ui;
    const PropertyPageArray* m_extra_pages;
    WPLGINData m_plugins;
};

}  // namespace pressroom
