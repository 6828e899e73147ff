/*
 * Shows up to three nested groups of mask bits as a check-box tree and reads the masks back from
 * it. FillTree inserts items from the constant row tables below and stores each row's bit as item
 * data; zero there marks a group, and every later walk relies on that. Field items hold the real
 * state, while group states and images are derived again after each fill or toggle. Clicks on a
 * state icon and the space key end in ToggleItem, which tells the parent window, and
 * GetCheckedMasks then turns the items back into bits.
 */
#include "ui/named_settings_tree.h"

#include <span>

#include "engine/texts.h"
#include "platform/ui/icons.h"
#include "platform/window/input.h"

namespace pressroom {
namespace {

// Group labels of the three masks.
constexpr std::uint32_t kGeneralGroup = 35;
constexpr std::uint32_t kLayoutGroup = 37;
constexpr std::uint32_t kOutputGroup = 36;

// One row of the tree below a mask's group: a field group (label, bit) or, with `bit` 0, a
// sub-group whose items follow up to the next sub-group end (`label` 0).
struct Row {
    std::uint32_t label;
    DWORD bit;
};
constexpr Row kEndOfSubGroup{0, 0};

constexpr Row kGeneralRows[] = {{23, 0x1}, {24, 0x2},  {70, 0x40}, {25, 0x4},
                                {26, 0x8}, {27, 0x10}, {62, 0x20}};
// Order here is display order. Sub-groups go one level deep: the end row returns to the top group,
// so a sub-group must be closed before the next one starts.
constexpr Row kLayoutRows[] = {
    {29, 0x1},   {30, 0},     {31, 0x2},  {32, 0x4},   {45, 0x8},   kEndOfSubGroup,
    {33, 0},     {34, 0x10},  {38, 0x20}, {39, 0x40},  {40, 0x80},  kEndOfSubGroup,
    {41, 0x100}, {67, 0x800}, {42, 0},    {43, 0x200}, {44, 0x400}, kEndOfSubGroup};
constexpr Row kOutputRows[] = {
    {28, 0},      {46, 0x1},     {47, 0x2},     {48, 0x4},     {49, 0x8},     kEndOfSubGroup,
    {52, 0},      {50, 0x10},    {51, 0x20},    {53, 0x40},    {54, 0x80},    {55, 0x100},
    {56, 0x200},  {57, 0x400},   {58, 0x800},   {59, 0x1000},  {60, 0x2000},  {61, 0x4000},
    {71, 0x8000}, {72, 0x10000}, {73, 0x20000}, {74, 0x40000}, {75, 0x80000}, kEndOfSubGroup};

struct Group {
    std::uint32_t label;
    std::span<const Row> rows;
};
const Group kGroups[3] = {
    {kGeneralGroup, kGeneralRows}, {kLayoutGroup, kLayoutRows}, {kOutputGroup, kOutputRows}};

// The bits of the sub-group that starts at `rows[first]`.
DWORD subGroupBits(std::span<const Row> rows, std::size_t first) {
    // Stops at the end row or the table's end. For the layout sub-group labelled 30 this gives 0x2
    // | 0x4 | 0x8 = 0xE.
    DWORD bits = 0;
    for (std::size_t i = first + 1; i < rows.size() && rows[i].label != 0; ++i) bits |= rows[i].bit;
    return bits;
}

// Normal images: 0 closed group, 1 open group, 2 field group, 3 field group offered only.
constexpr int kImageGroupClosed = 0;
constexpr int kImageGroupOpen = 1;
constexpr int kImageField = 2;
constexpr int kImageFieldOffered = 3;

}  // namespace

BEGIN_MESSAGE_MAP(CPrintNamedSettingsTreeViewCtrl, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_KEYDOWN()
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDEDA, OnItemExpanded)
END_MESSAGE_MAP()

void CPrintNamedSettingsTreeViewCtrl::LoadImages() {
    const auto load = [](CImageList& list, UINT bitmap_id, int width) {
        // Dropping any earlier list first lets LoadImages run again. If the bitmap cannot be
        // loaded, the list stays empty.
        list.DeleteImageList();
        HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(bitmap_id));
        if (!bitmap) return;
        BITMAP info{};
        GetObjectA(bitmap, sizeof(info), &info);
        // The bitmap is a strip cut into images of the given width and of its own height; white
        // pixels become transparent.
        if (list.Create(width, info.bmHeight, ILC_COLOR24 | ILC_MASK, 4, 4))
            list.Add(bitmap, RGB(255, 255, 255));
        // The image list holds its own copy of the pixels, so the bitmap can go.
        DeleteObject(bitmap);
    };
    load(m_images, 30056, 16);
    load(m_state_images, 30055, 15);
    // The tree control does not own these lists, which is why they are members and live as long as
    // the control object.
    SetImageList(m_images.GetSafeHandle(), TVSIL_NORMAL);
    SetImageList(m_state_images.GetSafeHandle(), TVSIL_STATE);
}

