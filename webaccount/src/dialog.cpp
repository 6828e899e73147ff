/*
 * Shows a page of the content folder in a modal dialog that hosts an HTML control, and gives the
 * page's script an external object for parameters, child pages, caption and size. Script calls
 * that affect the window only post a message, with any text waiting in a queue; handle does the
 * work when the message arrives. Pages are checked against the content folder before they load,
 * and web addresses go to the platform's opener instead. DoModal sets up and clears the window
 * state, so posts made outside it are ignored.
 */
#include "dialog.h"

#include "platform/base/data_folders.h"
#include "platform/base/text.h"
#include "platform/html/driver.h"
#include "platform/kernel/process.h"
#include "platform/ui/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/system_metrics.h"

namespace webaccount {
namespace {

constexpr int kEnter = 13;
constexpr int kSpace = 32;

// Holds no controls, since OnInitDialog creates the browser. The size is in dialog units and is
// only the starting one; SetSize works in pixels.
platform::DialogTemplate pageTemplate() {
    platform::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    dialog.width = 168;
    dialog.height = 92;
    dialog.font_face = "MS Shell Dlg";
    dialog.font_size = 8;
    return dialog;
}

bool isWebAddress(const std::u16string& page) {
    const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    const auto starts = [&](std::u16string_view scheme) {
        if (page.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (lower(page[i]) != scheme[i]) return false;
        }
        return true;
    };
    return starts(u"http://") || starts(u"https://");
}

}  // namespace

// Registers the methods a page's script can call. Each one converts all its arguments first and
// answers DISP_E_TYPEMISMATCH if one doesn't fit, so a bad call changes nothing. The lambdas hold
// this, so the object must stay at its address while script can reach it.
VWAJavascriptExtension::VWAJavascriptExtension(VWADialog* dialog) : m_dialog(dialog) {
    using platform::html::DISP_E_TYPEMISMATCH;
    using platform::html::DispatchArguments;
    addMethod(u"GetParam", 1, [this](const DispatchArguments& arguments, VARIANT* result) {
        std::u16string name;
        if (!arguments.text(0, name)) return DISP_E_TYPEMISMATCH;
        platform::html::setResult(result, GetParam(name));
        return S_OK;
    });
    addMethod(u"NewWindow", 1, [this](const DispatchArguments& arguments, VARIANT* result) {
        std::u16string page;
        if (!arguments.text(0, page)) return DISP_E_TYPEMISMATCH;
        platform::html::setBoolResult(result, NewWindow(page) != FALSE);
        return S_OK;
    });
    addMethod(u"SetCaption", 1, [this](const DispatchArguments& arguments, VARIANT* result) {
        std::u16string text;
        if (!arguments.text(0, text)) return DISP_E_TYPEMISMATCH;
        platform::html::setBoolResult(result, SetCaption(text) != FALSE);
        return S_OK;
    });
    addMethod(u"SetParam", 2, [this](const DispatchArguments& arguments, VARIANT*) {
        std::u16string name, value;
        if (!arguments.text(0, name) || !arguments.text(1, value)) return DISP_E_TYPEMISMATCH;
        // A script null is passed on as a null pointer, which SetParam ignores, so it doesn't
        // create an entry under its converted text.
        SetParam(arguments.isNullText(0) ? nullptr : name.c_str(), value);
        return S_OK;
    });
    addMethod(u"SetSize", 2, [this](const DispatchArguments& arguments, VARIANT* result) {
        int32_t width = 0, height = 0;
        if (!arguments.integer(0, width) || !arguments.integer(1, height)) {
            return DISP_E_TYPEMISMATCH;
        }
        platform::html::setBoolResult(result, SetSize(width, height) != FALSE);
        return S_OK;
    });
}

VWAJavascriptExtension::~VWAJavascriptExtension() = default;

// An unknown name gives an empty string, which the script can't tell from a parameter set to
// empty.
std::u16string VWAJavascriptExtension::GetParam(const std::u16string& name) const {
    const auto found = m_params.find(name);
    return found == m_params.end() ? std::u16string() : found->second;
}

void VWAJavascriptExtension::SetParam(const char16_t* name, const std::u16string& value) {
    if (name) m_params[name] = value;
}

// TRUE means only that the request was taken. The script gets it before the child opens, and also
// when the page is refused later.
BOOL VWAJavascriptExtension::NewWindow(const std::u16string& page) {
    if (m_dialog) m_dialog->postOpenChild(page);
    return TRUE;
}

BOOL VWAJavascriptExtension::SetCaption(const std::u16string& text) {
    if (m_dialog) m_dialog->postTitle(text);
    return TRUE;
}

BOOL VWAJavascriptExtension::SetSize(int32_t width, int32_t height) {
    if (m_dialog) m_dialog->postSize(width, height);
    return TRUE;
}

// The message carries no text, so each post is paired with one queue entry and both are taken in
// order. Opening the child from the message lets the script call return first, instead of waiting
// for a modal dialog to end.
void VWADialog::postOpenChild(const std::u16string& page) {
    if (!m_window) return;
    m_pending_pages.push_back(page);
    PostMessageA(m_window, kMessageOpenChild, 0, 0);
}

void VWADialog::postTitle(const std::u16string& text) {
    if (!m_window) return;
    m_pending_titles.push_back(text);
    PostMessageA(m_window, kMessageSetTitle, 0, 0);
}

// Two numbers fit in the message itself, so no queue is needed. The 32-bit casts here and in
// handle bring a negative value back unchanged.
void VWADialog::postSize(int32_t width, int32_t height) {
    if (!m_window) return;
    PostMessageA(m_window, kMessageSetSize, static_cast<WPARAM>(static_cast<uint32_t>(width)),
                 static_cast<LPARAM>(height));
}

VWADialog::VWADialog(std::u16string content_path, std::u16string page, HWND owner)
    : m_content_path(std::move(content_path)), m_page(std::move(page)), m_owner(owner) {}

VWADialog::~VWADialog() = default;

// May be called before the browser exists: the pointer is kept and OnInitDialog hands it over.
void VWADialog::setExternal(VWAJavascriptExtension* external) {
    m_external = external;
    if (m_browser) m_browser->setExternal(external);
}

// Gives null for a window that hasn't had WM_INITDIALOG yet, because the DWLP_USER slot is zero
// until then.
VWADialog* VWADialog::fromWindow(HWND window) {
    if (!window) return nullptr;
    return reinterpret_cast<VWADialog*>(GetWindowLongPtrA(window, DWLP_USER));
}

// Blocks until the dialog ends. Queues are emptied first so that requests left from an earlier run
// aren't carried out, and m_window is cleared afterwards so that later posts and EndDialog do
// nothing.
INT_PTR VWADialog::DoModal() {
    m_pending_pages.clear();
    m_pending_titles.clear();
    const auto dialog = pageTemplate();
    const INT_PTR result = DialogBoxIndirectParamA(nullptr, &dialog, m_owner, &VWADialog::procedure,
                                                   reinterpret_cast<LPARAM>(this));
    m_browser.reset();
    m_window = nullptr;
    return result;
}

void VWADialog::EndDialog(INT_PTR result) {
    if (m_window) ::EndDialog(m_window, result);
}

INT_PTR VWADialog::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<VWADialog*>(lparam);
        // The object must be stored and m_window set before OnInitDialog, which uses the window
        // and may end the dialog straight away.
        SetWindowLongPtrA(window, DWLP_USER, lparam);
        self->m_window = window;
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = fromWindow(window);
    return (self && self->handle(message, wparam, lparam)) ? TRUE : FALSE;
}

