/*
 * Each call acts on the window the object is bound to, so bind it first. None of these classes
 * adds a field: checks, texts, selections and positions live in the control, and messages sent
 * directly to it and calls made here see the same state. Control flows the other way in one place,
 * where an owner-drawn button's parent hands a drawing request back to the button's object.
 */
#pragma once
// The class library's objects for the standard controls: thin wrappers that send the controls'
// messages. They are bound to a dialog's control with DDX_Control or SubclassDlgItem.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/export.h"
#include "platform/ui/wnd.h"

class PLATFORM_UI_EXPORT CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    int GetCheck() const;
    // Sends the parent no WM_COMMAND, so code that reacts to BN_CLICKED must be run separately
    // after a change made here.
    void SetCheck(int check);
    // Combines check, push and focus bits: a checked button with the focus gives 1 | 8 = 9, so
    // mask it before comparing.
    UINT GetState() const;
    void SetState(BOOL pushed);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);

    // An owner-drawn button (BS_OWNERDRAW) draws itself here when its parent passes on the
    // WM_DRAWITEM it got for it; the base draws nothing.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // The route from the parent's WM_DRAWITEM to DrawItem, with lparam as the DRAWITEMSTRUCT*; an
    // override that does not call this one cuts DrawItem off.
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

class PLATFORM_UI_EXPORT CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // Answers the bitmap replaced; the static owns neither, so the caller keeps the new one alive
    // while it is shown and frees the old one.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
};

class PLATFORM_UI_EXPORT CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    void SetSel(int start, int end, BOOL no_scroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const char* text, BOOL can_undo = FALSE);
    void SetLimitText(UINT limit);
    UINT GetLimitText() const;
    BOOL SetReadOnly(BOOL read_only = TRUE);
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
};

class PLATFORM_UI_EXPORT CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // The parent gets no CBN_SELCHANGE for this, so whatever depends on the selection must be
    // updated by the caller.
    int SetCurSel(int index);
    int GetLBText(int index, std::string& text) const;
    int GetLBTextLen(int index) const;
    int FindString(int start_after, const char* text) const;
    int FindStringExact(int start_after, const char* text) const;
    int SelectString(int start_after, const char* text);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
    BOOL LimitText(int limit);
    // Start in the low word, end in the high word: a selection from 2 to 5 gives 0x00050002.
    DWORD GetEditSel() const;
    BOOL SetEditSel(int start, int end);
};

class PLATFORM_UI_EXPORT CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    int GetPos() const;
    void SetPos(int position);
    void GetRange(int& minimum, int& maximum) const;
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int SetPageSize(int size);
    int SetLineSize(int size);
    void GetChannelRect(RECT* rect) const;
    void GetThumbRect(RECT* rect) const;
};

class PLATFORM_UI_EXPORT CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    void SetRange32(int low, int high);
    void GetRange(int& low, int& high) const;
    int SetPos(int position);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
};
