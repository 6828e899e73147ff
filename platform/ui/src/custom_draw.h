#pragma once
// The custom-draw conversation of a control's paint cycle with its parent.
#include "platform/ui/common_controls.h"

namespace platform::ui {

class CustomDraw {
public:
    CustomDraw(HWND control, HDC dc, const RECT& client);
    // With a control's larger record whose first member is `record` (NMLVCUSTOMDRAW, ...), so
    // the parent sees and may change the control's own fields.
    CustomDraw(HWND control, HDC dc, const RECT& client, NMCUSTOMDRAW& record);
    // CDDS_PREPAINT; false when the parent drew everything (CDRF_SKIPDEFAULT).
    bool begin();
    // CDDS_ITEMPREPAINT for one item when asked; false when the parent drew it.
    bool beginItem(DWORD_PTR item, const RECT& rect, UINT state = 0, LPARAM data = 0);
    // CDDS_SUBITEM | CDDS_ITEMPREPAINT when the item's answer asked for CDRF_NOTIFYSUBITEMDRAW;
    // false when the parent drew the subitem.
    bool beginSubItem();
    // CDDS_ITEMPOSTPAINT when the item's answer asked for it.
    void endItem();
    // CDDS_POSTPAINT when the first answer asked for it.
    void end();
    // The answers to CDDS_PREPAINT and to the last item's CDDS_ITEMPREPAINT, for the
    // control's own flags (TBCDRF_ ...).
    LRESULT firstAnswer() const { return m_first; }
    LRESULT itemAnswer() const { return m_item; }

private:
    LRESULT send(DWORD stage);

    HWND m_control;
    NMCUSTOMDRAW m_own{};
    NMCUSTOMDRAW& m_record;
    RECT m_whole{};
    LRESULT m_first = CDRF_DODEFAULT;
    LRESULT m_item = CDRF_DODEFAULT;
};

}  // namespace platform::ui