// True means the message is dealt with; false leaves it to the dialog's default handling.
bool VWADialog::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            // The control's id is in the low word; the high word holds the notification code and
            // is masked off.
            if ((wparam & 0xFFFF) == IDCANCEL) {
                OnCancel();
                return true;
            }
            return false;
        case WM_DESTROY:
            // The control goes with its window; a page completing later has nowhere to go.
            m_browser.reset();
            return false;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of this wparam itself, so they must be masked before
            // comparing.
            if ((wparam & 0xFFF0) == SC_CLOSE) OnCancel();
            return false;
        case kMessageOpenChild: {
            if (m_pending_pages.empty()) return true;
            // The page is copied and removed before openChild, whose dialog runs its own message
            // loop. Another kMessageOpenChild can arrive during that time, and it must find the
            // next entry, not this one.
            const std::u16string page = m_pending_pages.front();
            m_pending_pages.pop_front();
            openChild(page);
            return true;
        }
        case kMessageSetTitle: {
            if (m_pending_titles.empty()) return true;
            SetWindowTextA(m_window, platform::utf16ToUtf8(m_pending_titles.front()).c_str());
            m_pending_titles.pop_front();
            return true;
        }
        case kMessageSetSize: {
            RECT old{};
            if (!GetWindowRect(m_window, &old)) return true;
            const int width = static_cast<int>(static_cast<int32_t>(wparam));
            const int height = static_cast<int>(static_cast<int32_t>(lparam));
            // Resizes around the old centre: a window from 100 to 500 has its centre at 300, so a
            // new width of 200 puts the left edge at 200.
            const int centre_x = (old.left + old.right) / 2;
            const int centre_y = (old.top + old.bottom) / 2;
            SetWindowPos(m_window, nullptr, centre_x - width / 2, centre_y - height / 2, width,
                         height, SWP_NOZORDER | SWP_NOACTIVATE);
            return true;
        }
        default:
            return false;
    }
}

