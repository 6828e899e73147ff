// List views: a person's clicks and keys are heard, the program's changes are not; report
// columns and subitems, header clicks, sorting with a compare function that is not a strict
// ordering, check boxes, custom draw per item and subitem, icon view layout.
#include "platform/ui/list_view.h"

#include <string>
#include <vector>

#include "platform/ui/modal.h"
#include "platform/window/input.h"
#include "ui_fixture.h"

namespace {

// The list's parent. It writes the notifications it gets as short strings that tests compare in
// order, and its public answer fields let a test steer custom drawing or veto a change.
class Panel : public CWnd {
public:
    std::vector<std::string> heard;
    std::vector<std::string> drawn;
    // Sent back at the start of a paint; item_answer goes to the later stages. The list reports
    // items only if the first asks for them, and subitems only if the second does.
    LRESULT draw_answer = CDRF_DODEFAULT;
    LRESULT item_answer = CDRF_DODEFAULT;
    LRESULT refuse_changing = 0;

protected:
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        // The notification structures all begin with an NMHDR, so the code can be read first. The
        // wider view in list is used only in cases whose notification really carries an
        // NMLISTVIEW.
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        const auto* list = reinterpret_cast<const NMLISTVIEW*>(lparam);
        switch (header->code) {
            case NM_CUSTOMDRAW: {
                const auto* draw = reinterpret_cast<const NMLVCUSTOMDRAW*>(lparam);
                if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
                    drawn.push_back("item " + std::to_string(draw->nmcd.dwItemSpec));
                // The subitem stage also contains the CDDS_ITEMPREPAINT bits, so stages are
                // compared whole; a bit test would count subitems as items.
                if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
                    drawn.push_back("sub " + std::to_string(draw->iSubItem));
                *result = draw->nmcd.dwDrawStage == CDDS_PREPAINT ? draw_answer : item_answer;
                // Returning TRUE makes *result the reply to the list. The cases that only record
                // break out instead and leave the reply to CWnd::OnNotify.
                return TRUE;
            }
            case LVN_ITEMCHANGING:
                heard.push_back("changing " + std::to_string(list->iItem));
                *result = refuse_changing;
                return TRUE;
            case LVN_ITEMCHANGED:
                // States print as numbers, old before new: LVIS_FOCUSED is 1 and LVIS_SELECTED 2,
                // so "changed 3 0>3" means item 3 gained both.
                heard.push_back("changed " + std::to_string(list->iItem) + " " +
                                std::to_string(list->uOldState) + ">" +
                                std::to_string(list->uNewState));
                break;
            case LVN_COLUMNCLICK:
                heard.push_back("column " + std::to_string(list->iSubItem));
                break;
            case NM_CLICK:
            case NM_DBLCLK:
            case LVN_ITEMACTIVATE:
                heard.push_back(
                    std::string(header->code == NM_CLICK    ? "click "
                                : header->code == NM_DBLCLK ? "dblclk "
                                                            : "activate ") +
                    std::to_string(reinterpret_cast<const NMITEMACTIVATE*>(lparam)->iItem));
                break;
            case LVN_KEYDOWN:
                heard.push_back(
                    "key " + std::to_string(reinterpret_cast<const NMLVKEYDOWN*>(lparam)->wVKey));
                break;
            default:
                break;
        }
        return CWnd::OnNotify(wparam, lparam, result);
    }
};

