#pragma once
// CPrintPageDefinitionDialog: creates or edits one page definition's form: name, paper size,
// kind, paper source, image adjustment, and whether it is a standard page definition (offered
// for every printer) or one of the current printer's. It edits a copy of the form; the caller
// takes the result after OK and stores it in the list the user chose. The dialog itself stores
// the form among the current printer's forms on OK when a paper source of the printer was
// chosen. Cancel changes nothing anywhere.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls.h"
#include "pressroom/widgetkit.h"
#include "printing/form_records.h"
#include "skinkit/themed_dialog.h"
#include "ui/dialog_units.h"
#include "ui/print_property_page.h"

namespace pressroom {

inline constexpr UINT kPageDefinitionTemplate = 30074;

class CPrintPageDefinitionDialog : public VtrTheming::CThemedDialog,
                                   public CPrintUIInterfaceProvider,
                                   public CDialogUnits,
                                   public WWndPlugInClient {
public:
    // `name` is the definition's name (edit mode) and `form` the record to start from.
    CPrintPageDefinitionDialog(CWnd* parent, BOOL newMode, const char* name, const tagFORM* form,
                               CPrintUIInterface* ui, BOOL kindFixed);
    ~CPrintPageDefinitionDialog() override;

    void GetResult(tagFORM* out, BOOL* standard) const;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    // Text of the kind list for `kind` (string 30100 for kinds it does not know).
    static UINT KindTextId(INT kind);
    // The first "string 402 formatted with 1, 2, 3 ..." not among `used` (case-sensitive).
    static std::string ProposeName(const CStringArray& used);

protected:
    void OnOK() override;
    void OnSizeChanged();
    void OnAdjustmentChanged();
    void OnPaperSizeChosen();
    void OnKindChosen();
    void OnPaperSourceChosen();
    void OnListChosen();
    LRESULT OnContextMenuMessage(WPARAM wparam, LPARAM lparam);
    LRESULT OnHelpMessage(WPARAM wparam, LPARAM lparam);

    DECLARE_MESSAGE_MAP()

private:
    BOOL standardSelected() const;
    void fillPaperSizes();
    void selectMatchingPaper();
    void showAdjustments();
    void selectPaperText(const std::string& text);
    void readSize();

    UINT m_help_id = kPageDefinitionTemplate;
    WPLGINData m_plugins;
    tagFORM m_form{};
    std::string m_name;
    std::string m_custom_size_text;
    BOOL m_suppress_size_change = FALSE;
    CComboBox m_kinds;
    CComboBox m_sources;
    CComboBox m_horizontal_direction;
    CComboBox m_vertical_direction;
    CComboBox m_paper_sizes;
    WSpinCtrl m_horizontal_adjustment;
    WSpinCtrl m_vertical_adjustment;
    WSpinCtrl m_height;
    WSpinCtrl m_width;
    BOOL m_new_mode;
    std::string m_default_source_text;
    BOOL m_standard = FALSE;
    BOOL m_kind_fixed;
    BOOL m_store_on_printer = FALSE;
    // An edited name that neither list knows goes into the standard page definitions, but only
    // once the user confirms: Cancel must leave every list as it was.
    BOOL m_add_to_standard_at_ok = FALSE;
    std::string m_help_file;
};

}  // namespace pressroom
