// History and information combo boxes.
#include "ui/history_combo_box.h"

#include <algorithm>

#include "foundation/print_reg_key.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/cdc.h"
#include "platform/window/system_metrics.h"

namespace pressroom {

namespace {

// Value that lists the entry names, one letter each, from the top entry down. Three saved entries
// give "abc", with their texts in the values a, b and c.
constexpr const char* kMruList = "MRUList";

std::string letterName(int index) { return std::string(1, static_cast<char>('a' + index)); }

}  // namespace

BEGIN_MESSAGE_MAP(CHistoryComboBox, CComboBox)
ON_CONTROL_REFLECT(CBN_CLOSEUP, OnCloseUp)
END_MESSAGE_MAP()

void CHistoryComboBox::SetMaxCount(int count) { m_max_count = std::clamp(count, 0, kMaxEntries); }

// An equal entry is deleted before the text goes in at the top, so using a text again moves it up
// instead of listing it twice. Trim then drops entries from the bottom if the list has grown past
// the maximum. Returns 0, the new entry's index, or -1 when nothing was added.
int CHistoryComboBox::AddToHistory(const char* text) {
    if (text == nullptr || *text == '\0' || m_max_count == 0) return -1;
    if (const int existing = FindStringExact(-1, text); existing >= 0)
        DeleteString(static_cast<UINT>(existing));
    InsertString(0, text);
    Trim();
    return 0;
}

int CHistoryComboBox::InsertAt(int index, const char* text) {
    InsertString(index, text != nullptr ? text : "");
    Trim();
    return index >= 0 && index < m_max_count ? index : -1;
}

void CHistoryComboBox::Trim() {
    // Both loops run from the end because a deletion shifts the later entries down by one. Blank
    // entries go first so that they don't use up room: with a maximum of 3, five entries of which
    // one is blank lose the blank one and then index 3.
    for (int i = GetCount() - 1; i >= 0; --i)
        if (GetLBTextLen(i) <= 0) DeleteString(static_cast<UINT>(i));
    for (int i = GetCount() - 1; i >= m_max_count; --i) DeleteString(static_cast<UINT>(i));
}

void CHistoryComboBox::OnCloseUp() {
    const int selected = GetCurSel();
    // -1 means no selection and 0 is already on top, so neither needs a move.
    if (selected <= 0) return;
    std::string text;
    // The text must be copied before its entry is deleted. The deletion also drops the selection,
    // so it is set again on the entry's new place.
    GetLBText(selected, text);
    DeleteString(static_cast<UINT>(selected));
    InsertString(0, text.c_str());
    SetCurSel(0);
}

void CHistoryComboBox::LoadFromRegistry(const char* base_path, const char* subkey) {
    // The two parts are joined as they stand, so a backslash needed between them must come from
    // the caller.
    const std::string path = std::string(base_path ? base_path : "") + (subkey ? subkey : "");
    foundation::CPrintRegKey key(path.c_str(), KEY_READ);
    std::string letters;
    if (!key.GetString(kMruList, letters)) letters.clear();
    // The first letters stand for the top entries, so cutting the end drops the oldest ones.
    if (letters.size() > static_cast<std::size_t>(m_max_count))
        letters.resize(static_cast<std::size_t>(m_max_count));
    // From the last letter to the first, so that the first letter's entry ends on top.
    for (auto letter = letters.rbegin(); letter != letters.rend(); ++letter) {
        if (*letter < 'a' || *letter > 'z') continue;  // not a name this list writes
        std::string text;
        if (key.GetString(std::string(1, *letter).c_str(), text)) AddToHistory(text.c_str());
    }
}

void CHistoryComboBox::SaveToRegistry(const char* base_path, const char* subkey) {
    const std::string path = std::string(base_path ? base_path : "") + (subkey ? subkey : "");
    foundation::CPrintRegKey key(path.c_str(), KEY_ALL_ACCESS);
    const std::string typed = windowText();
    // Typed text joins the list before the names are given out, so it is saved as a. Text already
    // listed keeps its place.
    if (!typed.empty() && FindStringExact(-1, typed.c_str()) < 0) AddToHistory(typed.c_str());
    std::string letters;
    for (int i = 0; i < GetCount() && static_cast<int>(letters.size()) < kMaxEntries; ++i) {
        std::string text;
        GetLBText(i, text);
        if (text.empty()) continue;
        // The name comes from the number of entries saved so far and not from i, so a skipped
        // blank leaves no gap in the letters.
        const std::string name = letterName(static_cast<int>(letters.size()));
        key.SetString(name.c_str(), text.c_str());
        letters += name;
    }
    // Removes values left from a longer list: after three entries, d and the names following it
    // are deleted.
    for (int i = static_cast<int>(letters.size()); i < kMaxEntries; ++i)
        key.DeleteValue(letterName(i).c_str());
    key.SetString(kMruList, letters.c_str());
}

BEGIN_MESSAGE_MAP(CInfoComboBox, CComboBox)
ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelectionChange)
ON_CONTROL_REFLECT(CBN_CLOSEUP, OnSelectionChange)
END_MESSAGE_MAP()

void CInfoComboBox::PreSubclassWindow() {
    CComboBox::PreSubclassWindow();
    if (m_tooltip_created) return;
    m_tooltip_created = m_tooltip.Create(GetParent(), TTS_ALWAYSTIP);
    if (!m_tooltip_created) return;
    // The tool is registered with an empty text because UpdateTipText can only change a tool the
    // tooltip already knows.
    m_tooltip.AddTool(this, "");
    UpdateToolTip();
}

BOOL CInfoComboBox::PreTranslateMessage(MSG* message) {
    // The tooltip sees the mouse only through these relayed messages; without them it wouldn't
    // know when to appear.
    if (m_tooltip_created && message != nullptr && message->message >= WM_MOUSEFIRST &&
        message->message <= WM_MOUSELAST)
        m_tooltip.RelayEvent(message);
    return CComboBox::PreTranslateMessage(message);
}

void CInfoComboBox::OnSelectionChange() { UpdateToolTip(); }

void CInfoComboBox::UpdateToolTip() {
    if (!m_tooltip_created) return;
    std::string text;
    if (const int selected = GetCurSel(); selected >= 0) GetLBText(selected, text);
    m_tooltip.UpdateTipText(text.c_str(), this);
    RECT window{};
    // Width left for the text once both edges and the drop-down button are taken off. With a 200
    // pixel window, an edge of 2 and a scroll bar width of 17 it is 200 - 2 - 19 = 179, so a text
    // 180 wide turns the tip on and one 179 wide doesn't.
    GetWindowRect(&window);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    const int visible =
        (window.right - window.left) - edge - (edge + GetSystemMetrics(SM_CXVSCROLL));
    CClientDC dc(this);
    const HGDIOBJ old = SelectObject(dc.GetSafeHdc(), GetStockObject(DEFAULT_GUI_FONT));
    const std::u16string units = platform::utf8ToUtf16(text);
    SIZE extent{};
    GetTextExtentPoint32W(dc.GetSafeHdc(), units.data(), static_cast<int>(units.size()), &extent);
    // The old font goes back in before dc gives up the device context. The stock font needs no
    // deletion.
    SelectObject(dc.GetSafeHdc(), old);
    m_tooltip_active = extent.cx > visible ? TRUE : FALSE;
    m_tooltip.Activate(m_tooltip_active);
}

}  // namespace pressroom
