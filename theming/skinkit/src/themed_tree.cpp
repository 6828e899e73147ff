// The themed tree: drawn into a memory DC between pre-paint and post-paint (background, then
// each item's text, icon and lines), then copied to the target at once.
#include "library_state.h"
#include "platform/base/text.h"
#include "platform/gdi/bitmap_copy.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "platform/gdi/text.h"
#include "skinkit/themed_controls.h"

using platform::gdi::UniqueObject;

namespace VtrTheming {

// Paints the tree in one cycle per custom-draw pass. PrePaint sets up a memory DC and bitmap in
// the members, ItemPaint draws each row into them, and PostPaint copies the result to the target
// and frees both. If the buffer cannot be made, the rows go straight to the target instead.
// closeCycle is the one place that releases the members, so it runs before a cycle, after it and
// in the destructor.
BEGIN_MESSAGE_MAP(ThemedTree, CTreeCtrl)
ON_WM_ERASEBKGND()
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

ThemedTree::~ThemedTree() { closeCycle(); }

// Several flags can be set at once, so the order of the tests is the priority: a hot, selected
// item is drawn hot, and a disabled one is drawn disabled whatever else is set.
int ThemedTree::ConvertItemStateToSROItemState(UINT item_state) {
    if (item_state & (CDIS_GRAYED | CDIS_DISABLED)) return kStateDisabled;
    if (item_state & CDIS_HOT) return kStateTreeHot;
    if (item_state & CDIS_SELECTED) return kStateTreeSelected;
    return kStateNormal;
}

void ThemedTree::OnCustomDraw(NMHDR* header, LRESULT* result) {
    if (header == nullptr || header->code != NM_CUSTOMDRAW) return;
    IVisualStyle* style = detail::currentStyle();
    if (style == nullptr) return;
    auto& draw = *reinterpret_cast<NMCUSTOMDRAW*>(header);
    switch (draw.dwDrawStage) {
        case CDDS_PREPAINT:
            *result = PrePaint(*style, draw);
            break;
        case CDDS_ITEMPREPAINT:
            *result = ItemPaint(*style, draw);
            break;
        case CDDS_POSTPAINT:
            *result = PostPaint(draw);
            break;
        default:
            break;
    }
}

LRESULT ThemedTree::PrePaint(IVisualStyle& style, NMCUSTOMDRAW& draw) {
    // A cycle whose post-paint never came still holds its DC and bitmap, and the assignments below
    // would lose them.
    closeCycle();
    m_target = draw.hdc;
    m_memory = CreateCompatibleDC(m_target);
    // Sized by right and bottom, not width and height, so both DCs share coordinates: for a
    // rectangle from (50,20) to (200,120) the bitmap is 200 by 120.
    m_bitmap = CreateCompatibleBitmap(m_target, draw.rc.right, draw.rc.bottom);
    if (m_memory == nullptr || m_bitmap == nullptr) {
        // Leaves m_memory null, which sends ItemPaint to the target and makes PostPaint skip its
        // copy.
        closeCycle();
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    }
    m_previous_bitmap = SelectObject(m_memory, m_bitmap);
    // The items' text in the tree's own font, as it would be on the target.
    SelectObject(m_memory, GetCurrentObject(m_target, OBJ_FONT));
    RECT client{};
    GetClientRect(&client);
    style.DrawVisualBackground(m_memory, kClassCommon, kPartTreeBackground, kStateNormal, &client,
                               &draw.rc);
    return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
}

LRESULT ThemedTree::ItemPaint(IVisualStyle& style, NMCUSTOMDRAW& draw) {
    const HDC dc = m_memory != nullptr ? m_memory : draw.hdc;
    const int state = ConvertItemStateToSROItemState(draw.uItemState);
    ItemPaintText(style, dc, draw, state);
    const RECT icon = ItemPaintIcon(style, dc, draw);
    ItemPaintLines(dc, reinterpret_cast<HTREEITEM>(draw.dwItemSpec), icon);
    // The control must not draw its own item over this one.
    return CDRF_SKIPDEFAULT;
}

void ThemedTree::ItemPaintText(IVisualStyle& style, HDC dc, NMCUSTOMDRAW& draw, int state) {
    const auto item = reinterpret_cast<HTREEITEM>(draw.dwItemSpec);
    RECT row = draw.rc;
    // Only the memory DC has the tree's background, so there the item's part starts at the text;
    // drawn directly, it covers the whole row.
    if (dc == m_memory) {
        RECT text{};
        GetItemRect(item, &text, TRUE);
        row.left = text.left;
    }
    style.DrawVisualBackground(dc, kClassCommon, kPartTreeItem, state, &row, nullptr);
    const std::u16string text = platform::utf8ToUtf16(GetItemText(item));
    style.DrawVisualText(dc, kClassCommon, kPartTreeItem, state, text.c_str(),
                         static_cast<int>(text.size()), 0, &row, 0);
}

RECT ThemedTree::ItemPaintIcon(IVisualStyle& style, HDC dc, NMCUSTOMDRAW& draw) {
    const auto item = reinterpret_cast<HTREEITEM>(draw.dwItemSpec);
    RECT bounds{};
    GetItemRect(item, &bounds, FALSE);
    // The tree does not scroll sideways here: the horizontal scroll position is 0.
    const int left = static_cast<int>(GetIndent()) * levelOf(item) + bounds.left + 2;
    // Empty until an image is found; even then its left edge places the lines.
    RECT icon{left, draw.rc.top, left, draw.rc.top};
    const HIMAGELIST list = GetImageList(static_cast<int>(TVSIL_NORMAL));
    int image = 0;
    int selected_image = 0;
    IMAGEINFO info{};
    if (list == nullptr || !GetItemImage(item, image, selected_image) ||
        !ImageList_GetImageInfo(list, image, &info))
        return icon;
    icon.right = icon.left + (info.rcImage.right - info.rcImage.left);
    icon.bottom = icon.top + (info.rcImage.bottom - info.rcImage.top);
    // The list owns its bitmap, so a copy is drawn and deleted on return.
    const UniqueObject<HBITMAP> copy(platform::gdi::copyBitmap(info.hbmImage));
    if (copy)
        style.DrawVisualBitmap(dc, kClassCommon, kPartTreeItem, kStateEnabled, &icon, copy.get(), 0,
                               &info.rcImage);
    return icon;
}

void ThemedTree::ItemPaintLines(HDC dc, HTREEITEM item, const RECT& icon) {
    const int level = levelOf(item);
    if (level <= 0) return;
    const int indent = static_cast<int>(GetIndent());
    const int middle = (icon.top + icon.bottom) / 2;
    // The column lies half an indent left of the icon: with indent 20, level 1 and a row starting
    // at 0, the icon is at 22 and the column at 12.
    int x = icon.left - indent / 2;
    POINT old{};
    MoveToEx(dc, icon.left, middle, &old);
    LineTo(dc, x, middle);
    RECT parent{};
    GetItemRect(GetParentItem(item), &parent, FALSE);
    LineTo(dc, x, parent.bottom);
    // Each level that has more items below gets its continuation line beside this row.
    for (HTREEITEM node = item; node != nullptr && levelOf(node) > 0;
         node = GetParentItem(node), x -= indent) {
        // The loop's step still runs on continue, so x stays on the column of the node being
        // looked at.
        if (GetNextSiblingItem(node) == nullptr) continue;
        MoveToEx(dc, x, icon.top, nullptr);
        LineTo(dc, x, icon.bottom);
    }
    MoveToEx(dc, old.x, old.y, nullptr);
}

LRESULT ThemedTree::PostPaint(NMCUSTOMDRAW& draw) {
    if (m_memory != nullptr && m_target != nullptr)
        BitBlt(m_target, draw.rc.left, draw.rc.top, draw.rc.right - draw.rc.left,
               draw.rc.bottom - draw.rc.top, m_memory, draw.rc.left, draw.rc.top, SRCCOPY);
    closeCycle();
    return CDRF_DODEFAULT;
}

// Reports the background as erased, since PrePaint draws it; erasing first would flicker.
BOOL ThemedTree::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT ThemedTree::OnNcCalcSize(WPARAM, LPARAM) { return 0; }

int ThemedTree::levelOf(HTREEITEM item) const {
    // Starts at -1 so that a root item counts as 0 and a null item as -1.
    int level = -1;
    for (HTREEITEM node = item; node != nullptr; node = GetParentItem(node)) ++level;
    return level;
}

void ThemedTree::closeCycle() {
    // GDI does not delete a bitmap that is selected into a DC, so the old one goes back first. The
    // nulls below make a repeated call do nothing.
    if (m_memory != nullptr && m_previous_bitmap != nullptr)
        SelectObject(m_memory, m_previous_bitmap);
    if (m_memory != nullptr) DeleteDC(m_memory);
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
    m_target = nullptr;
    m_memory = nullptr;
    m_previous_bitmap = nullptr;
    m_bitmap = nullptr;
}

}  // namespace VtrTheming
