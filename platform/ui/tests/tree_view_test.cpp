// Tree views: a person's clicks and keys are heard, the program's changes are not; state images
// as check boxes, hit testing, custom draw per visible item, stale handles refused.
#include "platform/ui/tree_view.h"

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/modal.h"
#include "platform/window/input.h"
#include "ui_fixture.h"

namespace {

// Parent of the tree that logs its notifications by name. Custom draw goes to lists of its own,
// because painting would otherwise mix into the record of clicks and keys.
class Panel : public CWnd {
public:
    std::vector<std::string> heard;
    std::vector<HTREEITEM> drawn;
    std::vector<int> levels;
    // The answer to each custom draw notice. The default asks for no item notices, so drawn stays
    // empty until a test sets CDRF_NOTIFYITEMDRAW.
    LRESULT draw_answer = CDRF_DODEFAULT;

protected:
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header->code == NM_CUSTOMDRAW) {
            const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(lparam);
            if (draw->dwDrawStage == CDDS_ITEMPREPAINT) {
                // For a tree, dwItemSpec holds the item's handle; the level is found only in the
                // larger tree record that begins with the same fields.
                drawn.push_back(reinterpret_cast<HTREEITEM>(draw->dwItemSpec));
                levels.push_back(reinterpret_cast<const NMTVCUSTOMDRAW*>(lparam)->iLevel);
            }
            *result = draw_answer;
            // TRUE marks the notice as handled, so the value in result is what the tree receives.
            return TRUE;
        }
        std::string name = header->code == TVN_SELCHANGINGA     ? "selchanging"
                           : header->code == TVN_SELCHANGEDA    ? "selchanged"
                           : header->code == TVN_ITEMEXPANDINGA ? "expanding"
                           : header->code == TVN_ITEMEXPANDEDA  ? "expanded"
                           : header->code == NM_CLICK           ? "click"
                                                                : "other";
        // A click brings only the plain header, so there is no action to read from it.
        if (header->code != NM_CLICK)
            name += ' ' + std::to_string(reinterpret_cast<const NMTREEVIEWA*>(lparam)->action);
        heard.push_back(name);
        return CWnd::OnNotify(wparam, lparam, result);
    }
};

// Returns a 24-bit bitmap filled with one colour, which the caller must delete.
HBITMAP solidBitmap(int width, int height, COLORREF colour) {
    const HDC screen = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes the rows run from top to bottom.
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(screen, bitmap);
    const HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, width, height};
    FillRect(screen, &all, brush);
    DeleteObject(brush);
    // The bitmap is taken out of the device context before that is deleted, so the caller gets it
    // free to select elsewhere.
    SelectObject(screen, old);
    DeleteDC(screen);
    return bitmap;
}

