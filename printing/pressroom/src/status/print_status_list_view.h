#pragma once
// The job status window's list: shows PrintStatusJobList's rows in six columns, sorts them on a
// header click, asks the job server to cancel, pause or resume the selected jobs, deletes
// completed entries from the registry, and keeps its view settings (window rectangle, shown
// columns, widths, sort directions, completed jobs hidden) per user in the registry.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/print_reg_key.h"
#include "platform/base/types.h"
#include "platform/ui/list_view.h"
#include "status/print_status_item.h"

namespace pressroom {

class CStatusUpdateClient;

// Menu commands of the status window that the list handles.
enum StatusCommand : UINT {
    kCmdToggleCompleted = 9002,
    kCmdResetView = 9003,
    kCmdCloseWindow = 9004,
    kCmdNothing1 = 9005,
    kCmdNothing2 = 9006,
    kCmdPrintersFolder = 9007,
    kCmdPauseResume = 9008,
    kCmdCancel = 9009,
    kCmdRemove = 9010,
    kCmdColumn3 = 9011,
    kCmdColumn2 = 9012,
    kCmdColumn4 = 9013,
    kCmdColumn5 = 9014,
    kCmdHelp = 9016,
    kCmdAbout = 9017,
};

// The list's view settings, loaded from and saved to the view key under the status key.
class CPrintStatusViewSettings {
public:
    // Opens the view key, resets to the defaults (placing `window`), loads what is stored and
    // moves `window` to the stored rectangle. `statusKey` may be null: nothing is stored then.
    CPrintStatusViewSettings(foundation::CPrintRegKey* statusKey, HWND window);

    // The defaults; the window is sized to the default size and centred on the screen.
    void Reset();
    // Reads the window's rectangle and writes every value when the key is open.
    void Save();

    RECT rect{};
    DWORD completed_hidden = 0;
    std::array<DWORD, 6> shown{1, 1, 1, 1, 1, 1};  // columns 0 and 1 are always shown
    std::array<INT, 6> widths{};
    std::array<INT, 6> ascending{};

private:
    void Load();

    std::unique_ptr<foundation::CPrintRegKey> m_key;
    HWND m_window;
};

class CPrintStatusListViewCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CPrintStatusListViewCtrl)
public:
    // `link` receives the control codes (cancel, pause or resume).
    explicit CPrintStatusListViewCtrl(CStatusUpdateClient* link);
    ~CPrintStatusListViewCtrl() override;

    // Subclasses the dialog item, makes the view settings (placing `dialog`), reads the completed
    // jobs, inserts the columns and shows the rows. 0 when already attached.
    BOOL Attach(UINT itemId, CWnd* dialog);
    void UpdateJob(DWORD jobId, DWORD kind, const std::string& documentName,
                   const std::string& clientText, DWORD appCode, StatusTime submit,
                   StatusTime start, DWORD page, DWORD copies);
    void ReloadCompletedJobs();
    void Refresh();

    // A menu command; FALSE when the list does not handle it.
    BOOL HandleCommand(UINT id);
    // The enabled state of a command the list decides (9008, 9009, 9010); -1 for the others.
    int CommandEnabled(UINT id) const;

    const CPrintStatusViewSettings* settings() const { return m_settings.get(); }
    PrintStatusJobList& model() { return m_model; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void SetupColumns(bool insert);
    void SetRowTexts(int row, const CPrintStatusItem& item);
    void SortByColumn(int column);
    std::vector<const CPrintStatusItem*> SelectedItems() const;
    void CancelSelected(bool remove);
    void PauseSelected();
    bool DeleteCompletedEntry(const CPrintStatusItem& item);
    bool ReadCompletedEntry(foundation::CPrintRegKey& entry, CPrintStatusItem& item);
    std::unique_ptr<foundation::CPrintRegKey> CompletedKey();
    void CheckMenu(UINT id, bool checked);

    CStatusUpdateClient* m_link;
    PrintStatusJobList m_model;
    std::unique_ptr<CPrintStatusViewSettings> m_settings;
    UINT_PTR m_timer = 0;
    bool m_attached = false;
    std::unique_ptr<foundation::CPrintRegKey> m_status_key;
};

// How a date-time shows in the list: "%c" in the user's locale, empty when null, and
// "Invalid DateTime" when invalid.
std::string statusTimeText(const StatusTime& time);

}  // namespace pressroom
