/*
 * Runs a modeless window that joins two sources: status records arriving over the link it
 * inherits, and menu commands from the user. Records are turned into plain strings and times and
 * passed to the list control, which keeps the jobs and draws them; commands are offered to the
 * list first and the rest are handled here. The window object lives on the heap, registers itself
 * as the process's single instance and deletes itself in PostNcDestroy, so it must be made with
 * new and left alone once its window is destroyed.
 */
#include "status/print_status_dialog.h"

#include <cstring>

#include "engine/module_state.h"
#include "engine/press_room.h"
#include "foundation/print_reg_key.h"
#include "platform/ui/icons.h"
#include "platform/ui/menus.h"
#include "platform/window/html_help.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "pressroom/html_help.h"
#include "ui/print_about_dialog.h"

namespace pressroom {

namespace {

// The process's status window; set while its object lives.
CPrintStatusDialog* g_status_window = nullptr;

// A text field of a record, read within its width.
std::string fieldText(const BYTE* field, std::size_t width) {
    // The field need not be terminated: a text that fills all `width` bytes is taken whole.
    const auto* text = reinterpret_cast<const char*>(field);
    const void* end = std::memchr(text, 0, width);
    return std::string(text, end ? static_cast<const char*>(end) - text : width);
}

// A date of 0 stands for no time and gives the Null status, which the list shows as empty text.
StatusTime recordTime(double date) {
    return date == 0 ? StatusTime{} : StatusTime{date, StatusTime::Valid};
}

}  // namespace

CPrintStatusDialog* CPrintStatusDialog::current() { return g_status_window; }

CPrintStatusDialog::CPrintStatusDialog() : CPrintBaseDialog(kStatusDialogTemplate, nullptr) {
    // Registered before any window exists, which is why ShowJobStatusWindow also has to test the
    // handle.
    g_status_window = this;
}

CPrintStatusDialog::~CPrintStatusDialog() {
    // The list holds a pointer to this object as its link, so it goes first, while the object is
    // still whole.
    m_list.reset();
    if (m_small_icon) DestroyIcon(m_small_icon);
    if (m_large_icon) DestroyIcon(m_large_icon);
    if (g_status_window == this) g_status_window = nullptr;
}

BOOL CPrintStatusDialog::OnInitDialog() {
    CPrintBaseDialog::OnInitDialog();
    // The menu has to be in place before Attach, which sets check marks in it for the columns and
    // for hidden completed jobs.
    if (const HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(kStatusDialogTemplate)))
        ::SetMenu(m_hWnd, menu);
    // The list doesn't exist yet at this point, so the record and server handlers must keep
    // testing m_list.
    Connect(0);
    m_list = std::make_unique<CPrintStatusListViewCtrl>(this);
    m_list->Attach(kStatusListItem, this);
    m_small_icon = LoadIconA(HelpResourceHandle(), MAKEINTRESOURCEA(kIconSmall));
    m_large_icon = LoadIconA(HelpResourceHandle(), MAKEINTRESOURCEA(kIconLarge));
    if (m_small_icon) SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_small_icon));
    if (m_large_icon) SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_large_icon));
    if (foundation::CPrintRegKey::IsTruesheetInstalled())
        if (const HMENU menu = ::GetMenu(m_hWnd))
            EnableMenuItem(menu, kCmdPrintersFolder, MF_BYCOMMAND | MF_GRAYED);
    return TRUE;
}

LRESULT CPrintStatusDialog::OnStatusRecord(printing::StatusUpdateRecord record) {
    CStatusUpdateClient::OnStatusRecord(record);
    if (m_list)
        m_list->UpdateJob(record.job_id, record.kind,
                          fieldText(record.document_name, sizeof record.document_name),
                          fieldText(record.reserved, sizeof record.reserved), record.app_code,
                          recordTime(record.submitDate()), recordTime(record.startDate()),
                          record.page, record.copies);
    return 1;
}

