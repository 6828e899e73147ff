// The pane's own messages: the host's text fetched and looked up, and resizing.
#include <cwctype>

#include "browser.h"
#include "context_help.h"
#include "entry_html.h"
#include "lxd_setup.h"
#include "lxd_tool.h"
#include "pane_template.h"
#include "platform/base/text.h"
#include "platform/ui/message_map.h"
#include "platform/window/combo_box.h"
#include "platform/window/help_info.h"
#include "skinkit/dialog_utility.h"

namespace lexitool::dictionary {

namespace {

// Capacity the host's text buffer is created with in OnFetchHostText.
constexpr std::int32_t kHostTextCapacity = 256;
// The request mode in which OnFetchHostText hands on the host's text untrimmed.
constexpr std::uint32_t kKeepWholeText = 5;

// Character classes of the fixed "C" locale, so the same text trims alike on every machine.
bool trimmed(char16_t c) {
    // The hyphen is tested first because it counts as punctuation too: "-ing" keeps its hyphen,
    // while "(ing" loses its bracket.
    return c != u'-' && (std::iswspace(static_cast<wint_t>(c)) != 0 ||
                         std::iswpunct(static_cast<wint_t>(c)) != 0);
}

}  // namespace

// Gives the start and length, in UTF-16 units, of the text without white space and punctuation at
// either end; what stands inside stays. " (word)," gives start 2 and length 4. Where every unit is
// trimmed, the first loop runs to the end and the second has nothing left, so the length is 0 and
// the start is the text's size.
TextSpan TrimmedSpan(std::u16string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && trimmed(text[start])) ++start;
    while (end > start && trimmed(text[end - 1])) --end;
    return {start, end - start};
}

// The Go button runs OnOK, so a click does the same as the dialog's own OK command. The two lists
// report through kListSelectionChanged, the code that ShowEntryAgain posts to have an entry drawn
// once more.
BEGIN_MESSAGE_MAP(qyLXDTool, CDialog)
ON_MESSAGE(kFetchHostTextMessage, OnFetchHostText)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_CBN_SELENDOK(kModeComboId, OnModeChosen)
ON_BN_CLICKED(kOptionsButtonId, OnOptions)
ON_COMMAND(kCommandAutoLook, OnToggleAutoLook)
ON_COMMAND(kCommandAlphabetical, OnAlphabetical)
ON_COMMAND(kCommandIncremental, OnIncremental)
ON_COMMAND(kCommandOperators, OnToggleOperators)
ON_COMMAND(kCommandEnglishUS, OnEnglishUS)
ON_COMMAND(kCommandEnglishUK, OnEnglishUK)
ON_COMMAND(kCommandSelectAll, OnSelectAll)
ON_COMMAND(kCommandCopy, OnCopy)
ON_COMMAND(kCommandDisplay, OnDisplay)
ON_CBN_EDITCHANGE(kLookupInputId, OnLookupInputChanged)
ON_CBN_EDITCHANGE(kSearchInputId, OnSearchInputChanged)
ON_CONTROL(kListSelectionChanged, kLookupListId, OnLookupListChanged)
ON_CONTROL(kListSelectionChanged, kSearchListId, OnSearchListChanged)
ON_NOTIFY(kViewLinkClicked, kViewId, OnViewNotify)
ON_BN_CLICKED(kGoButtonId, OnOK)
ON_BN_CLICKED(kLogoId, OnLogo)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_HELP, OnHelp)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuHelp)
END_MESSAGE_MAP()

