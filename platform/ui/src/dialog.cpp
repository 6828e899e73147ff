// Dialog windows: made from templates, their procedure and their item helpers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "classic_paint.h"
#include "dialog_state.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"
#include "platform/window/message_box.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

namespace {

// Builds dialog windows from templates and gives them their standard behaviour. Creation turns
// template units into pixels through the font's base units, makes a hidden window, attaches a
// DialogState, creates the controls and sends WM_INITDIALOG before the window is shown. Later
// messages pass through DefDlgProcA, which asks the dialog's own procedure first and then applies
// the defaults. EndDialog records the result in the shared state and hides the window, so whoever
// runs the loop must notice the mark. The item helpers find a control by id and talk to it with
// messages.
constexpr const char* kDialogClass = "#32770";

// The class procedure holds no behaviour of its own, so a default added to DefDlgProcA reaches
// each window of this class.
LRESULT dialogWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefDlgProcA(hwnd, message, wparam, lparam);
}

// Must run before a dialog is created. The control classes come first because a template names its
// controls by class, and they are created right after the dialog.
void ensureDialogClass() {
    ensureControlClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA window_class{};
        window_class.style = CS_DBLCLKS;
        // Room for the DWLP_ slots: DefDlgProcA writes and reads DWLP_MSGRESULT there.
        window_class.cbWndExtra = DLGWINDOWEXTRA;
        window_class.lpfnWndProc = dialogWindowProcedure;
        window_class.lpszClassName = kDialogClass;
        RegisterClassA(&window_class);
    });
}

// Converts template units to pixels: four horizontal units make one base_x and eight vertical
// units one base_y. With bases 6 and 13, x 10 gives 10 * 6 / 4 = 15 and y 10 gives 10 * 13 / 8 =
// 16, fractions dropped.
RECT pixels(LONG base_x, LONG base_y, std::int32_t x, std::int32_t y, std::int32_t width,
            std::int32_t height) {
    const auto scale = [](std::int32_t value, LONG base, int per) {
        // The product is formed in 64 bits, so a large coordinate cannot overflow before the
        // division.
        return static_cast<LONG>(static_cast<std::int64_t>(value) * base / per);
    };
    // The far edges are scaled, not the width and height, so neighbours that touch in the template
    // also touch in pixels. With base_x 6, x 1 and width 1 give left 1 and right 3, two pixels
    // wide, where scaling the width alone would give one.
    return RECT{scale(x, base_x, 4), scale(y, base_y, 8), scale(x + width, base_x, 4),
                scale(y + height, base_y, 8)};
}

// The template's own position is relative to its owner's client area; DS_CENTER centres it on
// the owner, or on the screen without one.
POINT placement(const DialogTemplate& dialog, HWND owner, const RECT& size) {
    // Expects `size` with the position in left and top but the width and height in right and
    // bottom, as CreateDialogIndirectParamA prepares it.
    RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner != nullptr) GetWindowRect(owner, &over);
    if (dialog.style & DS_CENTER) {
        // Half the spare space goes on each side: an owner from 100 to 500 and a dialog 200 wide
        // give 100 + (400 - 200) / 2 = 200. A dialog larger than its owner gets a negative share
        // and sticks out on both sides.
        return POINT{over.left + (over.right - over.left - size.right) / 2,
                     over.top + (over.bottom - over.top - size.bottom) / 2};
    }
    return POINT{over.left + size.left, over.top + size.top};
}

// The font a DS_SETFONT template names, at the screen's 96 pixels to the inch; null without one.
gdi::UniqueObject<HFONT> templateFont(const platform::DialogTemplate& dialog) {
    if ((dialog.style & DS_SETFONT) == 0 || dialog.font_face.empty() || dialog.font_size == 0)
        return {};
    LOGFONTA font{};
    // A negative height asks for the height of the characters, not of the whole line. Points
    // become pixels at 96 / 72, so 8 points give 10.67, rounded to -11.
    font.lfHeight = -static_cast<LONG>(std::lround(dialog.font_size * 96.0 / 72.0));
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // A long face name is cut one short of the field, so the zero left by the initialisation still
    // ends it.
    const std::size_t length = std::min(dialog.font_face.size(), sizeof font.lfFaceName - 1);
    std::memcpy(font.lfFaceName, dialog.font_face.data(), length);
    return gdi::UniqueObject<HFONT>(CreateFontIndirectA(&font));
}

}  // namespace

