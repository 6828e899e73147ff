// The themed tree, toolbar, picture control and bars, drawn through the light style.
#include "skinkit/themed_controls.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"
#include "platform/ui/render.h"
#include "platform/window/test_window.h"
#include "scripted_fixture.h"
#include "skinhub/skinhub.h"
#include "skinkit/dialog_utility.h"
#include "skinkit/themed_bars.h"
#include "skinkit/themed_dialog.h"

using namespace VtrTheming;
using platform::DialogItemTemplate;
using platform::DialogTemplate;
using platform::ui::StepScript;

namespace {

// Draws the themed controls and compares single pixels with colours taken from the style or from
// test bitmaps. The tree and picture tests run a real modal dialog: a first scripted step
// subclasses the control and renders it into an image, a second step ends the dialog, and the
// pixels are checked once DoModal has returned. The toolbar, slider and bar tests need no dialog;
// small derived classes open up single steps, which are called with hand-made draw records on a DC
// of their own. Those tests have no fixture, so each one shuts the library down itself.
constexpr int kTree = 200;
constexpr int kPicture = 201;

// Serves both dialog tests. The picture starts at 125, below the tree that ends at 120, so neither
// covers the other when rendered.
DialogTemplate treeTemplate() {
    DialogTemplate d;
    d.caption = "Tree";
    d.style = WS_POPUP | DS_MODALFRAME;
    d.width = 200;
    d.height = 160;
    DialogItemTemplate tree;
    tree.id = kTree;
    tree.class_name = WC_TREEVIEWA;
    tree.style = WS_CHILD | WS_VISIBLE | TVS_HASLINES;
    tree.width = 180;
    tree.height = 120;
    DialogItemTemplate picture;
    picture.id = kPicture;
    picture.class_name = "Static";
    picture.style = WS_CHILD | WS_VISIBLE | SS_BITMAP;
    picture.y = 125;
    picture.width = 20;
    picture.height = 20;
    d.controls = {tree, picture};
    return d;
}

class Dialog : public CThemedDialog {
public:
    // Only a pointer to the template is passed on, so the tests keep the template in a local
    // declared before the dialog.
    explicit Dialog(const DialogTemplate* d) { InitModalIndirect(d); }
};

// A 24-bit bitmap of one colour.
HBITMAP solidBitmap(int w, int h, COLORREF colour) {
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // Takes the bitmap out of the DC before the DC goes, so that the caller, who owns it, can use
    // and delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

using ThemedControls = skinkit_test::ScriptedThemedTest;

// The tree selects no pen of its own, so its lines come out in a new DC's default pen, which is
// black.
bool isInk(COLORREF pixel) { return pixel == RGB(0, 0, 0); }

TEST_F(ThemedControls, TreeLinesFollowLevelsAndSiblings) {
    const DialogTemplate d = treeTemplate();
    Dialog dialog(&d);
    ThemedTree tree;
    const HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
    const HBITMAP blue = solidBitmap(16, 16, RGB(0, 0, 255));
    ImageList_Add(images, blue, nullptr);
    // Filled inside the script step and checked after the dialog has closed. A failed ASSERT in
    // the step leaves only the lambda, so the image stays empty and the has_value check below is
    // what stops the test.
    std::optional<platform::gdi::SurfaceImage> image;
    RECT a{}, a1{}, a1a{}, a2{};
    m_script->add([&](HWND) {
        ASSERT_TRUE(tree.SubclassDlgItem(kTree, &dialog));
        tree.SetImageList(images, static_cast<int>(TVSIL_NORMAL));
        tree.SetIndent(20);
        const HTREEITEM root = tree.InsertItem("A", 0, 0);
        const HTREEITEM first = tree.InsertItem("A1", 0, 0, root);
        const HTREEITEM grandchild = tree.InsertItem("A1a", 0, 0, first);
        const HTREEITEM second = tree.InsertItem("A2", 0, 0, root);
        // Children of a collapsed item have no visible row, so both parents are opened before the
        // rectangles are read and the tree is rendered.
        tree.Expand(root, TVE_EXPAND);
        tree.Expand(first, TVE_EXPAND);
        tree.GetItemRect(root, &a, FALSE);
        tree.GetItemRect(first, &a1, FALSE);
        tree.GetItemRect(grandchild, &a1a, FALSE);
        tree.GetItemRect(second, &a2, FALSE);
        image = platform::ui::renderWindowImage(tree.m_hWnd);
    });
    // Ends the modal loop; without this step DoModal would have nothing to make it return.
    m_script->add([](HWND hwnd) { EndDialog(hwnd, IDOK); });
    dialog.DoModal();
    ASSERT_TRUE(image.has_value());
    // The same sum as in ItemPaintIcon, with the indent of 20 set above: for rows that start at 0
    // it gives 2, 22 and 42 for levels 0, 1 and 2.
    const auto iconLeft = [](const RECT& row, int level) { return 20 * level + row.left + 2; };
    // The level-0 item: the icon is drawn, no lines.
    EXPECT_EQ(image->at(iconLeft(a, 0) + 8, a.top + 8), RGB(0, 0, 255));
    for (int x = 0; x < iconLeft(a, 0); ++x) EXPECT_FALSE(isInk(image->at(x, a.top + 8)));
    // A1 has a sibling below: its stub and its continuation down the row.
    const int x1 = iconLeft(a1, 1) - 10;
    // The column is 10 left of the icon, at 12 for a row starting at 0, so x1 + 5 is halfway along
    // the stub. The 16-pixel icon puts the stub at top + 8.
    EXPECT_TRUE(isInk(image->at(x1 + 5, a1.top + 8)));
    // Below the stub, at top + 14, only the continuation line can leave ink, which makes this the
    // pixel that tells an item with a later sibling from a last child.
    EXPECT_TRUE(isInk(image->at(x1, a1.top + 14)));
    // A1a is a last child: a stub and a line up, nothing below its middle at its own level ...
    const int x2 = iconLeft(a1a, 2) - 10;
    EXPECT_TRUE(isInk(image->at(x2 + 5, a1a.top + 8)));
    // Above the stub, the line that runs up to the bottom of the parent's row.
    EXPECT_TRUE(isInk(image->at(x2, a1a.top + 2)));
    EXPECT_FALSE(isInk(image->at(x2, a1a.top + 14)));
    // ... but its parent A1 goes on to A2, so A1's column continues beside it.
    EXPECT_TRUE(isInk(image->at(x1, a1a.top + 14)));
    // A2 is the last child: its column stops at its middle.
    EXPECT_TRUE(isInk(image->at(x1, a2.top + 2)));
    // With no sibling after A2, nothing is drawn below its stub.
    EXPECT_FALSE(isInk(image->at(x1, a2.top + 14)));
    // ImageList_Add copied the bitmap, so the list and the bitmap are freed separately.
    ImageList_Destroy(images);
    DeleteObject(blue);
}

TEST_F(ThemedControls, PictureShowsItsBitmapStretchedUnlessRealSize) {
    // The bitmap is only 4 by 4 and the control is larger, so the two modes differ at the far
    // corner: red when stretched, not red at real size.
    for (const bool real_size : {false, true}) {
        SCOPED_TRACE(real_size ? "real size" : "stretched");
        const DialogTemplate d = treeTemplate();
        Dialog dialog(&d);
        CThemedPictureCtl picture;
        const HBITMAP red = solidBitmap(4, 4, RGB(255, 0, 0));
        std::optional<platform::gdi::SurfaceImage> image;
        BOOL stretch = FALSE;
        m_script->add([&](HWND hwnd) {
            const HWND control = GetDlgItem(hwnd, kPicture);
            if (real_size)
                SetWindowLongPtrA(control, GWL_STYLE,
                                  GetWindowLongPtrA(control, GWL_STYLE) | SS_REALSIZEIMAGE);
            ASSERT_TRUE(picture.SubclassDlgItem(kPicture, &dialog));
            // Not the bitmap's red, so no pixel of it counts as transparent.
            picture.SetTransparentColor(RGB(1, 2, 3));
            picture.SetBitmap(red);
            stretch = picture.GetStretchToFit();
            image = platform::ui::renderWindowImage(control);
        });
        m_script->add([](HWND hwnd) { EndDialog(hwnd, IDOK); });
        dialog.DoModal();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(stretch, real_size ? FALSE : TRUE);
        // Lies inside the bitmap's own 4 by 4 pixels, so it is red in both modes.
        EXPECT_EQ(image->at(2, 2), RGB(255, 0, 0));
        EXPECT_EQ(image->at(image->width - 2, image->height - 2) == RGB(255, 0, 0), !real_size);
        DeleteObject(red);
    }
}

// The toolbar's layout, reached as a derived class would.
class LayoutToolbar : public ThemedToolbar {
public:
    // Leaves out 2 pixels at the top and bottom of the item, so an item 44 high gives the layout
    // 40 rows and one 22 high gives it 18.
    ItemRects layout(NMTBCUSTOMDRAW& draw, const TBBUTTON& button, SIZE image) {
        RECT r = draw.nmcd.rc;
        r.top += 2;
        r.bottom -= 2;
        return CalculateRects(*GetVisualStyleManager()->GetCurrentVisualStyle(), draw, button,
                              u"Print", image, r);
    }
    BYTE textBelow() const { return m_text_below_icon; }
};

TEST(ThemedToolbarLayout, TextBelowOrBesideAndPressedShift) {
    const HDC dc = platform::gdi::createDeviceDC(platform::gdi::display24());
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    LayoutToolbar toolbar;
    TBBUTTON button{};
    button.idCommand = 100;
    button.fsStyle = BTNS_SHOWTEXT;
    const SIZE icon{16, 16};
    // The text rectangle is relative to the item, not to the toolbar: an item from x 10 to 60 gets
    // one from 0 to 50.
    const auto draw = [&](RECT item, UINT state) {
        NMTBCUSTOMDRAW record{};
        record.nmcd.hdc = dc;
        record.nmcd.rc = item;
        record.nmcd.uItemState = state;
        record.rcText = RECT{0, 0, item.right - item.left, item.bottom - item.top};
        return record;
    };
    // Of the 40 rows, the 16-pixel icon leaves 24, enough for a line of text under it.
    auto tall = draw(RECT{10, 0, 60, 44}, 0);
    const auto below = toolbar.layout(tall, button, icon);
    EXPECT_EQ(toolbar.textBelow(), 1);
    EXPECT_LE(below.icon.bottom, below.text.bottom);

    // Of the 18 rows, the icon leaves only 2, so the text has to go beside it.
    auto flat = draw(RECT{10, 0, 60, 22}, 0);
    const auto beside = toolbar.layout(flat, button, icon);
    EXPECT_EQ(toolbar.textBelow(), 0);
    EXPECT_EQ(beside.text.left, 10 + 16);  // the text starts after the icon

    // A pressed button's content moves one pixel right and down; a disabled button stays put even
    // when it is marked as pressed.
    auto pressed = draw(RECT{10, 0, 60, 44}, CDIS_SELECTED);
    const auto down = toolbar.layout(pressed, button, icon);
    EXPECT_EQ(down.icon.left, below.icon.left + 1);
    EXPECT_EQ(down.icon.top, below.icon.top + 1);
    auto pressed_disabled = draw(RECT{10, 0, 60, 44}, CDIS_SELECTED | CDIS_DISABLED);
    EXPECT_EQ(toolbar.layout(pressed_disabled, button, icon).icon.left, below.icon.left);
    DeleteDC(dc);
}

// The light style's colours of the parts the toolbar and the slider paint.
COLORREF partColour(int class_id, int part, int state) {
    // The expected colour is drawn by the style itself on a DC of its own, so the tests follow the
    // style's palette and do not repeat its numbers.
    const HDC dc = platform::gdi::createDeviceDC(platform::gdi::display24());
    const RECT all{0, 0, 4, 4};
    GetVisualStyleManager()->GetCurrentVisualStyle()->DrawVisualBackground(dc, class_id, part,
                                                                           state, &all, nullptr);
    const COLORREF colour = GetPixel(dc, 2, 1);  // a separator is one line down the middle
    DeleteDC(dc);
    return colour;
}

// Makes the separate paint steps callable, so the test can run each with its own record and not
// through a whole paint cycle.
class PaintToolbar : public ThemedToolbar {
public:
    using ThemedToolbar::ItemPaintBackground;
    using ThemedToolbar::ItemPaintIcon;
    using ThemedToolbar::PostPaint;
};

TEST(ThemedToolbarPaint, SeparatorsDropDownStripsAndIcons) {
    IVisualStyle& style = *GetVisualStyleManager()->GetCurrentVisualStyle();
    const COLORREF toolbar = partColour(kClassCommon, kPartToolbarBackground, kStateNormal);
    const COLORREF selected = partColour(kClassToolbar, kPartToolbarButton, 3);
    const COLORREF arrow = partColour(kClassCommon, kPartDropDownArrow, kStateDropDownArrow);
    window_testing::TestWindow parent(300, 60);
    platform::ui::ensureControlClasses();
    PaintToolbar bar;
    ASSERT_TRUE(bar.Create(CWnd::FromHandle(parent.hwnd())));
    const UINT ids[] = {100, ID_SEPARATOR, 101};
    ASSERT_TRUE(bar.SetButtons(ids, 3));
    const HDC dc = platform::gdi::createDeviceDC(platform::gdi::display24());
    // Only the DC is filled in, since PostPaint finds the separators through the toolbar's own
    // buttons.
    NMTBCUSTOMDRAW draw{};
    draw.nmcd.hdc = dc;

    // After painting: the toolbar behind each separator, and its line down the middle.
    EXPECT_EQ(bar.PostPaint(style, draw), CDRF_SKIPDEFAULT | TBCDRF_NOEDGES | TBCDRF_NOBACKGROUND);
    RECT separator{};
    bar.GetItemRect(1, &separator);
    const int middle_y = (separator.top + separator.bottom) / 2;
    // The line is centred in the separator less its first 2 pixels: for one from 0 to 8 that is x
    // 5, not 4.
    const int line_x = (separator.left + 2 + separator.right) / 2;
    EXPECT_EQ(GetPixel(dc, line_x, middle_y), partColour(kClassToolbar, kPartToolbarSeparator, 1));
    EXPECT_EQ(GetPixel(dc, separator.left, middle_y), toolbar);
    RECT button{};
    bar.GetItemRect(0, &button);
    // The pass after painting touches separators only; the middle of an ordinary button keeps what
    // was there.
    EXPECT_NE(GetPixel(dc, (button.left + button.right) / 2, middle_y), toolbar);  // not painted

    // A drop-down button: its face, the arrow strip at the right, and the part left for the
    // icon and text; a whole drop-down is one face with the arrow on it.
    struct Case {
        const char* name;
        BYTE style;
        LONG left_for_content;
    };
    const Case cases[] = {
        {"plain", BTNS_BUTTON, 10},
        {"drop-down", BTNS_DROPDOWN, 10},
        {"whole drop-down", BTNS_WHOLEDROPDOWN, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT white{0, 0, 100, 40};
        // Clears what the round before painted, so each check sees only this button.
        FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        draw.nmcd.rc = RECT{10, 0, 60, 24};
        TBBUTTON b{};
        b.fsStyle = c.style;
        RECT r{10, 2, 60, 22};
        // Takes the content rectangle by reference and cuts the arrow strip off its right side: 14
        // pixels, so 60 becomes 46 for both kinds of drop-down. State 3 is the one the expected
        // face colour was drawn with.
        bar.ItemPaintBackground(style, draw, b, 3, r);
        const bool drop = c.style != BTNS_BUTTON;
        EXPECT_EQ(r.right, drop ? 60 - 14 : 60);
        EXPECT_EQ(GetPixel(dc, 20, 10), selected);
        EXPECT_EQ(GetPixel(dc, 52, 10), drop ? arrow : selected);
        // Just inside the strip, which runs from 46 to 60, but beside the arrow: the button's face
        // shows here, while x 52 above hits the arrow.
        EXPECT_EQ(GetPixel(dc, 47, 10), selected);
        // One row above the rectangle passed in, which starts at 2, so it must still be white.
        EXPECT_EQ(GetPixel(dc, 20, 1), RGB(255, 255, 255));
    }

    // The icon: as it is on an enabled toolbar, faded over what lies behind when disabled.
    const HBITMAP red = solidBitmap(8, 8, RGB(255, 0, 0));
    IMAGEINFO image{};
    image.hbmImage = red;
    image.rcImage = RECT{0, 0, 8, 8};
    const RECT icon{70, 4, 78, 12};
    for (const UINT state : {0u, static_cast<UINT>(CDIS_DISABLED)}) {
        const RECT back{60, 0, 100, 20};
        // The faded icon is blended with what is already there, so the background has to be known
        // and fresh for both states.
        FillRect(dc, &back, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        draw.nmcd.uItemState = state;
        bar.ItemPaintIcon(style, draw, image, icon);
        const COLORREF got = GetPixel(dc, 74, 8);
        if (state == 0) {
            EXPECT_EQ(got, RGB(255, 0, 0));
        } else {
            // Red and white both have full red, so the blend keeps 255 there. Green shows the
            // fading: one third of red's 0 and two thirds of white's 255 give about 170, between
            // the two limits below.
            EXPECT_EQ(GetRValue(got), 255);
            EXPECT_GT(GetGValue(got), 128);  // a third red over white
            EXPECT_LT(GetGValue(got), 255);
        }
    }
    DeleteObject(red);
    DeleteDC(dc);
    // Destroyed while its parent window still exists; the parent goes only at the end of the test.
    bar.DestroyWindow();
    ShutdownSkinKit();
}

class PaintSlider : public ThemedSlider {
public:
    LRESULT stage(HDC dc, DWORD draw_stage, DWORD_PTR item) {
        NMCUSTOMDRAW draw{};
        draw.hdr.code = NM_CUSTOMDRAW;
        draw.hdc = dc;
        draw.dwDrawStage = draw_stage;
        draw.dwItemSpec = item;
        // No answer the handler gives here is -1, so finding it afterwards means the handler left
        // the result alone.
        LRESULT result = -1;
        OnCustomDraw(&draw.hdr, &result);
        return result;
    }
};

TEST(ThemedSliderPaint, OnlyTheChannelGetsTheToolbarBackground) {
    window_testing::TestWindow parent(200, 80);
    platform::ui::ensureControlClasses();
    PaintSlider slider;
    ASSERT_TRUE(slider.Create(TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40),
                              CWnd::FromHandle(parent.hwnd()), 300));
    const HDC dc = platform::gdi::createDeviceDC(platform::gdi::display24());
    const COLORREF toolbar = partColour(kClassCommon, kPartToolbarBackground, kStateNormal);
    // Without this answer the control would send no notifications for its thumb and channel.
    EXPECT_EQ(slider.stage(dc, CDDS_PREPAINT, 0), CDRF_NOTIFYITEMDRAW);
    // The thumb is left to the control, and the white pixel below shows that nothing was painted
    // for it.
    EXPECT_EQ(slider.stage(dc, CDDS_ITEMPREPAINT, TBCD_THUMB), CDRF_DODEFAULT);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
    // The channel's stage fills the slider's client area, 100 by 30, with the toolbar background;
    // CDRF_DODEFAULT then lets the control draw the channel on top.
    EXPECT_EQ(slider.stage(dc, CDDS_ITEMPREPAINT, TBCD_CHANNEL), CDRF_DODEFAULT);
    EXPECT_EQ(GetPixel(dc, 5, 5), toolbar);
    // Only the slider's client area: the parent's background is not painted beyond it.
    EXPECT_EQ(GetPixel(dc, 150, 5), RGB(255, 255, 255));
    // Without a style the control draws itself.
    skinhub::setStyleAvailable(false);
    EXPECT_EQ(slider.stage(dc, CDDS_PREPAINT, 0), -1);
    // The switch outlives the test and there is no fixture to put it back.
    skinhub::resetSwitches();
    DeleteDC(dc);
    slider.DestroyWindow();
    ShutdownSkinKit();
}

class Bar : public CThemedControlBar {
public:
    // Passes no window, so the answer can depend only on the DC and the type.
    HBRUSH colour(CDC* dc, UINT type) { return OnCtlColor(dc, nullptr, type); }
};

TEST(ThemedControlBar, ChildrenSitOnTheToolbarBrushExceptEdits) {
    const HDC dc = platform::gdi::createDeviceDC(platform::gdi::display24());
    CDC wrapper;
    wrapper.Attach(dc);
    Bar bar;
    const HBRUSH toolbar = CThemedDialogUtility::GetToolbarBrush();
    ASSERT_NE(toolbar, nullptr);
    SetBkMode(dc, OPAQUE);
    EXPECT_EQ(bar.colour(&wrapper, CTLCOLOR_STATIC), toolbar);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    // Set again because the static's call changed it. For a button the mode stays OPAQUE: the bar
    // hands out the brush without touching the DC.
    SetBkMode(dc, OPAQUE);
    EXPECT_EQ(bar.colour(&wrapper, CTLCOLOR_BTN), toolbar);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(bar.colour(&wrapper, CTLCOLOR_DLG), toolbar);
    EXPECT_NE(bar.colour(&wrapper, CTLCOLOR_EDIT), toolbar);
    // CDC deletes the DC it holds when it is destroyed, so the handle is taken back before
    // DeleteDC; otherwise it would be deleted twice.
    wrapper.Detach();
    DeleteDC(dc);
    ShutdownSkinKit();
}

// Fixes the state numbers as well as the priority: hot with selected gives hot, 4097, and disabled
// or grayed gives 4099 whatever comes with it.
TEST(ThemedTreeStates, ItemStatesByPriority) {
    struct Case {
        UINT flags;
        int want;
    };
    const Case cases[] = {
        {0, 4096},
        {CDIS_SELECTED, 4100},
        {CDIS_HOT | CDIS_SELECTED, 4097},
        {CDIS_GRAYED | CDIS_HOT, 4099},
        {CDIS_DISABLED | CDIS_SELECTED, 4099},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThemedTree::ConvertItemStateToSROItemState(c.flags), c.want) << c.flags;
}

}  // namespace
