// The themed tree, toolbar, picture control and bars, drawn through the light style.
#include "skinkit/themed_controls.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"
#include "platform/ui/render.h"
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

constexpr int kTree = 200;
constexpr int kPicture = 201;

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
    explicit Dialog(const DialogTemplate* d) { InitModalIndirect(d); }
};

// A 24-bit bitmap of one colour.
HBITMAP solidBitmap(int w, int h, COLORREF colour) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

using ThemedControls = skinkit_test::ScriptedThemedTest;

bool isInk(COLORREF pixel) { return pixel == RGB(0, 0, 0); }

TEST_F(ThemedControls, TreeLinesFollowLevelsAndSiblings) {
    const DialogTemplate d = treeTemplate();
    Dialog dialog(&d);
    ThemedTree tree;
    const HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
    const HBITMAP blue = solidBitmap(16, 16, RGB(0, 0, 255));
    ImageList_Add(images, blue, nullptr);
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
        tree.Expand(root, TVE_EXPAND);
        tree.Expand(first, TVE_EXPAND);
        tree.GetItemRect(root, &a, FALSE);
        tree.GetItemRect(first, &a1, FALSE);
        tree.GetItemRect(grandchild, &a1a, FALSE);
        tree.GetItemRect(second, &a2, FALSE);
        image = platform::ui::renderWindowImage(tree.m_hWnd);
    });
    m_script->add([](HWND hwnd) { EndDialog(hwnd, IDOK); });
    dialog.DoModal();
    ASSERT_TRUE(image.has_value());
    const auto iconLeft = [](const RECT& row, int level) { return 20 * level + row.left + 2; };
    // The level-0 item: the icon is drawn, no lines.
    EXPECT_EQ(image->at(iconLeft(a, 0) + 8, a.top + 8), RGB(0, 0, 255));
    for (int x = 0; x < iconLeft(a, 0); ++x) EXPECT_FALSE(isInk(image->at(x, a.top + 8)));
    // A1 has a sibling below: its stub and its continuation down the row.
    const int x1 = iconLeft(a1, 1) - 10;
    EXPECT_TRUE(isInk(image->at(x1 + 5, a1.top + 8)));
    EXPECT_TRUE(isInk(image->at(x1, a1.top + 14)));
    // A1a is a last child: a stub and a line up, nothing below its middle at its own level ...
    const int x2 = iconLeft(a1a, 2) - 10;
    EXPECT_TRUE(isInk(image->at(x2 + 5, a1a.top + 8)));
    EXPECT_TRUE(isInk(image->at(x2, a1a.top + 2)));
    EXPECT_FALSE(isInk(image->at(x2, a1a.top + 14)));
    // ... but its parent A1 goes on to A2, so A1's column continues beside it.
    EXPECT_TRUE(isInk(image->at(x1, a1a.top + 14)));
    // A2 is the last child: its column stops at its middle.
    EXPECT_TRUE(isInk(image->at(x1, a2.top + 2)));
    EXPECT_FALSE(isInk(image->at(x1, a2.top + 14)));
    ImageList_Destroy(images);
    DeleteObject(blue);
}

TEST_F(ThemedControls, PictureShowsItsBitmapStretchedUnlessRealSize) {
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
            picture.SetTransparentColor(RGB(1, 2, 3));
            picture.SetBitmap(red);
            stretch = picture.GetStretchToFit();
            image = platform::ui::renderWindowImage(control);
        });
        m_script->add([](HWND hwnd) { EndDialog(hwnd, IDOK); });
        dialog.DoModal();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(stretch, real_size ? FALSE : TRUE);
        EXPECT_EQ(image->at(2, 2), RGB(255, 0, 0));
        EXPECT_EQ(image->at(image->width - 2, image->height - 2) == RGB(255, 0, 0), !real_size);
        DeleteObject(red);
    }
}

// The toolbar's layout, reached as a derived class would.
class LayoutToolbar : public ThemedToolbar {
public:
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
    const auto draw = [&](RECT item, UINT state) {
        NMTBCUSTOMDRAW record{};
        record.nmcd.hdc = dc;
        record.nmcd.rc = item;
        record.nmcd.uItemState = state;
        record.rcText = RECT{0, 0, item.right - item.left, item.bottom - item.top};
        return record;
    };
    auto tall = draw(RECT{10, 0, 60, 44}, 0);
    const auto below = toolbar.layout(tall, button, icon);
    EXPECT_EQ(toolbar.textBelow(), 1);
    EXPECT_LE(below.icon.bottom, below.text.bottom);

    auto flat = draw(RECT{10, 0, 60, 22}, 0);
    const auto beside = toolbar.layout(flat, button, icon);
    EXPECT_EQ(toolbar.textBelow(), 0);
    EXPECT_EQ(beside.text.left, 10 + 16);  // the text starts after the icon

    auto pressed = draw(RECT{10, 0, 60, 44}, CDIS_SELECTED);
    const auto down = toolbar.layout(pressed, button, icon);
    EXPECT_EQ(down.icon.left, below.icon.left + 1);
    EXPECT_EQ(down.icon.top, below.icon.top + 1);
    auto pressed_disabled = draw(RECT{10, 0, 60, 44}, CDIS_SELECTED | CDIS_DISABLED);
    EXPECT_EQ(toolbar.layout(pressed_disabled, button, icon).icon.left, below.icon.left);
    DeleteDC(dc);
}

class Bar : public CThemedControlBar {
public:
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
    SetBkMode(dc, OPAQUE);
    EXPECT_EQ(bar.colour(&wrapper, CTLCOLOR_BTN), toolbar);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(bar.colour(&wrapper, CTLCOLOR_DLG), toolbar);
    EXPECT_NE(bar.colour(&wrapper, CTLCOLOR_EDIT), toolbar);
    wrapper.Detach();
    DeleteDC(dc);
    ShutdownSkinKit();
}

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
