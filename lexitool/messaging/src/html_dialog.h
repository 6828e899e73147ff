#pragma once
// The HTML dialog every messaging window is: a dialog from a template of the user interface's
// language resources whose client area is a browser control (platform/html), with a page object
// that hears the navigation events and runs the page's "qmxcmd://" commands. The dialog stays
// hidden until its first document has completed.
//
// Commands and window.external are honoured only from documents the dialog trusts (CPageTrust):
// the pages it navigated to itself and local files beneath the product's language and cache
// folders. A command from any other document has its navigation cancelled and is logged.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "messaging/core.h"
#include "page_data.h"
#include "page_trust.h"
#include "platform/base/geometry.h"
#include "platform/com/variant.h"
#include "platform/html/browser.h"
#include "platform/html/external.h"
#include "platform/ui/wait_cursor.h"
#include "qmx_command.h"

class IQMXPage;
class CQMXHTMLDialog;

// The hourglass while a web address loads: shown from construction to destruction, then the
// cursor shown before comes back.
class WQMXWaitCursor {
public:
    WQMXWaitCursor() = default;
    virtual ~WQMXWaitCursor() = default;
    WQMXWaitCursor(const WQMXWaitCursor&) = delete;
    WQMXWaitCursor& operator=(const WQMXWaitCursor&) = delete;

private:
    CWaitCursor m_cursor;
};

class IQMXHTMLDialog {
public:
    virtual HWND GetHwnd() = 0;
    virtual void CloseWindow(std::int32_t result) = 0;
    virtual HRESULT CallScriptFunction(const char* name, const VARIANT* argument,
                                       VARIANT* result) = 0;

protected:
    virtual ~IQMXHTMLDialog() = default;
};

// The control inside the dialog: hears the browser's events and hands them to its owner, and
// answers the browser's host questions (context menu, options key, window.external). While a
// web address loads it shows the wait cursor, until the document completes or the navigation is
// cancelled.
class CHtmlCtrl : public platform::html::BrowserEvents {
public:
    explicit CHtmlCtrl(CQMXHTMLDialog* owner) : m_owner(owner) {}

    void BeforeNavigate2(const std::string& url, const std::string& from_url,
                         bool& cancel) override;
    void NavigateComplete2(const std::string& url) override;
    void DocumentComplete(const std::string& url, bool top,
                          const platform::html::Document& document) override;
    void TitleChange(const std::string& title) override;
    void ProgressChange(std::int32_t progress, std::int32_t progress_max) override;
    void CommandStateChange(std::int32_t command, bool enabled) override;
    void SecureLockIcon(std::int32_t level) override;
    bool allowExternal(const std::string& url) override;
    bool showContextMenu() override;
    bool showContextMenuOn(const platform::html::Element& element) override;

private:
    void renewWaitCursor();
    // The owner's browser control window, null before it exists.
    HWND browserWindow() const;
    // Enables the browser again and gives the focus back to the window that had it when the
    // load began, when that window still exists.
    void endLoad();

    CQMXHTMLDialog* m_owner;
    std::unique_ptr<WQMXWaitCursor> m_wait;
    bool m_loading_url = false;
    HWND m_focus_before = nullptr;
    // Set from the start of a load (progress 0 of a known maximum) until it ends.
    bool m_load_disabled = false;
};

// The browser's host questions, answered for the dialog.
class CCustomControlSite {
public:
    explicit CCustomControlSite(CQMXHTMLDialog* owner) : m_owner(owner) {}
    // True when the browser shows its own menu: always on edit fields, elsewhere only when the
    // machine-wide "ContextMenu" under the product key + "\NXC" begins with "Enabled".
    bool ShowContextMenu(const std::string& tag_name, const std::string& type) const;
    // The product key + "\WBCSettings"; empty without a product core.
    std::string GetOptionKeyPath() const;
    // The dialog's window.external, null when it has none.
    IDispatch* GetExternal() const;

private:
    CQMXHTMLDialog* m_owner;
};

class CQMXHTMLDialog : public IQMXHTMLDialog {
public:
    static constexpr std::int32_t kDefaultWidth = 620;
    static constexpr std::int32_t kDefaultHeight = 500;
    static constexpr int kControlId = 127;
    static constexpr UINT kMessageClose = WM_APP + 0x51;

