// The themed slider: its channel lies on the parent's themed background.
#include "library_state.h"
#include "platform/window/window.h"
#include "skinkit/themed_controls.h"

namespace VtrTheming {

BEGIN_MESSAGE_MAP(ThemedSlider, CSliderCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void ThemedSlider::OnCustomDraw(NMHDR* header, LRESULT* result) {
    if (header == nullptr || header->code != NM_CUSTOMDRAW) return;
    IVisualStyle* style = detail::currentStyle();
    if (style == nullptr) return;
    auto& draw = *reinterpret_cast<NMCUSTOMDRAW*>(header);
    if (draw.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (draw.dwDrawStage != CDDS_ITEMPREPAINT) return;
    *result = CDRF_DODEFAULT;
    if (draw.dwItemSpec != TBCD_CHANNEL) return;
    // The parent's client area in the slider's coordinates, so the pattern lines up with what
    // the parent shows around the slider.
    const HWND parent = ::GetParent(m_hWnd);
    RECT behind{};
    ::GetClientRect(parent, &behind);
    MapWindowPoints(parent, m_hWnd, reinterpret_cast<POINT*>(&behind), 2);
    RECT client{};
    GetClientRect(&client);
    style->DrawVisualBackground(draw.hdc, kClassCommon, kPartToolbarBackground, kStateNormal,
                                &behind, &client);
}

}  // namespace VtrTheming
