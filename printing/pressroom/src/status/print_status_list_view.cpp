/*
 * Drives the list control of the status window: it turns the job model into rows, keeps the view's
 * layout in the registry and carries out commands on the selected jobs. A record passes from
 * UpdateJob to the model, whose answer decides between rebuilding the rows and rewriting one;
 * completed jobs are read from registry entries and put into the same model. A row carries a
 * pointer to its model item, so a step that adds, removes or replaces items must be followed by
 * Refresh before the rows are used again. The settings exist from Attach until WM_DESTROY, which
 * saves them.
 */
#include "status/print_status_list_view.h"

#include <algorithm>
#include <cstring>

#include "engine/texts.h"
#include "platform/classlib/date_time.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/system_metrics.h"
#include "pressroom/status_update_client.h"
#include "printers/printer_manager.h"

namespace pressroom {

IMPLEMENT_DYNAMIC(CPrintStatusListViewCtrl, CListCtrl)

namespace {

// Pixel widths of columns 0 to 5, 620 in all; they hold unless stored widths are loaded over them.
constexpr std::array<INT, 6> kDefaultWidths{158, 95, 95, 108, 82, 82};
constexpr REGSAM kStatusKeyAccess = 0x2001F;
constexpr UINT_PTR kListTimer = 1;

// The menu command that shows or hides each column (0: the column is always shown).
constexpr std::array<UINT, 6> kColumnCommand{0,           0,           kCmdColumn2,
                                             kCmdColumn3, kCmdColumn4, kCmdColumn5};
// The settings value name of each column's shown flag.
constexpr std::array<UINT, 6> kColumnShownName{0, 0, 2026, 2027, 2028, 2025};

std::string text(UINT id) { return loadText(id); }

// What a sort needs, handed through the control to compareRows as an address. It lives on
// SortByColumn's stack, which is enough because SortItems returns only when the sort is done.
struct SortContext {
    std::array<int, 6> ascending;
    int column;
};

// The control passes the item data of two rows, which Refresh set to the addresses of their model
// items.
int compareRows(LPARAM first, LPARAM second, LPARAM data) {
    const auto* context = reinterpret_cast<const SortContext*>(data);
    return compareStatusItems(reinterpret_cast<const CPrintStatusItem*>(first),
                              reinterpret_cast<const CPrintStatusItem*>(second), context->column,
                              context->ascending);
}

StatusTime readTime(foundation::CPrintRegKey& key, const char* name) {
    double date = 0;
    DWORD size = sizeof date;
    // The value has to be exactly the 8 bytes of a double; any other size counts as missing.
    if (key.GetBinary(name, reinterpret_cast<BYTE*>(&date), &size) && size == sizeof date)
        return {date, StatusTime::Valid};
    return {};  // a missing time shows empty
}

}  // namespace

std::string statusTimeText(const StatusTime& time) {
    switch (time.status) {
        case StatusTime::Null:
            return {};
        case StatusTime::Invalid:
            return "Invalid DateTime";
        default:
            return COleDateTime(time.date).Format("%c");
    }
}

// View settings ---------------------------------------------------------------------------

CPrintStatusViewSettings::CPrintStatusViewSettings(foundation::CPrintRegKey* statusKey, HWND window)
    : m_window(window) {
    // Without a usable key nothing is loaded or saved, and the defaults serve for the session.
    if (statusKey != nullptr && statusKey->handle() != nullptr) {
        std::unique_ptr<foundation::CPrintRegKey> view;
        if (statusKey->CreateSubKey(text(2023).c_str(), &view) == ERROR_SUCCESS)
            m_key = std::move(view);
    }
    // Reset comes first so that Load has to replace only what is stored; the move below then
    // applies whichever rectangle is left.
    Reset();
    Load();
    MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void CPrintStatusViewSettings::Reset() {
    completed_hidden = 0;
    shown = {1, 1, 1, 1, 1, 1};
    widths = kDefaultWidths;
    ascending = {1, 1, 1, 1, 1, 1};
    const LONG units = GetDialogBaseUnits();
    // The low word is the base unit's width and the high word its height. With units of 8 by 16
    // the window is 81 * 8 = 648 by 13 * 16 = 208 pixels, and on a 1920 by 1080 screen its corner
    // lands at 636, 436.
    const int width = 81 * (units & 0xFFFF);
    const int height = 13 * ((units >> 16) & 0xFFFF);
    if (IsZoomed(m_window)) ShowWindow(m_window, SW_RESTORE);
    ShowWindow(m_window, SW_HIDE);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(m_window, left, top, width, height, TRUE);
    ShowWindow(m_window, SW_SHOW);
    GetWindowRect(m_window, &rect);
}

void CPrintStatusViewSettings::Load() {
    if (!m_key) return;
    m_key->GetDWORD(text(2024).c_str(), &completed_hidden);
    // Columns 0 and 1 have no stored flag, as they can't be hidden.
    for (std::size_t column = 2; column < 6; ++column)
        m_key->GetDWORD(text(kColumnShownName[column]).c_str(), &shown[column]);
    const auto binary = [&](UINT name, void* fields, DWORD size) {
        // Read into a scratch array first, so that a value of another size can't leave a setting
        // half overwritten. Its 24 bytes just hold the six 4-byte widths; a RECT takes 16.
        std::array<BYTE, 24> data{};
        DWORD read = size;
        if (m_key->GetBinary(text(name).c_str(), data.data(), &read) && read == size)
            std::memcpy(fields, data.data(), size);
    };
    binary(2030, widths.data(), sizeof widths);
    binary(2029, ascending.data(), sizeof ascending);
    binary(2031, &rect, sizeof rect);
}

void CPrintStatusViewSettings::Save() {
    // The position is taken from the live window; once that is gone, the last known `rect` is
    // saved.
    if (m_window != nullptr && IsWindow(m_window)) GetWindowRect(m_window, &rect);
    if (!m_key) return;
    m_key->SetDWORD(text(2024).c_str(), completed_hidden);
    for (std::size_t column = 2; column < 6; ++column)
        m_key->SetDWORD(text(kColumnShownName[column]).c_str(), shown[column]);
    m_key->SetBinary(text(2030).c_str(), reinterpret_cast<const BYTE*>(widths.data()),
                     sizeof widths);
    m_key->SetBinary(text(2029).c_str(), reinterpret_cast<const BYTE*>(ascending.data()),
                     sizeof ascending);
    m_key->SetBinary(text(2031).c_str(), reinterpret_cast<const BYTE*>(&rect), sizeof rect);
}

// The list ------------------------------------------------------------------------------

CPrintStatusListViewCtrl::CPrintStatusListViewCtrl(CStatusUpdateClient* link)
    : m_link(link), m_model([](UINT id) { return loadText(id); }) {
    // A key that can't be opened leaves m_status_key null; the list then shows live jobs only and
    // stores no view.
    auto key = std::make_unique<foundation::CPrintRegKey>(text(2000).c_str(), kStatusKeyAccess);
    if (key->handle() != nullptr) m_status_key = std::move(key);
}

CPrintStatusListViewCtrl::~CPrintStatusListViewCtrl() {
    // Destroyed here, while this class's WindowProc still gets the messages, so that WM_DESTROY
    // can stop the timer and save the settings.
    if (m_hWnd != nullptr) DestroyWindow();
    m_status_key.reset();
}

// The order matters: the settings need the dialog's window, SetupColumns needs the settings and
// the subclassed control, and Refresh needs both the columns and the completed jobs. A second call
// does nothing and returns 0.
BOOL CPrintStatusListViewCtrl::Attach(UINT itemId, CWnd* dialog) {
    if (m_attached) return 0;
    const BOOL subclassed = SubclassDlgItem(itemId, dialog);
    m_settings =
        std::make_unique<CPrintStatusViewSettings>(m_status_key.get(), dialog->GetSafeHwnd());
    ReloadCompletedJobs();
    m_attached = true;
    SetupColumns(true);
    Refresh();
    if (m_hWnd != nullptr) m_timer = SetTimer(kListTimer, 5, nullptr);
    return subclassed;
}

void CPrintStatusListViewCtrl::CheckMenu(UINT id, bool checked) {
    CWnd* parent = GetParent();
    const HMENU menu = parent != nullptr ? ::GetMenu(parent->GetSafeHwnd()) : nullptr;
    if (menu != nullptr) CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : 0));
}