void CPrintStatusDialog::OnServerFound() {
    if (!m_list) return;
    // Reloading replaces the items that the rows point to, so the rows must be rebuilt right after
    // it.
    m_list->ReloadCompletedJobs();
    m_list->Refresh();
}

void CPrintStatusDialog::PrepareMenu(HMENU popup) {
    const int count = GetMenuItemCount(popup);
    for (int position = 0; position < count; ++position) {
        const UINT id = GetMenuItemID(popup, position);
        // An id of 0 is a separator and -1 an item that opens a submenu.
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        const int enabled = m_list ? m_list->CommandEnabled(id) : -1;
        // An answer of -1 means the list has no say, so the item keeps its state: a printers
        // folder command greyed in OnInitDialog stays grey.
        if (enabled >= 0) EnableMenuItem(popup, id, MF_BYCOMMAND | (enabled ? 0 : MF_GRAYED));
    }
}

BOOL CPrintStatusDialog::PreTranslateMessage(MSG* message) {
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
        // Posted, not called: closing deletes this object, and the message translation must have
        // returned by then.
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    return CPrintBaseDialog::PreTranslateMessage(message);
}

LRESULT CPrintStatusDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND: {
            const UINT id = LOWORD(wparam);
            if (m_list && m_list->GetSafeHwnd() != nullptr && IsWindow(m_list->GetSafeHwnd()) &&
                m_list->HandleCommand(id))
                return 0;
            // Escape reaches a dialog as Cancel: it closes the window like the close command.
            if (id == kCmdCloseWindow || id == IDCANCEL) {
                // This ends in PostNcDestroy, which deletes the object, so no member may be used
                // after it.
                DestroyWindow();
                return 0;
            }
            if (id == kCmdHelp) {
                showHelp();
                return 0;
            }
            if (id == kCmdAbout) {
                CPrintAboutDialog about(this);
                about.DoModal();
                return 0;
            }
            break;
        }
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_INITMENUPOPUP:
            // A nonzero high word marks the system menu, which is left as it is.
            if (HIWORD(lparam) == 0) PrepareMenu(reinterpret_cast<HMENU>(wparam));
            return 0;
        case WM_SIZE: {
            const LRESULT result = CPrintBaseDialog::WindowProc(message, wparam, lparam);
            // Sizes can arrive before OnInitDialog has made the list or after its window has gone.
            if (m_list && m_list->GetSafeHwnd() != nullptr) {
                RECT client{};
                GetClientRect(&client);
                m_list->MoveWindow(client, TRUE);
            }
            return result;
        }
        case WM_DESTROY:
            // The link is closed while this object and its list still exist, since PostNcDestroy
            // deletes both later.
            Disconnect();
            break;
        default:
            break;
    }
    return CPrintBaseDialog::WindowProc(message, wparam, lparam);
}

void CPrintStatusDialog::showHelp() {
    DWORD_PTR context = kStatusDialogTemplate;
    const std::string file = pressRoomModule().application().GetHelpFilePath();
    HelpShim(m_hWnd, file.c_str(), HELP_CONTEXT, &context);
}

void CPrintStatusDialog::PostNcDestroy() { delete this; }

BOOL ShowJobStatusWindow(CWnd* parent) {
    if (CPrintStatusDialog* window = CPrintStatusDialog::current();
        window != nullptr && window->GetSafeHwnd() != nullptr) {
        window->ShowWindow(SW_SHOWNA);
        window->SetFocus();
        return 1;
    }
    // Modeless: the host's loop brings its later messages, which still go to the module's hook.
    const ModuleWindowScope windows;
    auto* window = new CPrintStatusDialog;
    if (window->Create(kStatusDialogTemplate, parent)) return TRUE;
    // A window that was never made gets no destruction messages: its object goes here.
    delete window;
    return FALSE;
}

}  // namespace pressroom
