/*
 * Acts on a loaded page in place of a user or a script. A call goes to the browser's external
 * object through IDispatch, with values converted to VARIANTs and the answer converted back.
 * Clicks and key presses look the element up by id, then become a navigation or an element event.
 * A separate slot holds the page driver of the current thread.
 */
#include "platform/html/driver.h"

#include "platform/base/text.h"
#include "platform/com/variant.h"

namespace platform::html {
namespace {

// Each thread has its own slot, so a driver set on one thread is not seen on another.
thread_local std::shared_ptr<PageDriver> t_driver;
constexpr IID kNullIid{};

// Owns the VARIANTs of one call.
class CallArguments {
public:
    explicit CallArguments(const std::vector<ScriptValue>& values) : m_values(values.size()) {
        // Invoke takes its arguments last first.
        for (std::size_t i = 0; i < values.size(); ++i) {
            // With three values, value 0 goes to slot 2 and value 2 to slot 0. A monostate matches
            // no branch below and stays VT_EMPTY from VariantInit.
            VARIANT& target = m_values[values.size() - 1 - i];
            VariantInit(&target);
            std::visit(
                [&target](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<T, bool>) {
                        target.vt = VT_BOOL;
                        target.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
                    } else if constexpr (std::is_same_v<T, int32_t>) {
                        target.vt = VT_I4;
                        target.lVal = value;
                    } else if constexpr (std::is_same_v<T, std::u16string>) {
                        target.vt = VT_BSTR;
                        target.bstrVal =
                            SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
                    }
                },
                values[i]);
        }
    }
    // Frees the BSTRs allocated in the constructor. Copying is deleted because two copies would
    // free the same strings.
    ~CallArguments() {
        for (auto& value : m_values) VariantClear(&value);
    }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    // The result points into m_values, so it must not outlive this object.
    DISPPARAMS params() {
        return {m_values.empty() ? nullptr : m_values.data(), nullptr,
                static_cast<UINT>(m_values.size()), 0};
    }

private:
    std::vector<VARIANT> m_values;
};

// Texts are copied, so the VARIANT can be cleared afterwards. A VT_I2 is widened to 32 bits, a
// null BSTR becomes an empty text, and other types become monostate.
ScriptValue fromVariant(const VARIANT& value) {
    switch (value.vt) {
        case VT_BOOL:
            return value.boolVal != VARIANT_FALSE;
        case VT_I4:
            return int32_t{value.lVal};
        case VT_I2:
            return int32_t{value.iVal};
        case VT_BSTR:
            return value.bstrVal ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                                 : std::u16string();
        default:
            return std::monostate{};
    }
}

}  // namespace

PageDriver::~PageDriver() = default;

// Hands back the driver that was set before, so the caller can restore it later.
std::shared_ptr<PageDriver> setThreadPageDriver(std::shared_ptr<PageDriver> driver) {
    auto previous = std::move(t_driver);
    t_driver = std::move(driver);
    return previous;
}

// A borrowed pointer, null when the thread has no driver.
PageDriver* threadPageDriver() { return t_driver.get(); }

// Resolves the name to an id, then invokes that id. `result` is left untouched if no external
// object is available or the name is not found; once Invoke has run it is written, even when the
// call failed.
HRESULT callExternal(HtmlBrowser& browser, std::string_view method,
                     const std::vector<ScriptValue>& arguments, ScriptValue* result) {
    IDispatch* external = browser.externalFor(browser.LocationURL());
    if (!external) return E_ACCESSDENIED;
    std::u16string name = platform::utf8ToUtf16(method);
    OLECHAR* names[] = {name.data()};
    DISPID id = -1;
    HRESULT outcome = external->GetIDsOfNames(kNullIid, names, 1, 0, &id);
    if (outcome != S_OK) return outcome;
    CallArguments values(arguments);
    DISPPARAMS params = values.params();
    VARIANT answer;
    VariantInit(&answer);
    UINT argument_error = 0;
    outcome = external->Invoke(id, kNullIid, 0, DISPATCH_METHOD, &params, &answer, nullptr,
                               &argument_error);
    if (result) *result = fromVariant(answer);
    VariantClear(&answer);
    return outcome;
}

bool click(HtmlBrowser& browser, std::string_view id) {
    Document* document = browser.document();
    if (!document) return false;
    const Element element = document->elementById(id);
    if (!element) return false;
    const auto href = element.attribute("href");
    // A link to another page navigates, relative to the document's own URL, and fires no onclick
    // here. With href "next.htm" it navigates; with "#top", an empty href or none, the event is
    // fired instead.
    if (element.tagName() == "a" && href && !href->empty() && href->front() != '#') {
        (void)browser.navigateFrom(*href, document->url());
        return true;
    }
    browser.fireElementEvent(id, "onclick", 0);
    return true;
}

// The result says only whether the element exists, not what its handler did.
bool keyPress(HtmlBrowser& browser, std::string_view id, int32_t key_code) {
    Document* document = browser.document();
    if (!document || !document->elementById(id)) return false;
    browser.fireElementEvent(id, "onkeypress", key_code);
    return true;
}

}  // namespace platform::html
