// The look-up list and the search list.
#include <algorithm>

#include "index_queries.h"
#include "lxd_index.h"
#include "platform/ui/wait_cursor.h"

namespace lexitool::dictionary {

void CLXDLPIndex::SetBrowseStyle(std::int32_t browse) {
    if (browse == m_browseStyle) return;
    m_browseStyle = browse;
    // Row numbers change their meaning with the style: row 5 is entry 5 when browsing, but hit 5
    // of the look-up otherwise.
    Reset();
    RunLookup();
}

void CLXDLPIndex::RunLookup() {
    std::int32_t target = 0;
    if (m_browseStyle != 0) {
        // The entries are counted once, after a Reset; later typing only moves the selection among
        // the same rows.
        if (GetCount() == 0) {
            std::int32_t entries = 0;
            if (m_listEngine.GetNumberOfEntries(&entries) == LXP_OK) SetCount(std::max(entries, 0));
        }
        target = BrowseTarget(m_listEngine, m_pendingText);
    } else {
        // A typed "ab" is looked up as "ab*"; a failed look-up leaves the list empty.
        const std::u16string pattern = m_pendingText + u"*";
        std::int32_t hits = 0;
        const LXP_STATUS status = m_listEngine.LookupText(LXP_DIALECT_DEFAULT, LXP_MODE_PREFIX, u"",
                                                          pattern.c_str(), &hits);
        checkStatus(status);
        SetCount(status == LXP_OK ? std::max(hits, 0) : 0);
    }
    // An empty list gives min(target, -1) = -1, and a target past the end falls back to the last
    // row.
    selectRow(std::min(target, GetCount() - 1));
}

std::optional<std::int32_t> CLXDLPIndex::entryOfRow(std::int32_t row) {
    if (m_browseStyle != 0) return row;
    std::int32_t entry = -1;
    const LXP_STATUS status = m_listEngine.GetLookupHit(row, &entry);
    checkStatus(status);
    if (status != LXP_OK) return std::nullopt;
    return entry;
}

std::optional<EntryHeadword> CLXDLPIndex::ItemText(std::int32_t row) {
    const auto entry = entryOfRow(row);
    if (!entry) return std::nullopt;
    return headwordOf(m_listEngine, *entry);
}

std::optional<std::u16string> CLXDLPIndex::Entry(std::int32_t row, std::int32_t* messageId) {
    if (messageId != nullptr) *messageId = 0;
    if (row < 0) return std::nullopt;
    const auto headword = ItemText(row);
    if (!headword) return std::nullopt;
    LXP_STATUS status = LXP_OK;
    // The text is found by headword and homograph number, not by the row's entry number, and
    // through the other engine.
    auto text = HomographEntry(m_entryEngine, headword->headword, headword->homograph, &status);
    checkStatus(status);
    return text;
}

void CLXDSHIndex::RunQuery() {
    std::int32_t hits = 0;
    LXP_STATUS status = LXP_OK;
    // An empty text is no failed search: the rows and the message are cleared, and the parent is
    // told nothing.
    if (m_pendingText.empty()) {
        m_messageId = 0;
        SetCount(0);
        return;
    }
    const auto condition = ParseSearchCondition(m_pendingText);
    if (!condition) {
        status = LXP_BAD_CONDITION;
    } else {
        // Terms that were not given go to the engine as null. The pointers lead into `condition`,
        // which must stay alive until MakeSearch returns.
        const auto term = [&](std::size_t i) {
            return condition->terms[i] ? condition->terms[i]->c_str() : nullptr;
        };
        const CWaitCursor wait;
        status =
            m_entryEngine.MakeSearch(term(0), term(1), term(2), 1, 1, 1, condition->operators[0],
                                     condition->operators[1], u"", &hits);
    }
    checkStatus(status);
    // A search that succeeds with zero hits counts as nothing found. Running out of memory sets no
    // message, as checkStatus has already posted it.
    if (status == LXP_NOT_FOUND || (status == LXP_OK && hits <= 0))
        m_messageId = kMessageNothingFound;
    else if (status == LXP_BAD_CONDITION)
        m_messageId = kMessageBadCondition;
    else
        m_messageId = 0;
    SetCount(status == LXP_OK ? std::max(hits, 0) : 0);
    // selectRow would stay silent if row 0 were already selected. The parent has to hear of every
    // search that was run, even one without hits, since it gets the message through Entry.
    SetSelection(0);
    postToParent(kListSelectionChanged);
}

std::optional<EntryHeadword> CLXDSHIndex::ItemText(std::int32_t row) {
    std::int32_t entry = -1, occurrences = 0;
    const LXP_STATUS status =
        m_entryEngine.GetSearchHit(row, &entry, nullptr, nullptr, &occurrences);
    checkStatus(status);
    // The call passes null for two of its outputs, and LXP_MORE_DATA is the one answer taken as a
    // hit; even LXP_OK gives no row.
    if (status != LXP_MORE_DATA) return std::nullopt;
    return headwordOf(m_entryEngine, entry);
}

std::optional<std::u16string> CLXDSHIndex::Entry(std::int32_t row, std::int32_t* messageId) {
    // The message id is handed out before the checks, so a caller that gets no text can still tell
    // why.
    if (messageId != nullptr) *messageId = m_messageId;
    if (m_messageId != 0 || row < 0) return std::nullopt;
    LXP_STATUS status = LXP_OK;
    auto text = MarkedSearchEntry(m_entryEngine, row, &status);
    checkStatus(status);
    return text;
}

}  // namespace lexitool::dictionary
