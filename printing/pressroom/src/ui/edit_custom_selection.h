#pragma once
// An edit control with an owner-drawn drop-down button inside its right edge. F4 or a press of
// the button opens the selector; while it is open the button has the focus and hands the keys to
// the edit's OnSelectorKey. Derived fields (the date field) open their own drop-down.
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls.h"

namespace pressroom {

class CEditCustomSelection;

// The drop-down button: a "Button" of the owner-drawn kind whose parent, the edit, passes its
// WM_DRAWITEM back to DrawItem.
class CEditSelector : public CButton {
public:
    static constexpr UINT kId = 1001;
    // WS_CHILD | WS_VISIBLE | BS_OWNERDRAW.
    static constexpr DWORD kStyle = 0x5000000B;

    void Setup(CEditCustomSelection* owner, UINT bitmap_id, UINT value, BOOL custom_handler);
    // Clears the open and pressed states and gives the focus back to the edit.
    void Close();
    BOOL IsOpen() const { return m_open; }
    BOOL IsPressed() const { return m_pressed; }

    // Face colour with a raised edge, or a sunken one with the content moved by (1, 1) while
    // pressed; the content is the bitmap (its top-left pixel's colour transparent) or, without
    // one, a triangle pointing down in the text colour (grey when disabled).
    void DrawItem(DRAWITEMSTRUCT* item) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    // A press inside the button (the message itself also gets the button's own handling).
    void press(UINT message, WPARAM wparam, LPARAM lparam);
    void refreshColours();
    // The bitmap and its transparency mask, made on first use from the bitmap id.
    bool loadPictures();
    void drawPicture(HDC dc, const RECT& r, int shift);
    void drawArrow(HDC dc, const RECT& r, int shift);

    BOOL m_custom_handler = FALSE;
    UINT m_bitmap_id = 0;
    UINT m_value = 0;
    BOOL m_redraw = FALSE;
    platform::gdi::UniqueObject<HBITMAP> m_mask;
    platform::gdi::UniqueObject<HBITMAP> m_image;
    COLORREF m_face = 0;
    COLORREF m_text = 0;
    BOOL m_open = FALSE;
    BOOL m_pressed = FALSE;
    BOOL m_enabled = TRUE;
    CEditCustomSelection* m_owner = nullptr;
};

class CEditCustomSelection : public CEdit {
public:
    CEditCustomSelection() = default;

    // Once only (later calls answer 1 at once): keeps the caption and makes the button.
    BOOL SetupSelector(UINT bitmap_id, UINT value, const std::string& caption, BOOL custom_handler);
    const std::string& GetSelectorCaption() const { return m_caption; }
    CEditSelector& GetSelector() { return m_selector; }

    // The button was pressed; the answer becomes the button's pressed state.
    virtual BOOL OnSelector() { return FALSE; }
    virtual BOOL OnSelectorCustom() { return FALSE; }
    // Takes over the typed text; 1 when it was taken.
    virtual BOOL CommitText() { return FALSE; }
    // Keys while the selector is open.
    virtual void OnSelectorKey(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void layout();
    void openSelector();
    // The border: sunken on every side while the mouse is over the control (or it has the
    // focus), else a full sunken edge on the right and bottom and the outer half on the left
    // and top.
    void drawBorder();
    void trackMouse(POINT point);

    std::string m_caption;
    CEditSelector m_selector;
    RECT m_client{};
    RECT m_button{};
    HCURSOR m_arrow = nullptr;
    HCURSOR m_text_cursor = nullptr;
    BOOL m_setup_done = FALSE;
    BOOL m_hover = FALSE;
};

}  // namespace pressroom
