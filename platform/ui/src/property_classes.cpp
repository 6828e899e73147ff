// Property sheet and page objects over PropertySheetA.
#include "platform/ui/property_classes.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/resources/resources.h"
#include "platform/window/message_box.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
END_MESSAGE_MAP()

namespace {

// The sheet DoModal is running, taken by the sheet's callback once its window exists.
thread_local CPropertySheet* t_starting_sheet = nullptr;

int sheetCallback(HWND hwnd, UINT message, LPARAM) {
    if (message != PSCB_INITIALIZED) return 0;
    CPropertySheet* sheet = t_starting_sheet;
    // Cleared as soon as it is taken, so a sheet opened from OnInitDialog without a CPropertySheet
    // does not attach to this object.
    t_starting_sheet = nullptr;
    if (sheet != nullptr && sheet->SubclassWindow(hwnd)) sheet->OnInitDialog();
    return 0;
}

// Turns an id into the pointer form that a resource name parameter accepts; 0 means no template
// and gives null.
const char* pageTemplate(UINT id) {
    return id != 0 ? MAKEINTRESOURCEA(static_cast<WORD>(id)) : nullptr;
}

}  // namespace

// Pages.

CPropertyPage::CPropertyPage() { construct(nullptr, 0); }

// The record size of the original's pages and the wizard header texts have no use here.
CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id, DWORD) : CDialog(template_id) {
    // CDialog is constructed before this body runs, so m_nIDHelp already has the value the base
    // gave it.
    construct(pageTemplate(m_nIDHelp), caption_id);
}

CPropertyPage::CPropertyPage(const WCHAR* template_name, UINT caption_id, DWORD)
    : CDialog(template_name) {
    // The name itself goes only to the base; the page record gets its template from m_nIDHelp here
    // too.
    construct(pageTemplate(m_nIDHelp), caption_id);
}

CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id, UINT, UINT, DWORD)
    : CDialog(template_id) {
    construct(pageTemplate(m_nIDHelp), caption_id);
}

CPropertyPage::CPropertyPage(const WCHAR* template_name, UINT caption_id, UINT, UINT, DWORD)
    : CDialog(template_name) {
    construct(pageTemplate(m_nIDHelp), caption_id);
}

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::construct(const char* template_name, UINT caption_id) {
    if (caption_id != 0) m_strCaption = platform::loadString(caption_id);
    m_psp.dwSize = sizeof(PROPSHEETPAGEA);
    m_psp.hInstance = m_hResource;
    m_psp.pszTemplate = template_name;
    // Points into m_strCaption's own buffer and copies nothing, so the string must stay unchanged
    // while a sheet uses the record.
    m_psp.pszTitle = m_strCaption.empty() ? nullptr : m_strCaption.c_str();
    m_psp.pfnDlgProc = flarionPageProcedure;
    // The way back from the window to the object: flarionPageProcedure reads this pointer when the
    // page's window is created. The page must therefore stay at the same address.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

// Joins a page window to its CPropertyPage. For WM_INITDIALOG, `lparam` is the page's record,
// whose lParam is the object; after SubclassWindow the object receives the window's messages. The
// other messages are left to the default handling. Without an object, TRUE lets the dialog set the
// default focus.
INT_PTR flarionPageProcedure(HWND hwnd, UINT message, WPARAM, LPARAM lparam) {
    if (message != WM_INITDIALOG) return FALSE;
    const auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(lparam);
    auto* page = record ? reinterpret_cast<CPropertyPage*>(record->lParam) : nullptr;
    if (page == nullptr || !page->SubclassWindow(hwnd)) return TRUE;
    return page->OnInitDialog();
}

// Translates the sheet's notifications into the page's virtual-style calls. Returning TRUE says
// that `*result` holds the answer; codes not listed go on to CDialog.
BOOL CPropertyPage::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    switch (header->code) {
        // 0 accepts the activation and -1 refuses it.
        case PSN_SETACTIVE:
            *result = OnSetActive() ? 0 : -1;
            return TRUE;
        // The sense is reversed: FALSE lets the sheet leave the page, so OnKillActive returning
        // TRUE becomes FALSE.
        case PSN_KILLACTIVE:
            *result = OnKillActive() ? FALSE : TRUE;
            return TRUE;
        // A refusal keeps the sheet open and stays on the current page.
        case PSN_APPLY:
            *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
            return TRUE;
        case PSN_RESET:
            OnReset();
            *result = 0;
            return TRUE;
        default:
            return CDialog::OnNotify(wparam, lparam, result);
    }
}

