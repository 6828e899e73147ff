#pragma once
// The modal page dialog of the library and the object its pages reach as window.external.
//
// Pages are files of the content folder, shown by the headless browser control. Only a document
// whose real path lies in that folder gets the external object: another address would otherwise
// read the password from the page values. Every other navigation is cancelled (web addresses go
// to the user's browser). Pages are driven headlessly: the thread's page driver acts on the page
// as a person and the page's script would (platform/html/driver.h).
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/types.h"
#include "platform/html/browser.h"
#include "platform/html/external.h"
#include "platform/window/window.h"

namespace webaccount {

class VWADialog;

inline constexpr UINT kMessageOpenChild = WM_USER + 1;
inline constexpr UINT kMessageSetTitle = WM_USER + 2;
inline constexpr UINT kMessageSetSize = WM_USER + 3;
inline constexpr WORD kDialogTemplateId = 3000;

// window.external of the pages: GetParam, NewWindow, SetCaption, SetParam, SetSize in dispatch
// order. The library reads and writes the same values directly.
class VWAJavascriptExtension : public platform::html::ExternalObject {
public:
    explicit VWAJavascriptExtension(VWADialog* dialog);
    ~VWAJavascriptExtension();

    // Empty text for a name never set.
    std::u16string GetParam(const std::u16string& name) const;
    BOOL NewWindow(const std::u16string& page);
    BOOL SetCaption(const std::u16string& text);
    void SetParam(const char16_t* name, const std::u16string& value);
    BOOL SetSize(int32_t width, int32_t height);

private:
    VWADialog* m_dialog;
    std::map<std::u16string, std::u16string> m_params;
};

class VWADialog : public platform::html::BrowserEvents {
public:
    VWADialog(std::u16string content_path, std::u16string page, HWND owner);
    virtual ~VWADialog();
    VWADialog(const VWADialog&) = delete;
    VWADialog& operator=(const VWADialog&) = delete;

    // Runs the dialog modally: IDCANCEL (or the result given to EndDialog), -1 when it could
    // not be made.
    INT_PTR DoModal();
    void EndDialog(INT_PTR result);
    HWND window() const { return m_window; }
    static VWADialog* fromWindow(HWND window);

    void setExternal(VWAJavascriptExtension* external);
    // The browser control while the dialog runs.
    platform::html::HtmlBrowser* browser() const { return m_browser.get(); }
    const std::u16string& page() const { return m_page; }

    // Shows `page` of the content folder once the message loop completes it. An http or https
    // address goes to the user's browser instead; anything else is refused.
    void Navigate(const std::u16string& page);

    // The control's hooks: only content pages load and reach window.external, no context menu,
    // and "ButtonClose" cancels on click, and on Enter or Space.
    void BeforeNavigate2(const std::string& url, const std::string& from_url,
                         bool& cancel) override;
    bool allowExternal(const std::string& url) override;
    bool showContextMenu() override { return true; }
    void elementEvent(std::string_view id, std::string_view event, int32_t key_code) override;

    virtual void OnCancel();

    // Page requests, handled once the page's script has returned: the dialog keeps its own
    // copies of the texts, as the script's strings are gone by then.
    void postOpenChild(const std::u16string& page);
    void postTitle(const std::u16string& text);
    void postSize(int32_t width, int32_t height);

protected:
    virtual void OnInitDialog();
    // The page file a page name stands for, when it is a plain file name in the content folder.
    std::optional<std::filesystem::path> pageFile(const std::u16string& page) const;
    // Whether `file` is a regular file directly in the content folder (links resolved).
    bool isContentFile(const std::filesystem::path& file) const;

    std::u16string m_content_path;
    std::u16string m_page;
    HWND m_owner;

private:
    static INT_PTR procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool handle(UINT message, WPARAM wparam, LPARAM lparam);
    void openChild(const std::u16string& page);

    HWND m_window = nullptr;
    VWAJavascriptExtension* m_external = nullptr;
    std::unique_ptr<platform::html::HtmlBrowser> m_browser;
    std::deque<std::u16string> m_pending_pages;
    std::deque<std::u16string> m_pending_titles;
};

}  // namespace webaccount
