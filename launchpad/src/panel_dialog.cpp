/*
 * Runs the launch pad's panel as a modal dialog that hosts an HTML browser. DoModal passes the
 * object to the window procedure, which stores it in the window and hands later messages to
 * handle. The window's handle, the browser and the drag state live in the object, while the
 * persistent values live in the script object and go to the registry when the panel is closed by
 * the system command. One file test decides both which addresses the browser may load and which
 * pages reach window.external.
 */
#include "panel_dialog.h"

#include <charconv>

#include "platform/base/text.h"
#include "platform/com/com_ptr.h"
#include "platform/html/browser.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icons.h"
#include "platform/window/input.h"
#include "platform/window/message_box.h"
#include "registry_keys.h"

namespace launchpad {
namespace {

constexpr DWORD kAppWindow = 0x00040000u;    // WS_EX_APPWINDOW
// Tested against the window's style in OnSysCommand.
constexpr LONG_PTR kMinimized = 0x20000000;  // WS_MINIMIZE

platform::DialogTemplate panelTemplate() {
    platform::DialogTemplate dialog;
    dialog.caption = kPanelTitle;
    dialog.style = WS_POPUP | WS_VISIBLE | WS_SYSMENU;
    dialog.ex_style = kAppWindow;
    dialog.width = 497;
    dialog.height = 157;
    dialog.font_face = "MS Shell Dlg";
    dialog.font_size = 8;
    return dialog;
}

// from_chars takes a minus sign but neither blanks nor a plus, so those are removed first.
// Trailing text is ignored ("12px" gives 12), and a number outside int32 gives 0.
int32_t readInteger(std::string_view part) {
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    int32_t value = 0;
    const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    return result.ec == std::errc() ? value : 0;
}

}  // namespace

// "10|-20||40|5" gives {10, -20, 0, 40}: the empty part reads as 0 and the fifth is never looked
// at.
RECT parsePosition(const std::string& text) {
    int32_t parts[4] = {0, 0, 0, 0};
    std::string_view rest(text);
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
        const auto bar = rest.find('|');
        parts[i] = readInteger(rest.substr(0, bar));
        // Without a further bar the rest becomes empty, which ends the loop and leaves the
        // remaining parts at 0.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return RECT{parts[0], parts[1], parts[2], parts[3]};
}

CLaunchPadDlg::CLaunchPadDlg(std::unique_ptr<CLPSettings> settings, CJavaScriptExt& script)
    : m_settings(std::move(settings)), m_script(script) {}

CLaunchPadDlg::~CLaunchPadDlg() {
    if (m_icon != nullptr) DestroyIcon(m_icon);
}

// Blocks until EndDialog is called. The object's address travels as the init parameter, so the
// object must outlive the call.
INT_PTR CLaunchPadDlg::DoModal() {
    const auto dialog = panelTemplate();
    const INT_PTR result = DialogBoxIndirectParamA(
        nullptr, &dialog, nullptr, &CLaunchPadDlg::procedure, reinterpret_cast<LPARAM>(this));
    // WM_DESTROY normally has dropped the browser already, and a second reset does nothing.
    m_browser.reset();
    m_window = nullptr;
    return result;
}

// Messages that arrive before WM_INITDIALOG find no stored pointer and return FALSE, which leaves
// them to the dialog's default handling.
INT_PTR CLaunchPadDlg::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CLaunchPadDlg*>(lparam);
        // The pointer and m_window are set before OnInitDialog, since the calls made there use the
        // window and can send messages back to this procedure.
        SetWindowLongPtrA(window, DWLP_USER, lparam);
        self->m_window = window;
        self->m_script.interaction().setPanelWindow(window);
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<CLaunchPadDlg*>(GetWindowLongPtrA(window, DWLP_USER));
    return (self && self->handle(message, wparam, lparam)) ? TRUE : FALSE;
}