// Runs a second dialog with its own extension object, so the child starts with no parameters and
// shares none with this page. A web address isn't opened here, unlike in Navigate.
void VWADialog::openChild(const std::u16string& page) {
    // Only a plain file name of the content folder opens in a child page.
    if (!pageFile(page)) return;
    VWADialog child(m_content_path, page, m_owner);
    VWAJavascriptExtension external(&child);
    child.setExternal(&external);
    child.DoModal();
    // Breaks the link while both objects are alive; external is destroyed before child, as it was
    // declared later.
    child.setExternal(nullptr);
    SetFocus(m_window);
}

void VWADialog::OnInitDialog() {
    m_browser = std::make_unique<platform::html::HtmlBrowser>(m_window, this);
    // Attached before Navigate, so the first page's script already finds the external object.
    m_browser->setExternal(m_external);
    m_browser->setDropTarget(false);
    if (m_page.empty()) {
        EndDialog(IDCANCEL);
        return;
    }
    // Centred on the desktop, whatever window owns it.
    RECT frame{};
    GetWindowRect(m_window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // With a 1920-pixel screen and a 400-pixel window, x is 760. SWP_NOSIZE makes the two zero
    // sizes ignored.
    SetWindowPos(m_window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Navigate(m_page);
}

// Turns a page name into the real path of a file in the content folder, or nothing. The name is
// first resolved beneath the folder, then isContentFile checks what it really points to.
std::optional<std::filesystem::path> VWADialog::pageFile(const std::u16string& page) const {
    if (m_content_path.empty() || page.empty()) return std::nullopt;
    const std::filesystem::path folder(platform::utf16ToUtf8(m_content_path));
    const auto resolved = platform::resolveBeneath(folder, platform::utf16ToUtf8(page));
    if (!resolved || !isContentFile(*resolved)) return std::nullopt;
    std::error_code error;
    return std::filesystem::canonical(*resolved, error);
}

// Compares real paths, with links and ".." resolved, and requires the file to sit directly in the
// folder: for "/pages/", "/pages/a.html" passes and "/pages/sub/a.html" doesn't. Resolving the
// folder too is needed because the configured path ends in "/", which parent_path never has here.
// A missing file fails in canonical and gives false.
bool VWADialog::isContentFile(const std::filesystem::path& file) const {
    if (m_content_path.empty() || file.empty()) return false;
    std::error_code error;
    const auto real_folder =
        std::filesystem::canonical(platform::utf16ToUtf8(m_content_path), error);
    if (error) return false;
    const auto real_file = std::filesystem::canonical(file, error);
    return !error && real_file.parent_path() == real_folder &&
           std::filesystem::is_regular_file(real_file, error);
}

// A content file wins over a web address, and a page that is neither is dropped silently. Before
// the browser exists, a content page is only remembered in m_page.
void VWADialog::Navigate(const std::u16string& page) {
    m_page = page;
    if (const auto file = pageFile(page)) {
        if (m_browser) (void)m_browser->Navigate(file->string());
        return;
    }
    if (isWebAddress(page)) (void)platform::openUrl(platform::utf16ToUtf8(page));
}

// Covers navigation started inside the control. Content files go ahead; everything else is
// cancelled there, and web addresses are then opened outside the dialog.
void VWADialog::BeforeNavigate2(const std::string& url, const std::string&, bool& cancel) {
    const std::string path = platform::html::localPath(url);
    if (!path.empty() && isContentFile(path)) return;
    cancel = true;
    const std::u16string address = platform::utf8ToUtf16(url);
    if (isWebAddress(address)) (void)platform::openUrl(url);
}

// Uses the same test as navigation, so a page must be a content file to reach the external object.
bool VWADialog::allowExternal(const std::string& url) {
    const std::string path = platform::html::localPath(url);
    return !path.empty() && isContentFile(path);
}

// Makes the page's "ButtonClose" element act as Cancel by click, Enter or Space. The key code
// counts only for onkeypress.
void VWADialog::elementEvent(std::string_view id, std::string_view event, int32_t key_code) {
    if (id != "ButtonClose") return;
    if (event == "onclick" ||
        (event == "onkeypress" && (key_code == kEnter || key_code == kSpace))) {
        OnCancel();
    }
}

// The shared way out for IDCANCEL, the system menu's close and the page's button, so DoModal
// returns IDCANCEL for all three.
void VWADialog::OnCancel() { EndDialog(IDCANCEL); }

}  // namespace webaccount
