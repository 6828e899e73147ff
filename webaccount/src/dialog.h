#pragma once
// The modal page dialog of the library and the object its pages reach as window.external.
//
// Pages are files of the content folder. Only a document whose real path lies in that folder
// gets the external object: another address would otherwise read the password from the page
// values. Pages are driven headlessly: the thread's modal script (platform/ui/modal.h) acts on
// the open dialog as a person would on the page, through external() and elementEvent().
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/base/types.h"
#include "platform/window/window.h"

namespace webaccount {

class VWADialog;

inline constexpr UINT kMessageOpenChild = WM_USER + 1;
inline constexpr UINT kMessageSetTitle = WM_USER + 2;
inline constexpr UINT kMessageSetSize = WM_USER + 3;
inline constexpr WORD kDialogTemplateId = 3000;

class VWAJavascriptExtension {
public:
    explicit VWAJavascriptExtension(VWADialog* dialog) : m_dialog(dialog) {}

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

class VWADialog {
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

    void setExternal(VWAJavascriptExtension* external) { m_external = external; }
    // The external object for the document now shown; null for a document outside the content
    // folder, or when none is shown.
    VWAJavascriptExtension* external() const;
    // The document now shown, empty when navigation was refused.
    const std::filesystem::path& document() const { return m_document; }
    const std::u16string& page() const { return m_page; }

    // Shows `page` of the content folder. An http or https address goes to the browser instead;
    // anything else is refused and leaves no document.
    void Navigate(const std::u16string& page);
    // An event of a page element: "ButtonClose" cancels on click, and on Enter or Space.
    void elementEvent(std::u16string_view id, std::u16string_view event, int32_t key_code);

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

    std::u16string m_content_path;
    std::u16string m_page;
    HWND m_owner;

private:
    static INT_PTR procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool handle(UINT message, WPARAM wparam, LPARAM lparam);
    void openChild(const std::u16string& page);

    HWND m_window = nullptr;
    VWAJavascriptExtension* m_external = nullptr;
    std::filesystem::path m_document;
    std::deque<std::u16string> m_pending_pages;
    std::deque<std::u16string> m_pending_titles;
};

}  // namespace webaccount
