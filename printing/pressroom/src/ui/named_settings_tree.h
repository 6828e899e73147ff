#pragma once
// CPrintNamedSettingsTreeViewCtrl: the named settings dialog's tree of the field groups a named
// setting carries, one group per field mask (general, layout, output) with check states:
// state image 1 unchecked, 2 partly checked (a group) or offered but not choosable (a field
// group), 3 checked. A field-group item's data is its mask bit, a group item's data 0.
#include <cstdint>

#include "platform/base/types.h"
#include "platform/ui/image_list.h"
#include "platform/ui/tree_view.h"

namespace pressroom {

inline constexpr UINT kStateUnchecked = 1;
inline constexpr UINT kStatePartial = 2;
inline constexpr UINT kStateChecked = 3;
// Sent to the parent (WM_NOTIFY, the tree's id) after a person toggled an item.
inline constexpr UINT kNamedSettingsTreeToggled = 1025;
// Always set in the output mask while its group is in the tree.
inline constexpr DWORD kOutputMaskAlways = 0x100000;

class CPrintNamedSettingsTreeViewCtrl : public CTreeCtrl {
public:
    CPrintNamedSettingsTreeViewCtrl() = default;
    ~CPrintNamedSettingsTreeViewCtrl() override = default;

    // Makes the normal (bitmap 30056) and state (bitmap 30055) image lists and gives them to the
    // tree; call once the window exists.
    void LoadImages();
    // Adds the groups and items the offered masks allow; an item is checked when the setting's
    // mask has its bit, shown as offered-only when `choosable` lacks it.
    void FillTree(const DWORD settingMasks[3], const DWORD offered[3], const DWORD choosable[3]);
    void GetCheckedMasks(DWORD out[3]) const;
    // Checks every choosable field-group item under `item` (or the item itself) unless all were
    // checked, else unchecks them; then tells the parent.
    void ToggleItem(HTREEITEM item);
    UINT GetItemCheckState(HTREEITEM item) const;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnItemExpanded(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    // The first child, or the first top-level item for TVI_ROOT.
    HTREEITEM firstChild(HTREEITEM parent) const;
    void setCheckState(HTREEITEM item, UINT state);
    // Group states bottom-up below `parent`; the state `parent`'s children add up to.
    UINT updateGroupStates(HTREEITEM parent);
    void updateImages(HTREEITEM parent);
    void setAllBelow(HTREEITEM item, UINT state);
    bool allBelowChecked(HTREEITEM item) const;
    void toggleAt(CPoint point);

    CImageList m_images;
    CImageList m_state_images;
};

}  // namespace pressroom
