#pragma once
// Tab controls ("SysTabControl32"): a row of tabs, one selected. A person's click on a tab or
// the arrow keys change the selection and the parent hears TCN_SELCHANGING (non-zero keeps the
// tab) and TCN_SELCHANGE; TCM_SETCURSEL changes it silently.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/export.h"
#include "platform/ui/image_list.h"

inline constexpr const char* WC_TABCONTROLA = "SysTabControl32";
inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_IMAGE = 0x0002;
inline constexpr UINT TCIF_PARAM = 0x0008;

struct TCITEMA {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    char* pszText;  // UTF-8
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};
inline constexpr UINT TCHT_NOWHERE = 0x0001;
inline constexpr UINT TCHT_ONITEM = 0x0006;

inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
inline constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
inline constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
inline constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
inline constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7;
inline constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
inline constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
inline constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
inline constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
inline constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;

inline constexpr UINT TCN_FIRST = 0u - 550u;
inline constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
inline constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

class PLATFORM_UI_EXPORT CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    int InsertItem(int index, const char* text);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::string itemText(int index) const;
    BOOL GetItemRect(int index, RECT* rect) const;
    int HitTest(TCHITTESTINFO* hit) const;
    // The display area for a window rectangle (larger: FALSE), or the reverse.
    void AdjustRect(BOOL larger, RECT* rect) const;
};
