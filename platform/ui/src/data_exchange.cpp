// Dialog data exchange: members to controls and back, with the checks of typed values.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_class.h"
#include "platform/window/message_box.h"

namespace {

// Moves values between variables and dialog controls in the direction set by m_bSaveAndValidate:
// true reads the controls, false fills them. A DDX function finds its control through PrepareCtrl,
// which remembers it, so the DDV check belongs right after the DDX call for the same control. A
// bad value is reported here, with the message box first and Fail second, so that the focus ends
// up on the offending control. Once an exchange has failed, later calls return at once, leaving
// one complaint and the remaining variables untouched.
void tell(CDataExchange* exchange, const std::string& text) {
    MessageBoxA(exchange->m_pDlgWnd->m_hWnd, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    exchange->Fail();
}

std::string controlText(HWND control) {
    CWnd* object = CWnd::FromHandle(control);
    return object ? object->windowText() : std::string();
}

// The text without spaces around it.
std::string_view trimmed(const std::string& text) {
    // The view points into text, so the string must outlive it.
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
    return view;
}

// Succeeds only if the number takes up the whole trimmed text: " 12 " gives 12, while "12a", "+5",
// an empty text and a number too large for T fail. A minus sign fails too when T is unsigned.
template <typename T>
bool parseWhole(const std::string& text, T& value) {
    const std::string_view view = trimmed(text);
    const auto parsed = std::from_chars(view.data(), view.data() + view.size(), value);
    return parsed.ec == std::errc{} && parsed.ptr == view.data() + view.size() && !view.empty();
}

// Counts code points: a check of lengths counts characters, not bytes.
int codePoints(const std::string& text) {
    int count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. For "é", 0xC3 0xA9, the
    // first byte counts and the second does not, giving 1.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

CDataExchange::CDataExchange(CWnd* dialog, BOOL save_and_validate)
    : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}

// A missing control fails the exchange without a message and leaves the remembered control as it
// was.
HWND CDataExchange::PrepareCtrl(int id) {
    const HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (control == nullptr) {
        m_failed = true;
        return nullptr;
    }
    m_last_control = control;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) { return PrepareCtrl(id); }

void CDataExchange::Fail() {
    m_failed = true;
    // When the dialog is being filled the user has typed nothing to correct, so the focus stays
    // where it is.
    if (m_last_control == nullptr || !m_bSaveAndValidate) return;
    ::SetFocus(m_last_control);
    // Only controls that say they understand EM_SETSEL get it; 0, -1 selects all the text, ready
    // to be typed over.
    if (SendMessageA(m_last_control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(m_last_control, EM_SETSEL, 0, -1);
}

void DDX_Text(CDataExchange* exchange, int id, std::string& value) {
    if (exchange->failed()) return;
    const HWND control = exchange->PrepareEditCtrl(id);
    if (control == nullptr) return;
    if (exchange->m_bSaveAndValidate)
        value = controlText(control);
    else
        SetWindowTextA(control, value.c_str());
}

namespace {

// Whole numbers of either sign kind: written in decimal, read back with spaces around allowed.
template <typename T>
void exchangeWhole(CDataExchange* exchange, int id, T& value, const char* complaint) {
    if (exchange->failed()) return;
    const HWND control = exchange->PrepareEditCtrl(id);
    if (control == nullptr) return;
    if (!exchange->m_bSaveAndValidate) {
        SetWindowTextA(control, std::to_string(value).c_str());
        return;
    }
    // Parsed into a local first, so a rejected entry leaves the caller's variable unchanged.
    T read = 0;
    if (!parseWhole(controlText(control), read)) return tell(exchange, complaint);
    value = read;
}

}  // namespace

void DDX_Text(CDataExchange* exchange, int id, int& value) {
    exchangeWhole(exchange, id, value, "Enter a whole number.");
}

// "-1" is refused here rather than wrapping round to a huge number, because an unsigned parse
// takes no minus sign.
void DDX_Text(CDataExchange* exchange, int id, UINT& value) {
    exchangeWhole(exchange, id, value, "Enter a whole number of 0 or more.");
}

void DDX_Text(CDataExchange* exchange, int id, double& value) {
    if (exchange->failed()) return;
    const HWND control = exchange->PrepareEditCtrl(id);
    if (control == nullptr) return;
    if (!exchange->m_bSaveAndValidate) {
        char text[32];
        // Writes the shortest text that reads back as the same double, so 0.1 shows as "0.1". That
        // is at most 24 characters, and the last byte of the buffer is held back for the null that
        // to_chars does not write.
        const auto written = std::to_chars(text, text + sizeof text - 1, value);
        *written.ptr = '\0';
        SetWindowTextA(control, text);
        return;
    }
    double read = 0;
    // The parser accepts "inf" and "nan" as numbers, so they have to be turned away separately.
    if (!parseWhole(controlText(control), read) || !std::isfinite(read))
        return tell(exchange, "Enter a number.");
    value = read;
}

void DDX_Check(CDataExchange* exchange, int id, int& value) {
    if (exchange->failed()) return;
    const HWND control = exchange->PrepareCtrl(id);
    if (control == nullptr) return;
    if (exchange->m_bSaveAndValidate) {
        value = static_cast<int>(SendMessageA(control, BM_GETCHECK, 0, 0));
        return;
    }
    // The states are 0 unchecked, 1 checked and 2 indeterminate; another value, such as 3, shows
    // as unchecked.
    const WPARAM check = value >= 0 && value <= 2 ? static_cast<WPARAM>(value) : BST_UNCHECKED;
    SendMessageA(control, BM_SETCHECK, check, 0);
}

// The id is that of the group's first button, and value is the zero-based place of the checked
// button among the group's radio buttons, or -1 for none.
void DDX_Radio(CDataExchange* exchange, int id, int& value) {
    if (exchange->failed()) return;
    HWND control = exchange->PrepareCtrl(id);
    if (control == nullptr) return;
    // Stays -1 if the walk below finds no checked button.
    if (exchange->m_bSaveAndValidate) value = -1;
    // The group runs from the first button to the next control that starts a group.
    int index = 0;
    for (; control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
        const auto style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
        // The first button normally carries WS_GROUP itself, so the style ends the walk only after
        // a radio button has been counted.
        if (index > 0 && (style & WS_GROUP)) break;
        const DWORD kind = style & BS_TYPEMASK;
        // Other controls in the group are passed over without using up an index: radio, label,
        // radio gives 0 and 1.
        if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON ||
            kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
            if (exchange->m_bSaveAndValidate) {
                if (SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
            } else {
                // Sets every button in the group, so an earlier choice is cleared and a value of
                // -1 leaves none checked.
                SendMessageA(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            ++index;
        }
    }
}

// An index of -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* exchange, int id, int& index) {
    if (exchange->failed()) return;
    const HWND control = exchange->PrepareCtrl(id);
    if (control == nullptr) return;
    if (exchange->m_bSaveAndValidate)
        index = static_cast<int>(SendMessageA(control, CB_GETCURSEL, 0, 0));
    else
        SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* exchange, int id, std::string& value) {
    if (exchange->failed()) return;
    const HWND control = exchange->PrepareCtrl(id);
    if (control == nullptr) return;
    if (exchange->m_bSaveAndValidate) {
        value = controlText(control);
        return;
    }
    const LRESULT found = SendMessageA(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(value.c_str()));
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
    // A drop-down list can show only its own items. The other kinds have an edit field, which
    // takes a value that is not in the list.
    if (found == CB_ERR && (style & 0x3) != CBS_DROPDOWNLIST)
        SetWindowTextA(control, value.c_str());
}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
    // An object that already has a window is left alone, so running the exchange again does not
    // subclass the control twice.
    if (control.m_hWnd != nullptr || exchange->failed()) return;
    const HWND hwnd = exchange->PrepareCtrl(id);
    if (hwnd != nullptr) control.SubclassWindow(hwnd);
}

// Both limits are allowed values. The check only reports; it does not restore a variable that a
// DDX call has already stored.
void DDV_MinMaxInt(CDataExchange* exchange, int value, int minimum, int maximum) {
    if (!exchange->m_bSaveAndValidate || exchange->failed()) return;
    if (value >= minimum && value <= maximum) return;
    tell(exchange,
         "Enter a number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + ".");
}

void DDV_MinMaxUInt(CDataExchange* exchange, UINT value, UINT minimum, UINT maximum) {
    if (!exchange->m_bSaveAndValidate || exchange->failed()) return;
    if (value >= minimum && value <= maximum) return;
    tell(exchange,
         "Enter a number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + ".");
}

void DDV_MinMaxDouble(CDataExchange* exchange, double value, double minimum, double maximum) {
    if (!exchange->m_bSaveAndValidate || exchange->failed()) return;
    // NaN fails both comparisons and is therefore reported as out of range.
    if (value >= minimum && value <= maximum) return;
    char text[96];
    // %g shows six significant digits, so a limit of 1234567 reads 1.23457e+06 in the message,
    // though the check uses the exact value.
    std::snprintf(text, sizeof text, "Enter a number from %g to %g.", minimum, maximum);
    tell(exchange, text);
}

void DDV_MaxChars(CDataExchange* exchange, const std::string& value, int count) {
    if (exchange->failed()) return;
    if (!exchange->m_bSaveAndValidate) {
        // On filling, the limit goes to the control used last, so this must directly follow that
        // control's DDX_Text.
        if (exchange->lastControl() != nullptr)
            SendMessageA(exchange->lastControl(), EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
        return;
    }
    if (codePoints(value) > count)
        tell(exchange, "Enter at most " + std::to_string(count) + " characters.");
}