    CQMXHTMLDialog(IQMXCore* core, IQMX_UIService* ui_service, std::uint16_t template_id,
                   HMODULE module, HWND parent);
    virtual ~CQMXHTMLDialog();
    CQMXHTMLDialog(const CQMXHTMLDialog&) = delete;
    CQMXHTMLDialog& operator=(const CQMXHTMLDialog&) = delete;

    // IQMXHTMLDialog
    HWND GetHwnd() override { return m_window; }
    void CloseWindow(std::int32_t result) override;
    HRESULT CallScriptFunction(const char* name, const VARIANT* argument, VARIANT* result) override;

    // Runs modally; the result is the code given to CloseWindow (-1 when the window could not
    // be made).
    virtual INT_PTR DoModal();
    // Ends the dialog with `result` from any thread (posted to the dialog's own thread). Asked
    // before the window exists, the dialog ends as soon as it has been made.
    void PostClose(std::int32_t result);
    // Makes the window without a modal loop; true when a window exists afterwards.
    bool CreateModeless();
    void DestroyWindow();

    virtual bool OnBeforeNavigate2(const std::string& url, const std::string& from_url,
                                   bool& cancel);
    virtual void OnProgressChange(std::int32_t, std::int32_t) {}
    virtual void OnCommandStateChange(std::int32_t, bool) {}
    virtual void OnTitleChange(const std::string& title);
    virtual void OnSetSecureLockIcon(std::int32_t) {}
    virtual void OnNavigateComplete2(const std::string& url);
    // The page's document (`top`) or a frame's completed; either may carry qmx_data.
    virtual void OnDocumentComplete(const platform::html::Document& document,
                                    const std::string& url, bool top);
    platform::html::Element GetElementByTagName(const char* tag);
    // `id` in `document` (the page's or a frame's); logged when it is not there.
    platform::html::Element GetElementByIdInFrame(const platform::html::Document* document,
                                                  const char* id);
    platform::html::Element GetElementById(const char* id);
    // The main document; null until the first document has been taken.
    platform::html::Document* GetHTMLDocument() const;
    // The frame whose script CallScriptFunction tries after the page's (the wizard's step page).
    void SetContentFrame(const char* name) { m_content_frame = name ? name : ""; }
    bool SetElementHTML(const char* id, const char* html);
    virtual void SetPageCommandObserver(class IMessagingSink* observer);
    // The frame "Content" of the main document.
    platform::html::Element GetIFrameElement();
    virtual void NavigateToPage();
    virtual bool AdjustWizardSize();
    virtual void SetWindowSize(std::int32_t width, std::int32_t height);
    virtual void OnTimer(UINT_PTR) {}
    virtual void OnCancel();

    // The core's current product core: the UI service every operation here uses.
    IQMX_UIService* GetUIService() const;
    IQMXPage* GetPage() const { return m_page; }
    platform::html::HtmlBrowser* GetBrowser() const { return m_browser.get(); }
    const VTRQMX::PageDataMap& GetPageData() const { return m_data; }
    bool IsDocumentComplete() const { return m_document_complete; }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    IDispatch* GetExternal() const { return m_external; }
    void SetExternal(IDispatch* external) { m_external = external; }
    CCustomControlSite& GetSite() { return m_site; }
    VTRQMX::CPageTrust& GetTrust() { return m_trust; }
    void WriteLog(const std::string& text) const;
    HMODULE GetModule() const { return m_module; }

protected:
    virtual BOOL OnInitDialog();
    // A message the dialog handles itself; true when handled.
    virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void SetPage(IQMXPage* page) { m_page = page; }

    IQMXCore* m_core;
    IQMX_UIService* m_ui_service;
    RECT m_initial{0, 0, 0, 0};
    std::int32_t m_width = kDefaultWidth;
    std::int32_t m_height = kDefaultHeight;
    // Read by PostClose on other threads.
    std::atomic<HWND> m_window{nullptr};
    HWND m_parent;

private:
    static INT_PTR procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void addTrustedFolders();

    CHtmlCtrl m_ctrl{this};
    CCustomControlSite m_site{this};
    std::unique_ptr<platform::html::HtmlBrowser> m_browser;
    IQMXPage* m_page = nullptr;
    IDispatch* m_external = nullptr;
    VTRQMX::PageDataMap m_data;
    VTRQMX::CPageTrust m_trust;
    std::string m_content_frame;
    bool m_document_complete = false;
    std::atomic<bool> m_close_pending{false};
    std::atomic<std::int32_t> m_close_result{0};
    std::uint16_t m_template;
    HMODULE m_module;
};
