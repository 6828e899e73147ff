/*
 * Declares the message protocol of a list window and the class that wraps it. Requests go in as
 * LVM_ messages whose structures carry a mask naming the fields that count; answers come back in
 * the return value or in the same structure. Changes made by a person travel the other way, as
 * WM_NOTIFY structures that a parent picks up with ON_NOTIFY entries. Rows are named by index
 * throughout, so an index kept across an insert, a delete or a sort may name another row
 * afterwards. CListCtrl declares no data of its own here, only calls that take those indices and
 * structures.
 */
#pragma once
// List views ("SysListView32"): rows of items, each with a text per column (subitems), an image,
// a state (selected, focused, a state image for check boxes) and a value. Four views: icons in
// a grid (LVS_ICON), small icons (LVS_SMALLICON), a column list (LVS_LIST) and the report with a
// header of columns (LVS_REPORT). A person's clicks and keys select and check items and the
// parent hears LVN_ITEMCHANGING/LVN_ITEMCHANGED, NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE,
// LVN_KEYDOWN and LVN_COLUMNCLICK (a click on the header); the program's LVM_SETITEMSTATE,
// LVM_INSERTITEM and LVM_SORTITEMS change the list silently. Painting offers custom draw per
// visible item (dwItemSpec the row, lItemlParam its value) and per subitem when asked.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/export.h"
#include "platform/ui/image_list.h"
#include "platform/ui/wnd.h"

inline constexpr const char* WC_LISTVIEWA = "SysListView32";
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
// The four views are values, not separate bits: LVS_LIST (3) contains the bits of both LVS_REPORT
// (1) and LVS_SMALLICON (2). Mask first and then compare, as in (style & LVS_TYPEMASK) ==
// LVS_REPORT; testing the bit alone would also accept a column list.
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// Extended styles are a separate set from the window styles and reuse their numbers:
// LVS_EX_CHECKBOXES is 0x0004, as is LVS_SINGLESEL. They go through LVM_SETEXTENDEDLISTVIEWSTYLE;
// put into the window style, they would mean something else.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
// Four bits holding a number rather than flags: the state image's index is (state & 0xF000) >> 12,
// so 0x2000 gives 2 and the highest index is 15.
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;

inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr UINT LVNI_ABOVE = 0x0100;
inline constexpr UINT LVNI_BELOW = 0x0200;

inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;

// Column mask bits do not match the item ones: LVCF_TEXT is 0x0004, which in an LVITEMA mask would
// be LVIF_PARAM.
inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;
// Left is 0, so it cannot be found with a bit test; it is what remains when neither right nor
// center is set.
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;

inline constexpr UINT LVFI_PARAM = 0x0001;
inline constexpr UINT LVFI_STRING = 0x0002;
inline constexpr UINT LVFI_PARTIAL = 0x0008;
inline constexpr UINT LVFI_WRAP = 0x0020;

inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;

inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMICON = 0x0002;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
// Evaluates to 0x000E; a nonzero flags & LVHT_ONITEM means that the point hit some part of an
// item, whichever part it was.
inline constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
inline constexpr UINT LVHT_BELOW = 0x0010;

struct LVITEMA {
    // Holds LVIF_ bits; a field whose bit is missing is ignored, so a structure may be filled in
    // part.
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    // Names the bits of state that count. With state 0 and stateMask LVIS_SELECTED a row is
    // deselected while its focus and state image stay as they were.
    UINT stateMask;
    // Not const because the same structure serves both directions: text to store when setting, a
    // caller's buffer of cchTextMax when getting.
    char* pszText;  // UTF-8
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct LVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    char* pszText;  // UTF-8
    int cchTextMax;
    int iSubItem;
};

struct LVFINDINFOA {
    UINT flags;
    const char* psz;
    LPARAM lParam;
};

struct LVHITTESTINFO {
    // The point is the caller's input; the fields after it are filled with the answer.
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
};

// Orders two items by their values (LVM_SORTITEMS) or indices (LVM_SORTITEMSEX).
using PFNLVCOMPARE = int (*)(LPARAM first, LPARAM second, LPARAM sort_data);

inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_GETITEMA = LVM_FIRST + 5;
inline constexpr UINT LVM_SETITEMA = LVM_FIRST + 6;
inline constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 7;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_FINDITEMA = LVM_FIRST + 13;
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
inline constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 25;
inline constexpr UINT LVM_SETCOLUMNA = LVM_FIRST + 26;
inline constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
inline constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
inline constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 46;
inline constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
inline constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
inline constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
inline constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;
inline constexpr UINT LVM_SORTITEMSEX = LVM_FIRST + 81;

inline constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
inline constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;
// Unsigned subtraction wraps round, which is well defined: 0u - 100u is 4294967196 where UINT has
// 32 bits, the same bits as -100. The codes below count down from there, so LVN_ITEMCHANGED is
// -101 as a signed number. Compare them as UINT; ON_NOTIFY casts its code to UINT for the same
// match.
inline constexpr UINT LVN_FIRST = 0u - 100u;
inline constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
inline constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
inline constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
inline constexpr UINT LVN_ITEMACTIVATE = LVN_FIRST - 14;
inline constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;

// LVN_ITEMCHANGING/LVN_ITEMCHANGED (iItem, uChanged LVIF_STATE, old and new state) and
// LVN_COLUMNCLICK (iSubItem the column).
struct NMLISTVIEW {
    // Must stay first: WM_NOTIFY handlers receive an NMHDR pointer and cast it to the full
    // structure, which works only while both start at the same address.
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

// NM_CLICK, NM_DBLCLK, NM_RCLICK and LVN_ITEMACTIVATE.
struct NMITEMACTIVATE {
    // The fields up to lParam repeat NMLISTVIEW in the same order; uKeyFlags is the only addition,
    // at the end.
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

// The parent may change clrText and clrTextBk before the item or subitem is drawn.
struct NMLVCUSTOMDRAW {
    // Comes first for the same reason as hdr in the other notifications, since the pointer arrives
    // typed as the header.
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iSubItem;
};

class PLATFORM_UI_EXPORT CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1,
                     int sub_item = -1);
    BOOL DeleteColumn(int column);
    int GetColumnWidth(int column) const;
    BOOL SetColumnWidth(int column, int width);
    int InsertItem(int index, const char* text, int image = -1);
    int InsertItem(const LVITEMA* item);
    // Rows behind the deleted one move up: after deleting row 2, the old row 3 is row 2. A loop
    // that deletes several should run from the last index to the first, or it skips rows.
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    std::string GetItemText(int index, int sub_item) const;
    BOOL SetItemText(int index, int sub_item, const char* text);
    DWORD_PTR GetItemData(int index) const;
    BOOL SetItemData(int index, DWORD_PTR data);
    UINT GetItemState(int index, UINT mask) const;
    // The order is new bits, then mask; swapping them still compiles, as both are UINT.
    BOOL SetItemState(int index, UINT state, UINT mask);
    BOOL GetItem(LVITEMA* item) const;
    BOOL SetItem(const LVITEMA* item);
    int GetNextItem(int index, int flags) const;
    UINT GetSelectedCount() const;
    int GetSelectionMark() const;
    int SetSelectionMark(int index);
    int FindItem(const LVFINDINFOA* find, int start = -1) const;
    BOOL EnsureVisible(int index, BOOL partial_ok);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL GetItemRect(int index, RECT* rect, UINT code) const;
    int HitTest(POINT point, UINT* flags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* info) const;
    // The comparison is a plain function pointer, so a lambda that captures will not convert;
    // anything it needs comes through data. It sees only the items' values, so rows sharing one
    // value cannot be told apart. SortItemsEx passes indices instead, which suits rows whose
    // values are unset or equal.
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
    BOOL SortItemsEx(PFNLVCOMPARE compare, DWORD_PTR data);
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD styles);
    BOOL GetCheck(int index) const;
    BOOL SetCheck(int index, BOOL check = TRUE);
    HIMAGELIST SetImageList(HIMAGELIST list, int which);
    HIMAGELIST GetImageList(int which) const;
};