// Callers have to expect null: a dialog has no state until creation attaches it, and none once
// WM_NCDESTROY has detached it.
DialogState* dialogState(HWND dialog) { return stateOf<DialogState>(dialog); }

}  // namespace platform::ui

using namespace platform::ui;

// The order of the steps matters: the state must be attached before WM_INITDIALOG can reach the
// procedure, and the controls must exist by then because the procedure usually fills them. Returns
// null with nothing left behind when the dialog or one of its controls cannot be created.
HWND CreateDialogIndirectParamA(HINSTANCE instance, const platform::DialogTemplate* dialog,
                                HWND owner, DLGPROC procedure, LPARAM parameter) {
    if (dialog == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ensureDialogClass();
    LONG base_x = 0, base_y = 0;
    fontBaseUnits(dialog->font_face, dialog->font_size, &base_x, &base_y);
    const RECT frame = pixels(base_x, base_y, dialog->x, dialog->y, dialog->width, dialog->height);
    // From here right and bottom hold the width and height, not edges.
    const RECT size{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    // A child style counts only with an owner to be the parent; without one the dialog becomes a
    // popup.
    const bool child = (dialog->style & WS_CHILD) != 0 && owner != nullptr;
    const POINT at = child ? POINT{size.left, size.top} : placement(*dialog, owner, size);
    // WS_VISIBLE is held back in both cases, so the dialog appears once, after its procedure has
    // set it up.
    const DWORD style = child ? (dialog->style & ~WS_VISIBLE)
                              : (dialog->style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
    // No state is attached during this call, so the messages sent by creation get the defaults and
    // the dialog's procedure does not see them.
    HWND hwnd =
        CreateWindowExA(dialog->ex_style, kDialogClass, dialog->caption.c_str(), style, at.x, at.y,
                        size.right, size.bottom, owner, nullptr, instance, nullptr);
    if (hwnd == nullptr) return nullptr;
    auto state = std::make_unique<DialogState>();
    state->procedure = procedure;
    state->base_x = base_x;
    state->base_y = base_y;
    state->template_font = templateFont(*dialog);
    // A borrowed handle: template_font owns the font and keeps it alive as long as the dialog's
    // state.
    state->font = state->template_font.get();
    // Copied out now because the move below leaves `state` empty.
    const HFONT font = state->font;
    attachState(hwnd, std::move(state));

    HWND first_tab = nullptr;
    for (const auto& item : dialog->controls) {
        const RECT r = pixels(base_x, base_y, item.x, item.y, item.width, item.height);
        HWND control = CreateWindowExA(
            item.ex_style, item.class_name.c_str(), item.text.c_str(), item.style | WS_CHILD,
            r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd,
            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), instance, nullptr);
        if (control == nullptr) {
            // Saved because destroying the half-built dialog may itself change the last error, and
            // the caller needs the reason the control failed.
            const DWORD error = GetLastError();
            DestroyWindow(hwnd);
            SetLastError(error);
            return nullptr;
        }
        if (font != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // The first enabled tab stop in template order is offered to the procedure and takes the
        // focus later if the procedure agrees.
        if (first_tab == nullptr && (item.style & WS_TABSTOP) && !(item.style & WS_DISABLED))
            first_tab = control;
    }
    // A dialog without a procedure answers TRUE here by default, so its first tab stop gets the
    // focus.
    const LRESULT set_focus =
        SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first_tab), parameter);
    if (!IsWindow(hwnd)) return nullptr;  // the procedure destroyed it
    if (dialog->style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // A procedure that placed the focus itself returns FALSE, and its choice is then left alone.
    if (set_focus && first_tab != nullptr) {
        SetFocus(first_tab);
        // Controls that hold editable text start with all of it selected, so typing replaces it.
        if (SendMessageA(first_tab, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessageA(first_tab, EM_SETSEL, 0, -1);
    }
    return hwnd;
}

HWND CreateDialogParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure,
                        LPARAM parameter) {
    // The name is taken as a number in the pointer and is not read as text, so a caller must pass
    // an id made by MAKEINTRESOURCE.
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
    const auto data = platform::bundleData(instance);
    const auto found = data ? data->dialogs.find(id) : decltype(data->dialogs.end()){};
    // The test of `data` has to come first: without data, `found` is an empty iterator that must
    // not be compared.
    if (!data || found == data->dialogs.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return CreateDialogIndirectParamA(instance, &found->second, owner, procedure, parameter);
}

// Gives the dialog's procedure the first look at each message, then falls back to the defaults in
// the switch. The state may be null during creation and after destruction, so each case that uses
// it checks first.
LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    DialogState* state = dialogState(hwnd);
    if (message == WM_NCDESTROY) {
        // The procedure hears of the end while the state still exists; after the detach its data
        // and font are gone.
        if (state && state->procedure) state->procedure(hwnd, message, wparam, lparam);
        detachState(hwnd);
        return 0;
    }
    if (state != nullptr && state->procedure != nullptr) {
        // Cleared before the call so that a procedure which handles the message without setting a
        // result answers 0, not what an earlier message left behind.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        const INT_PTR handled = state->procedure(hwnd, message, wparam, lparam);
        state = dialogState(hwnd);  // the procedure may have destroyed the dialog
        // These messages answer with the procedure's own result, as the system defines them.
        const bool direct = message == WM_INITDIALOG || (message >= 0x0132 && message <= 0x0138) ||
                            message == 0x002E || message == 0x002F || message == 0x0037 ||
                            message == 0x0039;
        // Returned even when zero: a FALSE from the procedure for WM_INITDIALOG must not turn into
        // the default TRUE below.
        if (direct) return handled;
        // For other messages the return value only says whether the message was handled; the real
        // answer is what the procedure stored in DWLP_MSGRESULT.
        if (handled) return state ? GetWindowLongPtrA(hwnd, DWLP_MSGRESULT) : 0;
        // The dialog is gone, so the defaults must not touch its window.
        if (state == nullptr) return 0;
    }
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_SETFONT:
        case WM_GETFONT:
            return state != nullptr ? fontMessage(hwnd, *state, message, wparam, lparam) : 0;
        case WM_CLOSE:
            // Closing is treated as a click on Cancel, so one handler serves both. The command is
            // sent even without a Cancel button, and then carries a null control handle.
            SendMessageA(hwnd, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
            return 0;
        case WM_COMMAND:
            // Without a procedure of its own, OK and Cancel end the dialog.
            if (state && state->procedure == nullptr &&
                (LOWORD(static_cast<DWORD>(wparam)) == IDOK ||
                 LOWORD(static_cast<DWORD>(wparam)) == IDCANCEL))
                EndDialog(hwnd, LOWORD(static_cast<DWORD>(wparam)));
            return 0;
        case WM_SETFOCUS: {
            // A dialog given the focus passes it to its first control that takes it.
            const HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
            if (first != nullptr) {
                SetFocus(first);
                if (SendMessageA(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                    SendMessageA(first, EM_SETSEL, 0, -1);
            }
            return 0;
        }
        case WM_PAINT: {
            // Nothing of its own to draw: the paint cycle erases the background.
            PAINTSTRUCT paint{};
            // The pair is needed even with nothing to draw: it validates the window, and without
            // that WM_PAINT would keep coming.
            if (BeginPaint(hwnd, &paint) != nullptr) EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            // The dialog's background is what its colour message answers, as for its controls.
            const auto dc = reinterpret_cast<HDC>(wparam);
            if (dc == nullptr) return 0;
            // The question goes through the window's own procedure, so a dialog that answers
            // WM_CTLCOLORDLG with a brush also sets its background.
            auto brush = reinterpret_cast<HBRUSH>(
                SendMessageA(hwnd, WM_CTLCOLORDLG, wparam, reinterpret_cast<LPARAM>(hwnd)));
            if (brush == nullptr) brush = defaultColours(WM_CTLCOLORDLG, dc);
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRect(dc, &client, brush);
            return 1;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<LRESULT>(
                defaultColours(message, reinterpret_cast<HDC>(wparam)));
        case DM_GETDEFID:
            // The low word is the button's id and the high word the mark that there is one. A
            // default_id of 0 is reported as IDOK.
            return state ? MAKELONG(state->default_id ? state->default_id : IDOK, DC_HASDEFID) : 0;
        case DM_SETDEFID:
            if (state) state->default_id = static_cast<WORD>(wparam);
            return TRUE;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

// Does not destroy the window: it records the result, hides the dialog and leaves the rest to the
// loop that runs it. A modeless dialog therefore still exists afterwards and must be destroyed by
// its owner.
BOOL EndDialog(HWND hwnd, INT_PTR result) {
    DialogState* state = dialogState(hwnd);
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Mark and result are stored before the window is hidden and the loop woken, so whatever runs
    // next finds both in place.
    state->ended = true;
    state->result = result;
    ShowWindow(hwnd, SW_HIDE);
    PostMessageA(hwnd, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

// Converts in place with the base units kept from creation, so the result matches how the dialog's
// own controls were laid out.
BOOL MapDialogRect(HWND hwnd, RECT* rect) {
    DialogState* state = dialogState(hwnd);
    if (state == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = pixels(state->base_x, state->base_y, rect->left, rect->top, rect->right - rect->left,
                   rect->bottom - rect->top);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    LONG x = 0, y = 0;
    fontBaseUnits("", 0, &x, &y);
    // The horizontal unit is in the low word and the vertical one in the high word.
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// A missing control gives 0, which a caller cannot tell from a control that answered 0.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageA(control, message, wparam, lparam) : 0;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* text, int capacity) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
        // A missing control still leaves the caller a terminated, empty string.
        if (text != nullptr && capacity > 0) *text = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, text, capacity));
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
    const HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextA(control, text) : FALSE;
}

// The whole text apart from spaces at its ends must be a number: " 42 " gives 42, while "42a", an
// empty text or a value out of range gives 0. As 0 is also a valid value, `translated` is what
// tells failure from success.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
    if (translated) *translated = FALSE;
    char text[64] = {};
    if (GetDlgItemTextA(dialog, id, text, sizeof text) == 0) return 0;
    const char* begin = text;
    while (*begin == ' ') ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ') --end;
    if (is_signed) {
        std::int32_t value = 0;
        // A minus sign is accepted here only; "-5" comes back as the unsigned form of -5, so the
        // caller has to cast it to int.
        const auto result = std::from_chars(begin, end, value);
        if (result.ec != std::errc{} || result.ptr != end) return 0;
        if (translated) *translated = TRUE;
        return static_cast<UINT>(value);
    }
    std::uint32_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc{} || result.ptr != end) return 0;
    if (translated) *translated = TRUE;
    return value;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    char text[16];
    if (is_signed)
        std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

// The return value tells whether the control exists, not whether it accepted the state.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing button reads as unchecked.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

// Visits the dialog's direct children and sets those whose id lies from `first` to `last`, both
// included. With 10, 12 and 11, button 11 is checked and 10 and 12 are cleared; a `check` outside
// the range clears them all. Returns FALSE when no child falls in the range.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    bool any = false;
    for (HWND control = GetWindow(dialog, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(control);
        if (id < first || id > last) continue;
        SendMessageA(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
        any = true;
    }
    return any ? TRUE : FALSE;
}