class ListViews : public ::testing::Test {
protected:
    void make(DWORD style) {
        // The list view's window class has to be registered before CreateEx below can name it.
        platform::ui::ensureControlClasses();
        ASSERT_TRUE(m_panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE,
                                     CRect(0, 0, 400, 300), nullptr, 0));
        ASSERT_TRUE(m_list.CreateEx(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | style,
                                    CRect(0, 0, 380, 280), &m_panel, 1204));
    }
    // The columns come first because text for a column that does not exist is refused. Item data
    // 100 to 103 stays with its row, which lets tests follow rows through sorting and searching.
    void fill() {
        EXPECT_EQ(m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
        EXPECT_EQ(m_list.InsertColumn(1, "Size", LVCFMT_RIGHT, 80), 1);
        const char* names[] = {"Letter", "A4", "Legal", "A5"};
        const char* sizes[] = {"216 x 279", "210 x 297", "216 x 356", "148 x 210"};
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(m_list.InsertItem(i, names[i]), i);
            ASSERT_TRUE(m_list.SetItemText(i, 1, sizes[i]));
            ASSERT_TRUE(m_list.SetItemData(i, static_cast<DWORD_PTR>(100 + i)));
        }
    }
    // Aims at the label, not the whole row, so a click here misses the check box.
    POINT middleOf(int index) {
        RECT r{};
        EXPECT_TRUE(m_list.GetItemRect(index, &r, LVIR_LABEL));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // SendMessage returns only after the list has handled the click, so results can be checked at
    // once; keys sent with userKey need settle() first.
    void mouse(UINT message, POINT p, WPARAM keys = 0) {
        m_list.SendMessage(message, keys, MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0; i < m_list.GetItemCount(); ++i) out.push_back(m_list.GetItemText(i, 0));
        return out;
    }
    std::vector<int> selected() {
        std::vector<int> out;
        // The search starts after the index it is given, so -1 includes item 0, and a negative
        // result ends the loop.
        for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0;
             i = m_list.GetNextItem(i, LVNI_SELECTED))
            out.push_back(i);
        return out;
    }
    Panel m_panel;
    CListCtrl m_list;
};

