// The Print sheet: its pages per application, the relabelled buttons, the preview pane and the
// print-to-file prompt.
#include "ui/print_main_dialog.h"

#include <algorithm>
#include <string>

#include "engine/module_state.h"
#include "engine/texts.h"
#include "platform/base/text.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/file_dialog.h"
#include "platform/window/system_metrics.h"
#include "settings/print_settings.h"
#include "settings/utilities.h"
#include "ui/plug_in_routing.h"
#include "ui/print_advanced_page.h"
#include "ui/print_dialog_runners.h"
#include "ui/print_layout_page.h"
#include "ui/print_main_page.h"
#include "ui/title_bar_button_plug_in.h"

namespace pressroom {

IMPLEMENT_DYNAMIC(CPrintMainDialog, CPrintPropertySheet)

namespace {

constexpr std::uint32_t kTextExtraButton = 1605;
constexpr std::uint32_t kTextPrintButton = 1606;
constexpr std::uint32_t kTextApplyButton = 1607;
constexpr std::uint32_t kTextPreviewTip = 1625;
constexpr std::uint32_t kTextPreviewOpen = 1800;   // the pane is closed: the button opens it
constexpr std::uint32_t kTextPreviewClose = 1801;  // the pane is open: the button closes it
constexpr std::uint32_t kTextFileFilter = 30033;
constexpr std::uint32_t kTextFileExtension = 30034;
constexpr std::uint32_t kTextUntitled = 30035;
constexpr std::uint32_t kTextFileTitle = 30036;
constexpr UINT kPreviewWakeNotification = 0x400;
constexpr UINT kPreviewWakeControl = 1111;
constexpr std::size_t kMaxPathChars = 259;
constexpr int kTabControlId = 0x3020;
constexpr DWORD kContextHelpStyle = 0x00000400;  // the title bar's help button

BOOL g_preview_was_open = FALSE;

DWORD appCode(const char code[4]) {
    return static_cast<DWORD>(static_cast<unsigned char>(code[0])) |
           static_cast<DWORD>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(code[2])) << 16;
}

RECT windowRect(CWnd* window) {
    RECT r{};
    if (window != nullptr) window->GetWindowRect(&r);
    return r;
}

}  // namespace

PrintSheetPages PrintSheetPagesFor(DWORD code) {
    struct Row {
        const char* code;
        PrintSheetPages pages;
    };
    static const Row rows[] = {
        {"SR9", {1, 138, 139, 141}},     {"KV9", {1, 30064, 30084, 30066}},
        {"TB9", {1, 30065, 0, 30067}},   {"GW9", {2, 30063, 0, 0}},
        {"AB9", {1, 30096, 140, 30092}}, {"AC9", {6, 30062, 140, 30094}},
        {"AD9", {1, 30095, 140, 30100}}, {"AE9", {1, 30097, 140, 30094}},
    };
    for (const Row& row : rows)
        if (appCode(row.code) == (code & 0xFFFFFF)) return row.pages;
    return PrintSheetPages{0, 0, 0, 0};
}

std::string DefaultOutputFileName(const std::string& documentFileName, const std::string& extension,
                                  const std::string& untitled) {
    std::string name = untitled;
    if (!documentFileName.empty())
        name = documentFileName.substr(0, documentFileName.find('.')) + "." + extension;
    if (name.size() > kMaxPathChars) name.resize(platform::utf8PrefixLength(name, kMaxPathChars));
    return name;
}

void CPrintDlgPreviewFrame::Create(CWnd* window, const RECT& outer) {
    const int inset = 2 + GetSystemMetrics(SM_CYHSCROLL);
    Init(window, outer,
         RECT{outer.left + inset, outer.top + inset, outer.right - inset, outer.bottom - inset});
}

BOOL CPrintMainDialog::WasPreviewOpen() { return g_preview_was_open; }
void CPrintMainDialog::SetPreviewWasOpen(BOOL open) { g_preview_was_open = open; }

CPrintMainDialog::CPrintMainDialog(const char* caption, CPrintUIInterface* ui, DWORD appCode,
                                   const PropertyPageArray* extraPages, CWnd* parent,
                                   UINT firstPage)
    : CPrintPropertySheet(caption, ui, extraPages, parent, firstPage),
      m_app_code(appCode),
      m_preview(std::make_unique<CPrintDlgPreviewDataSrc>(ui)) {
    m_accelerators = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(kPrintAcceleratorsId));
    buildPages();
    if (ui != nullptr) ui->SetRangeTextEdited(0);
}

CPrintMainDialog::~CPrintMainDialog() {
    if (m_preview) m_preview->SetActiveFrame(nullptr);
    m_frame.reset();
    delete m_main_page;
    delete m_layout_page;
    delete m_advanced_page;
    m_preview.reset();
    if (GetUIInterface() != nullptr) GetUIInterface()->SetRangeTextEdited(0);
}

