// The pane's set-up and tear-down: the template's placeholders replaced by the pane's own
// controls, the dictionary of a dialect opened in both lists.
#include <mutex>

#include "context_help.h"
#include "lxd_tool.h"
#include "pane_template.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/window/help_id.h"

namespace lexitool::dictionary {

namespace {

// Added to the lists' style: a vertical scroll bar and a border.
constexpr DWORD kListStyleBits = 0xA00000;

// Guards g_testFolder for both functions below.
std::mutex g_folderLock;
// Empty means that no folder has been set.
std::filesystem::path g_testFolder;

}  // namespace

// Gives the folder set for testing, or else that of the module holding this code. The function
// passes its own address for this, since the process's main program may lie in another folder.
std::filesystem::path ToolFolder() {
    {
        // The lock is held for the copy alone and released before the module is looked up.
        const std::lock_guard guard(g_folderLock);
        if (!g_testFolder.empty()) return g_testFolder;
    }
    return platform::modulePath(reinterpret_cast<const void*>(&ToolFolder)).parent_path();
}

// An empty path brings back the module's own folder.
void SetToolFolderForTesting(std::filesystem::path folder) {
    const std::lock_guard guard(g_folderLock);
    g_testFolder = std::move(folder);
}

// Turns UTF-16 HTML into Windows-1252 bytes and writes what that code page lacks as a decimal
// character reference. U+00E9 becomes the byte 0xE9, while U+0259 becomes "&#601;". Tags pass
// through as they are, being plain ASCII.
std::string AnsiPage(std::u16string_view html) {
    std::string page;
    page.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
        std::uint32_t c = html[i];
        // One unit is converted at a time, with NUL as the sign that the code page has no byte for
        // it.
        const std::string byte = platform::utf16ToCp1252(html.substr(i, 1), '\0');
        if (c != 0 && byte.size() == 1 && byte[0] != '\0') {
            page += byte;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < html.size() && html[i + 1] >= 0xDC00 &&
            html[i + 1] <= 0xDFFF) {
            // Joins the two halves of a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600, written "&#128512;".
            c = 0x10000 + ((c - 0xD800) << 10) + (html[i + 1] - 0xDC00);
            // Steps over the second half, which would otherwise be taken for a lone surrogate.
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
            c = 0xFFFD;  // a lone surrogate or a NUL is no character of the page
        }
        page += "&#" + std::to_string(c) + ";";
    }
    return page;
}

