#pragma once
// Page drivers: what stands for the person and the page's script in a headless dialog. A thread
// has at most one; it hears of every page a control of the thread completes, from the message
// loop, and acts on the page through the calls below, exactly as the page's script would.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/html/browser.h"
#include "platform/html/export.h"

namespace platform::html {

class PLATFORM_HTML_EXPORT PageDriver {
public:
    virtual ~PageDriver();
    // The page of `browser` completed (called once per page, after the host's DocumentComplete).
    virtual void documentComplete(HtmlBrowser& browser) = 0;
};

// Installs the calling thread's driver (null: none) and returns the one it replaces.
PLATFORM_HTML_EXPORT std::shared_ptr<PageDriver> setThreadPageDriver(std::shared_ptr<PageDriver>);
PLATFORM_HTML_EXPORT PageDriver* threadPageDriver();

// A value a page passes or receives.
using ScriptValue = std::variant<std::monostate, bool, int32_t, std::u16string>;

// Calls window.external's `method` as the shown document: GetIDsOfNames, then Invoke.
// E_ACCESSDENIED when that document gets no external object.
PLATFORM_HTML_EXPORT HRESULT callExternal(HtmlBrowser& browser, std::string_view method,
                                          const std::vector<ScriptValue>& arguments,
                                          ScriptValue* result = nullptr);
// A person's click on the element with `id`: a link navigates from the document (the host may
// cancel), anything else is an onclick event. False when the page has no such element.
PLATFORM_HTML_EXPORT bool click(HtmlBrowser& browser, std::string_view id);
// A key pressed on the element (its onkeypress with the key code).
PLATFORM_HTML_EXPORT bool keyPress(HtmlBrowser& browser, std::string_view id, int32_t key_code);

}  // namespace platform::html
