/*
 * Keeps the range, page, position and arrow state of a window's scroll bars in its WindowRecord,
 * under the record's lock. The range, page and position setters all end in SetScrollInfo, where
 * changeBar stores what the mask names, clamps it, and then decides whether the bar is shown,
 * hidden or greyed. The position and range getters go through GetScrollInfo in the same way.
 * Visibility lives in the window's style bits, so calls that may alter them republish the window
 * once the lock is released.
 */
#include "platform/window/scroll_bar.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "published.h"
#include "window_table.h"

namespace {

using platform::window::ScrollBarRecord;
using platform::window::WindowRecord;

// The window's record when `bar` names one of its bars, else null with the last error set.
std::shared_ptr<WindowRecord> barOwner(HWND window, int bar) {
    // A null record passes straight through; only a found window with a bar outside SB_HORZ to
    // SB_CTL sets the error here. SB_BOTH is refused too, as it names no single entry of
    // scroll_bars.
    auto record = platform::window::localWindow(window);
    if (record && (bar < SB_HORZ || bar > SB_CTL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return record;
}

// SB_CTL yields 0, so style changes made for it leave the window's style as it was.
DWORD styleOf(int bar) { return bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : 0; }

// The highest position the thumb reaches: a page's worth before the end of the range.
std::int64_t highestPosition(const ScrollBarRecord& state) {
    // Range 0 to 99 with page 10 gives 99 - 9 = 90; page 0 or 1 gives 99. The sum is done in 64
    // bits because the page is unsigned and the ends may be near the limits of int.
    const std::int64_t page = state.page;
    return std::int64_t{state.max} - std::max<std::int64_t>(page - 1, 0);
}

// Keeps the page within the range's size plus one and the position within what the thumb
// reaches.
void clampBar(ScrollBarRecord& state) {
    // The page is cut first, since the highest position depends on it: for range 0 to 99, page 500
    // becomes 100 and the position can then only be 0.
    const std::int64_t size = std::int64_t{state.max} - state.min + 1;
    if (state.page > size) state.page = static_cast<std::uint32_t>(size);
    const std::int64_t high = std::max<std::int64_t>(highestPosition(state), state.min);
    state.position =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(state.position, state.min, high));
}

// The difference is taken in 64 bits so it cannot overflow: -1 to 2147483646 just fits, while 0 as
// min with -1 as max is refused.
bool validRange(int min, int max) {
    return min <= max && std::int64_t{max} - min <= std::numeric_limits<std::int32_t>::max();
}

// SetScrollInfo's change of one bar, with the window's lock held: the bar's new position.
int changeBar(WindowRecord& record, int bar, const SCROLLINFO& info) {
    ScrollBarRecord& state = record.scroll_bars[bar];
    if ((info.fMask & SIF_PAGE) != 0) state.page = info.nPage;
    if ((info.fMask & SIF_POS) != 0) state.position = info.nPos;
    // A range the bar cannot hold leaves the one it had.
    if ((info.fMask & SIF_RANGE) != 0 && validRange(info.nMin, info.nMax)) {
        state.min = info.nMin;
        state.max = info.nMax;
    }
    // Clamping waits until page, position and range are all stored, so a position sent together
    // with a new range is measured against the new one.
    clampBar(state);
    if ((info.fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) != 0) {
        // True when the thumb has a single place to stand, as with range 0 to 9 and page 10, where
        // the highest position is 0.
        const bool nothingToScroll = state.min >= highestPosition(state);
        if (nothingToScroll && (info.fMask & SIF_DISABLENOSCROLL) != 0) {
            state.arrows = ESB_DISABLE_BOTH;
        } else if (nothingToScroll) {
            record.style &= ~styleOf(bar);
        } else if (info.fMask != SIF_PAGE) {
            // A new page alone leaves the bar as it was.
            state.arrows = ESB_ENABLE_BOTH;
            record.style |= styleOf(bar);
        }
    }
    return state.position;
}

}  // namespace

// A refused call returns 0, which is also a valid position, so only the last error tells them
// apart.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL) {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO) ||
        (info->fMask & ~(SIF_ALL | SIF_DISABLENOSCROLL)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto record = barOwner(window, bar);
    if (!record) return 0;
    int position = 0;
    {
        const std::lock_guard guard(record->lock);
        position = changeBar(*record, bar, *info);
    }
    // A bar shown or hidden changes the window's style.
    platform::window::republishWindow(*record);
    return position;
}

// Fills only the fields the mask asks for and leaves the others as the caller had them; a mask
// without any SIF_ALL bit is an error.
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO) || (info->fMask & SIF_ALL) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto record = barOwner(window, bar);
    if (!record) return FALSE;
    const std::lock_guard guard(record->lock);
    const ScrollBarRecord& state = record->scroll_bars[bar];
    if ((info->fMask & SIF_RANGE) != 0) {
        info->nMin = state.min;
        info->nMax = state.max;
    }
    if ((info->fMask & SIF_PAGE) != 0) info->nPage = state.page;
    if ((info->fMask & SIF_POS) != 0) info->nPos = state.position;
    if ((info->fMask & SIF_TRACKPOS) != 0) info->nTrackPos = state.track;
    return TRUE;
}

BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) {
    if (!validRange(min, max)) {
        SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
        return FALSE;
    }
    // Checked beforehand because SetScrollInfo returns a position, which cannot report failure;
    // likewise the range above, which it would silently ignore.
    if (!barOwner(window, bar)) return FALSE;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* min, int* max) {
    if (min == nullptr || max == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(window, bar, &info)) return FALSE;
    *min = info.nMin;
    *max = info.nMax;
    return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
    // Read before the change; 0 when the window or bar is not valid.
    const int previous = GetScrollPos(window, bar);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND window, int bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL EnableScrollBar(HWND window, int bar, UINT arrows) {
    if ((arrows & ~ESB_DISABLE_BOTH) != 0 || bar < SB_HORZ || bar > SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto record = platform::window::localWindow(window);
    if (!record) return FALSE;
    const std::lock_guard guard(record->lock);
    bool changed = false;
    for (int one = SB_HORZ; one <= SB_CTL; ++one) {
        // SB_BOTH takes in the horizontal and vertical bars but not SB_CTL.
        if (bar != one && !(bar == SB_BOTH && one != SB_CTL)) continue;
        ScrollBarRecord& state = record->scroll_bars[one];
        // Compared before the overwrite below, so one differing bar is enough for TRUE; FALSE can
        // also mean that nothing changed.
        changed = changed || state.arrows != arrows;
        state.arrows = arrows;
    }
    return changed ? TRUE : FALSE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
    if (bar < SB_HORZ || bar > SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // For SB_CTL the window itself is shown or hidden, not a style bit.
    if (bar == SB_CTL) {
        if (!platform::window::localWindow(window)) return FALSE;
        ShowWindow(window, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    const auto record = platform::window::localWindow(window);
    if (!record) return FALSE;
    const DWORD styles = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : styleOf(bar);
    {
        const std::lock_guard guard(record->lock);
        if (show)
            record->style |= styles;
        else
            record->style &= ~styles;
    }
    platform::window::republishWindow(*record);
    return TRUE;
}

namespace platform::window {

// An unknown window or bar counts as having both arrows enabled.
UINT scrollBarArrows(HWND window, int bar) {
    const auto record = WindowState::get().find(window);
    if (!record || bar < SB_HORZ || bar > SB_CTL) return ESB_ENABLE_BOTH;
    const std::lock_guard guard(record->lock);
    return record->scroll_bars[bar].arrows;
}

}  // namespace platform::window
