// The help shim: classic help commands as HTML Help calls, through the HTML Help library found
// beside pressroom's own module. The library is never taken from a path stored in the registry:
// a per-user value must not decide which code runs in the process.
#include "pressroom/html_help.h"

#include <mutex>
#include <string>

#include "platform/base/library.h"
#include "platform/base/paths.h"
#include "platform/window/input.h"

namespace pressroom {

namespace {

// Appended to the help file's name, so "app.chm" becomes "app.chm::/whatisthis.txt", the topic
// file inside the help file from which pop-up texts are taken.
constexpr const char* kPopupTopic = "::/whatisthis.txt";

// State shared by all callers in the process and guarded by the mutex. Either entry is set and
// library keeps its code loaded, or failed records that the one attempt came to nothing.
struct Binding {
    std::mutex mutex;
    platform::Library library;
    HtmlHelpFunction entry = nullptr;
    bool failed = false;
};

Binding& binding() {
    static Binding state;
    return state;
}

// Looks the library up on the first call and answers from the shared state afterwards. A failure
// is remembered too, so without the library each later help call returns null at once instead of
// searching the disk again.
HtmlHelpFunction bind() {
    Binding& state = binding();
    const std::lock_guard lock(state.mutex);
    if (state.entry != nullptr || state.failed) return state.entry;
    // The address of a function in this module identifies the module, so the folder is right even
    // when another program's executable has loaded it.
    const auto folder = platform::moduleFolder(reinterpret_cast<const void*>(&HtmlHelpCall));
    auto library = platform::Library::open(folder / kHtmlHelpLibrary);
    if (library) {
        state.entry = reinterpret_cast<HtmlHelpFunction>(library->symbol(kHtmlHelpEntry));
        // The entry point is valid only while its library stays loaded, so the library moves into
        // the static state together with it.
        if (state.entry != nullptr) state.library = std::move(*library);
    }
    state.failed = state.entry == nullptr;
    return state.entry;
}

std::uintptr_t asNumber(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

// Where a pop-up goes: the cursor, else the window's top-left corner, else (100, 100).
POINT popupPoint(HWND window) {
    POINT point{};
    if (GetCursorPos(&point)) return point;
    RECT bounds{};
    if (window != nullptr && GetWindowRect(window, &bounds)) return POINT{bounds.left, bounds.top};
    return POINT{100, 100};
}

}  // namespace

// Returns 0 when the library or its entry point could not be found, which callers cannot tell from
// a call that opened no window.
std::uintptr_t HtmlHelpCall(HWND window, const char* file, UINT command, DWORD_PTR data) {
    const HtmlHelpFunction entry = bind();
    return entry != nullptr ? asNumber(entry(window, file, command, data)) : 0;
}

std::uintptr_t HelpShim(HWND window, const char* help_file, UINT command, DWORD_PTR* data) {
    const std::string file = help_file != nullptr ? help_file : "";
    // Any length: the pop-up topic is appended to a string, not into a fixed buffer.
    const std::string popups = file + kPopupTopic;
    const DWORD_PTR first = data != nullptr ? *data : 0;
    // The same pointer is read in two ways, depending on the command: as the address of a number
    // (first, 0 for null) or as the keyword text itself.
    const char* text = reinterpret_cast<const char*>(data);
    switch (command) {
        case HELP_CONTEXT:
            return HtmlHelpCall(window, file.c_str(), HH_HELP_CONTEXT, first);
        case HELP_CONTEXTPOPUP: {
            HH_POPUP popup{};
            popup.cbStruct = sizeof(HH_POPUP);
            popup.idString = static_cast<UINT>(first);
            popup.pt = popupPoint(window);
            // The value -1 asks HTML Help for its default colours, and below for its default
            // margins.
            popup.clrForeground = static_cast<COLORREF>(-1);
            popup.clrBackground = static_cast<COLORREF>(-1);
            popup.rcMargins = RECT{-1, -1, -1, -1};
            popup.pszFont = "";
            return HtmlHelpCall(window, popups.c_str(), HH_DISPLAY_TEXT_POPUP,
                                reinterpret_cast<DWORD_PTR>(&popup));
        }
        case HELP_CONTEXTMENU:
            return HtmlHelpCall(window, file.c_str(), HH_TP_HELP_CONTEXTMENU,
                                reinterpret_cast<DWORD_PTR>(data));
        case HELP_FINDER:
        case 15:
            // Without a value the help file opens at its default topic; otherwise the data is
            // taken as search text by the case below.
            if (first == 0) return HtmlHelpCall(window, file.c_str(), HH_DISPLAY_TOPIC, 0);
            [[fallthrough]];
        case HELP_PARTIALKEY: {
            HH_FTS_QUERY query{};
            query.cbStruct = sizeof(HH_FTS_QUERY);
            query.pszSearchQuery = text;
            query.iProximity = -1;
            query.fExecute = TRUE;
            return HtmlHelpCall(window, file.c_str(), HH_DISPLAY_SEARCH,
                                reinterpret_cast<DWORD_PTR>(&query));
        }
        case HELP_WM_HELP:
            return HtmlHelpCall(window, popups.c_str(), HH_TP_HELP_WM_HELP,
                                reinterpret_cast<DWORD_PTR>(data));
        case HELP_KEY:
        case HELP_MULTIKEY: {
            HH_AKLINK link{};
            link.cbStruct = sizeof(HH_AKLINK);
            link.pszKeywords = text;
            // A keyword without a match opens the index instead of failing.
            link.fIndexOnFail = TRUE;
            return HtmlHelpCall(window, file.c_str(), HH_KEYWORD_LOOKUP,
                                reinterpret_cast<DWORD_PTR>(&link));
        }
        // Other commands keep their number and get the value that data points to.
        default:
            return HtmlHelpCall(window, file.c_str(), command, first);
    }
}

void CHelpSession::Close() {
    // A cookie of 0 means no open session, so a second Close does nothing.
    if (m_cookie == 0) return;
    HtmlHelpCall(nullptr, nullptr, HH_UNINITIALIZE, m_cookie);
    m_cookie = 0;
}

}  // namespace pressroom