BOOL CPropertyPage::OnSetActive() {
    // The first activation only clears the flag; later ones write the members back to the
    // controls, so changes made by other pages show. DoModal sets the flag again after each run.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Moves the controls' values into the members. If that fails, OnNotify tells the sheet to stay on
// this page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
    OnOK();
    m_bModified = FALSE;
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// A page's own OK and Cancel do nothing to the sheet: the sheet asks its pages.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

// Before the page has a window only the flag is kept and the sheet is not told.
void CPropertyPage::SetModified(BOOL changed) {
    m_bModified = changed;
    if (m_hWnd == nullptr) return;
    // The page's parent is the sheet window, which keeps track of changes by page handle.
    SendMessageA(::GetParent(m_hWnd), changed ? PSM_CHANGED : PSM_UNCHANGED,
                 reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Sheets.

CPropertySheet::CPropertySheet() { construct(std::string(), nullptr, 0); }

CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page) {
    construct(caption_id ? platform::loadString(caption_id) : std::string(), parent, select_page);
}

CPropertySheet::CPropertySheet(const WCHAR* caption, CWnd* parent, UINT select_page) {
    construct(caption ? platform::utf16ToUtf8(caption) : std::string(), parent, select_page);
}

CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page, HBITMAP watermark,
                               HPALETTE palette, HBITMAP header)
    : CPropertySheet(caption_id, parent, select_page) {
    m_hbmWatermark = watermark;
    m_hplWatermark = palette;
    m_hbmHeader = header;
}

CPropertySheet::CPropertySheet(const WCHAR* caption, CWnd* parent, UINT select_page,
                               HBITMAP watermark, HPALETTE palette, HBITMAP header)
    : CPropertySheet(caption, parent, select_page) {
    m_hbmWatermark = watermark;
    m_hplWatermark = palette;
    m_hbmHeader = header;
}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::construct(const std::string& caption, CWnd* parent, UINT select_page) {
    m_strCaption = caption;
    m_pParentWnd = parent;
    m_select_page = select_page;
    m_psh.dwSize = sizeof(PROPSHEETHEADERA);
}

// Stores the pointer without taking ownership, so the page must outlive its use by the sheet. Null
// is ignored; adding the same page twice lists it twice.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (page != nullptr) m_pages.push_back(page);
}

// A page not in the list gives index -1, which the other overload ignores.
void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
    if (index >= 0 && index < GetPageCount())
        m_pages.erase(m_pages.begin() + static_cast<std::ptrdiff_t>(index));
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)]
                                                : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    return found == m_pages.end() ? -1 : static_cast<int>(found - m_pages.begin());
}

int CPropertySheet::GetActiveIndex() const {
    // Without a window the answer is the page the sheet would open with, which the constructors do
    // not check against the list.
    if (m_hWnd == nullptr) return static_cast<int>(m_select_page);
    // The sheet reports a window handle, so the index is found by comparing it with each page's
    // window; -1 when none matches.
    const auto current = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)]->m_hWnd == current) return i;
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (m_hWnd == nullptr) {
        // Kept as the start page for the next DoModal.
        m_select_page = static_cast<UINT>(index);
        return TRUE;
    }
    // A running sheet may turn the change down, for example when the current page's OnKillActive
    // fails, so its own answer is returned.
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index)));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
    return SetActivePage(GetPageIndex(page));
}

void CPropertySheet::SetTitle(const char* title) {
    m_strCaption = title ? title : "";
    // Without a window the new title only waits in m_strCaption, where DoModal picks it up.
    if (m_hWnd != nullptr) SetWindowText(m_strCaption);
}

BOOL CPropertySheet::PressButton(int button) {
    if (m_hWnd == nullptr) return FALSE;
    SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button));
    return TRUE;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

// Builds the sheet from the current list, runs it and returns IDOK, IDCANCEL or -1. It refuses to
// start when this object already has a window or has no pages.
INT_PTR CPropertySheet::DoModal() {
    if (m_hWnd != nullptr || m_pages.empty()) return -1;
    std::vector<PROPSHEETPAGEA> records;
    records.reserve(m_pages.size());
    // The records are copied, but their title pointers and lParam still refer to the page objects,
    // which must live until PropertySheetA returns.
    for (CPropertyPage* page : m_pages) records.push_back(page->m_psp);
    m_psh.dwSize = sizeof(PROPSHEETHEADERA);
    // Without this flag pfnCallback is not called, and the object would never be attached to its
    // window.
    m_psh.dwFlags |= PSH_USECALLBACK;
    m_psh.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
    m_psh.pszCaption = m_strCaption.c_str();
    m_psh.nPages = static_cast<UINT>(records.size());
    m_psh.nStartPage = m_select_page;
    m_psh.ppsp = records.data();
    m_psh.pfnCallback = sheetCallback;
    // Saved because a sheet may start inside another's run. Putting it back also removes `this`
    // when the window was never created and the callback did not take it.
    CPropertySheet* const outer = t_starting_sheet;
    t_starting_sheet = this;
    const INT_PTR result = PropertySheetA(&m_psh);
    t_starting_sheet = outer;
    // `records` ends with this function, so the header must not keep its address.
    m_psh.ppsp = nullptr;
    for (CPropertyPage* page : m_pages) page->m_bFirstSetActive = TRUE;
    if (result < 0) return -1;
    // Only 1 counts as OK; 0 and any other positive result are reported as a cancel.
    return result == 1 ? IDOK : IDCANCEL;
}
