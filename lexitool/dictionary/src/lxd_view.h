#pragma once
// The entry view and the logo button. The view never navigates by itself: each page is
// streamed into its document, each link click is cancelled and reported to the pane (WM_NOTIFY
// code 1 with the target), and its context menu is the pane's menu 769.
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/html/browser.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/wnd.h"

namespace lexitool::dictionary {

// WM_NOTIFY codes the view sends the pane.
inline constexpr int kViewLinkClicked = 1;
inline constexpr int kViewLinkUnreadable = -1;

// What the view's WM_NOTIFY carries: the header (code 1, or -1 when the target could not be
// read) and the link's target, null with code -1.
struct ViewNotify {
    NMHDR hdr;
    const char16_t* target;
};

// The browser's command group and the commands the view runs.
inline constexpr int kCommandIdSelectAll = 31;
inline constexpr int kCommandIdCopy = 15;

class CLXDIview : public CWnd, private platform::html::BrowserEvents {
public:
    CLXDIview();
    ~CLXDIview() override;

    // The view over `rect`, showing about:blank.
    BOOL CreateView(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Shows `body` (8-bit text in the ANSI code page) in the page template at the text height;
    // the view is disabled until the page has loaded.
    void ShowHtml(std::string_view body);
    // Shows a string of the tool as the body.
    void ShowMessage(int stringId);
    bool HasTextSelection() const;
    // Runs a browser command (31 select all, 15 copy) when it is supported and enabled.
    HRESULT RunCommand(int command);
    void SelectAll() { RunCommand(kCommandIdSelectAll); }
    // Copies the selection; the clipboard then holds only its plain 8-bit text.
    void Copy() { RunCommand(kCommandIdCopy); }
    // The text height in pixels the pages are shown at.
    int TextHeight() const { return m_textHeight; }
    void SetTextHeight(int pixels) { m_textHeight = pixels < 0 ? -pixels : pixels; }
    platform::html::HtmlBrowser* Browser() const { return m_browser.get(); }
    // The last page given to the document, as streamed (8-bit, ANSI code page).
    const std::string& LastPage() const { return m_lastPage; }

    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void BeforeNavigate2(const std::string& url, const std::string& from_url,
                         bool& cancel) override;
    void DocumentComplete(const std::string& url, bool top,
                          const platform::html::Document& document) override;
    bool showContextMenu() override;

    int m_textHeight = 12;
    bool m_loading = false;
    std::string m_lastPage;
    std::unique_ptr<platform::html::HtmlBrowser> m_browser;
};

// The owner-drawn button with the publisher's logo; a click opens the home page.
class CLXDLogo : public CWnd {
public:
    // Takes the largest logo that fits the rectangle's width and its height upwards from the
    // rectangle's bottom.
    BOOL CreateLogo(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The logo shown: 4096 small, 4097 medium, 4098 large.
    int LogoId() const { return m_logoId; }
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void paint();
    platform::gdi::UniqueObject<HBITMAP> m_logo;
    int m_logoId = 0;
};

// Logo bitmaps of our own drawing, by resource id (4096-4098); null for another id.
HBITMAP LoadLogoBitmap(int id);

}  // namespace lexitool::dictionary