TEST_F(ListViews, PeopleAreHeardAndTheProgramIsNot) {
    make(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    fill();
    m_list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Only the selection moves to item 1; the focus stays on item 2, and the click below has to
    // clear both.
    m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // single selection moves silently
    EXPECT_TRUE(m_panel.heard.empty());
    EXPECT_EQ(selected(), std::vector<int>{1});
    EXPECT_EQ(m_list.GetNextItem(-1, LVNI_FOCUSED), 2);

    mouse(WM_LBUTTONDOWN, middleOf(3));
    EXPECT_EQ(selected(), std::vector<int>{3});
    // Item 1 loses its selection (2>0), item 2 its focus (1>0), and item 3 gains both (0>3). Each
    // change is announced before it is made, and the click comes last.
    EXPECT_EQ(m_panel.heard,
              (std::vector<std::string>{"changing 1", "changed 1 2>0", "changing 3", "changing 2",
                                        "changed 2 1>0", "changed 3 0>3", "click 3"}));

    m_panel.heard.clear();
    // Keys go to the window with the focus, so the list needs it before userKey.
    m_list.SetFocus();
    platform::ui::userKey(VK_UP, false, false);
    platform::ui::settle();
    EXPECT_EQ(selected(), std::vector<int>{2});
    // VK_UP is 38. The parent hears of the key before the selection moves from item 3 to item 2.
    EXPECT_EQ(m_panel.heard.front(), "key 38");
    EXPECT_EQ(m_panel.heard.back(), "changed 2 0>3");

    m_panel.heard.clear();
    m_panel.refuse_changing = 1;  // the parent keeps the selection where it is
    mouse(WM_LBUTTONDOWN, middleOf(0));
    EXPECT_EQ(selected(), std::vector<int>{2});
    m_panel.refuse_changing = 0;

    m_panel.heard.clear();
    mouse(WM_LBUTTONDBLCLK, middleOf(0));
    EXPECT_EQ(selected(), std::vector<int>{0});
    // Only the last two entries matter here; the state changes for item 0 come before them.
    EXPECT_EQ(std::vector<std::string>(m_panel.heard.end() - 2, m_panel.heard.end()),
              (std::vector<std::string>{"dblclk 0", "activate 0"}));
}

TEST_F(ListViews, ControlAndShiftSelectSeveral) {
    make(LVS_REPORT);
    fill();
    mouse(WM_LBUTTONDOWN, middleOf(0));
    // With Control, item 2 joins item 0 and becomes the mark from which the Shift click extends.
    // That click then drops item 0, which lies outside the range.
    mouse(WM_LBUTTONDOWN, middleOf(2), MK_CONTROL);
    EXPECT_EQ(selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(m_list.GetSelectedCount(), 2u);
    mouse(WM_LBUTTONDOWN, middleOf(3), MK_SHIFT);  // from the mark (2) to 3
    EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
    mouse(WM_LBUTTONDOWN, POINT{10, 270});  // nowhere: the selection is cleared
    EXPECT_TRUE(selected().empty());
}

TEST_F(ListViews, ColumnsSubitemsAndFinding) {
    make(LVS_REPORT);
    fill();
    EXPECT_EQ(m_list.GetItemText(1, 1), "210 x 297");
    EXPECT_EQ(m_list.GetItemData(3), 103u);
    EXPECT_FALSE(m_list.SetItemText(0, 5, "no such column"));
    EXPECT_EQ(m_list.GetColumnWidth(1), 80);
    m_list.SetColumnWidth(1, 0);  // hidden column
    EXPECT_EQ(m_list.GetColumnWidth(1), 0);

    LVFINDINFOA find{LVFI_STRING, "legal", 0};  // case does not matter
    EXPECT_EQ(m_list.FindItem(&find), 2);
    find = LVFINDINFOA{LVFI_STRING | LVFI_PARTIAL, "A", 0};
    // "A" is a prefix of A4 at index 1 and A5 at index 3. Starting from 1 looks only after it and
    // finds 3; with LVFI_WRAP, starting from 3 comes round to 1.
    EXPECT_EQ(m_list.FindItem(&find), 1);
    EXPECT_EQ(m_list.FindItem(&find, 1), 3);
    find = LVFINDINFOA{LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP, "A", 0};
    EXPECT_EQ(m_list.FindItem(&find, 3), 1);
    // Searches by item data: fill() gave index 2 the value 102.
    find = LVFINDINFOA{LVFI_PARAM, nullptr, 102};
    EXPECT_EQ(m_list.FindItem(&find), 2);

    // A header click tells the parent the column; the list does not sort itself.
    mouse(WM_LBUTTONDOWN, POINT{60, 10});
    // Column 0 ends at x = 120 and column 1 now has width 0, so x = 130 hits no column and only
    // the first click is heard.
    mouse(WM_LBUTTONDOWN, POINT{130, 10});  // the hidden column cannot be clicked
    EXPECT_EQ(m_panel.heard, std::vector<std::string>{"column 0"});
    EXPECT_EQ(names(), (std::vector<std::string>{"Letter", "A4", "Legal", "A5"}));

    // Room for three bytes and the terminator. "G", "r" and the first byte of ö would fit, so the
    // list has to step back to two.
    char text[4] = {};
    m_list.SetItemText(0, 0, "Größe");
    LVITEMA record{};
    record.pszText = text;
    record.cchTextMax = 4;
    EXPECT_EQ(m_list.SendMessage(LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&record)), 2);
    EXPECT_STREQ(text, "Gr");  // not cut inside the two bytes of ö
    // Index 9 is past the last item: deleting fails, and reading gives an empty text.
    EXPECT_FALSE(m_list.DeleteItem(9));
    EXPECT_EQ(m_list.GetItemText(9, 0), "");
}

// Compares item data, not text. Equal values give -1 whichever comes first, so the function
// contradicts itself on ties.
int byValueDescending(LPARAM a, LPARAM b, LPARAM) { return a < b ? 1 : -1; }  // never 0
// Puts either of two items after the other. Handing such an order to std::sort would be undefined
// behaviour, so the list's sort has to cope with it.
int contradicting(LPARAM, LPARAM, LPARAM) { return 1; }

TEST_F(ListViews, SortingKeepsStateWithItsItem) {
    make(LVS_REPORT);
    fill();
    m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // Item data runs from 100 to 103, so descending order reverses the rows and A4, with 101,
    // moves from index 1 to index 2.
    ASSERT_TRUE(m_list.SortItems(byValueDescending, 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"A5", "Legal", "A4", "Letter"}));
    EXPECT_EQ(selected(), std::vector<int>{2});  // A4 is still selected
    EXPECT_EQ(m_list.GetItemText(2, 1), "210 x 297");
    EXPECT_TRUE(m_list.SortItems(contradicting, 0));  // ends, whatever the order
    EXPECT_EQ(m_list.GetItemCount(), 4);
    EXPECT_TRUE(m_panel.heard.empty());
}

TEST_F(ListViews, SortedStyleInsertsInOrder) {
    make(LVS_REPORT | LVS_SORTASCENDING);
    // Each name is inserted at index 0, yet the style decides the place. Case is ignored: by byte
    // value "C" (67) would come before "a" (97).
    for (const char* name : {"b", "C", "a"}) m_list.InsertItem(0, name);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "C"}));
}