void CPrintMainDialog::buildPages() {
    const PrintSheetPages pages = PrintSheetPagesFor(m_app_code);
    if (pages.mainTemplate != 0) {
        m_main_page = new CPrintMainPage(this, GetUIInterface(), m_preview.get(),
                                         pages.defaultRange, pages.mainTemplate);
        AddPage(m_main_page);
    }
    if (pages.layoutTemplate != 0) {
        m_layout_page =
            new CPrintLayoutPage(this, m_preview.get(), pages.layoutTemplate, GetUIInterface());
        AddPage(m_layout_page);
    }
    if (pages.advancedTemplate != 0) {
        m_advanced_page = new CPrintAdvancedPage(this, GetUIInterface(), pages.advancedTemplate);
        AddPage(m_advanced_page);
    }
}

void CPrintMainDialog::LoadPages(int mask) {
    CPrintPropertyPage* const pages[3] = {m_main_page, m_layout_page, m_advanced_page};
    for (int i = 0; i < 3; ++i)
        if ((mask == kAllPages || mask == i) && pages[i] != nullptr &&
            pages[i]->GetSafeHwnd() != nullptr)
            pages[i]->SendMessage(WM_PRINT_LOAD);
}

void CPrintMainDialog::SavePages(int mask) {
    CPrintPropertyPage* const pages[3] = {m_main_page, m_layout_page, m_advanced_page};
    for (int i = 0; i < 3; ++i)
        if ((mask == kAllPages || mask == i) && pages[i] != nullptr &&
            pages[i]->GetSafeHwnd() != nullptr && pages[i]->IsLoaded())
            pages[i]->SendMessage(WM_PRINT_STORE);
}

void CPrintMainDialog::UpdatePrintButton() {
    CWnd* print = GetDlgItem(IDOK);
    CPrintUIInterface* ui = GetUIInterface();
    if (print == nullptr || ui == nullptr) return;
    const CPrintSettings* settings = ui->GetDocumentSettings();
    const bool file_ok = m_advanced_page == nullptr || !m_advanced_page->IsPrintToFile() ||
                         (settings != nullptr && FileExists(settings->GetOutputText5().c_str()));
    const bool printer_ok =
        ui->IsPrinterAccessible() ||
        (ui->IsPrinterReady() && settings != nullptr && settings->GetOptionA20());
    print->EnableWindow(file_ok && printer_ok ? TRUE : FALSE);
}

void CPrintMainDialog::OnSettingsChanged() { UpdatePrintButton(); }

BOOL CPrintMainDialog::OnInitDialog() {
    CPrintPropertySheet::OnInitDialog();
    setUpButtons();
    CPrintUIInterface* ui = GetUIInterface();
    if (CPrintSettings* settings = ui ? ui->GetDocumentSettings() : nullptr)
        settings->SetOutputOption100000(0);
    if (m_layout_page != nullptr) SetActivePage(m_layout_page);
    if (m_advanced_page != nullptr) {
        SetActivePage(m_advanced_page);
        CPrintSettings* settings = ui ? ui->GetDocumentSettings() : nullptr;
        if (ui != nullptr && ui->GetDocumentPrintFileMode() != 0) {
            if (settings != nullptr) settings->SetOutputValue(1);
            m_advanced_page->SetPrintToFile();
        } else {
            if (settings != nullptr) settings->SetOutputValue(0);
            if (m_main_page != nullptr) SetActivePage(m_main_page);
        }
        m_advanced_page->SendMessage(WM_PRINT_LOAD);
    } else if (m_main_page != nullptr) {
        SetActivePage(m_main_page);
    }
    m_tips.Create(this, TTS_ALWAYSTIP);
    updatePreviewTip();
    if (g_preview_was_open) OpenPreview();
    return TRUE;
}