// Returns true when the message is dealt with, and false to let the default handling go on as
// well.
bool CLaunchPadDlg::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SYSCOMMAND:
            OnSysCommand(wparam);
            return false;
        case WM_LBUTTONUP:
            // Ends the drag begun by startDragging. A release without a drag changes nothing.
            if (m_dragging) {
                ReleaseCapture();
                m_dragging = false;
                m_last = POINT{-1, -1};
            }
            return false;
        case WM_MOUSEMOVE: {
            if (!m_dragging) return false;
            // The coordinates are signed 16-bit values: with the mouse captured, a pointer left of
            // the window sends, for example, 0xFFFB, which must read as -5 and not 65531.
            POINT point{static_cast<int16_t>(lparam & 0xFFFF),
                        static_cast<int16_t>((lparam >> 16) & 0xFFFF)};
            // The drag is measured in screen coordinates, because client coordinates shift with
            // the window as it moves.
            ClientToScreen(m_window, &point);
            if (point.x == m_last.x && point.y == m_last.y) return true;
            RECT rect{};
            GetWindowRect(m_window, &rect);
            // The window moves by the pointer's step: with the window at (100, 50), a step from
            // (300, 80) to (310, 75) puts it at (110, 45).
            SetWindowPos(m_window, nullptr, rect.left + point.x - m_last.x,
                         rect.top + point.y - m_last.y, 0, 0,
                         SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
            m_last = point;
            return true;
        }
        case WM_COMMAND: {
            const UINT command = static_cast<UINT>(wparam & 0xFFFF);
            // An interaction given to setMenuInteraction takes precedence over the script's own.
            CSRFInteraction* interaction =
                m_menu_interaction ? m_menu_interaction : &m_script.interaction();
            // Documents use 32771 to 32781 and notes 32871 to 32881, so 32773 opens document index
            // 2. The ranges must stay apart if kMenuItems grows.
            if (command >= kFirstDocumentCommand && command < kFirstDocumentCommand + kMenuItems) {
                interaction->OpenRecentDocument(
                    static_cast<int32_t>(command - kFirstDocumentCommand));
                return true;
            }
            if (command >= kFirstNoteCommand && command < kFirstNoteCommand + kMenuItems) {
                interaction->OpenRecentNote(static_cast<int32_t>(command - kFirstNoteCommand));
                return true;
            }
            // This way out stores neither the position nor the other values; OnSysCommand does
            // that for SC_CLOSE.
            if (command == IDCANCEL) {
                ::EndDialog(m_window, IDCANCEL);
                return true;
            }
            return false;
        }
        // The browser goes while its host window still exists, and the interaction must not keep a
        // handle to a destroyed window.
        case WM_DESTROY:
            m_browser.reset();
            m_script.interaction().setPanelWindow(nullptr);
            return false;
        default:
            return false;
    }
}

