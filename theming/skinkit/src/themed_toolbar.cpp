// The themed toolbar: background, separators and buttons drawn in the custom-draw stages.
#include <algorithm>

#include "library_state.h"
#include "platform/base/text.h"
#include "platform/gdi/bitmap_copy.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "platform/gdi/user_drawing.h"
#include "skinkit/themed_controls.h"

using platform::gdi::UniqueObject;

namespace VtrTheming {

namespace {

// The first two flags ask for the later stages: without CDRF_NOTIFYITEMDRAW the buttons would
// never reach ItemPaint, and without CDRF_NOTIFYPOSTPAINT the separators would never reach
// PostPaint. The other two stop the control from drawing its own edges and button backgrounds over
// the style's.
constexpr LRESULT kPrePaintAnswer =
    CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT | TBCDRF_NOEDGES | TBCDRF_NOBACKGROUND;
constexpr LRESULT kPostPaintAnswer = CDRF_SKIPDEFAULT | TBCDRF_NOEDGES | TBCDRF_NOBACKGROUND;
// CDRF_SKIPDEFAULT tells the control the button is finished, so it adds no face, icon or text of
// its own.
constexpr LRESULT kItemAnswer = CDRF_SKIPDEFAULT | TBCDRF_NOBACKGROUND;
constexpr int kArrowStrip = 14;  // the drop-down part at a button's right

// The order of the tests sets the priority: pressed beats disabled, and disabled beats hot. A
// checked button never reaches the disabled test, so checked and disabled gives 5, checked and hot
// 6, pressed and disabled 3.
int faceState(UINT item_state) {
    if (item_state & CDIS_CHECKED) {
        if (item_state & CDIS_SELECTED) return 3;
        return (item_state & CDIS_HOT) ? 6 : 5;
    }
    if (item_state & CDIS_SELECTED) return 3;
    if (item_state & CDIS_DISABLED) return 4;
    return (item_state & CDIS_HOT) ? 2 : 1;
}

bool isDropDown(const TBBUTTON& button) {
    return (button.fsStyle & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) != 0;
}

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

BEGIN_MESSAGE_MAP(ThemedToolbar, CToolBar)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_MESSAGE(WM_NCCALCSIZE, OnNcCalcSize)
END_MESSAGE_MAP()

void ThemedToolbar::OnCustomDraw(NMHDR* header, LRESULT* result) {
    if (header == nullptr || header->code != NM_CUSTOMDRAW) return;
    IVisualStyle* style = detail::currentStyle();
    // `*result` stays as it was, which lets the control go on with its own drawing.
    if (style == nullptr) return;
    auto& draw = *reinterpret_cast<NMTBCUSTOMDRAW*>(header);
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            *result = PrePaint(*style, draw);
            break;
        case CDDS_POSTPAINT:
            *result = PostPaint(*style, draw);
            break;
        case CDDS_ITEMPREPAINT:
            *result = ItemPaint(*style, draw);
            break;
        default:
            break;
    }
}

LRESULT ThemedToolbar::PrePaint(IVisualStyle& style, NMTBCUSTOMDRAW& draw) {
    RECT client{};
    GetClientRect(&client);
    // The area is the whole client and the update rectangle only clips, so a partial repaint
    // matches the pixels around it.
    style.DrawVisualBackground(draw.nmcd.hdc, kClassCommon, kPartToolbarBackground, kStateNormal,
                               &client, &draw.nmcd.rc);
    return kPrePaintAnswer;
}

LRESULT ThemedToolbar::PostPaint(IVisualStyle& style, NMTBCUSTOMDRAW& draw) {
    RECT client{};
    GetClientRect(&client);
    CToolBarCtrl& control = GetToolBarCtrl();
    for (int i = 0; i < control.GetButtonCount(); ++i) {
        TBBUTTON button{};
        if (!control.GetButton(i, &button)) continue;
        // Anything whose style is exactly BTNS_SEP, or whose command is 0, is drawn as a
        // separator; the rest were finished in ItemPaint.
        if (button.fsStyle != BTNS_SEP && button.idCommand != 0) continue;
        RECT r{};
        control.GetItemRect(i, &r);
        RECT clip = r;
        clip.top += 2;
        // Covers what is already there with bar background before the line is drawn. For an item
        // at (100, 0, 108, 22) the clip is (100, 2, 108, 22) and the line goes to (102, 4, 108,
        // 18).
        style.DrawVisualBackground(draw.nmcd.hdc, kClassCommon, kPartToolbarBackground,
                                   kStateNormal, &client, &clip);
        const RECT line{r.left + 2, r.top + 4, r.right, r.bottom - 4};
        style.DrawVisualBackground(draw.nmcd.hdc, kClassToolbar, kPartToolbarSeparator, 1, &line,
                                   nullptr);
    }
    return kPostPaintAnswer;
}

LRESULT ThemedToolbar::ItemPaint(IVisualStyle& style, NMTBCUSTOMDRAW& draw) {
    CToolBarCtrl& control = GetToolBarCtrl();
    // The custom-draw item is a command id, while GetButton wants a position. For an unknown id
    // GetButton fails, and the button is left undrawn.
    const int index =
        static_cast<int>(control.CommandToIndex(static_cast<UINT>(draw.nmcd.dwItemSpec)));
    TBBUTTON button{};
    if (!control.GetButton(index, &button)) return kItemAnswer;
    RECT r = draw.nmcd.rc;
    r.top += 2;
    r.bottom -= 2;
    IMAGEINFO image{};
    const HIMAGELIST list = control.GetImageList();
    // A button without a valid image index fails here; its image size is then 0 by 0 and no icon
    // is drawn.
    const bool has_image =
        list != nullptr && ImageList_GetImageInfo(list, button.iBitmap, &image) != FALSE;
    const SIZE image_size{has_image ? width(image.rcImage) : 0,
                          has_image ? height(image.rcImage) : 0};
    const std::u16string text = platform::utf8ToUtf16(control.GetButtonText(button.idCommand));

    // These steps depend on their order: the background narrows `r`, CalculateRects lays out
    // inside that and sets m_text_below_icon, and ItemPaintText reads it.
    ItemPaintBackground(style, draw, button, faceState(draw.nmcd.uItemState), r);
    const ItemRects rects = CalculateRects(style, draw, button, text, image_size, r);
    if (button.fsStyle & BTNS_SHOWTEXT) ItemPaintText(style, draw.nmcd.hdc, text, rects.text);
    if (has_image) ItemPaintIcon(style, draw, image, rects.icon);
    return kItemAnswer;
}

void ThemedToolbar::ItemPaintBackground(IVisualStyle& style, NMTBCUSTOMDRAW& draw,
                                        const TBBUTTON& button, int face_state, RECT& r) {
    const RECT& item = draw.nmcd.rc;
    const HDC dc = draw.nmcd.hdc;
    const bool whole = (button.fsStyle & BTNS_WHOLEDROPDOWN) != 0;
    if (isDropDown(button)) {
        // A split button draws two faces. For an item from 0 to 60 the strip's face spans 46 to 60
        // and the arrow 50 to 56; `r` then becomes 0 to 46 for the main face. A whole drop-down
        // gets one face over its full width, so the last draw is skipped.
        if (!whole) r.left = item.right - kArrowStrip;
        style.DrawVisualBackground(dc, kClassToolbar, kPartToolbarButton, face_state, &r, nullptr);
        const RECT arrow{item.right - 10, r.top, item.right - 4, r.bottom};
        style.DrawVisualBackground(dc, kClassCommon, kPartDropDownArrow, kStateDropDownArrow,
                                   &arrow, nullptr);
        r = RECT{item.left, r.top, item.right - kArrowStrip, r.bottom};
    }
    if (!whole)
        style.DrawVisualBackground(dc, kClassToolbar, kPartToolbarButton, face_state, &r, nullptr);
}

ThemedToolbar::ItemRects ThemedToolbar::CalculateRects(IVisualStyle& style, NMTBCUSTOMDRAW& draw,
                                                       const TBBUTTON& button,
                                                       const std::u16string& text, SIZE image,
                                                       const RECT& r) {
    ItemRects out;
    // A drop-down gives the icon back 6 of the strip's 14 pixels: with `r` 46 wide, it is centred
    // in 52.
    int available = width(r) + (isDropDown(button) ? 6 : 0);
    int h = height(r);
    const UINT state = draw.nmcd.uItemState;
    // A pressed button's icon moves one pixel right and down, unless the button is disabled.
    const int shift = (state & CDIS_SELECTED) && !(state & CDIS_DISABLED) ? 1 : 0;
    if (button.fsStyle & BTNS_SHOWTEXT) {
        out.text = draw.rcText;
        RECT measured{};
        style.MeasureVisualText(draw.nmcd.hdc, kClassToolbar, kPartToolbarButton, kStateEnabled,
                                text.c_str(), static_cast<int>(text.size()), DT_SINGLELINE,
                                &out.text, &measured, 0);
        const int text_height = height(measured);
        // Chooses the layout by height. With text 13 high and an image 24 high, `h` = 36 is less
        // than 37, so the text goes beside the icon, 5 rows down. With `h` = 40 the text goes
        // below, and the icon is centred in the remaining 27 rows.
        if (h < text_height + image.cy) {
            m_text_below_icon = 0;
            out.text.left += image.cx;
            out.text.top += (h - text_height) / 4;
            available = image.cx;
        } else {
            m_text_below_icon = 1;
            h -= text_height;
        }
        // Up to here the text rectangle counts from the item's corner; this moves it into client
        // coordinates.
        out.text.left += draw.nmcd.rc.left;
        out.text.right += draw.nmcd.rc.left;
        out.text.top += draw.nmcd.rc.top;
        out.text.bottom += draw.nmcd.rc.top;
    }
    // An image of 24 in 27 rows starts 1 row down, or 2 when pressed. One larger than the room
    // starts at the edge and is cut to the room's size, into which DrawVisualBitmap stretches it.
    out.icon.top = r.top + std::max(0, (h - image.cy) / 2 + shift);
    out.icon.bottom = out.icon.top + std::min<int>(image.cy, h);
    out.icon.left = r.left + std::max(0, (available - image.cx) / 2 + shift);
    out.icon.right = out.icon.left + std::min<int>(image.cx, available);
    return out;
}

void ThemedToolbar::ItemPaintText(IVisualStyle& style, HDC dc, const std::u16string& text,
                                  const RECT& text_rect) {
    // The style takes a writable rectangle, so it gets a copy and the caller's stays as laid out.
    RECT area = text_rect;
    const UINT format =
        m_text_below_icon ? (DT_SINGLELINE | DT_BOTTOM | DT_CENTER) : (DT_SINGLELINE | DT_VCENTER);
    style.DrawVisualText(dc, kClassToolbar, kPartToolbarButton, kStateEnabled, text.c_str(),
                         static_cast<int>(text.size()), format, &area, 0);
}

void ThemedToolbar::ItemPaintIcon(IVisualStyle& style, NMTBCUSTOMDRAW& draw, const IMAGEINFO& image,
                                  const RECT& icon_rect) {
    const UINT state = draw.nmcd.uItemState;
    const bool disabled = (state & (CDIS_GRAYED | CDIS_DISABLED)) != 0 || !IsWindowEnabled();
    // The bitmap in `image` belongs to the image list, so the style is handed a copy, freed on
    // return. If copying fails the icon is left out.
    const UniqueObject<HBITMAP> copy(platform::gdi::copyBitmap(image.hbmImage));
    if (!copy) return;
    // `image.rcImage` picks this button's cell out of the list's shared bitmap, and pixels of
    // colour 0, black, are left out.
    style.DrawVisualBitmap(draw.nmcd.hdc, kClassToolbar, kPartToolbarButton,
                           disabled ? kStateDisabled : kStateEnabled, &icon_rect, copy.get(), 0,
                           &image.rcImage);
}

// Leaving the proposed rectangle unchanged makes the client area as large as the window.
LRESULT ThemedToolbar::OnNcCalcSize(WPARAM, LPARAM) { return 0; }

}  // namespace VtrTheming
