/*
 * Works out which stretch of a long list is visible and how scrolling, keys and resizing move it.
 * SetCount and Resize both recompute the rows shown, so they may come in either order, and both
 * clamp the top again because its limit depends on that number. Key moves the selection and the
 * top together through SetSelection, while Scroll leaves the selection alone.
 */
#include "huge_list_model.h"

#include <algorithm>

#include "platform/window/input.h"

namespace lexitool::dictionary {

namespace {

// std::clamp needs low <= high, so a high below low is raised to it: bounds 0 and -1 give 0.
std::int32_t clamp64(std::int64_t value, std::int64_t low, std::int64_t high) {
    return static_cast<std::int32_t>(std::clamp(value, low, std::max(low, high)));
}

}  // namespace

void HugeListModel::clampTop() { m_top = clamp64(m_top, 0, limit()); }

ScrollBarState HugeListModel::ScrollBar() {
    clampTop();
    if (m_count < m_visibleRows || m_count == 0) {
        return {false, 0};
    }
    // limit() is at least 2, as the rows shown never exceed the count, so the division is sound.
    // With 1000 items and 20 rows the limit is 982, and top 491 gives position 50.
    return {true, static_cast<std::int32_t>(static_cast<double>(m_top) / limit() * 100)};
}

std::int32_t HugeListModel::SetCount(std::int32_t count) {
    m_count = std::max(count, 0);
    m_top = 0;
    m_selection = -1;
    m_rowsShown = std::min(m_count, m_visibleRows);
    clampTop();
    return m_rowsShown;
}

std::int32_t HugeListModel::SetSelection(std::int32_t item) {
    if (item < 0 || item >= m_count) {
        m_selection = -1;
    } else {
        m_selection = item;
        m_top = item;
    }
    // Near the end the item is selected but not at the top: item 999 of 1000 with 20 rows gives
    // top 982 and appears in row 17.
    clampTop();
    return m_selection;
}

std::int32_t HugeListModel::Resize(std::int32_t clientHeight, std::int32_t rowHeight) {
    // The extra 1 covers a partly visible last row: height 200 with rows of 16 gives 12 + 1 = 13.
    m_visibleRows = std::max(clientHeight, 0) / std::max(rowHeight, 1) + 1;
    m_rowsShown = std::min(m_count, m_visibleRows);
    clampTop();
    return m_rowsShown;
}

bool HugeListModel::Scroll(ScrollAction action, std::int32_t thumb) {
    std::int64_t top = m_top;
    switch (action) {
        case ScrollAction::LineUp:
            top -= 1;
            break;
        case ScrollAction::LineDown:
            top += 1;
            break;
        case ScrollAction::PageUp:
            top -= m_rowsShown;
            break;
        case ScrollAction::PageDown:
            top += m_rowsShown;
            break;
        case ScrollAction::Thumb:
            top = static_cast<std::int64_t>(limit() * (static_cast<double>(thumb) / 100));
            break;
        case ScrollAction::Top:
            top = 0;
            break;
        case ScrollAction::Bottom:
            top = static_cast<std::int64_t>(m_count) - 1;
            break;
    }
    const std::int32_t clamped = clamp64(top, 0, limit());
    if (clamped == m_top) {
        return false;
    }
    m_top = clamped;
    return true;
}

bool HugeListModel::Key(int virtualKey) {
    if (m_count == 0) {
        return false;
    }
    // With no selection this starts at -1, so Down selects item 0 and Up is clamped to it.
    std::int64_t item = m_selection;
    switch (virtualKey) {
        case VK_PRIOR:
            item -= m_rowsShown;
            break;
        case VK_NEXT:
            item += m_rowsShown;
            break;
        case VK_END:
            item = static_cast<std::int64_t>(m_count) - 1;
            break;
        case VK_HOME:
            item = 0;
            break;
        case VK_UP:
            item -= 1;
            break;
        case VK_DOWN:
            item += 1;
            break;
        default:
            break;
    }
    const std::int32_t clamped = clamp64(item, 0, static_cast<std::int64_t>(m_count) - 1);
    if (clamped == m_selection) {
        return false;
    }
    SetSelection(clamped);
    return true;
}

std::int32_t HugeListModel::ItemOfRow(std::int32_t row) const {
    const std::int64_t item = static_cast<std::int64_t>(m_top) + row;
    return item < 0 || item >= m_count ? -1 : static_cast<std::int32_t>(item);
}

}  // namespace lexitool::dictionary