// Appends to whatever the tree holds, so a tree that is filled again must be emptied first.
void CPrintNamedSettingsTreeViewCtrl::FillTree(const DWORD settingMasks[3], const DWORD offered[3],
                                               const DWORD choosable[3]) {
    const auto insert = [this](std::uint32_t label, HTREEITEM parent, DWORD bit, UINT state) {
        HTREEITEM item = InsertItem(loadText(label).c_str(), parent, TVI_LAST);
        SetItemData(item, bit);
        setCheckState(item, state);
        return item;
    };
    for (int mask = 0; mask < 3; ++mask) {
        // A mask with nothing offered gets no group, and GetCheckedMasks then reports 0 for it.
        if (offered[mask] == 0) continue;
        const Group& group = kGroups[mask];
        // The unchecked state given to groups is a placeholder until updateGroupStates runs below.
        HTREEITEM top = insert(group.label, TVI_ROOT, 0, kStateUnchecked);
        HTREEITEM parent = top;
        bool skipping = false;
        for (std::size_t i = 0; i < group.rows.size(); ++i) {
            const Row& row = group.rows[i];
            if (row.label == 0) {
                parent = top;
                skipping = false;
            } else if (row.bit == 0) {
                // A sub-group without an offered row is left out, and its rows are passed over up
                // to the end row. With a layout offer of 0x11, sub-group 30 (bits 0xE) is skipped
                // while sub-group 33 (bits 0xF0) appears with one item.
                skipping = (offered[mask] & subGroupBits(group.rows, i)) == 0;
                if (!skipping) parent = insert(row.label, top, 0, kStateUnchecked);
            } else if (!skipping && (offered[mask] & row.bit)) {
                // Not being choosable wins over the setting's own mask: such an item shows as
                // partial even if the setting lacks the bit, and GetCheckedMasks will count it.
                const UINT state = !(choosable[mask] & row.bit)     ? kStatePartial
                                   : (settingMasks[mask] & row.bit) ? kStateChecked
                                                                    : kStateUnchecked;
                insert(row.label, parent, row.bit, state);
            }
        }
    }
    // Needs all field items in place, because group states are added up from them.
    updateGroupStates(TVI_ROOT);
    updateImages(TVI_ROOT);
    Invalidate();
}

void CPrintNamedSettingsTreeViewCtrl::GetCheckedMasks(DWORD out[3]) const {
    out[0] = out[1] = out[2] = 0;
    for (HTREEITEM top = GetRootItem(); top; top = GetNextSiblingItem(top)) {
        const std::string text = GetItemText(top);
        // Group items carry data 0 and so cannot say which mask they stand for; the label text is
        // compared instead. The three group labels must therefore differ from each other.
        int mask = -1;
        for (int m = 0; m < 3; ++m)
            if (text == loadText(kGroups[m].label)) mask = m;
        if (mask < 0) continue;
        if (mask == 2) out[2] |= kOutputMaskAlways;
        // Every field-group item below the group, at any depth.
        const auto collect = [&](auto&& self, HTREEITEM parent) -> void {
            for (HTREEITEM item = GetChildItem(parent); item; item = GetNextSiblingItem(item)) {
                const DWORD bit = static_cast<DWORD>(GetItemData(item));
                const UINT state = GetItemCheckState(item);
                // A partial field item counts as carried; a partial group is kept out by its zero
                // bit.
                if (bit != 0 && (state == kStateChecked || state == kStatePartial))
                    out[mask] |= bit;
                self(self, item);
            }
        };
        collect(collect, top);
    }
}

UINT CPrintNamedSettingsTreeViewCtrl::GetItemCheckState(HTREEITEM item) const {
    // The state image index sits in bits 12 to 15 of the item state, so 0x3000 gives 3, checked.
    return (GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12;
}

void CPrintNamedSettingsTreeViewCtrl::setCheckState(HTREEITEM item, UINT state) {
    SetItemState(item, INDEXTOSTATEIMAGEMASK(state), TVIS_STATEIMAGEMASK);
}

// Offered-only fields under a group are passed over, so a group holding nothing else counts as
// checked. Asked about such a field directly, the answer is false.
bool CPrintNamedSettingsTreeViewCtrl::allBelowChecked(HTREEITEM item) const {
    if (GetItemData(item) != 0) return GetItemCheckState(item) == kStateChecked;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        const bool field = GetItemData(child) != 0;
        if (field && GetItemCheckState(child) == kStatePartial) continue;
        if (!allBelowChecked(child)) return false;
    }
    return true;
}