void CPrintMainDialog::setUpButtons() {
    CWnd* cancel = GetDlgItem(IDCANCEL);
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* apply = GetDlgItem(kApplyButtonId);
    if (cancel == nullptr || ok == nullptr || apply == nullptr) return;
    RECT ok_rect = windowRect(ok);
    RECT cancel_rect = windowRect(cancel);
    ScreenToClient(&ok_rect);
    ScreenToClient(&cancel_rect);
    ok->SetWindowText(loadText(kTextPrintButton));
    ok->MoveWindow(cancel_rect);
    apply->SetWindowText(loadText(kTextApplyButton));
    cancel->ShowWindow(SW_HIDE);
    ModifyStyleEx(0, kContextHelpStyle);
    CWnd* before = ok;
    // The buttons made here show their text in OK's font, as the sheet's own buttons do.
    const auto ok_font = static_cast<WPARAM>(ok->SendMessage(WM_GETFONT));
    if ((m_app_code & 0xFFFFFF) == appCode("KV9")) {
        m_extra_button.Create("Button", loadText(kTextExtraButton).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, ok_rect, this,
                              kExtraButtonId);
        m_extra_button.SendMessage(WM_SETFONT, ok_font, FALSE);
        m_extra_button.EnableWindow(GetUIInterface()->GetPreviewCallback() != nullptr);
        placeBefore(m_extra_button, *ok);
        before = &m_extra_button;
    }
    RECT client{};
    GetClientRect(&client);
    const LONG margin = client.bottom - cancel_rect.bottom;
    const LONG height = cancel_rect.bottom - cancel_rect.top;
    const RECT preview{margin, cancel_rect.top, margin + 2 * height, cancel_rect.bottom};
    m_preview_button.Create(
        "Button", loadText(g_preview_was_open ? kTextPreviewClose : kTextPreviewOpen).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, preview, this, kPreviewButtonId);
    m_preview_button.SendMessage(WM_SETFONT, ok_font, FALSE);
    placeBefore(m_preview_button, *before);
}

void CPrintMainDialog::placeBefore(CWnd& button, const CWnd& next) {
    // The window order is the tab order: the button goes right behind the one before `next`.
    const HWND previous = ::GetWindow(next.GetSafeHwnd(), GW_HWNDPREV);
    if (previous == button.GetSafeHwnd()) return;
    ::SetWindowPos(button.GetSafeHwnd(), previous != nullptr ? previous : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CPrintMainDialog::updatePreviewTip() {
    if (m_tips.GetSafeHwnd() == nullptr || m_preview_button.GetSafeHwnd() == nullptr) return;
    RECT r{};
    m_preview_button.GetClientRect(&r);
    if (!m_tip_added) {
        m_tips.AddTool(&m_preview_button, loadText(kTextPreviewTip).c_str(), &r);
        m_tip_added = TRUE;
    } else {
        m_tips.UpdateTipText(loadText(kTextPreviewTip).c_str(), &m_preview_button);
    }
}

void CPrintMainDialog::OpenPreview() {
    if (m_frame != nullptr || GetSafeHwnd() == nullptr) return;
    RECT sheet = windowRect(this);
    const LONG extra = (sheet.right - sheet.left) * 6 / 10;
    RECT tabs = windowRect(GetDlgItem(kTabControlId));
    const RECT ok = windowRect(GetDlgItem(IDOK));
    RECT pane{sheet.right, tabs.top, tabs.right + extra, ok.bottom};
    ScreenToClient(&pane);
    RECT grown{sheet.left, sheet.top, sheet.right + extra, sheet.bottom};
    const LONG screen = GetSystemMetrics(SM_CXFULLSCREEN);
    if (grown.right >= screen) {
        const LONG shift = std::min(grown.right - screen, grown.left);
        grown.left -= shift;
        grown.right -= shift;
    }
    m_frame = std::make_unique<CPrintDlgPreviewFrame>(m_preview.get());
    m_frame->Create(this, pane);
    MoveWindow(grown, TRUE);
    m_preview->SetActiveFrame(m_frame.get());
    m_preview->Refresh();
    m_preview_button.SetWindowText(loadText(kTextPreviewClose));
    updatePreviewTip();
}

void CPrintMainDialog::ClosePreview() {
    if (m_frame == nullptr) return;
    m_preview->SetActiveFrame(nullptr);
    RECT outer = m_frame->GetInnerRect();
    const int inset = 2 + GetSystemMetrics(SM_CYHSCROLL);
    POINT left{outer.left - inset, outer.top};
    ClientToScreen(&left);
    RECT sheet = windowRect(this);
    sheet.right = left.x;
    m_frame.reset();
    MoveWindow(sheet, TRUE);
    m_preview_button.SetWindowText(loadText(kTextPreviewOpen));
    updatePreviewTip();
}

bool CPrintMainDialog::askOutputFile() {
    CPrintUIInterface* ui = GetUIInterface();
    const CPrintSettings* settings = ui->GetDocumentSettings();
    const bool to_file = m_main_page->GetSafeHwnd() != nullptr
                             ? m_main_page->IsPrintToFileChecked() != 0
                             : settings != nullptr && settings->GetOptionA20() != 0;
    if (!to_file) return true;
    const std::string extension = loadText(kTextFileExtension);
    std::string filter = loadText(kTextFileFilter);
    std::replace(filter.begin(), filter.end(), '|', '\0');
    filter.push_back('\0');
    std::string name =
        DefaultOutputFileName(ui->GetDocumentFileName(), extension, loadText(kTextUntitled));
    std::string buffer(kMaxPathChars + 1, '\0');
    std::copy(name.begin(), name.end(), buffer.begin());
    const std::string title = loadText(kTextFileTitle);
    const std::string folder = ui->GetDocumentFolder();
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetSafeHwnd();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&dialog)) return false;
    ui->SetPrintToFilePath(buffer.c_str());
    return true;
}

