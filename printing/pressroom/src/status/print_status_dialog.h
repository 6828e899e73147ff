#pragma once
// The job status window: pressroom's modeless window (at most one per process) that lists the
// job server's jobs and its completed jobs, fed by the status link.
#include <memory>

#include "pressroom/status_update_client.h"
#include "status/print_status_list_view.h"
#include "ui/print_base_dialog.h"

namespace pressroom {

inline constexpr UINT kStatusDialogTemplate = 132;
inline constexpr UINT kStatusListItem = 9200;

class CPrintStatusDialog : public CPrintBaseDialog, public CStatusUpdateClient {
public:
    CPrintStatusDialog();
    ~CPrintStatusDialog() override;

    BOOL OnInitDialog() override;
    LRESULT OnStatusRecord(printing::StatusUpdateRecord record) override;
    void OnServerFound() override;
    void OnServerLost() override {}

    CPrintStatusListViewCtrl* list() const { return m_list.get(); }
    // The process's status window, or null.
    static CPrintStatusDialog* current();

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL PreTranslateMessage(MSG* message) override;
    void PostNcDestroy() override;

private:
    void PrepareMenu(HMENU popup);
    void showHelp();

    std::unique_ptr<CPrintStatusListViewCtrl> m_list;
    // The window's icons, kept while the window shows them.
    HICON m_small_icon = nullptr;
    HICON m_large_icon = nullptr;
};

// Shows the process's status window (without activating it) or makes it; the creation result.
BOOL ShowJobStatusWindow(CWnd* parent);

}  // namespace pressroom
