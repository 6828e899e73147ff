/*
 * Offers the panel's page a set of methods callable by name and carries them out. The constructor
 * registers a lambda for each, which converts the arguments and passes them to a member function
 * or straight to the interaction. Window operations go through the panel pointer, which may be
 * null, and so have to cope with there being no window. The launch setting is kept in the
 * registry, while the topmost state is read from the window itself.
 */
#include "javascript_ext.h"

#include "panel_dialog.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/ui/menus.h"
#include "platform/window/menu.h"
#include "registry_keys.h"

namespace launchpad {
namespace {

using platform::html::DISP_E_TYPEMISMATCH;
using platform::html::DispatchArguments;

}  // namespace

// The lambdas capture `this`, so the registered methods are valid only as long as this object
// stays where it is. Those that take arguments convert them all before acting, so a call with a
// wrong type returns DISP_E_TYPEMISMATCH and changes nothing.
CJavaScriptExt::CJavaScriptExt(std::unique_ptr<CSRFInteraction> interaction)
    : m_interaction(std::move(interaction)) {
    using platform::html::setBoolResult;
    using platform::html::setResult;
    addMethod(u"Execute", 2, [this](const DispatchArguments& arguments, VARIANT*) {
        std::u16string action;
        int32_t index = 0;
        if (!arguments.text(0, action) || !arguments.integer(1, index)) {
            return DISP_E_TYPEMISMATCH;
        }
        // Execute reports nothing back: an unknown action or a failed launch still gives the page
        // S_OK.
        Execute(action, index);
        return S_OK;
    });
    addMethod(u"SetSize", 2, [this](const DispatchArguments& arguments, VARIANT* result) {
        int32_t width = 0, height = 0;
        if (!arguments.integer(0, width) || !arguments.integer(1, height)) {
            return DISP_E_TYPEMISMATCH;
        }
        setBoolResult(result, SetSize(width, height) != FALSE);
        return S_OK;
    });
    addMethod(u"SetCaption", 1, [this](const DispatchArguments& arguments, VARIANT* result) {
        std::u16string text;
        if (!arguments.text(0, text)) return DISP_E_TYPEMISMATCH;
        setBoolResult(result, SetCaption(text) != FALSE);
        return S_OK;
    });
    addMethod(u"GetCountMRUDocs", 0, [this](const DispatchArguments&, VARIANT* result) {
        // Passing false keeps the held list as it is, so a page asking for the count does not
        // disturb the list behind a drop-down.
        setResult(result, m_interaction->CountRecentDocuments(false));
        return S_OK;
    });
    addMethod(u"GetCountMRUNotes", 0, [this](const DispatchArguments&, VARIANT* result) {
        setResult(result, m_interaction->CountRecentNotes(false));
        return S_OK;
    });
    addMethod(u"ShowMRUDocsDropDown", 0, [this](const DispatchArguments&, VARIANT*) {
        ShowMRUDocsDropDown();
        return S_OK;
    });
    addMethod(u"ShowMRUNotesDropDown", 0, [this](const DispatchArguments&, VARIANT*) {
        ShowMRUNotesDropDown();
        return S_OK;
    });
    addMethod(u"GetLaunchWithFlarion", 0, [this](const DispatchArguments&, VARIANT* result) {
        setBoolResult(result, GetLaunchWithFlarion() != FALSE);
        return S_OK;
    });
    addMethod(u"SetLaunchWithFlarion", 1, [this](const DispatchArguments& arguments, VARIANT*) {
        int32_t launch = 0;
        if (!arguments.integer(0, launch)) return DISP_E_TYPEMISMATCH;
        // Any non-zero number counts as true, so −1 works as well as 1.
        SetLaunchWithFlarion(launch != 0 ? TRUE : FALSE);
        return S_OK;
    });
    addMethod(u"LaunchGettingStartedGuide", 0, [this](const DispatchArguments&, VARIANT* result) {
        setBoolResult(result, m_interaction->OpenGettingStartedGuide() != FALSE);
        return S_OK;
    });
    addMethod(u"SetKeepApplicationOnTop", 1, [this](const DispatchArguments& arguments, VARIANT*) {
        int32_t on_top = 0;
        if (!arguments.integer(0, on_top)) return DISP_E_TYPEMISMATCH;
        SetKeepApplicationOnTop(on_top != 0 ? TRUE : FALSE);
        return S_OK;
    });
    addMethod(u"GetKeepApplicationOnTop", 0, [this](const DispatchArguments&, VARIANT* result) {
        setBoolResult(result, GetKeepApplicationOnTop() != FALSE);
        return S_OK;
    });
    addMethod(u"CloseApplication", 0, [this](const DispatchArguments&, VARIANT*) {
        CloseApplication();
        return S_OK;
    });
    addMethod(u"MouseDownOnTitleBar", 0, [this](const DispatchArguments&, VARIANT*) {
        MouseDownOnTitleBar();
        return S_OK;
    });
}

CJavaScriptExt::~CJavaScriptExt() = default;

// Null whenever no panel is set, which is the case before and after its modal loop; callers test
// for it.
HWND CJavaScriptExt::panelWindow() const { return m_panel ? m_panel->window() : nullptr; }

// The phrases match whatever the case of their ASCII letters, and an unknown one does nothing.
// Only the two "my last" actions use `index`: "My Last Note" with 2 opens the third note, and −1
// opens the first of a freshly fetched list.
void CJavaScriptExt::Execute(const std::u16string& action, int32_t index) {
    if (platform::asciiEqualIgnoringCase(action, u"view a document")) {
        m_interaction->LaunchNavigator(u"OpenDocument", u"");
    } else if (platform::asciiEqualIgnoringCase(action, u"make a note")) {
        m_interaction->LaunchNavigator(u"NewNote", u"");
    } else if (platform::asciiEqualIgnoringCase(action, u"my last document")) {
        m_interaction->OpenRecentDocument(index);
    } else if (platform::asciiEqualIgnoringCase(action, u"my last note")) {
        m_interaction->OpenRecentNote(index);
    } else if (platform::asciiEqualIgnoringCase(action, u"take a snapshot")) {
        m_interaction->LaunchNavigator(u"SnapShotToNewNote", u"");
    }
}

BOOL CJavaScriptExt::SetSize(int32_t width, int32_t height) {
    const HWND panel = panelWindow();
    RECT rect{};
    if (!panel || !GetWindowRect(panel, &rect)) return FALSE;
    // −1 keeps the current extent. For a panel from left 100 to right 500, SetSize(-1, 300) gives
    // 400 by 300.
    if (width == -1) width = rect.right - rect.left;
    if (height == -1) height = rect.bottom - rect.top;
    // SWP_NOMOVE makes the zero position ignored, and SWP_NOZORDER does the same for the null
    // window before it.
    return SetWindowPos(panel, nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

BOOL CJavaScriptExt::SetCaption(const std::u16string& text) {
    if (const HWND panel = panelWindow()) {
        SetWindowTextA(panel, platform::utf16ToUtf8(text).c_str());
    }
    // The result is TRUE even when there is no panel to rename.
    return TRUE;
}

void CJavaScriptExt::ShowMRUDocsDropDown() { showDropDown(true); }

void CJavaScriptExt::ShowMRUNotesDropDown() { showDropDown(false); }

// Builds a popup from one recent list and shows it over the panel. The menu's titles and the index
// of a later choice must refer to the same list, which is why the list is held from the count
// onwards.
void CJavaScriptExt::showDropDown(bool documents) {
    const HWND panel = panelWindow();
    if (!panel) return;
    // Set before the menu is shown, so the panel already has the interaction when a choice reaches
    // it.
    m_panel->setMenuInteraction(m_interaction.get());
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // This must come before the titles are read, because they come from the list that `true`
    // stores.
    const int32_t count = documents ? m_interaction->CountRecentDocuments(true)
                                    : m_interaction->CountRecentNotes(true);
    // Only the first items have a command of their own: a longer menu would reach the other
    // menu's commands.
    const int32_t shown = count < kMenuItems ? count : kMenuItems;
    const UINT first = documents ? kFirstDocumentCommand : kFirstNoteCommand;
    for (int32_t i = 0; i < shown; ++i) {
        const std::u16string title = documents ? m_interaction->GetRecentDocumentTitle(i)
                                               : m_interaction->GetRecentNoteTitle(i);
        // The command number carries the item's index: the third document gets
        // kFirstDocumentCommand + 2.
        AppendMenuA(menu, MF_STRING, first + static_cast<UINT>(i),
                    platform::utf16ToUtf8(title).c_str());
    }
    RECT rect{};
    GetWindowRect(panel, &rect);
    // The position is in screen coordinates: with the panel's left at 100 and bottom at 800,
    // documents open at (400, 740) and notes at (550, 740). Without TPM_RETURNCMD the choice is
    // sent to the panel as a command message, not returned here.
    TrackPopupMenu(menu, TPM_LEFTALIGN, rect.left + (documents ? 300 : 450), rect.bottom - 60, 0,
                   panel, nullptr);
    // The popup belongs to no window, so nothing else would free it.
    DestroyMenu(menu);
}

// The setting defaults to on: a missing key, a missing value or data that is not exactly one byte
// all give TRUE. Longer data makes the query itself fail, since the buffer holds a single byte.
BOOL CJavaScriptExt::GetLaunchWithFlarion() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return TRUE;
    }
    const platform::registry::UniqueKey owner(key);
    BYTE value = 0;
    DWORD type = 0, size = sizeof value;
    if (RegQueryValueExA(key, kLaunchOnStartValue, nullptr, &type, &value, &size) !=
            ERROR_SUCCESS ||
        size != 1) {
        return TRUE;
    }
    return value != 0 ? TRUE : FALSE;
}

void CJavaScriptExt::SetLaunchWithFlarion(BOOL launch) {
    HKEY key = nullptr;
    // Creates the key on first use and opens it otherwise. If that fails, the setting silently
    // stays as it was.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    const platform::registry::UniqueKey owner(key);
    const BYTE value = launch ? 1 : 0;
    // One byte is written because GetLaunchWithFlarion ignores any other size.
    RegSetValueExA(key, kLaunchOnStartValue, 0, REG_BINARY, &value, 1);
}

void CJavaScriptExt::SetKeepApplicationOnTop(BOOL on_top) { m_interaction->SetKeepOnTop(on_top); }

BOOL CJavaScriptExt::GetKeepApplicationOnTop() {
    const HWND panel = panelWindow();
    if (!panel) return FALSE;
    // Read from the window's style rather than a remembered flag, so it also reflects a change
    // made elsewhere.
    return (GetWindowLongPtrA(panel, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0 ? TRUE : FALSE;
}

void CJavaScriptExt::CloseApplication() {
    // Sends the command that the window's own close button produces, so the panel closes through
    // its usual handling. SendMessageA returns only after the panel has processed it.
    if (const HWND panel = panelWindow()) SendMessageA(panel, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CJavaScriptExt::MouseDownOnTitleBar() {
    if (m_panel) m_panel->startDragging();
}

}  // namespace launchpad
