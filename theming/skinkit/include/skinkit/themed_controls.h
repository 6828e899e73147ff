#pragma once
// The toolbar, slider and tree drawn through the current visual style in their custom-draw
// notifications (reflected to the control itself). Without a theme manager or current style the
// handlers leave the answer alone and the controls draw themselves.
#include <string>

#include "platform/ui/common_controls.h"
#include "platform/ui/control_bars.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/image_list.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/tree_view.h"
#include "skinkit/export.h"
#include "skinkit/visual_style.h"

namespace VtrTheming {

class SKINKIT_EXPORT ThemedToolbar : public CToolBar {
public:
    ThemedToolbar() = default;
    ~ThemedToolbar() override = default;

    // Where a button's text and icon go (client coordinates), as the layout decides.
    struct ItemRects {
        RECT text{};
        RECT icon{};
    };

protected:
    void OnCustomDraw(NMHDR* header, LRESULT* result);
    LRESULT PrePaint(IVisualStyle& style, NMTBCUSTOMDRAW& draw);
    LRESULT PostPaint(IVisualStyle& style, NMTBCUSTOMDRAW& draw);
    LRESULT ItemPaint(IVisualStyle& style, NMTBCUSTOMDRAW& draw);
    // Draws the face (and a drop-down button's arrow strip); `r` becomes the part left for the
    // icon and text.
    void ItemPaintBackground(IVisualStyle& style, NMTBCUSTOMDRAW& draw, const TBBUTTON& button,
                             int face_state, RECT& r);
    ItemRects CalculateRects(IVisualStyle& style, NMTBCUSTOMDRAW& draw, const TBBUTTON& button,
                             const std::u16string& text, SIZE image, const RECT& r);
    void ItemPaintText(IVisualStyle& style, HDC dc, const std::u16string& text,
                       const RECT& text_rect);
    void ItemPaintIcon(IVisualStyle& style, NMTBCUSTOMDRAW& draw, const IMAGEINFO& image,
                       const RECT& icon_rect);
    // Nothing: the toolbar has no non-client border.
    LRESULT OnNcCalcSize(WPARAM wparam, LPARAM lparam);

    BYTE m_text_below_icon = 0;

    DECLARE_MESSAGE_MAP()
};

class SKINKIT_EXPORT ThemedSlider : public CSliderCtrl {
public:
    ThemedSlider() = default;
    ~ThemedSlider() override = default;

protected:
    void OnCustomDraw(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class SKINKIT_EXPORT ThemedTree : public CTreeCtrl {
public:
    ThemedTree() = default;
    ~ThemedTree() override;

    // The tree item state of custom-draw item state flags: 4099 grayed or disabled, else 4097
    // hot, else 4100 selected, else 4096.
    static int ConvertItemStateToSROItemState(UINT item_state);

protected:
    void OnCustomDraw(NMHDR* header, LRESULT* result);
    LRESULT PrePaint(IVisualStyle& style, NMCUSTOMDRAW& draw);
    LRESULT PostPaint(NMCUSTOMDRAW& draw);
    LRESULT ItemPaint(IVisualStyle& style, NMCUSTOMDRAW& draw);
    void ItemPaintText(IVisualStyle& style, HDC dc, NMCUSTOMDRAW& draw, int state);
    // The icon's rectangle (empty without a normal image list).
    RECT ItemPaintIcon(IVisualStyle& style, HDC dc, NMCUSTOMDRAW& draw);
    void ItemPaintLines(HDC dc, HTREEITEM item, const RECT& icon);
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnNcCalcSize(WPARAM wparam, LPARAM lparam);

    // Open only between the pre-paint and post-paint stages of a paint cycle.
    HDC m_target = nullptr;
    HDC m_memory = nullptr;
    HGDIOBJ m_previous_bitmap = nullptr;
    HBITMAP m_bitmap = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    int levelOf(HTREEITEM item) const;
    void closeCycle();
};

}  // namespace VtrTheming
