#pragma once
// Toolbars ("ToolbarWindow32"): a row of buttons, each with a command id, an image of the
// toolbar's image list, a state, a style and an optional text; separators between them. A
// person's click on an enabled button sends the parent WM_COMMAND with the button's id (check
// buttons toggle first, a check group keeps one checked); a press on a drop-down arrow sends
// TBN_DROPDOWN instead. The program's TB_CHECKBUTTON, TB_ENABLEBUTTON ... change the state
// silently. Painting offers custom draw per button (NMTBCUSTOMDRAW, dwItemSpec the command id)
// and obeys the toolbar answers TBCDRF_NOEDGES and TBCDRF_NOBACKGROUND.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/export.h"
#include "platform/ui/image_list.h"
#include "platform/ui/wnd.h"

inline constexpr const char* TOOLBARCLASSNAMEA = "ToolbarWindow32";

inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_PRESSED = 0x02;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_HIDDEN = 0x08;
inline constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
inline constexpr BYTE TBSTATE_WRAP = 0x20;

inline constexpr BYTE BTNS_BUTTON = 0x00;
inline constexpr BYTE BTNS_SEP = 0x01;
inline constexpr BYTE BTNS_CHECK = 0x02;
inline constexpr BYTE BTNS_GROUP = 0x04;
inline constexpr BYTE BTNS_CHECKGROUP = BTNS_GROUP | BTNS_CHECK;
inline constexpr BYTE BTNS_DROPDOWN = 0x08;
inline constexpr BYTE BTNS_AUTOSIZE = 0x10;
inline constexpr BYTE BTNS_NOPREFIX = 0x20;
inline constexpr BYTE BTNS_SHOWTEXT = 0x40;
inline constexpr BYTE BTNS_WHOLEDROPDOWN = 0x80;
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
inline constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD TBSTYLE_LIST = 0x1000;

// A button as the program adds it. iString: a text pointer, or below 0x10000 the index of a
// text added with TB_ADDSTRINGA (-1 none).
struct TBBUTTON {
    int iBitmap;  // image index; for a separator its width (0: the default)
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};

inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
inline constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
inline constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
inline constexpr UINT TB_ISBUTTONPRESSED = WM_USER + 11;
inline constexpr UINT TB_ISBUTTONHIDDEN = WM_USER + 12;
inline constexpr UINT TB_SETSTATE = WM_USER + 17;
inline constexpr UINT TB_GETSTATE = WM_USER + 18;
inline constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
inline constexpr UINT TB_INSERTBUTTONA = WM_USER + 21;
inline constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
inline constexpr UINT TB_GETBUTTON = WM_USER + 23;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
inline constexpr UINT TB_ADDSTRINGA = WM_USER + 28;
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;
inline constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
inline constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
inline constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
inline constexpr UINT TB_AUTOSIZE = WM_USER + 33;
inline constexpr UINT TB_SETCMDID = WM_USER + 42;
inline constexpr UINT TB_GETBUTTONTEXTA = WM_USER + 45;
inline constexpr UINT TB_SETIMAGELIST = WM_USER + 48;
inline constexpr UINT TB_GETIMAGELIST = WM_USER + 49;
inline constexpr UINT TB_GETRECT = WM_USER + 51;
inline constexpr UINT TB_SETSTYLE = WM_USER + 56;
inline constexpr UINT TB_GETSTYLE = WM_USER + 57;
inline constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
inline constexpr UINT TB_HITTEST = WM_USER + 69;
inline constexpr UINT TB_GETHOTITEM = WM_USER + 71;
inline constexpr UINT TB_SETHOTITEM = WM_USER + 72;

inline constexpr UINT TBN_FIRST = 0u - 700u;
inline constexpr UINT TBN_DROPDOWN = TBN_FIRST - 10;
inline constexpr LRESULT TBDDRET_DEFAULT = 0;

struct NMTOOLBARA {
    NMHDR hdr;
    int iItem;  // the command id
    TBBUTTON tbButton;
    int cchText;
    char* pszText;
    RECT rcButton;
};

inline constexpr LRESULT TBCDRF_NOEDGES = 0x00010000;
inline constexpr LRESULT TBCDRF_HILITEHOTTRACK = 0x00020000;
inline constexpr LRESULT TBCDRF_NOOFFSET = 0x00040000;
inline constexpr LRESULT TBCDRF_NOBACKGROUND = 0x00400000;

// The parent may change the colours and the text rectangle before a button is drawn; the text
// rectangle is relative to the button's top-left corner (nmcd.rc holds the button in client
// coordinates).
struct NMTBCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    HBRUSH hbrMonoDither;
    HBRUSH hbrLines;
    HPEN hpenLines;
    COLORREF clrText;
    COLORREF clrMark;
    COLORREF clrTextHighlight;
    COLORREF clrBtnFace;
    COLORREF clrBtnHighlight;
    COLORREF clrHighlightHotTrack;
    RECT rcText;
    int nStringBkMode;
    int nHLStringBkMode;
    int iListGap;
};

class PLATFORM_UI_EXPORT CToolBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolBarCtrl)
public:
    BOOL AddButtons(int count, const TBBUTTON* buttons);
    BOOL InsertButton(int index, const TBBUTTON* button);
    BOOL DeleteButton(int index);
    BOOL GetButton(int index, TBBUTTON* button) const;
    int GetButtonCount() const;
    int AddString(const char* text);
    std::string GetButtonText(int id) const;
    BOOL EnableButton(int id, BOOL enable = TRUE);
    BOOL CheckButton(int id, BOOL check = TRUE);
    BOOL PressButton(int id, BOOL press = TRUE);
    BOOL HideButton(int id, BOOL hide = TRUE);
    BOOL IsButtonEnabled(int id) const;
    BOOL IsButtonChecked(int id) const;
    BOOL IsButtonPressed(int id) const;
    BOOL IsButtonHidden(int id) const;
    int GetState(int id) const;
    BOOL SetState(int id, UINT state);
    UINT CommandToIndex(UINT id) const;
    BOOL GetItemRect(int index, RECT* rect) const;
    BOOL GetRect(int id, RECT* rect) const;
    BOOL SetButtonSize(SIZE size);
    BOOL SetBitmapSize(SIZE size);
    DWORD GetButtonSize() const;
    HIMAGELIST SetImageList(HIMAGELIST list);
    HIMAGELIST GetImageList() const;
    int GetHotItem() const;
    int SetHotItem(int index);
    int HitTest(POINT* point) const;
    void AutoSize();
};