LRESULT qyLXDTool::OnFetchHostText(WPARAM, LPARAM) {
    // Without a site there is no host to ask, so the request ends with nothing changed.
    if (m_site == nullptr) return 0;
    qyToolBuffer buffer(nullptr, 0, kHostTextCapacity, 0, kToolBufferType, 0, 0);
    std::uint32_t scratch[3] = {};
    // Any answer but 0 counts as failure; the pane then keeps its present text and the host is
    // given no span.
    if (m_site->GetText(m_cookie, 0, &buffer, &scratch[0], &scratch[1], &scratch[2]) != 0) return 0;
    auto* text = static_cast<char16_t*>(buffer.Data());
    // The buffer counts bytes while the spans here count UTF-16 units, hence the halving. Absent
    // data counts as empty text, so nothing below reads through the null pointer.
    const std::size_t units = text == nullptr ? 0 : static_cast<std::size_t>(buffer.Length()) / 2;
    TextSpan kept{0, units};
    if (m_requestMode != kKeepWholeText) {
        kept = TrimmedSpan(std::u16string_view(text, units));
        // The kept part slides to the front of the same buffer. The two ranges can overlap, which
        // needs move rather than copy.
        if (kept.start > 0 && kept.length > 0)
            std::char_traits<char16_t>::move(text, text + kept.start, kept.length);
        // The new length goes back in bytes, so the trimmed tail no longer belongs to the text.
        buffer.SetLength(static_cast<std::int32_t>(kept.length * 2));
    }
    // The start is told as the bytes from the first kept unit to the end of the fetched text. For
    // " (word)," that is (8 - 2) * 2 = 12, with a length of 4 * 2 = 8.
    m_site->SetSpanStart(m_cookie, static_cast<std::int32_t>((units - kept.start) * 2));
    m_site->SetSpanLength(m_cookie, static_cast<std::int32_t>(kept.length * 2), 0, 0);
    // The look-up comes last, when the host knows the span and the buffer holds just the kept
    // text.
    SetText(&buffer);
    return 0;
}

