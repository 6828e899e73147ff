// Property sheets: pages made on first activation, OK and Apply in page order, Cancel.
#include "platform/ui/property_sheet.h"

#include <algorithm>
#include <vector>

#include "dialog_state.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/tab_control.h"
#include "platform/window/message_box.h"

namespace platform::ui {

namespace {

// Runs a modal property sheet: a dialog built in memory from a tab control, the buttons and one
// child dialog per page. PropertySheetA checks the header, turns each page's template into a
// hidden child layout, sizes the frame for the largest page, adds the tabs and activates the start
// page before it enters the modal loop. From then on sheetProcedure works on the shared Sheet: tab
// clicks and PSM_SETCURSEL go to activate, OK and Apply to applyAll, Cancel to cancel. A page has
// a window only after its first activation, and apply and cancel pass over pages without one.
constexpr UINT kMaxPages = 100;
constexpr int kTabControlId = 0x3020;
constexpr std::int32_t kTabRow = 14;  // the tabs' height above the pages, in dialog units

struct Page {
    PROPSHEETPAGEA record{};
    DialogTemplate layout;  // the page's template made a child of the sheet
    HWND hwnd = nullptr;    // null until first shown
};

struct Sheet {
    // Filled before the frame is made and not resized afterwards: each page's dialog procedure is
    // handed the address of its record in here, and growing the vector would move it.
    std::vector<Page> pages;
    // Stays -1 until the first activation succeeds, so that activation has no page to ask for
    // leave.
    int current = -1;
    bool apply_button = true;
    PFNPROPSHEETCALLBACK callback = nullptr;
};

// Sends a page notification and answers the page's result (its DWLP_MSGRESULT).
LRESULT notifyPage(HWND sheet, const Page& page, UINT code, LPARAM value) {
    // The notice can live on the stack because SendMessageA returns only after the page has
    // handled it.
    PSHNOTIFY notice{{sheet, 0, code}, value};
    return SendMessageA(page.hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
}

// Null until WM_INITDIALOG has stored the pointer; the Sheet it leads to is a local of
// PropertySheetA.
Sheet* sheetOf(HWND hwnd) { return reinterpret_cast<Sheet*>(GetWindowLongPtrA(hwnd, DWLP_USER)); }

// Makes page `index` the current one and answers whether it is. An index outside the pages is
// refused, and the page already current is accepted with no notifications.
bool activate(HWND hwnd, Sheet& sheet, int index) {
    if (index < 0 || index >= static_cast<int>(sheet.pages.size())) return false;
    if (index == sheet.current) return true;
    if (sheet.current >= 0) {
        Page& leaving = sheet.pages[static_cast<std::size_t>(sheet.current)];
        // A page whose data is not valid keeps the sheet on it.
        if (notifyPage(hwnd, leaving, PSN_KILLACTIVE, 0) != FALSE) return false;
        ShowWindow(leaving.hwnd, SW_HIDE);
    }
    Page& page = sheet.pages[static_cast<std::size_t>(index)];
    if (page.hwnd == nullptr) {
        // The layout has no WS_VISIBLE, so the page stays hidden while its WM_INITDIALOG runs, and
        // sheet.current still names the old page then.
        page.hwnd = CreateDialogIndirectParamA(page.record.hInstance, &page.layout, hwnd,
                                               page.record.pfnDlgProc,
                                               reinterpret_cast<LPARAM>(&page.record));
        if (page.hwnd == nullptr) return false;
        // Above the tabs, which were made first.
        SetWindowPos(page.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Set before PSN_SETACTIVE, so a page that asks for PSM_GETCURRENTPAGEHWND in that handler
    // gets itself.
    sheet.current = index;
    // Brings the tabs in line when the change did not start from a click on them. TCM_SETCURSEL
    // sends no TCN_SELCHANGE, so this does not lead back into activate.
    SendDlgItemMessageA(hwnd, kTabControlId, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowWindow(page.hwnd, SW_SHOWNA);
    notifyPage(hwnd, page, PSN_SETACTIVE, 0);
    return true;
}

// Asks every page made so far to apply; false when one refused (the sheet then shows it).
bool applyAll(HWND hwnd, Sheet& sheet, bool closing) {
    // The current page must pass its own check before any page is told to save; a nonzero answer
    // stops here with nothing applied.
    if (sheet.current >= 0 &&
        notifyPage(hwnd, sheet.pages[static_cast<std::size_t>(sheet.current)], PSN_KILLACTIVE, 0))
        return false;
    for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
        const Page& page = sheet.pages[i];
        if (page.hwnd == nullptr) continue;
        // Pages that accepted earlier in the loop keep what they applied when a later one refuses;
        // nothing here takes it back.
        const LRESULT answer = notifyPage(hwnd, page, PSN_APPLY, closing ? TRUE : FALSE);
        // When the refusing page is not the current one, activate sends the current page another
        // PSN_KILLACTIVE. PSNRET_INVALID_NOCHANGEPAGE stops the apply without switching pages.
        if (answer == PSNRET_INVALID) activate(hwnd, sheet, static_cast<int>(i));
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    EnableWindow(GetDlgItem(hwnd, ID_APPLY_NOW), FALSE);
    return true;
}

// Cancel cannot be refused: the answers to PSN_RESET are not looked at. The pages hear it before
// EndDialog closes the sheet.
void cancel(HWND hwnd, Sheet& sheet) {
    for (const Page& page : sheet.pages)
        if (page.hwnd != nullptr) notifyPage(hwnd, page, PSN_RESET, 0);
    EndDialog(hwnd, 0);
}

INT_PTR sheetProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lparam);
        const Sheet* sheet = sheetOf(hwnd);
        // Runs inside CreateDialogIndirectParamA, when the tab control has no items and no page
        // window exists yet.
        if (sheet->callback != nullptr) sheet->callback(hwnd, PSCB_INITIALIZED, 0);
        return FALSE;  // the first page takes the focus
    }
    Sheet* sheet = sheetOf(hwnd);
    if (sheet == nullptr) return FALSE;
    LRESULT answer = 0;
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(static_cast<DWORD>(wparam))) {
                case IDOK:
                    if (applyAll(hwnd, *sheet, true)) EndDialog(hwnd, 1);
                    return TRUE;
                case IDCANCEL:
                    cancel(hwnd, *sheet);
                    return TRUE;
                case ID_APPLY_NOW:
                    applyAll(hwnd, *sheet, false);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_NOTIFY: {
            // The tabs: a person's choice of a page goes through the page being left.
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header == nullptr || header->idFrom != kTabControlId) return FALSE;
            if (header->code == TCN_SELCHANGE) {
                const auto chosen =
                    static_cast<int>(SendDlgItemMessageA(hwnd, kTabControlId, TCM_GETCURSEL, 0, 0));
                // The tab control has already moved its selection when TCN_SELCHANGE arrives, so a
                // refusal must set it back to the page still current.
                if (!activate(hwnd, *sheet, chosen))
                    SendDlgItemMessageA(hwnd, kTabControlId, TCM_SETCURSEL,
                                        static_cast<WPARAM>(sheet->current), 0);
            }
            answer = 0;
            break;
        }
        case PSM_SETCURSEL:
            answer = activate(hwnd, *sheet, static_cast<int>(wparam)) ? TRUE : FALSE;
            break;
        case PSM_CHANGED:
            EnableWindow(GetDlgItem(hwnd, ID_APPLY_NOW), TRUE);
            break;
        case PSM_UNCHANGED:
            break;
        case PSM_GETCURRENTPAGEHWND:
            answer = sheet->current < 0
                         ? 0
                         : reinterpret_cast<LRESULT>(
                               sheet->pages[static_cast<std::size_t>(sheet->current)].hwnd);
            break;
        case PSM_PRESSBUTTON: {
            const int id = wparam == PSBTN_OK         ? IDOK
                           : wparam == PSBTN_APPLYNOW ? ID_APPLY_NOW
                           : wparam == PSBTN_CANCEL   ? IDCANCEL
                                                      : 0;
            // Posted rather than sent, so a page may press a button from its own handler and the
            // sheet acts on it later, from the message loop.
            if (id != 0) PostMessageA(hwnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
            break;
        }
        default:
            return FALSE;
    }
    // A dialog procedure's return value only says that the message was handled; the sender gets
    // its result through DWLP_MSGRESULT.
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, answer);
    return TRUE;
}

DialogItemTemplate button(int id, const char* text, std::int32_t x, std::int32_t y, DWORD style) {
    DialogItemTemplate item;
    item.id = static_cast<std::uint32_t>(id);
    item.class_name = "Button";
    item.text = text;
    item.style = style | WS_VISIBLE | WS_TABSTOP;
    item.x = x;
    item.y = y;
    item.width = 50;
    item.height = 14;
    return item;
}

}  // namespace

}  // namespace platform::ui

