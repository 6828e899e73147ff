#pragma once
// CPrintNamedSettingsDialog: manages the application's named print settings from the Print
// sheet: pick a named setting or type a new name, choose in a tree which field groups it carries
// and whether it takes the printer's values, then save the document's settings under the name,
// apply the named setting to the document, delete it, or reset the default one. Every change
// goes through the facade to the settings list and is stored at once.
#include <string>

#include "platform/ui/controls.h"
#include "settings/print_settings_list.h"
#include "ui/named_settings_tree.h"
#include "ui/print_base_dialog.h"
#include "ui/print_property_page.h"

namespace pressroom {

inline constexpr UINT kNamedSettingsTemplate = 136;

class CPrintNamedSettingsDialog : public CPrintBaseDialog, public CPrintUIInterfaceProvider {
public:
    CPrintNamedSettingsDialog(CPrintUIInterface* ui, CWnd* parent);
    ~CPrintNamedSettingsDialog() override;

    BOOL OnInitDialog() override;
    CPrintNamedSettingsTreeViewCtrl& GetTree() { return m_tree; }
    const std::string& GetCurrentName() const { return m_name; }
    // The printer mode the controls show: 0 none, 1 follow the printer, 2 keep its values.
    INT GetPrinterMode() const;

protected:
    void OnSave();
    void OnApply();
    void OnDeleteOrReset();
    void OnClose();
    void OnPrinterMode();
    void OnNameEdited();
    void OnNameChosen();
    void OnTreeToggled(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    // With a null name the list's current one.
    void fillNames(const char* select);
    void loadTree();
    void showPrinterMode(INT mode);
    void updateButtons();
    SettingsComparison compare(MaskSet& masks, INT& mode);

    CPrintNamedSettingsTreeViewCtrl m_tree;
    CComboBox m_names;
    std::string m_name;
    std::string m_delete_text;
    std::string m_reset_text;
};

}  // namespace pressroom
