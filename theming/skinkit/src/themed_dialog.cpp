// The themed dialog, property sheet and tab page classes.
#include "skinkit/themed_dialog.h"

#include <string>

#include "platform/base/text.h"
#include "platform/ui/property_sheet.h"
#include "platform/window/window.h"
#include "skinkit/dialog_utility.h"

namespace VtrTheming {

namespace {

// Null becomes an empty string, so the constructors that take narrow text pass their wide versions
// a valid pointer in every case.
std::u16string widen(const char* text) {
    return text != nullptr ? platform::utf8ToUtf16(text) : std::u16string();
}

// Lets the handlers be called without a control; OnTabPageCtlColor then leaves the pattern
// unshifted.
HWND handleOf(CWnd* window) { return window != nullptr ? window->GetSafeHwnd() : nullptr; }

// The gate shared by the three OnCtlColor handlers: a type outside this set, such as an edit field
// or list box, goes to the base class and keeps its usual colours.
bool isDialogColourType(UINT type) {
    return type == CTLCOLOR_BTN || type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC;
}

// What the dialog and the sheet answer for the button, dialog and static types.
HBRUSH dialogColours(CDC* dc, HWND own, CWnd* control, UINT type) {
    // Buttons differ only in text colour, COLOR_BTNTEXT instead of COLOR_WINDOWTEXT; the
    // background is the same dialog brush.
    if (type == CTLCOLOR_BTN)
        return CThemedDialogUtility::OnDlgCtlColorBtn(dc->GetSafeHdc(), own, handleOf(control));
    // Serves dialogs and statics alike. Without a style the brush is null, and that null is
    // returned without trying the base class.
    return CThemedDialogUtility::OnDlgCtlColorDlg(dc->GetSafeHdc(), own, handleOf(control));
}

}  // namespace

IMPLEMENT_DYNAMIC(CThemedDialog, CDialog)
BEGIN_MESSAGE_MAP(CThemedDialog, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CThemedDialog::CThemedDialog(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}
CThemedDialog::CThemedDialog(const WCHAR* template_name, CWnd* parent)
    : CDialog(template_name, parent) {}
CThemedDialog::CThemedDialog() = default;

// `m_hWnd` is passed as the dialog and `control` as the child being coloured; for CTLCOLOR_DLG the
// two are the same window.
HBRUSH CThemedDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    if (!isDialogColourType(type)) return CDialog::OnCtlColor(dc, control, type);
    return dialogColours(dc, m_hWnd, control, type);
}

IMPLEMENT_DYNAMIC(CThemedPropertySheet, CPropertySheet)
BEGIN_MESSAGE_MAP(CThemedPropertySheet, CPropertySheet)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CThemedPropertySheet::CThemedPropertySheet(UINT caption_id, CWnd* parent, UINT first_page)
    : CPropertySheet(caption_id, parent, first_page) {}
CThemedPropertySheet::CThemedPropertySheet(const WCHAR* caption, CWnd* parent, UINT first_page)
    : CPropertySheet(caption, parent, first_page) {}
// The widened text is a temporary that lives until the delegated constructor returns, so the
// pointer must not be kept beyond that.
CThemedPropertySheet::CThemedPropertySheet(const char* caption, CWnd* parent, UINT first_page)
    : CThemedPropertySheet(widen(caption).c_str(), parent, first_page) {}
CThemedPropertySheet::CThemedPropertySheet(UINT caption_id, CWnd* parent, UINT first_page,
                                           HBITMAP watermark, HPALETTE palette, HBITMAP header)
    : CPropertySheet(caption_id, parent, first_page, watermark, palette, header) {}
CThemedPropertySheet::CThemedPropertySheet(const WCHAR* caption, CWnd* parent, UINT first_page,
                                           HBITMAP watermark, HPALETTE palette, HBITMAP header)
    : CPropertySheet(caption, parent, first_page, watermark, palette, header) {}
CThemedPropertySheet::CThemedPropertySheet(const char* caption, CWnd* parent, UINT first_page,
                                           HBITMAP watermark, HPALETTE palette, HBITMAP header)
    : CThemedPropertySheet(widen(caption).c_str(), parent, first_page, watermark, palette, header) {
}
CThemedPropertySheet::CThemedPropertySheet() = default;

// Covers only the sheet's direct children, such as its button row. Controls on a page send their
// colour messages to the page, which answers for itself.
HBRUSH CThemedPropertySheet::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    if (!isDialogColourType(type)) return CPropertySheet::OnCtlColor(dc, control, type);
    return dialogColours(dc, m_hWnd, control, type);
}

IMPLEMENT_DYNAMIC(CThemedTabBodyPage, CPropertyPage)
BEGIN_MESSAGE_MAP(CThemedTabBodyPage, CPropertyPage)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CThemedTabBodyPage::CThemedTabBodyPage(UINT template_id, CWnd*)
    : CPropertyPage(template_id, 0, 52) {}
CThemedTabBodyPage::CThemedTabBodyPage(UINT template_id, UINT caption_id, DWORD size)
    : CPropertyPage(template_id, caption_id, size) {}
CThemedTabBodyPage::CThemedTabBodyPage(const WCHAR* template_name, UINT caption_id, DWORD size)
    : CPropertyPage(template_name, caption_id, size) {}
// The name is read as text, so a numeric resource id has to use the UINT constructor; a
// MAKEINTRESOURCE value cast to this type would be followed as an address.
CThemedTabBodyPage::CThemedTabBodyPage(const char* template_name, UINT caption_id, DWORD size)
    : CThemedTabBodyPage(widen(template_name).c_str(), caption_id, size) {}
CThemedTabBodyPage::CThemedTabBodyPage(UINT template_id, UINT caption_id, UINT header_title_id,
                                       UINT header_subtitle_id, DWORD size)
    : CPropertyPage(template_id, caption_id, header_title_id, header_subtitle_id, size) {}
CThemedTabBodyPage::CThemedTabBodyPage(const WCHAR* template_name, UINT caption_id,
                                       UINT header_title_id, UINT header_subtitle_id, DWORD size)
    : CPropertyPage(template_name, caption_id, header_title_id, header_subtitle_id, size) {}
CThemedTabBodyPage::CThemedTabBodyPage(const char* template_name, UINT caption_id,
                                       UINT header_title_id, UINT header_subtitle_id, DWORD size)
    : CThemedTabBodyPage(widen(template_name).c_str(), caption_id, header_title_id,
                         header_subtitle_id, size) {}
CThemedTabBodyPage::CThemedTabBodyPage() = default;

HBRUSH CThemedTabBodyPage::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    if (!isDialogColourType(type)) return CPropertyPage::OnCtlColor(dc, control, type);
    // FromHandlePermanent answers null, and creates no temporary wrapper, for a window without a
    // lasting CWnd. A null or a parent of another class makes the cast null, and the page is then
    // painted as a tab page.
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
    // The sheet's flags are read at each message, so the page needs no setting of its own. In a
    // wizard, buttons take this path too and get COLOR_WINDOWTEXT, unlike those on a themed
    // dialog.
    if (sheet != nullptr && (sheet->m_psh.dwFlags & PSH_WIZARD) != 0)
        return CThemedDialogUtility::OnDlgCtlColorDlg(dc->GetSafeHdc(), m_hWnd, handleOf(control));
    // The control is passed along because its position decides how far the tab pattern is shifted;
    // without it each control would start the pattern at its own top edge.
    return CThemedDialogUtility::OnTabPageCtlColor(dc->GetSafeHdc(), m_hWnd, handleOf(control));
}

}  // namespace VtrTheming