TEST_F(ListViews, CheckBoxesByClickAndSpace) {
    make(LVS_REPORT | LVS_SINGLESEL);
    m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    fill();
    EXPECT_FALSE(m_list.GetCheck(0));
    m_list.SetCheck(0, TRUE);
    EXPECT_TRUE(m_list.GetCheck(0));
    // Checking a box from the program changes the item's state too, but the parent must not hear
    // of it.
    EXPECT_TRUE(m_panel.heard.empty());

    UINT flags = 0;
    RECT bounds{};
    m_list.GetItemRect(1, &bounds, LVIR_BOUNDS);
    // Eight pixels in from the row's left edge falls on the check box, ahead of the label.
    const POINT box{bounds.left + 8, (bounds.top + bounds.bottom) / 2};
    EXPECT_EQ(m_list.HitTest(box, &flags), 1);
    EXPECT_EQ(flags, LVHT_ONITEMSTATEICON);
    mouse(WM_LBUTTONDOWN, box);
    EXPECT_TRUE(m_list.GetCheck(1));
    EXPECT_TRUE(selected().empty());  // a check is not a selection

    // Space acts on the focused item, so item 1 is first clicked on its label, which also selects
    // it.
    mouse(WM_LBUTTONDOWN, middleOf(1));
    m_list.SetFocus();
    platform::ui::userKey(VK_SPACE, false, false);
    platform::ui::settle();
    EXPECT_FALSE(m_list.GetCheck(1));
    // The check is kept as a state image index from bit 12 up: 2 is checked, 1 unchecked. With the
    // 3 for focused and selected, the text is "changed 1 8195>4099".
    const std::string unchecked = "changed 1 " + std::to_string(INDEXTOSTATEIMAGEMASK(2) | 3) +
                                  ">" + std::to_string(INDEXTOSTATEIMAGEMASK(1) | 3);
    EXPECT_EQ(m_panel.heard.back(), unchecked);
}

TEST_F(ListViews, CustomDrawVisitsItemsAndSubitems) {
    make(LVS_REPORT);
    fill();
    // Earlier paints were answered with CDRF_DODEFAULT and left no entries, so drawn holds only
    // what the next redraw adds.
    m_panel.draw_answer = CDRF_NOTIFYITEMDRAW;
    m_list.RedrawWindow();
    EXPECT_EQ(m_panel.drawn, (std::vector<std::string>{"item 0", "item 1", "item 2", "item 3"}));
    m_panel.drawn.clear();
    m_panel.item_answer = CDRF_NOTIFYSUBITEMDRAW;
    // Deleting from the end keeps the lower indexes valid and leaves a single row to follow.
    m_list.DeleteItem(3);
    m_list.DeleteItem(2);
    m_list.DeleteItem(1);
    m_list.RedrawWindow();
    // Subitem 0 is the item's own text and subitem 1 the Size column, both visited after the item.
    EXPECT_EQ(m_panel.drawn, (std::vector<std::string>{"item 0", "sub 0", "sub 1"}));
}

TEST_F(ListViews, IconViewWrapsAndScrollsIntoView) {
    make(LVS_ICON);
    for (int i = 0; i < 40; ++i) m_list.InsertItem(i, ("item " + std::to_string(i)).c_str());
    RECT first{}, sixth{};
    m_list.GetItemRect(0, &first, LVIR_BOUNDS);
    m_list.GetItemRect(5, &sixth, LVIR_BOUNDS);
    EXPECT_EQ(sixth.top, first.bottom);  // five 76-pixel cells fit in 380
    EXPECT_EQ(sixth.left, first.left);
    // Item 7 is third in the second row, so hit testing has to take both row and column into
    // account.
    EXPECT_EQ(m_list.HitTest(middleOf(7)), 7);
    m_list.EnsureVisible(39, FALSE);
    RECT last{};
    // Item rectangles are in client coordinates, so once scrolled the last item must lie within
    // the list's height of 280.
    m_list.GetItemRect(39, &last, LVIR_BOUNDS);
    EXPECT_GE(last.top, 0);
    EXPECT_LE(last.bottom, 280);
    m_list.SetFocus();
    // Arrow keys start from the focused item, so item 39 gets the focus as well as the selection;
    // a row up is 39 - 5 = 34, which replaces it.
    m_list.SetItemState(39, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    platform::ui::userKey(VK_UP, false, false);  // a row up is five items back
    platform::ui::settle();
    EXPECT_EQ(selected(), std::vector<int>{34});
}

}  // namespace