void CPrintStatusListViewCtrl::SetupColumns(bool insert) {
    if (!m_settings || m_hWnd == nullptr) return;
    if (insert) {
        for (int column = 0; column < 6; ++column) {
            const std::string header = text(300 + static_cast<UINT>(column));
            if (InsertColumn(column, header.c_str(), LVCFMT_LEFT,
                             m_settings->widths[static_cast<std::size_t>(column)]) < 0)
                return;
        }
    }
    // A hidden column keeps its place at width 0, so the column numbers used for texts, sorting
    // and clicks stay 0 to 5.
    for (std::size_t column = 0; column < 6; ++column) {
        const bool shown = column < 2 || m_settings->shown[column] != 0;
        SetColumnWidth(static_cast<int>(column), shown ? m_settings->widths[column] : 0);
        if (kColumnCommand[column] != 0) CheckMenu(kColumnCommand[column], shown);
    }
}

void CPrintStatusListViewCtrl::SetRowTexts(int row, const CPrintStatusItem& item) {
    SetItemText(row, 1, item.status_text.c_str());
    SetItemText(row, 2, item.application_name.c_str());
    SetItemText(row, 3, item.client_text.c_str());
    SetItemText(row, 4, statusTimeText(item.submit_time).c_str());
    SetItemText(row, 5, statusTimeText(item.start_time).c_str());
}

