#pragma once
// A list window for lists far longer than a list box holds: it keeps only numbers (count,
// selection, first visible item) and a child list box without data shows the visible rows. Its
// vertical scroll bar, scaled 0 to 100, stands for the position in the whole list. Rows are
// drawn by the derived class. The position lives in the window's own vertical scroll bar.
#include <cstdint>

#include "huge_list_model.h"
#include "platform/ui/list_box.h"
#include "platform/ui/wnd.h"

namespace lexitool::dictionary {

// The child list box's control id.
inline constexpr int kHugeListChildId = 100;
// The child: no data, owner-drawn rows of one height, the keys to the owner first.
inline constexpr DWORD kHugeListChildStyle = WS_CHILD | WS_VISIBLE | LBS_NODATA |
                                             LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT |
                                             LBS_OWNERDRAWFIXED | LBS_NOTIFY;
// Notification to the parent (WM_COMMAND's high word): the selection changed.
inline constexpr WORD kListSelectionChanged = 1;

class CHugeListBox : public CWnd {
public:
    CHugeListBox() = default;

    // The outer window (client edge, `style`, no title) and the child list filling it; TRUE
    // when both exist.
    BOOL CreateList(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    std::int32_t GetCount() const { return m_model.count(); }
    std::int32_t GetSelection() const { return m_model.selection(); }
    std::int32_t GetTop() const { return m_model.top(); }
    std::int32_t RowsShown() const { return m_model.rowsShown(); }
    // An item at or past the count means none; a valid item also becomes the top row.
    std::int32_t SetSelection(std::int32_t item);
    void SetCount(std::int32_t count);
    void Reset() { SetCount(0); }
    HWND ChildList() const { return m_child; }

    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    // Draws one item of the whole list (`draw->itemID`), selected when it is the selection.
    virtual void DrawItem(DRAWITEMSTRUCT* draw) = 0;
    void notifyParent(WORD code);

private:
    void updateScrollBar();
    void resize(int width, int height);
    void drawRow(DRAWITEMSTRUCT* draw);
    void childSelectionChanged();
    LRESULT key(int virtualKey);

    HWND m_child = nullptr;
    HugeListModel m_model;
};

}  // namespace lexitool::dictionary
