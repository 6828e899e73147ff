#pragma once
// Status bars ("msctls_statusbar32": parts with texts, set only by the program) and the class
// library's control bars: `CControlBar` (a bar along a side of its parent, taking the parent's
// colours), `CToolBar` (a toolbar of command ids), `CStatusBar` (panes of indicator ids) and
// `CDialogBar` (a bar of controls made from a dialog template). A bar's WM_COMMAND and
// WM_NOTIFY from its children go on to its parent, as from the bar itself.
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/ui/export.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/wnd.h"

inline constexpr const char* STATUSCLASSNAMEA = "msctls_statusbar32";
inline constexpr UINT SB_SETTEXTA = WM_USER + 1;
inline constexpr UINT SB_GETTEXTA = WM_USER + 2;
inline constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3;
inline constexpr UINT SB_SETPARTS = WM_USER + 4;
inline constexpr UINT SB_GETPARTS = WM_USER + 6;
inline constexpr UINT SB_SIMPLE = WM_USER + 9;
inline constexpr UINT SB_GETRECT = WM_USER + 10;
inline constexpr UINT SB_ISSIMPLE = WM_USER + 14;
inline constexpr WPARAM SB_SIMPLEID = 0x00FF;  // the part of the simple mode's text
inline constexpr UINT SBT_NOBORDERS = 0x0100;
inline constexpr UINT SBT_POPOUT = 0x0200;

inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0040;
inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_DIALOGBAR = 0xE805;
inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = SBT_NOBORDERS;
inline constexpr UINT SBPS_POPOUT = SBT_POPOUT;
inline constexpr UINT SBPS_STRETCH = 0x10000;

class PLATFORM_UI_EXPORT CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style) { m_dwStyle = style; }
    // The bar's size along its side: its window's size here (bars do not dock or float).
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DWORD m_dwStyle = 0;  // CBRS_ bits

    DECLARE_MESSAGE_MAP()
};

class PLATFORM_UI_EXPORT CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT id = AFX_IDW_TOOLBAR);
    using CWnd::Create;
    BOOL CreateEx(CWnd* parent, DWORD control_style = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
    using CWnd::CreateEx;
    // One button per id, image i for the i-th button that is not a separator (ID_SEPARATOR).
    BOOL SetButtons(const UINT* ids, int count);
    void SetSizes(SIZE button, SIZE image);
    CToolBarCtrl& GetToolBarCtrl() const;
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    std::string GetButtonText(int index) const;
    BOOL SetButtonText(int index, const char* text);
    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;

private:
    mutable CToolBarCtrl m_control;  // a wrapper of this bar's own window, never attached
};

class PLATFORM_UI_EXPORT CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
    using CWnd::Create;
    // One pane per id; a pane's first text is the string of its id (none for ID_SEPARATOR).
    BOOL SetIndicators(const UINT* ids, int count);
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;
    BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
    std::string GetPaneText(int index) const;
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 0;
    };
    void applyParts();
    std::vector<Pane> m_panes;
};

class PLATFORM_UI_EXPORT CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    // A child window of the template's controls, placed along the side that `style` names.
    BOOL Create(CWnd* parent, UINT template_id, UINT style, UINT id);
    BOOL Create(CWnd* parent, const char* template_name, UINT style, UINT id);
    using CWnd::Create;
    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;

protected:
    CSize m_sizeDefault;
};