// Swaps each placeholder of the template for the pane's own control with the same id, place,
// style, font and position among its siblings. It stops with false at the first placeholder that
// is missing or control that cannot be created, so after a failure some members are still null.
bool qyLXDTool::replacePlaceholders() {
    for (const int id :
         {kLookupInputId, kSearchInputId, kLookupListId, kSearchListId, kLogoId, kViewId}) {
        CWnd* placeholder = GetDlgItem(id);
        if (placeholder == nullptr) return false;
        RECT r{};
        placeholder->GetWindowRect(&r);
        ScreenToClient(&r);
        const DWORD style = placeholder->GetStyle();
        // The sibling in front is remembered because the order of the children is also the tab
        // order; a new window would otherwise come in at another place.
        const HWND before = ::GetWindow(placeholder->GetSafeHwnd(), GW_HWNDPREV);
        const std::string text = placeholder->windowText();
        const LRESULT font = placeholder->SendMessage(WM_GETFONT);
        CWnd* made = nullptr;
        bool created = false;
        switch (id) {
            case kLookupInputId:
                m_lookupInput = std::make_unique<CLXDLPInput>();
                created = m_lookupInput->CreateInput(style, r, this, id);
                made = m_lookupInput.get();
                break;
            case kSearchInputId:
                m_searchInput = std::make_unique<CLXDSHInput>();
                created = m_searchInput->CreateInput(style, r, this, id);
                made = m_searchInput.get();
                break;
            case kLookupListId:
                m_lookupList = std::make_unique<CLXDLPIndex>();
                created = m_lookupList->CreateIndex(style | kListStyleBits, r, this, id);
                made = m_lookupList.get();
                break;
            case kSearchListId:
                m_searchList = std::make_unique<CLXDSHIndex>();
                created = m_searchList->CreateIndex(style | kListStyleBits, r, this, id);
                made = m_searchList.get();
                break;
            case kLogoId:
                m_logo = std::make_unique<CLXDLogo>();
                created = m_logo->CreateLogo(style, r, this, id);
                made = m_logo.get();
                break;
            // Covers kViewId, the one id of the loop without a case of its own.
            default:
                m_view = std::make_unique<CLXDIview>();
                created = m_view->CreateView(style, r, this, id);
                made = m_view.get();
                break;
        }
        // Checked before `made` is used, as a control that was not created has no window to place.
        if (!created) return false;
        ::SetWindowPos(made->GetSafeHwnd(), before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (font != 0) made->SendMessage(WM_SETFONT, static_cast<WPARAM>(font), FALSE);
        // The two inputs do not take over the placeholder's text.
        if (id != kLookupInputId && id != kSearchInputId) made->SetWindowText(text);
        // Destroyed last, once everything has been read from it; from here on the id leads to the
        // new control alone.
        placeholder->DestroyWindow();
    }
    return true;
}

BOOL qyLXDTool::OnInitDialog() {
    CDialog::OnInitDialog();
    // The size the template gave is what later sizes are measured from (the size message of
    // the window's creation comes before its controls exist).
    RECT client{};
    GetClientRect(&client);
    m_lastClientWidth = client.right - client.left;
    m_lastClientHeight = client.bottom - client.top;
    // The steps below use the logo and both lists without a null check, so they must not run after
    // a failure.
    if (!replacePlaceholders()) return FALSE;
    RECT logo{};
    m_logo->GetWindowRect(&logo);
    // Both lists give up the logo's height at their lower end, leaving room for it beneath them:
    // with a logo 30 high, a list of 200 becomes 170.
    for (CLXDIndex* list : {static_cast<CLXDIndex*>(m_lookupList.get()),
                            static_cast<CLXDIndex*>(m_searchList.get())}) {
        RECT r{};
        list->GetWindowRect(&r);
        ScreenToClient(&r);
        list->MoveWindow(r.left, r.top, r.right - r.left,
                         r.bottom - r.top - (logo.bottom - logo.top));
    }
    // Every control's help id is the base plus its id; the label shares the combo box's.
    for (HWND child = ::GetWindow(GetSafeHwnd(), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(child);
        SetWindowContextHelpId(
            child, kPaneHelpIdBase + static_cast<DWORD>(id == kModeLabelId ? kModeComboId : id));
    }
    // The rows must stand at 0 and 1, since OnModeChosen takes the row number as the mode.
    SendDlgItemMessage(kModeComboId, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(PaneString(10)));
    SendDlgItemMessage(kModeComboId, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(PaneString(11)));
    SetMode(0);
    SetInputHint(m_settings.inputHint);
    // The list's browse style is the reverse of the setting: alfaLook 0 asks for style 1.
    m_lookupList->SetBrowseStyle(m_settings.alfaLook == 0 ? 1 : 0);
    // Opened once the lists exist and have their style, as OpenDictionary returns early without
    // them.
    OpenDictionary(m_settings.dialect);
    return TRUE;
}

// The controls go before the base class handles the message. The members are null afterwards,
// which the handlers' null checks allow for.
void qyLXDTool::OnDestroy() {
    m_lookupList.reset();
    m_searchList.reset();
    m_lookupInput.reset();
    m_searchInput.reset();
    m_logo.reset();
    m_view.reset();
    CDialog::OnDestroy();
}

// Opens the dialect's book in both lists. The country is mapped first, so English with "OZ" opens
// the UK book; a dialect that is not supported falls back to the one in the settings.
void qyLXDTool::OpenDictionary(Dialect requested) {
    const Dialect dialect =
        SupportedDialect({requested.language, MapCountry(requested.country)}, m_settings.dialect);
    const auto path = m_engineAccess.BookPath(dialect == dialectUK());
    if (!path || !m_lookupList || !m_searchList) return;
    const std::u16string book = platform::utf8ToUtf16(path->string());
    // The second list is opened only if the first succeeded, and the dialect is stored only if
    // both did, so the menu's check mark stays with the old one after a failure.
    if (m_lookupList->OpenBook(book, book) && m_searchList->OpenBook(book, book))
        m_settings.dialect = dialect;
}

// Stores the value even when the list does not exist yet; OnInitDialog passes it on later.
void qyLXDTool::SetAlfaLook(std::uint32_t value) {
    m_settings.alfaLook = value;
    if (m_lookupList) m_lookupList->SetBrowseStyle(value == 0 ? 1 : 0);
}

// Like SetAlfaLook, keeps the value for later if the search input has not been made.
void qyLXDTool::SetInputHint(std::uint32_t value) {
    m_settings.inputHint = value;
    if (m_searchInput) m_searchInput->SetOperatorHint(value);
}

}  // namespace lexitool::dictionary
