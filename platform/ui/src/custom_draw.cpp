// The custom-draw conversation: stages sent to the parent as WM_NOTIFY, answers obeyed.
#include "custom_draw.h"

namespace platform::ui {

// Tells the parent about each paint stage through one reused NMCUSTOMDRAW record and lets its
// answers decide what follows. A control calls begin, then beginItem, beginSubItem and endItem for
// its items, then end. The answer in m_first opens the item stages and the final one; m_item does
// so for one item's subitems and post-paint.
CustomDraw::CustomDraw(HWND control, HDC dc, const RECT& client)
    : CustomDraw(control, dc, client, m_own) {}

CustomDraw::CustomDraw(HWND control, HDC dc, const RECT& client, NMCUSTOMDRAW& record)
    : m_control(control), m_record(record) {
    m_record.hdr.hwndFrom = control;
    m_record.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    m_record.hdr.code = NM_CUSTOMDRAW;
    m_record.hdc = dc;
    m_record.rc = client;
    m_whole = client;
}

LRESULT CustomDraw::send(DWORD stage) {
    m_record.dwDrawStage = stage;
    const HWND parent = GetParent(m_control);
    // CDRF_DODEFAULT has no bits set, so without a parent the control draws everything and no
    // later stage is sent.
    if (parent == nullptr) return CDRF_DODEFAULT;
    return SendMessageA(parent, WM_NOTIFY, m_record.hdr.idFrom,
                        reinterpret_cast<LPARAM>(&m_record));
}

bool CustomDraw::begin() {
    m_first = send(CDDS_PREPAINT);
    return (m_first & CDRF_SKIPDEFAULT) == 0;
}

bool CustomDraw::beginItem(DWORD_PTR item, const RECT& rect, UINT state, LPARAM data) {
    // Clears the previous item's answer, which would otherwise still steer beginSubItem and
    // endItem when this item is not announced.
    m_item = CDRF_DODEFAULT;
    if (!(m_first & CDRF_NOTIFYITEMDRAW)) return true;
    m_record.dwItemSpec = item;
    m_record.rc = rect;
    m_record.uItemState = state;
    m_record.lItemlParam = data;
    m_item = send(CDDS_ITEMPREPAINT);
    return (m_item & CDRF_SKIPDEFAULT) == 0;
}

bool CustomDraw::beginSubItem() {
    if (!(m_item & CDRF_NOTIFYSUBITEMDRAW)) return true;
    return (send(CDDS_SUBITEM | CDDS_ITEMPREPAINT) & CDRF_SKIPDEFAULT) == 0;
}

void CustomDraw::endItem() {
    if (m_item & CDRF_NOTIFYPOSTPAINT) send(CDDS_ITEMPOSTPAINT);
}

void CustomDraw::end() {
    if (m_first & CDRF_NOTIFYPOSTPAINT) {
        // The record still describes the last item; the closing stage is about the whole control.
        m_record.dwItemSpec = 0;
        m_record.uItemState = 0;
        m_record.rc = m_whole;
        send(CDDS_POSTPAINT);
    }
}

}  // namespace platform::ui