// The order matters: the browser needs the window, and both window.external and the restored
// position are in place before the page starts to load.
void CLaunchPadDlg::OnInitDialog() {
    m_browser = std::make_unique<platform::html::HtmlBrowser>(m_window, this);
    m_browser->setDropTarget(false);
    m_bundle.reset(platform::loadBundle("launchpad"));
    if (m_icon == nullptr) m_icon = LoadIconA(m_bundle.get(), MAKEINTRESOURCEA(kPanelIconId));
    if (m_icon != nullptr) {
        SendMessageA(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessageA(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    m_browser->setExternal(&m_script);
    restorePosition();
    const auto start = m_settings->GetStartPage();
    if (!start.empty()) (void)m_browser->Navigate(start.string());
}

// Restores only the place, never the size. For a 500 by 200 window, "100|50|700|400" gives the
// rectangle 100, 50, 600, 250.
void CLaunchPadDlg::restorePosition() {
    const auto saved = m_script.values().find("appPosition");
    if (saved == m_script.values().end() || saved->second.empty()) return;
    const RECT wanted = parsePosition(saved->second);
    // Saved right and bottom serve only as this check. Unreadable text parses to four zeros and is
    // turned away here, leaving the window where it is.
    if (wanted.right <= wanted.left || wanted.bottom <= wanted.top) return;
    RECT rect{};
    if (!GetWindowRect(m_window, &rect)) return;
    // The sums are made in 64 bits, since a saved edge can be anywhere in the int32 range.
    const int64_t width = int64_t{rect.right} - rect.left;
    const int64_t height = int64_t{rect.bottom} - rect.top;
    rect = RECT{wanted.left, wanted.top, static_cast<LONG>(wanted.left + width),
                static_cast<LONG>(wanted.top + height)};
    // The placement service is optional; without it the rectangle is used as saved. adopt takes
    // over the reference that the call returns, so it is released at the end of the block.
    if (const auto placement_proc = m_script.interaction().coreKit().placement) {
        if (const auto placement =
                platform::com::ComPtr<corekit::WindowPlacement>::adopt(placement_proc()))
            placement->AdjustRect(&rect, 0, 0, wanted.left, wanted.top);
    }
    SetWindowPos(m_window, nullptr, rect.left, rect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void CLaunchPadDlg::OnSysCommand(WPARAM command) {
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing.
    if ((command & 0xFFF0) != SC_CLOSE) return;
    // A minimized window's rectangle is not the place the user chose, so the earlier "appPosition"
    // stays.
    if ((GetWindowLongPtrA(m_window, GWL_STYLE) & kMinimized) == 0) {
        RECT rect{};
        if (GetWindowRect(m_window, &rect)) {
            m_script.values()["appPosition"] =
                std::to_string(rect.left) + "|" + std::to_string(rect.top) + "|" +
                std::to_string(rect.right) + "|" + std::to_string(rect.bottom);
        }
    }
    // Must follow the update above, as it writes the map as it stands.
    savePersistentValues();
    ::EndDialog(m_window, IDOK);
}

// If the key can't be opened, the values are lost without a message and the panel still closes.
// Names missing from the map are not deleted from the registry.
void CLaunchPadDlg::savePersistentValues() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPersistentKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    // Closes the key when the function ends.
    const platform::registry::UniqueKey owner(key);
    for (const auto& [name, text] : m_script.values()) {
        // The store's texts are UTF-8 without a terminator.
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size()));
    }
}

void CLaunchPadDlg::startDragging() {
    if (!m_window) return;
    m_dragging = true;
    // Screen coordinates, as WM_MOUSEMOVE compares them.
    GetCursorPos(&m_last);
    // Capture keeps the mouse messages coming when the pointer leaves the window.
    SetCapture(m_window);
}

// canonical resolves links and ".." and fails for a path that doesn't exist, so the comparison is
// between real locations. Any error counts as no.
bool CLaunchPadDlg::isContentFile(const std::string& url) const {
    const std::string path = platform::html::localPath(url);
    const auto folder = m_settings->contentFolder();
    if (path.empty() || folder.empty()) return false;
    std::error_code error;
    const auto real_folder = std::filesystem::canonical(folder, error);
    if (error) return false;
    const auto real_file = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_regular_file(real_file, error)) return false;
    const auto relative = real_file.lexically_relative(real_folder);
    // Whole path components are compared: for folder /a/C, /a/C/x.png gives "x.png" and passes,
    // while /a/Cx/y gives "../Cx/y" and fails, though its text begins with /a/C.
    return !relative.empty() && *relative.begin() != "..";
}

void CLaunchPadDlg::BeforeNavigate2(const std::string& url, const std::string&, bool& cancel) {
    if (isContentFile(url)) return;
    cancel = true;
    // Other schemes, and files outside the folder, are cancelled without being opened elsewhere.
    if (platform::asciiStartsWithIgnoringCase(url, "https://") ||
        platform::asciiStartsWithIgnoringCase(url, "http://")) {
        (void)platform::openUrl(url);
    }
}

bool CLaunchPadDlg::allowExternal(const std::string& url) { return isContentFile(url); }

}  // namespace launchpad
