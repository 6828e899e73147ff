// Control objects: the controls' messages as member functions.
#include "platform/ui/control_classes.h"

#include <vector>

// Wraps window messages as typed calls: a method packs its arguments into WPARAM and LPARAM, sends
// the message to its own window and casts the LRESULT back. Nothing is cached here, so a getter
// asks the control afresh and a control's error code, such as CB_ERR (-1), reaches the caller
// unchanged. CButton::OnChildNotify runs the other way, turning a WM_DRAWITEM passed back to the
// button into a DrawItem call. CComboBox::GetLBText is the one method that needs two dependent
// messages, a length and then the text.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
// The result is a set of bits, not one value: a checked button with the focus gives BST_CHECKED |
// BST_FOCUS, 0x0001 | 0x0008 = 0x0009. Mask it before comparing.
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
// Changes only the pushed look; the check mark is SetCheck's business.
void CButton::SetState(BOOL pushed) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(pushed)); }
// The low word of a window style belongs to the control class and the high word holds the WS_
// bits, so 0x50010003 gives 0x0003, BS_AUTOCHECKBOX.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFF; }
// Paints nothing, yet OnChildNotify still reports WM_DRAWITEM as handled after calling it.
void CButton::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wparam, lparam, result);
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
    // The caller may pass null when it wants no message result; the TRUE returned below is what
    // says the message was handled.
    if (result != nullptr) *result = TRUE;
    return TRUE;
}

void CButton::SetButtonStyle(UINT style, BOOL redraw) {
    SendMessage(BM_SETSTYLE, style, static_cast<LPARAM>(redraw));
}

// Returns the bitmap shown before, or null. Neither handle is deleted here, so the caller still
// has to look after both.
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CStatic::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
}

// Like SetBitmap, hands back the previous icon without destroying it.
HICON CStatic::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
}

HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }

// The casts keep -1 intact, which the message gives a meaning: 0, -1 selects all the text and a
// start of -1 removes the selection.
void CEdit::SetSel(int start, int end, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void CEdit::GetSel(int& start, int& end) const {
    // The positions come back through these two DWORDs because the message's return value has only
    // 16 bits for each. Starting at zero gives 0, 0 if nothing fills them in.
    DWORD first = 0, last = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
    start = static_cast<int>(first);
    end = static_cast<int>(last);
}

// With nothing selected the text is inserted at the caret. can_undo decides whether the user can
// undo the change.
void CEdit::ReplaceSel(const char* text, BOOL can_undo) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(can_undo), reinterpret_cast<LPARAM>(text));
}

// Limits what the user can type or paste; text set by the program may be longer.
void CEdit::SetLimitText(UINT limit) { SendMessage(EM_SETLIMITTEXT, limit); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }

BOOL CEdit::SetReadOnly(BOOL read_only) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(read_only)));
}

BOOL CEdit::GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
void CEdit::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }

// Returns the index the string landed at, which in a sorted list need not be the last, or a
// negative error.
int CComboBox::AddString(const char* text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

// An index of -1 appends. Unlike AddString, this does not sort, even in a list with CBS_SORT.
int CComboBox::InsertString(int index, const char* text) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}

// Returns how many items remain. Later items move down by one, so delete from the highest index
// when removing several.
int CComboBox::DeleteString(UINT index) {
    return static_cast<int>(SendMessage(CB_DELETESTRING, index));
}

void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }

// An index of -1 clears the selection, and CB_ERR is then the normal answer rather than a failure.
int CComboBox::SetCurSel(int index) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}

// Returns the number of bytes copied, or the negative error of whichever message failed; text is
// left empty in that case.
int CComboBox::GetLBText(int index, std::string& text) const {
    text.clear();
    const int length = GetLBTextLen(index);
    if (length < 0) return length;
    // The reported length leaves out the terminating null that CB_GETLBTEXT writes, so a 5-byte
    // item needs a 6-byte buffer.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    const auto copied = static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index),
                                                     reinterpret_cast<LPARAM>(buffer.data())));
    if (copied < 0) return copied;
    text.assign(buffer.data(), static_cast<std::size_t>(copied));
    return copied;
}

// Matches the beginning of items, starting after start_after and wrapping round; -1 searches from
// the top. FindStringExact searches the same way but needs the whole item to match.
int CComboBox::FindString(int start_after, const char* text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start_after),
                                        reinterpret_cast<LPARAM>(text)));
}

int CComboBox::FindStringExact(int start_after, const char* text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start_after),
                                        reinterpret_cast<LPARAM>(text)));
}

// Finds as FindString does and also selects the match; with no match the selection stays as it
// was.
int CComboBox::SelectString(int start_after, const char* text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start_after),
                                        reinterpret_cast<LPARAM>(text)));
}

// An error comes back as CB_ERR with all bits set, which looks the same as stored data of -1.
DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(
        SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
BOOL CComboBox::GetDroppedState() const {
    return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE));
}

BOOL CComboBox::LimitText(int limit) {
    return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(limit)));
}

// Packs the start in the low word and the end in the high word: a selection from 2 to 5 gives
// 0x00050002.
DWORD CComboBox::GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }

// Both positions must fit 16 bits. An end of -1 becomes 0xFFFF, which selects to the end of the
// text.
BOOL CComboBox::SetEditSel(int start, int end) {
    return static_cast<BOOL>(SendMessage(
        CB_SETEDITSEL, 0,
        static_cast<LPARAM>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)))));
}

int CSliderCtrl::GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
void CSliderCtrl::SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }

void CSliderCtrl::GetRange(int& minimum, int& maximum) const {
    minimum = static_cast<int>(SendMessage(TBM_GETRANGEMIN));
    maximum = static_cast<int>(SendMessage(TBM_GETRANGEMAX));
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    // The minimum goes in without a redraw, so the slider is repainted for the new range only once
    // both ends are set, and only if redraw asks for it.
    SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
}

// Returns the previous page size, as SetLineSize does for the line size.
int CSliderCtrl::SetPageSize(int size) {
    return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size));
}
int CSliderCtrl::SetLineSize(int size) {
    return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size));
}

void CSliderCtrl::GetChannelRect(RECT* rect) const {
    SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect));
}

void CSliderCtrl::GetThumbRect(RECT* rect) const {
    SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect));
}

// The 32-bit message carries each limit in a parameter of its own; PBM_SETRANGE would squeeze both
// into 16-bit halves.
void CProgressCtrl::SetRange32(int low, int high) {
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void CProgressCtrl::GetRange(int& low, int& high) const {
    PBRANGE range{0, 0};
    // The structure receives both limits; the return value carries only one of them and is
    // ignored.
    SendMessage(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    low = range.iLow;
    high = range.iHigh;
}

// Returns the position before the change, as OffsetPos and StepIt also do.
int CProgressCtrl::SetPos(int position) {
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position)));
}

int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }

int CProgressCtrl::OffsetPos(int delta) {
    return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta)));
}

int CProgressCtrl::SetStep(int step) {
    return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step)));
}

// Moves by the amount last given to SetStep.
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