void CPrintStatusListViewCtrl::Refresh() {
    if (m_hWnd == nullptr) return;
    // The rows are deleted before rows() is called, because that call may erase ended jobs they
    // still point to.
    DeleteAllItems();
    const bool hidden = m_settings && m_settings->completed_hidden != 0;
    // rows() lists the newest model entry first; each row goes in at the top, oldest first.
    auto rows = m_model.rows(hidden);
    std::reverse(rows.begin(), rows.end());
    for (const CPrintStatusItem* item : rows) {
        LVITEMA row{};
        row.mask = LVIF_TEXT | LVIF_PARAM;
        // With rows() giving C, 9, 7, the reversed loop inserts 7, 9, C at index 0 in turn, and
        // the list reads C, 9, 7 from the top.
        row.iItem = 0;
        row.pszText = const_cast<char*>(item->document_name.c_str());
        row.lParam = reinterpret_cast<LPARAM>(item);
        const int index = InsertItem(&row);
        if (index >= 0) SetRowTexts(index, *item);
    }
    // A tick means that completed jobs are hidden.
    CheckMenu(kCmdToggleCompleted, hidden);
}

void CPrintStatusListViewCtrl::UpdateJob(DWORD jobId, DWORD kind, const std::string& documentName,
                                         const std::string& clientText, DWORD appCode,
                                         StatusTime submit, StatusTime start, DWORD page,
                                         DWORD copies) {
    const auto change = m_model.UpdateJob(jobId, kind, documentName, clientText, appCode, submit,
                                          start, page, copies);
    // Only a finished record raises this flag, and the model answers it with Refresh, so the rows
    // whose items are replaced here are rebuilt just below.
    if (m_model.completedReloadWanted()) {
        m_model.clearReloadWanted();
        ReloadCompletedJobs();
    }
    if (change == PrintStatusJobList::Change::Refresh) {
        Refresh();
    } else if (change == PrintStatusJobList::Change::RewriteRow && m_hWnd != nullptr) {
        // After a sort the row number says nothing about the model's order, so the row is looked
        // up by its item.
        for (int row = 0; row < GetItemCount(); ++row) {
            const auto* item = reinterpret_cast<const CPrintStatusItem*>(GetItemData(row));
            if (item != nullptr && item->category != kItemCompleted && item->job_id == jobId) {
                // The server names the document only once it has read the job: the first
                // records may carry a stand-in name, so the row's own text follows too.
                SetItemText(row, 0, item->document_name.c_str());
                SetRowTexts(row, *item);
            }
        }
    }
}

std::unique_ptr<foundation::CPrintRegKey> CPrintStatusListViewCtrl::CompletedKey() {
    std::unique_ptr<foundation::CPrintRegKey> completed;
    if (!m_status_key ||
        m_status_key->CreateSubKey(text(2022).c_str(), &completed) != ERROR_SUCCESS)
        return nullptr;
    return completed;
}

