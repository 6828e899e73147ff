#pragma once
// The numbers behind the huge list box: item count, selection, first visible item and rows, kept
// apart from its windows. The top item stays within [0, count - rows shown + 2]; the scroll bar
// stands for the top on a scale of 0 to 100.
#include <cstdint>

namespace lexitool::dictionary {

// What the list's scroll-bar codes ask for.
enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom };

struct ScrollBarState {
    bool enabled;
    std::int32_t position;
};

class HugeListModel {
public:
    std::int32_t count() const { return m_count; }
    std::int32_t selection() const { return m_selection; }
    std::int32_t top() const { return m_top; }
    std::int32_t visibleRows() const { return m_visibleRows; }
    std::int32_t rowsShown() const { return m_rowsShown; }

    // Top 0, no selection; answers the rows the child list shows.
    std::int32_t SetCount(std::int32_t count);
    // An item at or past the count (or below 0) means none; a valid item becomes the top.
    std::int32_t SetSelection(std::int32_t item);
    // From the child's client height and row height; answers the rows the child list shows.
    std::int32_t Resize(std::int32_t clientHeight, std::int32_t rowHeight);
    // `thumb` (0 to 100) only for ScrollAction::Thumb; true when the top moved.
    bool Scroll(ScrollAction action, std::int32_t thumb);
    // A navigation key (VK_*); true when the selection moved (the parent is told).
    bool Key(int virtualKey);
    // A row of the child list as an item of the whole list, or -1 outside it.
    std::int32_t ItemOfRow(std::int32_t row) const;
    ScrollBarState ScrollBar();

private:
    std::int32_t limit() const { return m_count - m_rowsShown + 2; }
    void clampTop();

    std::int32_t m_count = 0;
    std::int32_t m_selection = -1;
    std::int32_t m_visibleRows = 0;
    std::int32_t m_top = 0;
    std::int32_t m_rowsShown = 0;
};

}  // namespace lexitool::dictionary