// Shifts a control by dx and dy and grows it by dw and dh, working from where it stands now. A
// control that does not exist is passed over, so a resize may arrive before the controls are made.
void qyLXDTool::moveControl(int id, int dx, int dy, int dw, int dh) {
    CWnd* control = GetDlgItem(id);
    if (control == nullptr) return;
    RECT r{};
    control->GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates, but a child window is placed in those of its
    // parent's client area.
    ScreenToClient(&r);
    control->SetWindowPos(nullptr, r.left + dx, r.top + dy, r.right - r.left + dw,
                          r.bottom - r.top + dh, SWP_NOZORDER | SWP_NOACTIVATE);
    // The repaint is immediate and happens even when all four changes are 0.
    control->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Works with differences from the last size, not with a fixed layout. Going from 300 by 400 to 320
// by 390 gives dx 20 and dy -10: the lists lose 10 in height, the logo rises by 10, the mode and
// options controls move 20 to the right, and the view becomes 20 wider and 10 lower.
void qyLXDTool::OnSize(UINT type, int width, int height) {
    CDialog::OnSize(type, width, height);
    const int dx = width - m_lastClientWidth;
    const int dy = height - m_lastClientHeight;
    // With all changes 0, these two calls just repaint the input boxes in place.
    moveControl(kLookupInputId, 0, 0, 0, 0);
    moveControl(kSearchInputId, 0, 0, 0, 0);
    moveControl(kLookupListId, 0, 0, 0, dy);
    moveControl(kSearchListId, 0, 0, 0, dy);
    moveControl(kLogoId, 0, dy, 0, 0);
    moveControl(kModeLabelId, dx, 0, 0, 0);
    moveControl(kModeComboId, dx, 0, 0, 0);
    moveControl(kOptionsButtonId, dx, 0, 0, 0);
    moveControl(kViewId, 0, 0, dx, dy);
    // Stored after the controls have moved; the next difference is taken from here, and a size
    // left out would shift everything twice.
    m_lastClientWidth = width;
    m_lastClientHeight = height;
}

// Brings the keyboard focus into the pane from the host. Coming from the control before the pane
// it goes to the first tab stop, from the one after it to the last, so tabbing runs on in the same
// direction. From elsewhere, or if the tab stop has no control, the base class decides.
void qyLXDTool::OnSetFocus(CWnd* old) {
    const int from = old != nullptr ? old->GetDlgCtrlID() : 0;
    const int target = from == kHostBeforePaneId  ? FirstTabStop()
                       : from == kHostAfterPaneId ? LastTabStop()
                                                  : 0;
    CWnd* control = target != 0 ? GetDlgItem(target) : nullptr;
    if (control != nullptr)
        control->SetFocus();
    else
        CDialog::OnSetFocus(old);
}

// The combo box's row is the mode itself, 0 for look-up and 1 for search, as OnInitDialog inserted
// them. The mode is set before the focus moves because currentInputId depends on it.
void qyLXDTool::OnModeChosen() {
    const auto chosen = static_cast<int>(SendDlgItemMessage(kModeComboId, CB_GETCURSEL, 0, 0));
    SetMode(chosen);
    if (CWnd* input = GetDlgItem(currentInputId())) input->SetFocus();
}

// Changes just the setting; no look-up is started here.
void qyLXDTool::OnToggleAutoLook() { m_settings.autoLook = m_settings.autoLook != 0 ? 0 : 1; }
// A value of 0 stands for the alphabetical style and 1 for the incremental one, matching the check
// marks in OnOptions.
void qyLXDTool::OnAlphabetical() { SetAlfaLook(0); }
void qyLXDTool::OnIncremental() { SetAlfaLook(1); }
void qyLXDTool::OnToggleOperators() { SetInputHint(m_settings.inputHint != 0 ? 0 : 1); }
void qyLXDTool::OnEnglishUS() { OpenDictionary(dialectUS()); }
void qyLXDTool::OnEnglishUK() { OpenDictionary(dialectUK()); }
// Left empty so that Escape does not reach the base class's cancel, which would end the dialog.
void qyLXDTool::OnCancel() {}

void qyLXDTool::OnSelectAll() {
    if (m_view) m_view->SelectAll();
}

void qyLXDTool::OnCopy() {
    if (m_view) m_view->Copy();
}

// The answer of DoModal is not needed: the dialog writes its changes straight into the settings
// and puts the old ones back itself on Cancel.
void qyLXDTool::OnDisplay() {
    CLXDSetup setup(this);
    setup.DoModal();
    ShowEntryAgain();
}

// Posts the command a list sends when its selection changes, so the entry is drawn again through
// the message map with the settings of that moment. Being posted, it is handled after the caller
// has returned.
void qyLXDTool::ShowEntryAgain() {
    CWnd* list = GetDlgItem(m_mode == 1 ? kSearchListId : kLookupListId);
    PostMessage(WM_COMMAND,
                MAKELONG(static_cast<WORD>(list != nullptr ? list->GetDlgCtrlID() : 0),
                         kListSelectionChanged),
                reinterpret_cast<LPARAM>(list != nullptr ? list->GetSafeHwnd() : nullptr));
}

// May be null: the lists exist from replacePlaceholders until OnDestroy. Every mode but 1 gives
// the look-up list.
CLXDIndex* qyLXDTool::currentList() const {
    return m_mode == 1 ? static_cast<CLXDIndex*>(m_searchList.get()) : m_lookupList.get();
}

CLXDInput* qyLXDTool::currentInput() const {
    return m_mode == 1 ? static_cast<CLXDInput*>(m_searchInput.get()) : m_lookupInput.get();
}

// Each edit hands the whole text to the list as pending; the query itself is left to the list.
void qyLXDTool::OnLookupInputChanged() {
    if (m_lookupInput && m_lookupList) m_lookupList->SetPendingText(m_lookupInput->GetInputText());
}

void qyLXDTool::OnSearchInputChanged() {
    if (m_searchInput && m_searchList) m_searchList->SetPendingText(m_searchInput->GetInputText());
}

// Only the current list's entry is shown; the hidden list keeps its rows.
void qyLXDTool::OnLookupListChanged() {
    if (m_mode == 0) showSelectedEntry();
}

void qyLXDTool::OnSearchListChanged() {
    if (m_mode == 1) showSelectedEntry();
}

// Shows the current list's selected row in the view. An entry comes first, then a message if the
// list gave one, and otherwise the page is cleared, so that no earlier entry stays on screen.
void qyLXDTool::showSelectedEntry() {
    CLXDIndex* list = currentList();
    if (list == nullptr || !m_view) return;
    std::int32_t messageId = 0;
    const std::int32_t row = list->GetSelection();
    // A search's message comes with no row at all.
    const auto entry = list->Entry(row, &messageId);
    if (entry) {
        const auto fragment = TransformEntry(*entry, m_settings.sections);
        // An entry that yields no fragment is shown as an empty page.
        m_view->ShowHtml(fragment ? AnsiPage(WrapEntryHtml(*fragment, m_settings.fontSize)) : "");
    } else if (messageId != 0) {
        m_view->ShowMessage(messageId);
    } else {
        m_view->ShowHtml("");
    }
}

// Turns a clicked link into a look-up. The page's links arrive with an "about:" address in front
// of the word, so "about:blankcat" and "about:cat" both lead to "cat"; any other address is
// ignored.
void qyLXDTool::OnViewNotify(NMHDR* header, LRESULT* result) {
    if (result != nullptr) *result = 0;
    const auto* notify = reinterpret_cast<const ViewNotify*>(header);
    if (notify == nullptr || notify->target == nullptr || !m_lookupList) return;
    std::u16string_view target(notify->target);
    // The longer prefix is tested first, because "about:blank" also starts with "about:" and would
    // leave "blank" in front of the word.
    if (target.starts_with(u"about:blank"))
        target.remove_prefix(11);
    else if (target.starts_with(u"about:"))
        target.remove_prefix(6);
    else
        return;
    // A link can be clicked in search mode too, and the jump happens in the look-up list, so that
    // list has to be the current one.
    SetMode(0);
    m_lookupList->JumpToEntry(target);
}

// Runs the current list's query, then puts the text in the input's history and gives it to the
// list again as pending.
void qyLXDTool::OnOK() {
    CLXDIndex* list = currentList();
    CLXDInput* input = currentInput();
    if (list == nullptr || input == nullptr) return;
    list->RunQuery();
    const std::u16string text = input->GetInputText();
    input->AddToHistory(text);
    list->SetPendingText(text);
}

void qyLXDTool::OnLogo() {
    if (const auto home = m_engineAccess.HomeUrl()) OpenInBrowser(*home);
}

LRESULT qyLXDTool::OnHelp(WPARAM, LPARAM lparam) {
    if (const auto* info = reinterpret_cast<const HELPINFO*>(lparam))
        ContextHelp(HELP_CONTEXTPOPUP, GetSafeHwnd(), info->iCtrlId, info->MousePos.x,
                    info->MousePos.y);
    return TRUE;
}

// The message carries the clicked window; the pane itself, or no window, is passed on as control
// 0.
LRESULT qyLXDTool::OnContextMenuHelp(WPARAM wparam, LPARAM lparam) {
    const HWND clicked = reinterpret_cast<HWND>(wparam);
    const int id = clicked != nullptr && clicked != GetSafeHwnd() ? ::GetDlgCtrlID(clicked) : 0;
    // Screen coordinates are negative on a monitor left of or above the main one, so each half is
    // read as signed: 0xFFF6 is -10, not 65526.
    ContextHelp(HELP_CONTEXTMENU, GetSafeHwnd(), id, static_cast<std::int16_t>(LOWORD(lparam)),
                static_cast<std::int16_t>(HIWORD(lparam)));
    return TRUE;
}

// Buttons, static texts and the dialog's background take the brush of a themed tab page; edit
// boxes, lists and the rest keep the base class's colours.
HBRUSH qyLXDTool::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    if (type == CTLCOLOR_BTN || type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC)
        return VtrTheming::CThemedDialogUtility::OnTabPageCtlColor(
            dc != nullptr ? dc->GetSafeHdc() : nullptr, GetSafeHwnd(),
            control != nullptr ? control->GetSafeHwnd() : nullptr);
    return CDialog::OnCtlColor(dc, control, type);
}

