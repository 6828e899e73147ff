#pragma once
// The history dialog: a themed dialog with pressroom's history combo box (its entries kept in the
// per-user registry between runs) and an information combo box whose long entries get a tooltip.
#include "platform/resources/templates.h"
#include "skinkit/themed_dialog.h"
#include "ui/history_combo_box.h"

namespace uiscript {

enum HistoryId : int {
    kHistoryFile = 1101,   // history combo box (drop-down with an edit)
    kHistoryPaper = 1102,  // information combo box
    kHistoryLabel = 1103,
};

class HistoryDialog : public VtrTheming::CThemedDialog {
public:
    HistoryDialog();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    platform::DialogTemplate m_template;
    pressroom::CHistoryComboBox m_files;
    pressroom::CInfoComboBox m_papers;
};

}  // namespace uiscript
