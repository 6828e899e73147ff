#pragma once
// The codes of WM_VSCROLL and WM_HSCROLL (the low word of wParam; the high word carries the
// thumb's position for SB_THUMBPOSITION and SB_THUMBTRACK).
#include "platform/base/types.h"

inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_ENDSCROLL = 8;
