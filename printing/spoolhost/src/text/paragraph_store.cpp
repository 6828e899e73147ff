/*
 * Builds a paragraph as parallel character arrays plus side tables of changes. A change is
 * appended to its side table and its bit set in the pending flags; the next addCharacter stores
 * those flags with the character and clears them. So changes must be added before the character
 * they apply from, and a repeated change before that character mostly alters the last entry
 * instead of adding one.
 */
#include "text/paragraph_store.h"

#include <algorithm>

namespace spoolhost {

namespace {

constexpr std::size_t kMaxEntries = 0xFFFF;

// Grows a side table by its step when full; false past the 16-bit count.
template <typename T>
bool room(std::vector<T>& table, std::size_t step) {
    if (table.size() >= kMaxEntries) return false;
    // Growth is linear and capped: a full table of 200 with step 200 reserves 400, and one of
    // 65400 reserves 65535.
    if (table.size() == table.capacity())
        table.reserve(std::min(table.capacity() + step, kMaxEntries));
    return true;
}

constexpr DWORD kStyleBits = 0x0E000000;  // bits 25 to 27 of an attribute word

std::vector<TextColour>& tableOf(ParagraphStore& s, ColourKind kind) {
    switch (kind) {
        case ColourKind::Highlight:
            return s.highlightColours;
        case ColourKind::Decoration:
            return s.decorationColours;
        case ColourKind::Text:
            break;
    }
    return s.textColours;
}

WORD flagOf(ColourKind kind) {
    switch (kind) {
        case ColourKind::Highlight:
            return kCharHighlightColour;
        case ColourKind::Decoration:
            return kCharDecorationColour;
        case ColourKind::Text:
            break;
    }
    return kCharTextColour;
}

}  // namespace

// The sizes match the growth steps passed to room(); every table still starts empty.
ParagraphStore::ParagraphStore() {
    characters.reserve(200);
    letterExtras.reserve(200);
    flags.reserve(200);
    widths.reserve(200);
    spaceIndexes.reserve(50);
    spaceExtras.reserve(50);
    segments.reserve(20);
    gaps.reserve(20);
    baselineShifts.reserve(20);
    fonts.reserve(10);
    attributes.reserve(20);
    textColours.reserve(10);
    highlightColours.reserve(10);
    decorationColours.reserve(10);
}

bool ParagraphStore::addCharacter(WORD code, WORD width, WORD letter_extra) {
    if (!room(characters, 200)) return false;
    // These three are as long as characters, so the check above already covers their limit and the
    // results can be dropped.
    for (auto* table : {&letterExtras, &flags, &widths}) (void)room(*table, 200);
    characters.push_back(code);
    letterExtras.push_back(letter_extra);
    flags.push_back(m_pending);
    widths.push_back(width);
    m_pending = 0;
    return true;
}

bool ParagraphStore::addMark() {
    m_pending |= kCharMark;
    if (!addCharacter(kMarkCode, 0)) return false;
    ++marksOnLine;
    return true;
}

bool ParagraphStore::addAttributes(DWORD word) {
    if ((m_pending & kCharAttributes) && !attributes.empty()) {
        // With a word pending, 0x02000000 then 0x02000001 keeps only the second, while 0x02000000
        // then 0x04000000 differs in style and keeps both. The mark takes the pending flags, so
        // the new word starts a fresh set.
        if ((word & kStyleBits) == (attributes.back() & kStyleBits)) {
            attributes.back() = word;
            return true;
        }
        // Another style: the change so far stays on a mark of its own.
        if (!addMark()) return false;
    }
    if (!room(attributes, 20)) return false;
    attributes.push_back(word);
    m_pending |= kCharAttributes;
    return true;
}

bool ParagraphStore::addColour(ColourKind kind, const TextColour& colour) {
    auto& table = tableOf(*this, kind);
    const WORD flag = flagOf(kind);
    // An unchanged colour needs neither an entry nor a flag.
    if (!table.empty() && table.back() == colour) return true;
    if ((m_pending & flag) && !table.empty()) {
        table.back() = colour;
        return true;
    }
    if (!room(table, 10)) return false;
    table.push_back(colour);
    m_pending |= flag;
    return true;
}

bool ParagraphStore::addGap(WORD flag, LONG dx, LONG dy) {
    // Gaps add up rather than replace: (10, 0) then (5, 2) leaves (15, 2).
    if ((m_pending & flag) && !gaps.empty()) {
        gaps.back().dx += dx;
        gaps.back().dy += dy;
        return true;
    }
    if (!room(gaps, 20)) return false;
    gaps.push_back(Gap{dx, dy});
    m_pending |= flag;
    return true;
}

bool ParagraphStore::addFont(LONG identifier) {
    // Unlike addColour, an identifier equal to the last one still gets its own entry once a
    // character has been stored between them.
    if ((m_pending & kCharFont) && !fonts.empty()) {
        fonts.back() = identifier;
        return true;
    }
    if (!room(fonts, 10)) return false;
    fonts.push_back(identifier);
    m_pending |= kCharFont;
    return true;
}

}  // namespace spoolhost
