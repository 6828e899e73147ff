#pragma once
// The browser control of an HTML dialog, headless: pages are fetched and parsed, never drawn,
// and no script engine runs. What a page's script would do, a page driver does (driver.h).
//
// Navigate loads a local file (a path or a file:// address), about:blank, or an http(s) page
// through platform/net, after asking the host (BeforeNavigate2, which may cancel). It never
// completes the document itself: it posts a message to the control's window, and the thread's
// message loop (a dialog's modal loop) completes it later, firing NavigateComplete2,
// TitleChange, the frames' and then the page's DocumentComplete, and telling the thread's page
// driver. A host that navigates again from inside a completion handler therefore never recurses.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/html/document.h"
#include "platform/html/export.h"
#include "platform/net/http.h"
#include "platform/window/window.h"

class IDispatch;

namespace platform::html {

// CommandStateChange's commands.
inline constexpr int32_t CSC_NAVIGATEFORWARD = 1;
inline constexpr int32_t CSC_NAVIGATEBACK = 2;
// SecureLockIcon's levels.
inline constexpr int32_t kSecureLockNone = 0;
inline constexpr int32_t kSecureLockHttps = 6;

// What the host hears from its control, and the hooks through which it rules the page.
class PLATFORM_HTML_EXPORT BrowserEvents {
public:
    virtual ~BrowserEvents();
    // `from_url` is the document that asked (empty for the host's own Navigate).
    virtual void BeforeNavigate2(const std::string& url, const std::string& from_url, bool& cancel);
    virtual void NavigateComplete2(const std::string& url);
    // Once for each frame's document, then once for the page (`top` true); `document` is the
    // one that completed, valid for the call.
    virtual void DocumentComplete(const std::string& url, bool top, const Document& document);
    virtual void TitleChange(const std::string& title);
    virtual void ProgressChange(int32_t progress, int32_t progress_max);
    virtual void CommandStateChange(int32_t command, bool enabled);
    virtual void SecureLockIcon(int32_t level);
    // Whether the document at `url` may reach window.external (default: yes).
    virtual bool allowExternal(const std::string& url);
    // A context menu was asked for: true when the host handled it (no menu is shown).
    virtual bool showContextMenu();
    // The same for a right-click on `element` (null: no element is known); by default as
    // showContextMenu.
    virtual bool showContextMenuOn(const Element& element);
    // An element's event that no link handles ("onclick", "onkeypress" with its key code).
    virtual void elementEvent(std::string_view id, std::string_view event, int32_t key_code);
};

// A function of the page's script, reached by CallScriptFunction.
using ScriptFunction =
    std::function<HRESULT(const std::vector<std::u16string>& arguments, std::u16string& result)>;

class PLATFORM_HTML_EXPORT HtmlBrowser {
public:
    // Makes the control as a child window of `host`; `events` (may be null) outlives it.
    HtmlBrowser(HWND host, BrowserEvents* events);
    ~HtmlBrowser();
    HtmlBrowser(const HtmlBrowser&) = delete;
    HtmlBrowser& operator=(const HtmlBrowser&) = delete;

    // The control on a host window, null when it has none.
    static HtmlBrowser* fromHost(HWND host);
    HWND window() const { return m_window; }
    HWND host() const { return m_host; }

    // S_OK when the navigation started (the document completes later), S_FALSE when the host
    // cancelled it, E_FAIL when the page could not be read (the old document stays, and the
    // progress begun is reported ended).
    HRESULT Navigate(std::string_view url) { return navigateFrom(url, {}); }
    // A navigation a document asked for (a link); relative addresses resolve against it.
    HRESULT navigateFrom(std::string_view url, const std::string& from_url);
    bool GoBack();
    bool GoForward();

    // The document shown, null before the first completes.
    Document* document() const { return m_document.get(); }
    // A frame's document by the frame's name, null when it has none.
    Document* frameDocument(std::string_view name) const;
    std::string LocationURL() const { return m_document ? m_document->url() : std::string(); }
    // Whether a navigation waits to complete.
    bool busy() const { return m_pending != nullptr; }

    void setExternal(IDispatch* external) { m_external = external; }
    // window.external as `document_url` sees it: null unless the host allows that document.
    IDispatch* externalFor(const std::string& document_url) const;
    // The hooks of the host's site.
    void setDropTarget(bool accept) { m_drop_target = accept; }
    bool dropTarget() const { return m_drop_target; }
    // True when a menu would be shown (the host did not handle it); with an element id, for a
    // right-click on that element of the page.
    bool contextMenu(std::string_view element_id = {}) const;
    void fireElementEvent(std::string_view id, std::string_view event, int32_t key_code);

    // Settings for http(s) pages: CA file, connect-to, time-out (method and url are set here).
    void setNetworkRequest(platform::net::HttpRequest base) { m_request = std::move(base); }

    // The page's script functions, which its driver defines; with a frame's name, the script
    // functions of that frame's document. A new page clears them all.
    void defineScriptFunction(std::string name, ScriptFunction function,
                              std::string_view frame = {});
    // DISP_E_UNKNOWNNAME for a function the page (or the frame) does not define.
    HRESULT CallScriptFunction(std::string_view name, const std::vector<std::u16string>& arguments,
                               std::u16string* result, std::string_view frame = {});

    // Completes a posted navigation now; the control's window does it when the loop gets to it.
    void completePending();

    // Streams a page into the current document, as a stream load does: the bytes are 8-bit
    // text in the ANSI code page (Windows-1252 here) and the address stays. The document
    // completes later, as after Navigate; history is not touched. E_FAIL without a document.
    HRESULT loadStream(std::string_view ansi_bytes);
    // The selection's type: "Text" when text is selected, else "None".
    std::string selectionType() const;
    // Selects the whole text of the page's body; a new document clears the selection.
    void selectAll();
    // The selected text (UTF-8), empty when none.
    std::string selectedText() const;

private:
    struct Pending;
    static LRESULT procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void updateHistoryState();

    HWND m_host;
    HWND m_window = nullptr;
    BrowserEvents* m_events;
    IDispatch* m_external = nullptr;
    bool m_drop_target = true;
    platform::net::HttpRequest m_request;
    std::unique_ptr<Document> m_document;
    std::map<std::string, std::unique_ptr<Document>, std::less<>> m_frames;
    std::unique_ptr<Pending> m_pending;
    std::vector<std::string> m_history;
    std::size_t m_history_index = 0;
    bool m_history_move = false;
    // By frame name ("" for the page), then by function name.
    std::map<std::string, std::map<std::string, ScriptFunction, std::less<>>, std::less<>>
        m_script_functions;
    bool m_all_selected = false;
};

// The address a path or relative address stands for, from `base` (a document's address):
// "file:///..." for files. Empty when it cannot be made.
PLATFORM_HTML_EXPORT std::string resolveUrl(std::string_view url, std::string_view base);
// The local file a file:// address or a plain path names; empty for anything else.
PLATFORM_HTML_EXPORT std::string localPath(std::string_view url);

}  // namespace platform::html