using namespace platform::ui;

INT_PTR PropertySheetA(const PROPSHEETHEADERA* header) {
    // Zero pages must be refused here, because the frame takes its font from the first page.
    if (header == nullptr || header->dwSize != sizeof(PROPSHEETHEADERA) || header->nPages == 0 ||
        header->nPages > kMaxPages || header->ppsp == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    Sheet sheet;
    sheet.apply_button = (header->dwFlags & PSH_NOAPPLYNOW) == 0;
    if (header->dwFlags & PSH_USECALLBACK) sheet.callback = header->pfnCallback;
    std::int32_t width = 0, height = 0;
    for (UINT i = 0; i < header->nPages; ++i) {
        const PROPSHEETPAGEA& record = header->ppsp[i];
        if (record.dwSize != sizeof(PROPSHEETPAGEA)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        Page page;
        page.record = record;
        if (record.dwFlags & PSP_DLGINDIRECT) {
            if (record.pResource == nullptr) return -1;
            page.layout = *record.pResource;
        } else {
            const auto data = platform::bundleData(record.hInstance);
            const auto id =
                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.pszTemplate));
            if (!data || data->dialogs.count(id) == 0) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return -1;
            }
            page.layout = data->dialogs.at(id);
        }
        // WS_CHILD lets the page live inside the sheet, and without WS_VISIBLE it stays hidden
        // until activate shows it.
        page.layout.style = (page.layout.style & ~(WS_POPUP | WS_VISIBLE)) | WS_CHILD;
        page.layout.x = 7;
        page.layout.y = 7 + kTabRow;
        width = std::max(width, page.layout.width);
        height = std::max(height, page.layout.height);
        sheet.pages.push_back(std::move(page));
    }
    // The sheet: the largest page with a margin, and the buttons below it.
    platform::DialogTemplate frame;
    frame.caption = header->pszCaption ? header->pszCaption : "";
    // The sheet shows its buttons in the pages' font, when they name one.
    frame.style = WS_POPUP | DS_MODALFRAME | DS_CENTER | 0x00C00000u /* WS_CAPTION */ |
                  (sheet.pages.front().layout.style & DS_SETFONT);
    frame.font_face = sheet.pages.front().layout.font_face;
    frame.font_size = sheet.pages.front().layout.font_size;
    frame.width = width + 14;
    // For a largest page of 200 by 100 the frame is 214 by 149 and the button row starts at 128.
    // Apply then stands at x 157, Cancel at 103 and OK at 49; without Apply, Cancel takes 157 and
    // OK 103. The step of 54 is a button's width of 50 and a gap of 4.
    frame.height = height + 14 + 21 + kTabRow;
    const std::int32_t row = height + 14 + kTabRow;
    std::int32_t right = frame.width - 7 - 50;
    if (sheet.apply_button) {
        frame.controls.push_back(
            button(ID_APPLY_NOW, "&Apply", right, row, BS_PUSHBUTTON | WS_DISABLED));
        right -= 54;
    }
    // Inserting at the front gives the order tabs, OK, Cancel, Apply, which is also the order in
    // which the Tab key visits them.
    frame.controls.insert(frame.controls.begin(),
                          button(IDCANCEL, "Cancel", right, row, BS_PUSHBUTTON));
    frame.controls.insert(frame.controls.begin(),
                          button(IDOK, "OK", right - 54, row, BS_DEFPUSHBUTTON));

    platform::DialogItemTemplate tabs;
    tabs.id = kTabControlId;
    tabs.class_name = WC_TABCONTROLA;
    tabs.style = WS_VISIBLE | WS_TABSTOP;
    tabs.x = 4;
    tabs.y = 4;
    // Leaves 3 units around the page area: for 200 by 100 the tabs span 4 to 210 and 4 to 124, the
    // pages 7 to 207 and 21 to 121.
    tabs.width = width + 6;
    tabs.height = height + kTabRow + 6;
    frame.controls.insert(frame.controls.begin(), tabs);
    HWND hwnd = CreateDialogIndirectParamA(header->hInstance, &frame, header->hwndParent,
                                           sheetProcedure, reinterpret_cast<LPARAM>(&sheet));
    if (hwnd == nullptr) return -1;
    for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
        const Page& page = sheet.pages[i];
        const std::string title = page.record.pszTitle ? page.record.pszTitle : page.layout.caption;
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(title.c_str());
        // Tab i stands for page i, which lets sheetProcedure use the tab selection directly as a
        // page index.
        SendDlgItemMessageA(hwnd, kTabControlId, TCM_INSERTITEMA, i,
                            reinterpret_cast<LPARAM>(&item));
    }
    const UINT start = header->nStartPage < header->nPages ? header->nStartPage : 0;
    if (!activate(hwnd, sheet, static_cast<int>(start))) {
        DestroyWindow(hwnd);
        return -1;
    }
    // The modal loop has to finish inside this function, since the window holds a pointer to the
    // local `sheet`.
    return runModalDialog(hwnd, header->hwndParent);
}