// Builds the item's texts in the same way for loading and for DeleteCompletedEntry, whose
// comparison relies on that. A missing time becomes Null.
bool CPrintStatusListViewCtrl::ReadCompletedEntry(foundation::CPrintRegKey& entry,
                                                  CPrintStatusItem& item) {
    item.job_id = 0;
    item.category = kItemCompleted;
    entry.GetString(text(2002).c_str(), item.document_name);
    entry.GetString(text(2004).c_str(), item.client_text);
    item.submit_time = readTime(entry, text(2005).c_str());
    item.start_time = readTime(entry, text(2006).c_str());
    DWORD copies = 0;
    DWORD app_code = 0;
    entry.GetDWORD(text(2007).c_str(), &copies);
    entry.GetDWORD(text(2003).c_str(), &app_code);
    const StatusTextSource source = [](UINT id) { return loadText(id); };
    item.status_text = statusTextForKind(source, 1, 0, copies);
    item.application_name = applicationNameForCode(source, app_code);
    return true;
}

void CPrintStatusListViewCtrl::ReloadCompletedJobs() {
    std::vector<CPrintStatusItem> completed;
    if (auto key = CompletedKey()) {
        char name[260];
        for (DWORD index = 0;; ++index) {
            // RegEnumKeyExA overwrites `size` with the name's length, so it is set again for each
            // entry.
            DWORD size = sizeof name;
            const LONG result = RegEnumKeyExA(key->handle(), index, name, &size, nullptr, nullptr,
                                              nullptr, nullptr);
            if (result == ERROR_MORE_DATA) continue;  // not an entry the server writes
            if (result != ERROR_SUCCESS) break;
            std::unique_ptr<foundation::CPrintRegKey> entry;
            if (key->OpenSubKey(name, &entry) != ERROR_SUCCESS || !entry) continue;
            CPrintStatusItem item;
            if (ReadCompletedEntry(*entry, item)) completed.push_back(std::move(item));
        }
    }
    // Reached without a key too: the empty vector then clears the completed items.
    m_model.setCompleted(std::move(completed));
}

// Completed entries have no id of their own, so they are read again and compared by content, and
// the first match is deleted. If two equal entries are selected, two calls remove one each.
bool CPrintStatusListViewCtrl::DeleteCompletedEntry(const CPrintStatusItem& wanted) {
    auto key = CompletedKey();
    if (!key) return false;
    char name[260];
    for (DWORD index = 0;; ++index) {
        DWORD size = sizeof name;
        const LONG result =
            RegEnumKeyExA(key->handle(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) return false;
        std::unique_ptr<foundation::CPrintRegKey> entry;
        if (key->OpenSubKey(name, &entry) != ERROR_SUCCESS || !entry) continue;
        CPrintStatusItem item;
        if (!ReadCompletedEntry(*entry, item) || !(item == wanted)) continue;
        // The entry's handle is closed first, because the registry keeps a deleted key until its
        // last handle is closed.
        entry.reset();
        key->DeleteKey(name);
        return true;
    }
}

// The pointers lead into the model and hold only until its items are added to, removed or
// replaced.
std::vector<const CPrintStatusItem*> CPrintStatusListViewCtrl::SelectedItems() const {
    std::vector<const CPrintStatusItem*> items;
    if (m_hWnd == nullptr) return items;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = GetNextItem(row, LVNI_SELECTED)) {
        const auto* object = reinterpret_cast<CObject*>(GetItemData(row));
        if (object != nullptr && object->IsKindOf(RUNTIME_CLASS(CPrintStatusItem)))
            items.push_back(static_cast<const CPrintStatusItem*>(object));
    }
    return items;
}

void CPrintStatusListViewCtrl::CancelSelected(bool remove) {
    // Copies: deleting entries and reloading replaces the items behind the rows.
    std::vector<CPrintStatusItem> selected;
    for (const auto* item : SelectedItems()) selected.push_back(*item);
    bool deleted = false;
    for (const auto& item : selected) {
        if (item.category == kItemCompleted) {
            // The call stands before the || on purpose of order: the other way round, one success
            // would skip the remaining entries.
            if (remove) deleted = DeleteCompletedEntry(item) || deleted;
            continue;
        }
        // Noted before the request is sent, so that a progress record arriving right after it is
        // already ignored.
        m_model.requestCancel(item.job_id);
        if (m_link != nullptr) m_link->SendControl(printing::kControlCancel, item.job_id);
    }
    if (!remove) return;
    if (deleted) ReloadCompletedJobs();
    Refresh();
}

