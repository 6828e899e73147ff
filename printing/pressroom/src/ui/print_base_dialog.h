#pragma once
// CPrintBaseDialog: the themed modal dialog under pressroom's own dialogs (the about box, the
// named settings dialog), with context help: F1 and the what's-this menu name the dialog's
// template id as topic in pressroom's help file, and a widgetkit help plug-in serves the help
// command.
#include <string>

#include "platform/base/types.h"
#include "pressroom/widgetkit.h"
#include "skinkit/themed_dialog.h"

namespace pressroom {

// basekit's help folder followed by pressroom's help file, built as a string of any length;
// empty when the folder cannot be told.
std::string GetHelpFilePath();

class CPrintBaseDialog : public VtrTheming::CThemedDialog, public WWndPlugInClient {
    DECLARE_DYNAMIC(CPrintBaseDialog)
public:
    CPrintBaseDialog(UINT templateId, CWnd* parent);

    // The class library's initialisation, then the help file path.
    BOOL OnInitDialog() override;
    const std::string& GetHelpFile() const { return m_help_file; }
    UINT GetTemplateId() const { return m_template_id; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    LRESULT OnContextMenuMessage(WPARAM wparam, LPARAM lparam);
    LRESULT OnHelpMessage(WPARAM wparam, LPARAM lparam);

    DECLARE_MESSAGE_MAP()

private:
    std::string m_help_file;
    UINT m_template_id;
    WPLGINData m_plugins;
};

// The resource source the help calls name: the language bundle when one is loaded, else the
// module's current one.
HINSTANCE HelpResourceHandle();

}  // namespace pressroom
