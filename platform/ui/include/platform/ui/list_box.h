#pragma once
// List boxes: window class "ListBox". A list of items with at most one selected, each a text and
// a value of the caller's (LB_SETITEMDATA). An owner-drawn list (LBS_OWNERDRAWFIXED) asks its
// owner once, when it is made, for its row height (WM_MEASUREITEM) and then to draw each visible
// row (WM_DRAWITEM, with the item's value); without LBS_HASSTRINGS its items hold no text, and
// what LB_ADDSTRING is given becomes the item's value. With LBS_NODATA it holds only a count. With
// LBS_WANTKEYBOARDINPUT the owner hears each navigation key first (WM_VKEYTOITEM) and answers -2
// when it did all there was to do. As the other controls, a list box tells its parent of a change
// (LBN_SELCHANGE, with LBS_NOTIFY) only when a person made it.
#include "platform/base/types.h"
#include "platform/ui/controls.h"
#include "platform/window/window.h"

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
inline constexpr DWORD LBS_NODATA = 0x2000;

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr UINT LB_SETCOUNT = 0x01A7;
inline constexpr LRESULT LB_ERR = -1;

inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;

inline constexpr UINT WM_VKEYTOITEM = 0x002E;
