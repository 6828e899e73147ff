/*
 * Gives the two dictionary lists their common behaviour: opening a book in both engines, moving
 * the selection and painting rows whose words are fetched at the moment of drawing. A typed text
 * is kept in m_pendingText and passed on through the derived class's RunLookup, while a newly
 * opened book goes through Reset and then RunQuery. DrawItem and SeekHeadword get their words back
 * through the virtual ItemText. Selection changes and memory shortage reach the parent as posted
 * messages, not as direct calls.
 */
#include "lxd_index.h"

#include <algorithm>
#include <string>

#include "index_queries.h"
#include "platform/base/text.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/controls.h"
#include "platform/window/system_metrics.h"

namespace lexitool::dictionary {

namespace {

// Letters and digits of ASCII and Latin-1, and every character past Latin-1, as the books sort.
bool alphanumeric(char16_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    // 0xD7 and 0xF7 are the multiplication and division signs, which stand among the Latin-1
    // letters.
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// Lower case lies 0x20 above upper case in both ranges, so 0xC9 becomes 0xE9. Characters outside
// them compare by their plain code.
char16_t folded(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

}  // namespace

std::optional<int> CompareHeadword(std::u16string_view headword, std::u16string_view text) {
    std::size_t start = 0;
    while (start < headword.size() && !alphanumeric(headword[start])) ++start;
    // A headword of signs alone has no order. SeekRow stops halving on this answer, and returns -1
    // if it meets it while walking back.
    if (start == headword.size()) return std::nullopt;
    headword.remove_prefix(start);
    const std::size_t common = std::min(headword.size(), text.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t a = folded(headword[i]), b = folded(text[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    // With the common part equal, the shorter one sorts first: "cat" against "cats" gives -1.
    if (headword.size() == text.size()) return 0;
    return headword.size() < text.size() ? -1 : 1;
}

CLXDIndex::CLXDIndex() = default;
// The members outlive this body, so messages sent while the window is destroyed still find the
// fonts and engines.
CLXDIndex::~CLXDIndex() {
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

BOOL CLXDIndex::CreateIndex(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Making the fonts first means that a failure here leaves no window behind.
    if (!makeFonts(GetStockObject(DEFAULT_GUI_FONT))) return FALSE;
    return CreateList(style, rect, parent, id);
}

// Both new fonts must exist before either member is replaced, so a failure keeps the earlier pair.
// Only the description of `font` is used; the handle stays the caller's.
bool CLXDIndex::makeFonts(HGDIOBJ font) {
    LOGFONTA description{};
    if (font == nullptr || GetObjectA(font, sizeof description, &description) == 0) return false;
    platform::gdi::UniqueObject<HFONT> headword(CreateFontIndirectA(&description));
    description.lfHeight /= 4;
    platform::gdi::UniqueObject<HFONT> homograph(CreateFontIndirectA(&description));
    if (!headword || !homograph) return false;
    m_headwordFont = std::move(headword);
    m_homographFont = std::move(homograph);
    return true;
}

BOOL CLXDIndex::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const BOOL handled = CHugeListBox::OnWndMsg(message, wparam, lparam, result);
    if (message == WM_SETFONT) makeFonts(reinterpret_cast<HGDIOBJ>(wparam));
    return handled;
}

void CLXDIndex::postToParent(WORD code) {
    const HWND parent = ::GetParent(GetSafeHwnd());
    if (parent == nullptr) return;
    ::PostMessageA(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID()), code),
                   reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CLXDIndex::checkStatus(LXP_STATUS status) {
    if (status == LXP_OUT_OF_MEMORY) postToParent(kListOutOfMemory);
}

void CLXDIndex::selectRow(std::int32_t row) {
    // RunLookup passes -1 here when the list has no rows.
    if (row == GetSelection()) return;
    SetSelection(row);
    postToParent(kListSelectionChanged);
}

BOOL CLXDIndex::OpenBook(std::u16string_view listPath, std::u16string_view entryPath) {
    if (listPath.empty() || entryPath.empty()) return FALSE;
    // The paths are stored before the engines answer, so a repeated call with the same pair opens
    // nothing again and leaves BookStatus as it was.
    if (listPath == m_listPath && entryPath == m_entryPath) return TRUE;
    m_listPath = listPath;
    m_entryPath = entryPath;
    const LXP_STATUS list_status = m_listEngine.OpenBook(m_listPath.c_str());
    checkStatus(list_status);
    const LXP_STATUS entry_status = m_entryEngine.OpenBook(m_entryPath.c_str());
    checkStatus(entry_status);
    // Both engines are asked in either case; if both fail, the list engine's status is the one
    // kept.
    m_bookStatus = list_status != LXP_OK ? list_status : entry_status;
    // In browse style RunLookup counts the entries only while the list is empty, so the former
    // book's rows must go first.
    Reset();
    RunQuery();
    return TRUE;
}

void CLXDIndex::SetPendingText(std::u16string_view text) {
    m_pendingText = text.substr(0, std::min(text.size(), kPendingTextCapacity));
    RunLookup();
}

std::optional<EntryHeadword> CLXDIndex::headwordOf(CLxpEng& engine, std::int32_t entry) {
    LXP_STATUS status = LXP_OK;
    const auto text = FetchEntryText(engine, entry, &status);
    checkStatus(status);
    if (!text) return std::nullopt;
    auto headword = ReadEntryHeadword(*text);
    if (!headword) postToParent(kListOutOfMemory);
    return headword;
}

void CLXDIndex::SeekHeadword(std::u16string_view text) {
    // A row without an item yields an empty headword, which CompareHeadword cannot order, so the
    // seek ends its halving there.
    const std::int32_t row = SeekRow(GetCount(), text, [&](std::int32_t at) {
        auto item = ItemText(at);
        return item ? std::move(item->headword) : std::u16string();
    });
    if (row >= 0) SetSelection(row);
}

void CLXDIndex::JumpToEntry(std::u16string_view target) {
    std::size_t digits = 0;
    while (digits < target.size() && target[digits] >= u'0' && target[digits] <= u'9') ++digits;
    std::int32_t entries = 0;
    if (m_entryEngine.GetNumberOfEntries(&entries) != LXP_OK) return;
    // Only the leading digits are read: "120abc" is taken as 120.
    const auto entry = LinkTarget(target.substr(0, digits), entries);
    if (!entry) return;
    const auto headword = headwordOf(m_entryEngine, *entry);
    if (!headword) return;
    SetPendingText(headword->headword);
    // The look-up has selected the first homograph, and the others are expected in the rows below
    // it. Homograph 3 with the selection at row 40 gives 40 + 3 - 1 = 42, held to the last row.
    if (headword->homograph > 1 && GetSelection() >= 0)
        selectRow(std::min(GetSelection() + headword->homograph - 1, GetCount() - 1));
}

void CLXDIndex::DrawItem(DRAWITEMSTRUCT* draw) {
    const RECT& row = draw->rcItem;
    const int width = row.right - row.left, height = row.bottom - row.top;
    if (width <= 0 || height <= 0) return;
    const auto headword = ItemText(static_cast<std::int32_t>(draw->itemID));
    // The row is composed in memory and copied over in one step, so the cleared background never
    // shows on screen. The coordinates up to that copy start at 0, not at the row's place in the
    // list.
    const platform::gdi::UniqueDc memory(CreateCompatibleDC(draw->hDC));
    const platform::gdi::UniqueObject<HBITMAP> bitmap(
        CreateCompatibleBitmap(draw->hDC, width, height));
    if (!memory || !bitmap) return;
    const HGDIOBJ oldBitmap = SelectObject(memory.get(), bitmap.get());
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    RECT area{0, 0, width, height};
    FillRect(memory.get(), &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(memory.get(), GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(memory.get(), TRANSPARENT);
    if (headword) {
        const std::u16string& word = headword->headword;
        const auto units = static_cast<int>(word.size());
        const HGDIOBJ oldFont = SelectObject(memory.get(), m_headwordFont.get());
        SIZE extent{};
        GetTextExtentPoint32W(memory.get(), word.c_str(), units, &extent);
        TextOutW(memory.get(), 0, (height - extent.cy) / 2, word.c_str(), units);
        if (headword->homograph != 0) {
            const std::u16string number =
                platform::utf8ToUtf16(std::to_string(headword->homograph));
            SelectObject(memory.get(), m_homographFont.get());
            // The small number starts where the word ends and at the top of the row, so it reads
            // as a superscript.
            TextOutW(memory.get(), extent.cx, 0, number.c_str(), static_cast<int>(number.size()));
        }
        SelectObject(memory.get(), oldFont);
    }
    if ((draw->itemState & ODS_FOCUS) != 0) DrawFocusRect(memory.get(), &area);
    BitBlt(draw->hDC, row.left, row.top, width, height, memory.get(), 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back before `bitmap` is released.
    SelectObject(memory.get(), oldBitmap);
}

}  // namespace lexitool::dictionary
