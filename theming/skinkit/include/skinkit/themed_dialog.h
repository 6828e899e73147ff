#pragma once
// Themed bases of dialogs, property sheets and tab pages: their WM_CTLCOLOR handlers paint the
// background and static texts with the style's dialog brush (tab pages with the tab body pattern)
// and the system text colours. A derived class chains its message map to the themed class's and
// calls OnCtlColor for the types it does not handle itself.
#include "platform/ui/dialog_class.h"
#include "platform/ui/property_classes.h"
#include "skinkit/export.h"

namespace VtrTheming {

class SKINKIT_EXPORT CThemedDialog : public CDialog {
    DECLARE_DYNAMIC(CThemedDialog)
public:
    CThemedDialog(UINT template_id, CWnd* parent);
    CThemedDialog(const WCHAR* template_name, CWnd* parent);
    CThemedDialog();

protected:
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DECLARE_MESSAGE_MAP()
};

class SKINKIT_EXPORT CThemedPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(CThemedPropertySheet)
public:
    CThemedPropertySheet(UINT caption_id, CWnd* parent, UINT first_page);
    CThemedPropertySheet(const WCHAR* caption, CWnd* parent, UINT first_page);
    // Narrow captions are UTF-8.
    CThemedPropertySheet(const char* caption, CWnd* parent, UINT first_page);
    CThemedPropertySheet(UINT caption_id, CWnd* parent, UINT first_page, HBITMAP watermark,
                         HPALETTE palette, HBITMAP header);
    CThemedPropertySheet(const WCHAR* caption, CWnd* parent, UINT first_page, HBITMAP watermark,
                         HPALETTE palette, HBITMAP header);
    CThemedPropertySheet(const char* caption, CWnd* parent, UINT first_page, HBITMAP watermark,
                         HPALETTE palette, HBITMAP header);
    CThemedPropertySheet();

protected:
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DECLARE_MESSAGE_MAP()
};

class SKINKIT_EXPORT CThemedTabBodyPage : public CPropertyPage {
    DECLARE_DYNAMIC(CThemedTabBodyPage)
public:
    // The parent is not used: a page's parent is the sheet that shows it.
    CThemedTabBodyPage(UINT template_id, CWnd* parent);
    CThemedTabBodyPage(UINT template_id, UINT caption_id, DWORD size);
    CThemedTabBodyPage(const WCHAR* template_name, UINT caption_id, DWORD size);
    // Narrow template names are UTF-8.
    CThemedTabBodyPage(const char* template_name, UINT caption_id, DWORD size);
    CThemedTabBodyPage(UINT template_id, UINT caption_id, UINT header_title_id,
                       UINT header_subtitle_id, DWORD size);
    CThemedTabBodyPage(const WCHAR* template_name, UINT caption_id, UINT header_title_id,
                       UINT header_subtitle_id, DWORD size);
    CThemedTabBodyPage(const char* template_name, UINT caption_id, UINT header_title_id,
                       UINT header_subtitle_id, DWORD size);
    CThemedTabBodyPage();

protected:
    // Inside a wizard the plain dialog brush; otherwise the tab body pattern.
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DECLARE_MESSAGE_MAP()
};

}  // namespace VtrTheming
