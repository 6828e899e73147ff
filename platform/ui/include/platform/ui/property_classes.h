#pragma once
// The class library's property sheet and pages over PropertySheetA (platform/ui/
// property_sheet.h). A page's object attaches to its window when the sheet first shows it;
// the sheet's object attaches to the sheet's window before the first page is made. The pages
// hear the sheet's notifications as virtual calls:
//
//   PSN_SETACTIVE  OnSetActive (the first time after OnInitDialog; later ones set the controls
//                  from the members)
//   PSN_KILLACTIVE OnKillActive (reads the controls; FALSE keeps the page)
//   PSN_APPLY      OnApply (OK and Apply; FALSE keeps the sheet open on the page)
//   PSN_RESET      OnReset (Cancel)
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/export.h"
#include "platform/ui/property_sheet.h"

class CPropertySheet;

class PLATFORM_UI_EXPORT CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    explicit CPropertyPage(UINT template_id, UINT caption_id = 0, DWORD size = 0);
    explicit CPropertyPage(const WCHAR* template_name, UINT caption_id = 0, DWORD size = 0);
    CPropertyPage(UINT template_id, UINT caption_id, UINT header_title_id, UINT header_subtitle_id,
                  DWORD size = 0);
    CPropertyPage(const WCHAR* template_name, UINT caption_id, UINT header_title_id,
                  UINT header_subtitle_id, DWORD size = 0);
    ~CPropertyPage() override;

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    // Tells the sheet that the page has changes to apply (enables Apply).
    void SetModified(BOOL changed = TRUE);
    BOOL isModified() const { return m_bModified; }

    PROPSHEETPAGEA m_psp{};
    std::string m_strCaption;  // the caption id's text, for the tab

protected:
    void OnOK() override;
    void OnCancel() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    BOOL m_bFirstSetActive = TRUE;
    BOOL m_bModified = FALSE;

private:
    void construct(const char* template_name, UINT caption_id);
    friend class CPropertySheet;
};

PLATFORM_UI_EXPORT INT_PTR flarionPageProcedure(HWND hwnd, UINT message, WPARAM wparam,
                                                LPARAM lparam);

class PLATFORM_UI_EXPORT CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    CPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
    CPropertySheet(const WCHAR* caption, CWnd* parent = nullptr, UINT select_page = 0);
    // Wizard watermark, palette and header bitmap are kept for the sheet's painting.
    CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page, HBITMAP watermark,
                   HPALETTE palette, HBITMAP header);
    CPropertySheet(const WCHAR* caption, CWnd* parent, UINT select_page, HBITMAP watermark,
                   HPALETTE palette, HBITMAP header);
    ~CPropertySheet() override;

    // Pages are not owned; they stay valid while the sheet runs.
    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetTitle(const char* title);
    BOOL PressButton(int button);

    // IDOK when the sheet ended with OK, IDCANCEL with Cancel, -1 when it could not be made.
    virtual INT_PTR DoModal();
    // Called once the sheet's window exists, before its first page is made.
    virtual BOOL OnInitDialog();

    PROPSHEETHEADERA m_psh{};
    std::string m_strCaption;
    CWnd* m_pParentWnd = nullptr;
    HBITMAP m_hbmWatermark = nullptr;
    HPALETTE m_hplWatermark = nullptr;
    HBITMAP m_hbmHeader = nullptr;

protected:
    std::vector<CPropertyPage*> m_pages;
    UINT m_select_page = 0;

    DECLARE_MESSAGE_MAP()

private:
    void construct(const std::string& caption, CWnd* parent, UINT select_page);
};
