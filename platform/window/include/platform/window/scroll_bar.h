#pragma once
// Scroll bars: the codes of WM_VSCROLL and WM_HSCROLL, and the state each window keeps for its
// horizontal and vertical bars and, as a scroll-bar control, for itself. The state lives and dies
// with the window; bars are not drawn.
#include <cstdint>

#include "platform/base/types.h"
#include "platform/window/export.h"
#include "platform/window/window.h"

// The low word of WM_VSCROLL's and WM_HSCROLL's wParam; the high word carries the thumb's
// position for SB_THUMBPOSITION and SB_THUMBTRACK.
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

// Which bar.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;

// Which fields of SCROLLINFO are given or wanted.
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// EnableScrollBar's arrows.
inline constexpr UINT ESB_ENABLE_BOTH = 0x0000;
inline constexpr UINT ESB_DISABLE_LTUP = 0x0001;
inline constexpr UINT ESB_DISABLE_RTDN = 0x0002;
inline constexpr UINT ESB_DISABLE_BOTH = 0x0003;

inline constexpr DWORD ERROR_INVALID_SCROLLBAR_RANGE = 1448;

struct SCROLLINFO {
    std::uint32_t cbSize;
    std::uint32_t fMask;
    std::int32_t nMin;
    std::int32_t nMax;
    std::uint32_t nPage;
    std::int32_t nPos;
    std::int32_t nTrackPos;
};
static_assert(sizeof(SCROLLINFO) == 28);

// The page is kept within the range's size plus one and the position within
// [nMin, nMax - max(nPage - 1, 0)]. A range or page that leaves nothing to scroll hides a
// window's bar (its WS_HSCROLL / WS_VSCROLL style goes), or disables it with SIF_DISABLENOSCROLL;
// a range that gives something to scroll enables it. Answers the position; 0 when the window or
// record is not valid.
PLATFORM_WINDOW_EXPORT int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
// Fills the fields `info->fMask` asks for; FALSE for a window that does not exist or a record
// of the wrong size.
PLATFORM_WINDOW_EXPORT BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
// FALSE with ERROR_INVALID_SCROLLBAR_RANGE when `min` is above `max` or they lie further apart
// than a 32-bit signed number reaches.
PLATFORM_WINDOW_EXPORT BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
PLATFORM_WINDOW_EXPORT BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
// Answers the previous position.
PLATFORM_WINDOW_EXPORT int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
PLATFORM_WINDOW_EXPORT int GetScrollPos(HWND window, int bar);
// FALSE when the arrows were already so.
PLATFORM_WINDOW_EXPORT BOOL EnableScrollBar(HWND window, int bar, UINT arrows);
// A window's bars show as its WS_HSCROLL / WS_VSCROLL style; for SB_CTL the window itself shows.
PLATFORM_WINDOW_EXPORT BOOL ShowScrollBar(HWND window, int bar, BOOL show);

namespace platform::window {

// The ESB_ arrows of a bar last disabled (ESB_ENABLE_BOTH when enabled or not a window).
PLATFORM_WINDOW_EXPORT UINT scrollBarArrows(HWND window, int bar);

}  // namespace platform::window