void CPrintNamedSettingsTreeViewCtrl::setAllBelow(HTREEITEM item, UINT state) {
    if (GetItemData(item) != 0) {
        // Offered-only items keep their state, which makes toggling one of them leave the tree as
        // it was.
        if (GetItemCheckState(item) != kStatePartial) setCheckState(item, state);
        return;
    }
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        setAllBelow(child, state);
}

void CPrintNamedSettingsTreeViewCtrl::ToggleItem(HTREEITEM item) {
    if (!item) return;
    // A mixed group is completed first and cleared on the next toggle: checked, unchecked, partial
    // becomes checked, checked, partial, then unchecked, unchecked, partial.
    setAllBelow(item, allBelowChecked(item) ? kStateUnchecked : kStateChecked);
    updateGroupStates(TVI_ROOT);
    updateImages(TVI_ROOT);
    Invalidate();
    UpdateWindow();
    CWnd* parent = GetParent();
    if (!parent) return;
    NMHDR header{};
    header.hwndFrom = GetSafeHwnd();
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header.code = kNamedSettingsTreeToggled;
    // Sent synchronously after all states are final, so the handler can call GetCheckedMasks and
    // the header may live on the stack. It is sent even when no state changed.
    parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

HTREEITEM CPrintNamedSettingsTreeViewCtrl::firstChild(HTREEITEM parent) const {
    return parent == TVI_ROOT ? GetRootItem() : GetChildItem(parent);
}

// Recurses before setting a group's state, so inner sub-groups are settled before the groups
// around them.
UINT CPrintNamedSettingsTreeViewCtrl::updateGroupStates(HTREEITEM parent) {
    bool any_checked = false;
    bool any_unchecked = false;
    for (HTREEITEM child = firstChild(parent); child; child = GetNextSiblingItem(child)) {
        UINT state = GetItemCheckState(child);
        if (GetItemData(child) == 0) {
            state = updateGroupStates(child);
            setCheckState(child, state);
        } else if (state == kStatePartial) {
            state = kStateChecked;  // offered only: counts as carried
        }
        // A partial sub-group differs from both plain states and sets both flags, which makes
        // every group above it partial too.
        any_checked |= state != kStateUnchecked;
        any_unchecked |= state != kStateChecked;
    }
    if (any_checked && any_unchecked) return kStatePartial;
    // With no children neither flag is set and the result is checked.
    return any_unchecked ? kStateUnchecked : kStateChecked;
}

void CPrintNamedSettingsTreeViewCtrl::updateImages(HTREEITEM parent) {
    for (HTREEITEM child = firstChild(parent); child; child = GetNextSiblingItem(child)) {
        int image = 0;
        if (GetItemData(child) != 0)
            image = GetItemCheckState(child) == kStatePartial ? kImageFieldOffered : kImageField;
        else
            image = (GetItemState(child, TVIS_EXPANDED) & TVIS_EXPANDED) ? kImageGroupOpen
                                                                         : kImageGroupClosed;
        TVITEMA item{};
        item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.hItem = child;
        // Both images are the same so that selecting an item does not change its picture.
        item.iImage = item.iSelectedImage = image;
        SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        updateImages(child);
    }
}

void CPrintNamedSettingsTreeViewCtrl::toggleAt(CPoint point) {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (item && (flags & TVHT_ONITEMSTATEICON)) {
        ToggleItem(item);
        return;
    }
    // Clicks elsewhere keep the control's normal selecting and expanding.
    Default();
}

void CPrintNamedSettingsTreeViewCtrl::OnLButtonDown(UINT, CPoint point) { toggleAt(point); }

// The second of two quick clicks arrives as a double-click; treating it alike makes each click on
// the state icon toggle.
void CPrintNamedSettingsTreeViewCtrl::OnLButtonDblClk(UINT, CPoint point) { toggleAt(point); }

void CPrintNamedSettingsTreeViewCtrl::OnKeyDown(UINT key, UINT, UINT) {
    if (key == static_cast<UINT>(VK_SPACE)) {
        // With nothing selected the item is null and ToggleItem returns at once.
        ToggleItem(GetSelectedItem());
        return;
    }
    Default();
}

void CPrintNamedSettingsTreeViewCtrl::OnItemExpanded(NMHDR*, LRESULT* result) {
    // The open or closed picture follows the expanded flag, which has changed by the time this
    // notification comes.
    updateImages(TVI_ROOT);
    *result = 0;
}

}  // namespace pressroom