void CPrintMainDialog::onPrint() {
    if (m_main_page != nullptr && m_main_page->GetSafeHwnd() != nullptr &&
        !m_main_page->ValidateRangeText())
        return;
    if (m_main_page != nullptr && !askOutputFile()) return;
    m_restore_settings = FALSE;
    // The sheet's own OK: the active page stores its controls as it is left, every page applies.
    // The pages' apply notices arrive after the sheet has ended with OK: they must not turn it
    // into a cancel.
    m_ending = TRUE;
    DefWindowProc(WM_COMMAND, IDOK, 0);
}

void CPrintMainDialog::onExtraButton() {
    IUnknown* object = GetUIInterface()->GetPreviewCallback();
    if (object == nullptr || m_main_page == nullptr || !m_main_page->ValidateRangeText()) return;
    SavePages(kAllPages);
    // The application sets any object; only one that is a preview callback is called.
    platform::com::ComPtr<IPrintPreviewCallback> callback;
    if (SUCCEEDED(object->QueryInterface(IID_IPrintPreviewCallback, callback.putVoid())) &&
        callback)
        callback->ShowPreview();
    SetForegroundWindow(GetSafeHwnd());
}

void CPrintMainDialog::onPageApplied() {
    if (m_ending) return;
    m_restore_settings = FALSE;
    CPrintPropertyPage* const pages[3] = {m_main_page, m_layout_page, m_advanced_page};
    const bool pending = std::any_of(std::begin(pages), std::end(pages), [](auto* page) {
        return page != nullptr && page->IsUnapplied();
    });
    if (pending) return;
    // Each page that applied says so; the sheet closes once.
    m_ending = TRUE;
    SendMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
}

BOOL CPrintMainDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(static_cast<DWORD>(wparam))) {
        case IDOK:
            onPrint();
            return TRUE;
        case kPreviewButtonId:
            if (m_frame != nullptr)
                ClosePreview();
            else
                OpenPreview();
            return TRUE;
        case kExtraButtonId:
            onExtraButton();
            return TRUE;
        default:
            return CPrintPropertySheet::OnCommand(wparam, lparam);
    }
}

BOOL CPrintMainDialog::PreTranslateMessage(MSG* message) {
    if (message->message == WM_MOUSEMOVE && m_tips.GetSafeHwnd() != nullptr)
        m_tips.RelayEvent(message);
    if (m_accelerators != nullptr && TranslateAcceleratorA(GetSafeHwnd(), m_accelerators, message))
        return TRUE;
    return CPrintPropertySheet::PreTranslateMessage(message);
}

// Messages go through the plug-ins as this class's: the title-bar button plug-in (it has no
// buttons here) beside the sheet base's help plug-in.
LRESULT CPrintMainDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return RoutePlugInMessage(
        *this, *this, m_plugins_added, "CPrintMainDialog",
        []() -> WWndPlugIn* { return new WTitleBarButtonPlugIn(); }, message, wparam, lparam,
        [&] { return sheetWindowProc(message, wparam, lparam); });
}

LRESULT CPrintMainDialog::sheetWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PRINT_APPLIED:
            onPageApplied();
            return 0;
        case WM_MINI_PREVIEW:
            return m_frame != nullptr ? m_frame->OnNotify(wparam, lparam) : 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header != nullptr && header->idFrom == kPreviewWakeControl &&
                header->code == kPreviewWakeNotification) {
                m_preview->Wake();
                return 0;
            }
            break;
        }
        case WM_PAINT:
            if (m_frame != nullptr) {
                CPaintDC dc(this);
                m_frame->Paint(&dc);
                return 0;
            }
            break;
        case WM_DESTROY:
            g_preview_was_open = m_frame != nullptr;
            ClosePreview();
            break;
        default:
            break;
    }
    return CPrintPropertySheet::WindowProc(message, wparam, lparam);
}

INT RunPrintMainDialog(CPrintUIInterface* ui, DWORD appCode, const PropertyPageArray* extraPages,
                       CWnd* parent, BOOL* keepOrRestore) {
    const ModuleWindowScope windows;
    CPrintMainDialog sheet("Print", ui, appCode, extraPages, parent, 0);
    const INT result = static_cast<INT>(sheet.DoModal());
    if (keepOrRestore != nullptr) *keepOrRestore = sheet.GetRestoreSettings();
    return result;
}

}  // namespace pressroom