// Builds a visible panel with a check box tree: Fonts, holding Serif and Sans, then Pages. Fonts
// starts collapsed, so only two rows show at first.
class TreeViews : public ::testing::Test {
protected:
    void SetUp() override {
        // The control classes must be registered before the tree can be created.
        platform::ui::ensureControlClasses();
        ASSERT_TRUE(m_panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE,
                                     CRect(0, 0, 300, 300), nullptr, 0));
        ASSERT_TRUE(m_tree.CreateEx(
            0, WC_TREEVIEWA, "",
            WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES,
            CRect(0, 0, 280, 280), &m_panel, 9));
        m_fonts = m_tree.InsertItem("Fonts");
        m_serif = m_tree.InsertItem("Serif", m_fonts);
        m_sans = m_tree.InsertItem("Sans", m_fonts);
        m_pages = m_tree.InsertItem("Pages");
    }
    // Gives the centre of the item's label, since TRUE limits the rectangle to the text. The item
    // must be showing: a child of a collapsed parent has no rectangle.
    POINT middleOf(HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(m_tree.GetItemRect(item, &r, TRUE));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Sends the button press directly to the tree in its own client coordinates, and the tree
    // treats it as a person's click.
    void click(POINT p) {
        m_tree.SendMessage(WM_LBUTTONDOWN, 0,
                           MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    Panel m_panel;
    CTreeCtrl m_tree;
    HTREEITEM m_fonts = nullptr, m_serif = nullptr, m_sans = nullptr, m_pages = nullptr;
};

TEST_F(TreeViews, PeopleAreHeardAndTheProgramIsNot) {
    EXPECT_EQ(m_tree.GetCount(), 4u);
    m_tree.SelectItem(m_pages);
    // Besides checking that the program's changes stay silent, this brings Serif into view for the
    // click below.
    m_tree.Expand(m_fonts, TVE_EXPAND);
    m_tree.SetCheck(m_pages, TRUE);
    EXPECT_TRUE(m_panel.heard.empty());
    EXPECT_EQ(m_tree.GetSelectedItem(), m_pages);
    EXPECT_TRUE(m_tree.GetCheck(m_pages));

    m_panel.heard.clear();
    click(middleOf(m_serif));
    EXPECT_EQ(m_tree.GetSelectedItem(), m_serif);
    // The number after a selection change tells its source: 1 is the mouse, 2 the keyboard.
    EXPECT_EQ(m_panel.heard, (std::vector<std::string>{"click", "selchanging 1", "selchanged 1"}));

    m_panel.heard.clear();
    // Keys go to the window with the focus, and settle lets them be processed before the result is
    // read.
    m_tree.SetFocus();
    platform::ui::userKey(VK_DOWN, false, false);
    platform::ui::settle();
    EXPECT_EQ(m_tree.GetSelectedItem(), m_sans);
    EXPECT_EQ(m_panel.heard, (std::vector<std::string>{"selchanging 2", "selchanged 2"}));

    // Left goes to the parent, then collapses it.
    platform::ui::userKey(VK_LEFT, false, false);
    platform::ui::userKey(VK_LEFT, false, false);
    platform::ui::settle();
    EXPECT_EQ(m_tree.GetSelectedItem(), m_fonts);
    EXPECT_EQ(m_tree.GetItemState(m_fonts, TVIS_EXPANDED), 0u);
    // For expand notices the number is the action instead: 1 is TVE_COLLAPSE, 2 is TVE_EXPAND.
    EXPECT_EQ(m_panel.heard.back(), "expanded 1");
}

TEST_F(TreeViews, HitTestFindsTheParts) {
    CImageList states;
    ASSERT_TRUE(states.Create(12, 12, ILC_COLOR24 | ILC_MASK, 3, 0));
    // The strip is 36 wide and the images 12, so one Add yields three images and returns the index
    // of the first. White is the mask colour and does not occur in the blue strip.
    const HBITMAP strip = solidBitmap(36, 12, RGB(0, 0, 255));
    EXPECT_EQ(states.Add(strip, RGB(255, 255, 255)), 0);
    EXPECT_EQ(states.GetImageCount(), 3);
    // The image list keeps its own copy of the pixels, so the strip can go at once.
    DeleteObject(strip);
    m_tree.SetImageList(states.GetSafeHandle(), TVSIL_STATE);
    // Clearing the check selects the state image of an empty box, so the item has an icon to hit.
    m_tree.SetCheck(m_pages, FALSE);

    UINT flags = 0;
    EXPECT_EQ(m_tree.HitTest(middleOf(m_pages), &flags), m_pages);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    RECT label{};
    m_tree.GetItemRect(m_pages, &label, TRUE);
    // The state icon is 12 wide and ends where the label begins, so 6 to the left is its middle.
    const POINT state_icon{label.left - 6, (label.top + label.bottom) / 2};
    EXPECT_EQ(m_tree.HitTest(state_icon, &flags), m_pages);
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
    click(state_icon);  // a person's click on the check box checks it
    EXPECT_TRUE(m_tree.GetCheck(m_pages));
    // Clicking the check box does not select the item.
    EXPECT_EQ(m_tree.GetSelectedItem(), nullptr);
    // Left of the label come the 12 pixels of the icon and then the button, reached 10 further on.
    // Fonts and Pages are on the same level, so the label of one gives the horizontal position for
    // the other.
    const POINT button{label.left - 12 - 10, middleOf(m_fonts).y};
    EXPECT_EQ(m_tree.HitTest(button, &flags), m_fonts);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    click(button);
    EXPECT_EQ(m_tree.GetItemState(m_fonts, TVIS_EXPANDED), TVIS_EXPANDED);
    EXPECT_EQ(m_panel.heard,
              (std::vector<std::string>{"click", "click", "expanding 2", "expanded 2"}));
    EXPECT_EQ(m_tree.HitTest(POINT{5, 270}, &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE | TVHT_BELOW);
    // The tree only borrows the list, so it is detached before states is destroyed at the end of
    // the test.
    m_tree.SetImageList(nullptr, TVSIL_STATE);
}

TEST_F(TreeViews, CustomDrawVisitsTheVisibleItemsInOrder) {
    m_panel.draw_answer = CDRF_NOTIFYITEMDRAW;
    m_tree.RedrawWindow();
    EXPECT_EQ(m_panel.drawn, (std::vector<HTREEITEM>{m_fonts, m_pages}));
    // Only drawn is cleared. The levels keep growing, so the final list holds 0, 0 from the first
    // painting and 0, 1, 1, 0 from the second.
    m_panel.drawn.clear();
    m_tree.Expand(m_fonts, TVE_EXPAND);
    m_tree.RedrawWindow();
    EXPECT_EQ(m_panel.drawn, (std::vector<HTREEITEM>{m_fonts, m_serif, m_sans, m_pages}));
    EXPECT_EQ(m_panel.levels, (std::vector<int>{0, 0, 0, 1, 1, 0}));  // the tree's own record
}

TEST_F(TreeViews, StaleHandlesAndLongTextAreSafe) {
    m_tree.SelectItem(m_serif);
    // Deleting Fonts takes Serif and Sans along, leaving one of the four items. The old Serif
    // handle is then refused with an empty text, FALSE or a null handle.
    ASSERT_TRUE(m_tree.DeleteItem(m_fonts));
    EXPECT_EQ(m_tree.GetCount(), 1u);
    EXPECT_EQ(m_tree.GetSelectedItem(), nullptr);  // the selection went with its item
    EXPECT_EQ(m_tree.GetItemText(m_serif), "");
    EXPECT_FALSE(m_tree.DeleteItem(m_serif));
    EXPECT_EQ(m_tree.InsertItem("orphan", m_serif), nullptr);

    const HTREEITEM size = m_tree.InsertItem("Größe");
    char text[4] = {};
    TVITEMA record{};
    record.mask = TVIF_TEXT;
    record.hItem = size;
    record.pszText = text;
    record.cchTextMax = 4;
    // The message is sent directly so that the test sets the buffer size. Four bytes leave three
    // for text, and the third would hold only half of ö.
    ASSERT_TRUE(m_tree.SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record)));
    EXPECT_STREQ(text, "Gr");  // not cut inside the two bytes of ö
}

}  // namespace