// Builds a new popup for each click, so its marks and items follow the settings, the mode and the
// view's selection at that moment.
void qyLXDTool::OnOptions() {
    const HMENU popup = CreateOptionsPopup();
    if (popup == nullptr) return;
    const auto check = [&](unsigned id, bool on) {
        CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    check(kCommandAutoLook, m_settings.autoLook != 0);
    check(kCommandEnglishUS, m_settings.dialect == dialectUS());
    check(kCommandEnglishUK, m_settings.dialect == dialectUK());
    check(kCommandAlphabetical, m_settings.alfaLook == 0);
    check(kCommandIncremental, m_settings.alfaLook != 0);
    check(kCommandOperators, m_settings.inputHint != 0);
    // Operators belong to searching and the two list styles to looking up, so each mode drops the
    // other's items.
    if (m_mode == 0) {
        RemoveMenu(popup, kCommandOperators, MF_BYCOMMAND);
    } else {
        RemoveMenu(popup, kCommandAlphabetical, MF_BYCOMMAND);
        RemoveMenu(popup, kCommandIncremental, MF_BYCOMMAND);
    }
    if (!m_view || !m_view->HasTextSelection())
        EnableMenuItem(popup, kCommandCopy, MF_BYCOMMAND | MF_GRAYED);
    // The message is sent, not posted: the button is done with the popup before the next line
    // destroys it.
    SendDlgItemMessage(kOptionsButtonId, kOpenOptionsMenuMessage, 0,
                       reinterpret_cast<LPARAM>(popup));
    DestroyMenu(popup);
}

}  // namespace lexitool::dictionary
