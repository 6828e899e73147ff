/*
 * Navigation runs in two halves. navigateFrom resolves the address, asks the host and loads the
 * page with its frames into a Pending, all before it returns; completePending, reached through a
 * message posted to the control's window, swaps that Pending into the shown state and fires the
 * events. History keeps addresses rather than documents, so going back or forward loads the page
 * again. A per-thread table leads from a window to its control, so a control has to be used and
 * destroyed on the thread that made it.
 */
#include "platform/html/browser.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "browser_pending.h"
#include "platform/base/text.h"
#include "platform/com/variant.h"
#include "platform/html/driver.h"

namespace platform::html {
namespace {

constexpr const char* kClassName = "FlarionHtmlControl";
// Pages and frames a control reads from disk or the network.
constexpr std::size_t kMaxPageBytes = 8 * 1024 * 1024;

// Holds two keys for a control, its own window for the message procedure and the host window for
// fromHost.
thread_local std::map<HWND, HtmlBrowser*> t_controls;

// "name:" at the start, a scheme as addresses write it (one letter is a drive, not a scheme).
bool startsWithScheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
            return false;
        }
    }
    return true;
}

std::string fileUrl(const std::filesystem::path& path) {
    return "file://" + path.lexically_normal().generic_string();
}

std::optional<std::string> readPage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::error_code error;
    // Opening a directory as a stream can succeed, so the kind of file is checked separately. The
    // error_code overloads keep a file that vanishes meanwhile from throwing.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxPageBytes) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void registerClass(WNDPROC procedure) {
    // Window classes belong to the process while controls may live on several threads, hence one
    // registration for all of them.
    static std::once_flag once;
    std::call_once(once, [procedure] {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.lpszClassName = kClassName;
        RegisterClassA(&window_class);
    });
}

}  // namespace

// The defaults let a host override just what it needs: an untouched cancel flag lets a navigation
// go on, and false from showContextMenu makes contextMenu report that a menu would be shown.
BrowserEvents::~BrowserEvents() = default;
void BrowserEvents::BeforeNavigate2(const std::string&, const std::string&, bool&) {}
void BrowserEvents::NavigateComplete2(const std::string&) {}
void BrowserEvents::DocumentComplete(const std::string&, bool, const Document&) {}
void BrowserEvents::TitleChange(const std::string&) {}
void BrowserEvents::ProgressChange(int32_t, int32_t) {}
void BrowserEvents::CommandStateChange(int32_t, bool) {}
void BrowserEvents::SecureLockIcon(int32_t) {}
bool BrowserEvents::allowExternal(const std::string&) { return true; }
bool BrowserEvents::showContextMenu() { return false; }

bool BrowserEvents::showContextMenuOn(const Element&) { return showContextMenu(); }
void BrowserEvents::elementEvent(std::string_view, std::string_view, int32_t) {}

