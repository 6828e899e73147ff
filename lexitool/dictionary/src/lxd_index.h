#pragma once
// The pane's two lists over the dictionary engine. Neither holds its items: a row's headword is
// asked of the engine each time the row is drawn. Each list owns two engine instances on one
// book: the list engine, whose hits back the rows, and the entry engine, which fetches entries
// and searches, so that showing an entry never disturbs the rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "huge_list_box.h"
#include "lexitool/dictionary/lxp_eng.h"
#include "platform/base/handles.h"
#include "platform/gdi/gdi.h"
#include "search_condition.h"

namespace lexitool::dictionary {

// Notification to the parent (posted): the engine or the heap ran out of memory.
inline constexpr WORD kListOutOfMemory = 0xFFFE;
// What a list holds at most of a typed text, in UTF-16 units.
inline constexpr std::size_t kPendingTextCapacity = 256;
// Messages a search shows instead of an entry.
inline constexpr std::int32_t kMessageBadCondition = 63;
inline constexpr std::int32_t kMessageNothingFound = 64;

class CLXDIndex : public CHugeListBox {
public:
    CLXDIndex();
    ~CLXDIndex() override;

    // The list window with its fonts made from the stock GUI font, until WM_SETFONT gives
    // another.
    BOOL CreateIndex(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Both engines open their paths (both must be given); when they differ from the open ones
    // the list is emptied and the query run again. FALSE without both paths.
    BOOL OpenBook(std::u16string_view listPath, std::u16string_view entryPath);
    // The engines' answer to the book opened last (LXP_BAD_BOOK before any): the list itself
    // goes on without a book, and this tells its host a book that cannot be used from a word
    // that is not in it.
    LXP_STATUS BookStatus() const { return m_bookStatus; }
    // Keeps at most 256 units of `text` and runs the look-up (the search list runs nothing).
    void SetPendingText(std::u16string_view text);
    const std::u16string& PendingText() const { return m_pendingText; }
    // Type-ahead: the first row whose headword (leading non-alphanumerics skipped) is not less
    // than `text` without regard to case becomes the selection. Nothing is posted.
    void SeekHeadword(std::u16string_view text);
    // A link's target names an entry of the book: its headword becomes the pending text and the
    // selection moves to its homograph.
    void JumpToEntry(std::u16string_view target);

    virtual void RunLookup() = 0;
    virtual void RunQuery() = 0;
    // The headword and homograph number of a row; nullopt when the engine gives none.
    virtual std::optional<EntryHeadword> ItemText(std::int32_t row) = 0;
    // The entry text of a row in element markup, or a message id instead (0 for none).
    virtual std::optional<std::u16string> Entry(std::int32_t row, std::int32_t* messageId) = 0;

    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    void DrawItem(DRAWITEMSTRUCT* draw) override;
    // Posts WM_COMMAND with the list's id and `code` to the parent.
    void postToParent(WORD code);
    // Selects `row` (it becomes the top row) and, when it changed, tells the parent.
    void selectRow(std::int32_t row);
    // An entry's headword through `engine`; posts kListOutOfMemory when the entry has none.
    std::optional<EntryHeadword> headwordOf(CLxpEng& engine, std::int32_t entry);
    // Posts kListOutOfMemory for the engine's out-of-memory status.
    void checkStatus(LXP_STATUS status);

    CLxpEng m_listEngine;
    CLxpEng m_entryEngine;
    std::u16string m_listPath;
    std::u16string m_entryPath;
    LXP_STATUS m_bookStatus = LXP_BAD_BOOK;
    std::u16string m_pendingText;
    std::int32_t m_messageId = 0;

private:
    // The headword font from `font`, the homograph font a quarter of its height.
    bool makeFonts(HGDIOBJ font);

    platform::gdi::UniqueObject<HFONT> m_headwordFont;
    platform::gdi::UniqueObject<HFONT> m_homographFont;
};

// The look-up list: headwords, following what the user types.
class CLXDLPIndex : public CLXDIndex {
public:
    // 1: every headword of the book is a row and the selection follows the typed prefix; 0: the
    // rows are the headwords that begin with the typed text.
    void SetBrowseStyle(std::int32_t browse);
    std::int32_t BrowseStyle() const { return m_browseStyle; }

    void RunLookup() override;
    void RunQuery() override { RunLookup(); }
    std::optional<EntryHeadword> ItemText(std::int32_t row) override;
    std::optional<std::u16string> Entry(std::int32_t row, std::int32_t* messageId) override;

private:
    std::optional<std::int32_t> entryOfRow(std::int32_t row);
    std::int32_t m_browseStyle = 0;
};

// The search list: the entries an operator search found.
class CLXDSHIndex : public CLXDIndex {
public:
    void RunLookup() override {}
    // The pending text as an operator search; message 63 for a bad condition, 64 for no hits.
    void RunQuery() override;
    std::optional<EntryHeadword> ItemText(std::int32_t row) override;
    // The hit's entry with the found words in "sel" elements, or the search's message.
    std::optional<std::u16string> Entry(std::int32_t row, std::int32_t* messageId) override;
    std::int32_t MessageId() const { return m_messageId; }
};

// Type-ahead over `count` sorted rows: `headword(row)` gives a row's headword. Answers the row
// to select, or -1 for none.
template <typename HeadwordOf>
std::int32_t SeekRow(std::int32_t count, std::u16string_view text, HeadwordOf headword);
// Compares a headword, its leading non-alphanumerics skipped, with `text` without regard to
// case: <0, 0, >0; nullopt when the headword has no alphanumeric character.
std::optional<int> CompareHeadword(std::u16string_view headword, std::u16string_view text);

template <typename HeadwordOf>
std::int32_t SeekRow(std::int32_t count, std::u16string_view text, HeadwordOf headword) {
    if (count <= 0) return -1;
    std::int32_t hi = count - 1, lo = 0;
    std::int32_t mid = (hi + 1) / 2;
    while (hi - lo >= 2) {
        const auto order = CompareHeadword(headword(mid), text);
        if (!order) break;
        if (*order > 0)
            hi = mid;
        else if (*order == 0)
            lo = hi = mid;
        else
            lo = mid;
        mid = (lo + hi + 1) / 2;
    }
    while (mid > 0) {
        const auto order = CompareHeadword(headword(mid - 1), text);
        if (!order) return -1;
        if (*order < 0) break;
        --mid;
    }
    return mid;
}

}  // namespace lexitool::dictionary