// Sends the request only; the row's text changes when a paused record comes in for the job.
void CPrintStatusListViewCtrl::PauseSelected() {
    for (const auto* item : SelectedItems())
        if (item->category != kItemCompleted && m_link != nullptr)
            m_link->SendControl(printing::kControlPause, item->job_id);
}

void CPrintStatusListViewCtrl::SortByColumn(int column) {
    if (!m_settings || column < 0 || column >= 6) return;
    auto& flag = m_settings->ascending[static_cast<std::size_t>(column)];
    // The flag turns before the sort. Reset sets it to 1, so the first click on a column after
    // that sorts descending and the second ascending.
    flag = flag != 0 ? 0 : 1;
    SortContext context{};
    std::copy(m_settings->ascending.begin(), m_settings->ascending.end(),
              context.ascending.begin());
    context.column = column;
    SortItems(compareRows, reinterpret_cast<DWORD_PTR>(&context));
}

// Returns FALSE for ids it doesn't know, which the dialog then tries itself.
BOOL CPrintStatusListViewCtrl::HandleCommand(UINT id) {
    switch (id) {
        case kCmdToggleCompleted:
            if (m_settings) m_settings->completed_hidden = m_settings->completed_hidden ? 0 : 1;
            Refresh();
            return TRUE;
        case kCmdResetView:
            if (m_settings) m_settings->Reset();
            // Reset changes only the settings and the dialog's window, so the columns and rows are
            // brought in line here.
            SetupColumns(false);
            Refresh();
            return TRUE;
        case kCmdPrintersFolder:
            CPrinterManager::OpenPrintersFolder();
            return TRUE;
        case kCmdNothing1:
        case kCmdNothing2:
            return TRUE;
        case kCmdColumn2:
        case kCmdColumn3:
        case kCmdColumn4:
        case kCmdColumn5: {
            // The table is indexed by column, so the position found is the column itself:
            // kCmdColumn4 gives 4.
            const auto column = static_cast<std::size_t>(
                std::find(kColumnCommand.begin(), kColumnCommand.end(), id) -
                kColumnCommand.begin());
            if (m_settings) m_settings->shown[column] = m_settings->shown[column] ? 0 : 1;
            SetupColumns(false);
            return TRUE;
        }
        case kCmdCancel:
            CancelSelected(false);
            return TRUE;
        case kCmdPauseResume:
            PauseSelected();
            return TRUE;
        case kCmdRemove:
            CancelSelected(true);
            return TRUE;
        default:
            return FALSE;
    }
}

int CPrintStatusListViewCtrl::CommandEnabled(UINT id) const {
    const auto selected = SelectedItems();
    switch (id) {
        case kCmdPauseResume:
        case kCmdCancel:
            // One live job in a mixed selection is enough, since the commands themselves pass over
            // completed entries.
            return std::any_of(selected.begin(), selected.end(),
                               [](const CPrintStatusItem* item) {
                                   return item->category != kItemCompleted;
                               })
                       ? 1
                       : 0;
        case kCmdRemove:
            return GetSelectedCount() > 0 ? 1 : 0;
        default:
            return -1;
    }
}

// The control's own notifications come back to it through its parent; column clicks are used up
// here and the rest go to the base class.
BOOL CPrintStatusListViewCtrl::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam,
                                             LRESULT* result) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header->code == LVN_COLUMNCLICK) {
            SortByColumn(reinterpret_cast<const NMLISTVIEW*>(lparam)->iSubItem);
            if (result != nullptr) *result = 0;
            return TRUE;
        }
    }
    return CListCtrl::OnChildNotify(message, wparam, lparam, result);
}

LRESULT CPrintStatusListViewCtrl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KEYDOWN && (wparam == VK_DELETE || wparam == VK_BACK)) {
        CancelSelected(true);
        return 0;
    }
    if (message == WM_DESTROY) {
        const LRESULT result = CListCtrl::WindowProc(message, wparam, lparam);
        if (m_timer != 0) KillTimer(m_timer);
        m_timer = 0;
        // The dialog's window still exists while its child is being destroyed, so Save can read
        // its position. Later calls find m_settings null and do without it.
        if (m_settings) m_settings->Save();
        m_settings.reset();
        return result;
    }
    return CListCtrl::WindowProc(message, wparam, lparam);
}

}  // namespace pressroom