std::string localPath(std::string_view url) {
    if (!url.empty() && url.front() == '/') return std::string(url);
    if (!platform::asciiStartsWithIgnoringCase(url, "file://")) return {};
    std::string_view rest = url.substr(7);
    if (platform::asciiStartsWithIgnoringCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return {};
    // The query and fragment are cut before unescaping, so an escaped "%23" survives as a "#" in
    // the file name. A plain path, returned above, keeps such characters as they are.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return platform::urlUnescape(rest).value_or(std::string());
}

std::string resolveUrl(std::string_view url, std::string_view base) {
    if (url.empty()) return {};
    if (url.front() == '/') return fileUrl(std::filesystem::path(url));
    if (platform::asciiStartsWithIgnoringCase(url, "file:")) {
        const auto path = localPath(url);
        return path.empty() ? std::string() : fileUrl(path);
    }
    if (startsWithScheme(url)) return std::string(url);
    // Relative: against the base document's folder.
    if (platform::asciiStartsWithIgnoringCase(base, "file:")) {
        const auto base_path = localPath(base);
        if (base_path.empty()) return {};
        return fileUrl(std::filesystem::path(base_path).parent_path() / std::string(url));
    }
    if (platform::asciiStartsWithIgnoringCase(base, "http://") ||
        platform::asciiStartsWithIgnoringCase(base, "https://")) {
        const auto host_end = base.find('/', base.find("//") + 2);
        if (url.front() == '/' || host_end == std::string_view::npos) {
            return std::string(base.substr(0, host_end)) + "/" + std::string(url);
        }
        const auto query = base.find_first_of("?#");
        const auto folder_end = base.substr(0, query).rfind('/');
        return std::string(base.substr(0, folder_end + 1)) + std::string(url);
    }
    // A page streamed into about:blank links relative to "about:", as browsers show it.
    if (platform::asciiStartsWithIgnoringCase(base, "about:")) return "about:" + std::string(url);
    return {};
}

HtmlBrowser::HtmlBrowser(HWND host, BrowserEvents* events) : m_host(host), m_events(events) {
    registerClass(&procedure);
    // The window has no size and is not made visible; it is there to receive the completion
    // message.
    m_window =
        CreateWindowExA(0, kClassName, "", WS_CHILD, 0, 0, 0, 0, host, nullptr, nullptr, nullptr);
    if (m_window) t_controls[m_window] = this;
    if (host) t_controls[host] = this;
}

HtmlBrowser::~HtmlBrowser() {
    // Entries go by the object they point to, so a later control that took over the same host key
    // keeps it. They go before DestroyWindow, so that a message sent during destruction finds no
    // control.
    for (auto it = t_controls.begin(); it != t_controls.end();) {
        it = it->second == this ? t_controls.erase(it) : std::next(it);
    }
    if (m_window) DestroyWindow(m_window);
}

HtmlBrowser* HtmlBrowser::fromHost(HWND host) {
    const auto found = t_controls.find(host);
    return found == t_controls.end() ? nullptr : found->second;
}

LRESULT HtmlBrowser::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kMessageComplete) {
        const auto found = t_controls.find(window);
        if (found != t_controls.end()) found->second->completePending();
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

HRESULT HtmlBrowser::navigateFrom(std::string_view url, const std::string& from_url) {
    // An address from the host itself resolves against the page shown, yet BeforeNavigate2 still
    // gets the empty from_url, which tells the host that the request was its own.
    const std::string resolved = resolveUrl(url, from_url.empty() ? LocationURL() : from_url);
    if (resolved.empty()) return E_FAIL;
    bool cancel = false;
    if (m_events) m_events->BeforeNavigate2(resolved, from_url, cancel);
    if (cancel) return S_FALSE;

    const auto load = [this](const std::string& address) -> std::optional<std::string> {
        if (platform::asciiStartsWithIgnoringCase(address, "about:blank")) return std::string();
        if (platform::asciiStartsWithIgnoringCase(address, "file:"))
            return readPage(localPath(address));
        if (platform::asciiStartsWithIgnoringCase(address, "http://") ||
            platform::asciiStartsWithIgnoringCase(address, "https://")) {
            auto request = m_request;
            request.method = "GET";
            request.url = address;
            request.body.clear();
            request.allow_http = platform::asciiStartsWithIgnoringCase(address, "http://");
            request.max_body_bytes = kMaxPageBytes;
            auto response = platform::net::sendRequest(request);
            if (response.outcome != platform::net::HttpOutcome::Ok) return std::nullopt;
            return std::move(response.body);
        }
        return std::nullopt;
    };
    if (m_events) m_events->ProgressChange(0, 100);
    // A load that fails completes no document; the host still hears that its progress ended.
    const auto failed = [this] {
        if (m_events) m_events->ProgressChange(100, 100);
        return E_FAIL;
    };
    auto bytes = load(resolved);
    // Neither m_document nor m_pending has been touched yet, so a failed load leaves the shown
    // page, and an earlier navigation still waiting, as they were.
    if (!bytes) return failed();
    auto pending = std::make_unique<Pending>();
    pending->url = resolved;
    pending->document = Document::parse(*bytes, resolved);
    if (!pending->document) return failed();
    // The flag travels with the load because GoBack and GoForward reset theirs before the message
    // loop completes the page.
    pending->history_move = m_history_move;
    // Frames load with their page; each asks the host like any navigation the page makes.
    for (const char* tag : {"frame", "iframe"}) {
        for (const auto& frame : pending->document->elementsByTagName(tag)) {
            const auto source = frame.attribute("src");
            if (!source || source->empty()) continue;
            const auto frame_url = resolveUrl(*source, resolved);
            if (frame_url.empty()) continue;
            bool frame_cancel = false;
            if (m_events) m_events->BeforeNavigate2(frame_url, resolved, frame_cancel);
            // A frame that is refused or cannot be read is left out, and the page still completes
            // without it.
            if (frame_cancel) continue;
            const auto frame_bytes = load(frame_url);
            if (!frame_bytes) continue;
            // Frames that end up with the same name, or with neither name nor id, share one key,
            // and the last one loaded stays.
            std::string name = frame.attribute("name").value_or(frame.id());
            pending->frames[name] = Document::parse(*frame_bytes, frame_url);
        }
    }
    // A newer navigation replaces one still waiting. Both messages arrive, the first completes the
    // newer page and the second finds nothing pending.
    m_pending = std::move(pending);
    if (m_window) PostMessageA(m_window, kMessageComplete, 0, 0);
    return S_OK;
}

void HtmlBrowser::completePending() {
    if (!m_pending) return;
    // Taken out of the member first, so a handler below that navigates again can store its own
    // Pending, which waits for its own message.
    auto pending = std::move(m_pending);
    m_document = std::move(pending->document);
    m_frames = std::move(pending->frames);
    // Cleared before any event, so the driver, called last, defines the new page's functions into
    // an empty table. Anything defined while the navigation was waiting is lost here.
    m_script_functions.clear();
    m_all_selected = false;
    if (!pending->history_move) {
        // A new page drops the entries ahead of the current one: with three entries and index 1,
        // the list shrinks to two, the page becomes the third and the index 2.
        if (!m_history.empty()) m_history.resize(m_history_index + 1);
        m_history.push_back(pending->url);
        m_history_index = m_history.size() - 1;
    }
    const std::string url = pending->url;
    if (m_events) {
        m_events->NavigateComplete2(url);
        m_events->SecureLockIcon(platform::asciiStartsWithIgnoringCase(url, "https://")
                                     ? kSecureLockHttps
                                     : kSecureLockNone);
        m_events->TitleChange(m_document->title());
    }
    updateHistoryState();
    if (m_events) {
        for (const auto& [name, frame] : m_frames) {
            if (frame) m_events->DocumentComplete(frame->url(), false, *frame);
        }
        m_events->DocumentComplete(url, true, *m_document);
        m_events->ProgressChange(100, 100);
    }
    if (PageDriver* driver = threadPageDriver()) driver->documentComplete(*this);
}

void HtmlBrowser::updateHistoryState() {
    if (!m_events) return;
    m_events->CommandStateChange(CSC_NAVIGATEBACK, m_history_index > 0);
    // Adding to the index, not subtracting from the size, keeps an empty history from wrapping
    // around. With three entries, index 1 enables both commands and index 2 only back.
    m_events->CommandStateChange(CSC_NAVIGATEFORWARD, m_history_index + 1 < m_history.size());
}

bool HtmlBrowser::GoBack() {
    if (m_history_index == 0 || m_history.empty()) return false;
    m_history_move = true;
    const HRESULT result = Navigate(m_history[m_history_index - 1]);
    m_history_move = false;
    if (result != S_OK) return false;
    // The index moves once the load has started, ahead of completion, so updateHistoryState later
    // reports the new position. A cancelled or failed load leaves it in place.
    --m_history_index;
    return true;
}

bool HtmlBrowser::GoForward() {
    if (m_history_index + 1 >= m_history.size()) return false;
    m_history_move = true;
    const HRESULT result = Navigate(m_history[m_history_index + 1]);
    m_history_move = false;
    if (result != S_OK) return false;
    ++m_history_index;
    return true;
}

Document* HtmlBrowser::frameDocument(std::string_view name) const {
    const auto found = m_frames.find(name);
    return found == m_frames.end() ? nullptr : found->second.get();
}

IDispatch* HtmlBrowser::externalFor(const std::string& document_url) const {
    // A document without an address gets no external object, and the host is not asked. Otherwise
    // the host is asked on each call, so its answer may change between calls.
    if (!m_external || document_url.empty()) return nullptr;
    if (m_events && !m_events->allowExternal(document_url)) return nullptr;
    return m_external;
}

bool HtmlBrowser::contextMenu(std::string_view element_id) const {
    if (m_events == nullptr) return true;
    // An unknown id gives a null element, and the host is asked all the same.
    const Element element = m_document != nullptr && !element_id.empty()
                                ? m_document->elementById(element_id)
                                : Element();
    return !m_events->showContextMenuOn(element);
}

void HtmlBrowser::fireElementEvent(std::string_view id, std::string_view event, int32_t key_code) {
    if (m_events) m_events->elementEvent(id, event, key_code);
}

void HtmlBrowser::defineScriptFunction(std::string name, ScriptFunction function,
                                       std::string_view frame) {
    // Defining a name again replaces the earlier function. The frame name is not checked against
    // the loaded frames.
    m_script_functions[std::string(frame)][std::move(name)] = std::move(function);
}

HRESULT HtmlBrowser::CallScriptFunction(std::string_view name,
                                        const std::vector<std::u16string>& arguments,
                                        std::u16string* result, std::string_view frame) {
    const auto script = m_script_functions.find(frame);
    if (script == m_script_functions.end()) return DISP_E_UNKNOWNNAME;
    const auto found = script->second.find(name);
    if (found == script->second.end()) return DISP_E_UNKNOWNNAME;
    std::u16string value;
    const HRESULT outcome = found->second(arguments, value);
    // The result is written even when the function returns a failure, but stays untouched when the
    // name is unknown.
    if (result) *result = std::move(value);
    return outcome;
}

}  // namespace platform::html
