/*
 * Turns a request for help on a dialog control into a call of the registered HTML Help control.
 * ContextHelp picks the window and reads its help id, HelpAdapter translates the classic command
 * into the structure or number HTML Help expects, and CallHtmlHelp binds the entry point on first
 * use and makes the call. The binding is shared state without a lock, so the calls belong on one
 * thread. A failed bind is remembered, and later calls return null without a new attempt.
 */
#include "context_help.h"

#include <memory>

#include "lxd_tool.h"
#include "platform/base/library.h"
#include "platform/registry/registry.h"
#include "platform/window/help_id.h"
#include "platform/window/input.h"

namespace lexitool::dictionary {

namespace {

constexpr const char* kHtmlHelpKey =
    "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
// Ordinal 14 of the control: its narrow HtmlHelp function.
constexpr const char* kHtmlHelpEntry = "HtmlHelpA";

// Bound on the user-interface thread only.
struct Binding {
    platform::Library library;
    HtmlHelpFunction entry = nullptr;
    bool failed = false;
    // Set when a bind is attempted, not when it succeeds; `failed` tells how the attempt ended.
    bool bound = false;
};

Binding& binding() {
    static Binding* process = new Binding;  // lives as long as the process
    return *process;
}

// The registered path of the control (at most 260 bytes); empty when none.
std::string registeredControl() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kHtmlHelpKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char value[261] = {};
    // One byte is held back because a registry string may be stored without its terminator; the
    // zeroed last byte then ends it. A longer value fails with ERROR_MORE_DATA and counts as none.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG status =
        RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

}  // namespace

std::string HelpFile() { return (ToolFolder() / "ZEDA.CHM").string(); }

void ResetHtmlHelpBinding() {
    Binding& b = binding();
    // The entry point lies inside the library, so it is cleared before the library is let go.
    b.entry = nullptr;
    b.library = platform::Library();
    b.failed = false;
    b.bound = false;
}

HWND CallHtmlHelp(HWND window, const char* file, UINT command, DWORD_PTR data) {
    Binding& b = binding();
    if (b.failed) return nullptr;
    if (!b.bound) {
        b.bound = true;
        // Only the registered control is loaded: a bare name would be looked for on the library
        // path, where anything could answer to it.
        const std::string path = registeredControl();
        if (path.empty()) {
            b.failed = true;
            return nullptr;
        }
        auto opened = platform::Library::open(path);
        if (!opened) {
            b.failed = true;
            return nullptr;
        }
        b.library = std::move(opened.value());
        b.entry = reinterpret_cast<HtmlHelpFunction>(b.library.symbol(kHtmlHelpEntry));
        if (b.entry == nullptr) {
            b.failed = true;
            return nullptr;
        }
    }
    return b.entry != nullptr ? b.entry(window, file, command, data) : nullptr;
}

HWND HelpAdapter(HWND window, const std::string& file, UINT command, void* data) {
    const std::string popupFile = file + "::/whatisthis.txt";
    // Reads the number behind `data`, or 0 for null. It runs only in the cases that call it, so
    // the string given with HELP_KEY, for instance, is not read as a number.
    const auto value = [&] {
        return data != nullptr ? static_cast<DWORD_PTR>(*static_cast<const DWORD*>(data)) : 0;
    };
    switch (command) {
        case HELP_CONTEXT:
            return CallHtmlHelp(window, file.c_str(), HH_HELP_CONTEXT, value());
        case HELP_CONTEXTPOPUP: {
            HH_POPUP popup{};
            popup.cbStruct = sizeof popup;
            popup.idString = static_cast<UINT>(value());
            RECT r{};
            // The pop-up opens at the mouse. Without a cursor position it falls back to the
            // window's top left corner, and without that to a fixed point.
            if (!GetCursorPos(&popup.pt)) {
                popup.pt = window != nullptr && GetWindowRect(window, &r) ? POINT{r.left, r.top}
                                                                          : POINT{100, 100};
            }
            // The value -1 leaves the colours, and below them the margins, to the control's
            // defaults.
            popup.clrForeground = static_cast<COLORREF>(-1);
            popup.clrBackground = static_cast<COLORREF>(-1);
            popup.rcMargins = {-1, -1, -1, -1};
            popup.pszFont = "";
            return CallHtmlHelp(window, popupFile.c_str(), HH_DISPLAY_TEXT_POPUP,
                                reinterpret_cast<DWORD_PTR>(&popup));
        }
        case HELP_CONTEXTMENU:
            return CallHtmlHelp(window, file.c_str(), HH_TP_HELP_CONTEXTMENU,
                                reinterpret_cast<DWORD_PTR>(data));
        case HELP_WM_HELP:
            return CallHtmlHelp(window, popupFile.c_str(), HH_TP_HELP_WM_HELP,
                                reinterpret_cast<DWORD_PTR>(data));
        case HELP_FINDER:
        case 15:
        case HELP_PARTIALKEY: {
            // The command is tested first, so that the string of a partial key is not read as a
            // number.
            if (command != HELP_PARTIALKEY && value() == 0)
                return CallHtmlHelp(window, file.c_str(), HH_DISPLAY_TOPIC, 0);
            HH_FTS_QUERY query{};
            query.cbStruct = sizeof query;
            query.pszSearchQuery = static_cast<const char*>(data);
            query.iProximity = -1;
            query.fExecute = 1;
            return CallHtmlHelp(window, file.c_str(), HH_DISPLAY_SEARCH,
                                reinterpret_cast<DWORD_PTR>(&query));
        }
        case HELP_KEY:
        case HELP_MULTIKEY: {
            HH_AKLINK link{};
            link.cbStruct = sizeof link;
            link.pszKeywords = static_cast<const char*>(data);
            // When no topic matches the keywords, the control shows its index instead.
            link.fIndexOnFail = 1;
            return CallHtmlHelp(window, file.c_str(), HH_KEYWORD_LOOKUP,
                                reinterpret_cast<DWORD_PTR>(&link));
        }
        default:
            return CallHtmlHelp(window, file.c_str(), command, value());
    }
}

void ContextHelp(UINT command, HWND dialog, int controlId, int x, int y) {
    HWND control = controlId != 0 ? GetDlgItem(dialog, controlId) : nullptr;
    if (controlId == 0) {
        // The first child in Z order wins. Right and bottom edges are exclusive, so a point on the
        // border between two adjoining controls belongs to one of them.
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r{};
            if (GetWindowRect(child, &r) && x >= r.left && x < r.right && y >= r.top &&
                y < r.bottom) {
                control = child;
                break;
            }
        }
    }
    if (control == nullptr) return;
    // Passed by address below, because HelpAdapter reads the number through its data pointer. Both
    // accepted commands end in the same pop-up; other commands do nothing.
    DWORD helpId = GetWindowContextHelpId(control);
    if (command == HELP_CONTEXTPOPUP || command == HELP_CONTEXTMENU)
        HelpAdapter(control, HelpFile(), HELP_CONTEXTPOPUP, &helpId);
}

}  // namespace lexitool::dictionary
