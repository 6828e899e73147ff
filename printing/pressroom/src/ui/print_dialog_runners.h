#pragma once
// The sheets and dialogs that the facade runs, one entry each. Each is defined beside its dialog
// class: it builds the dialog on its stack, runs it modally and reads the results back, so the
// facade needs nothing of the dialog classes themselves.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/wnd.h"
#include "printing/form_records.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

// The Print sheet, captioned "Print", opened on its first page. `keepOrRestore` comes back 1
// when the caller is to restore the settings it saved before the sheet (the sheet clears it
// when the user printed or applied). The sheet's modal result.
INT RunPrintMainDialog(CPrintUIInterface* ui, DWORD appCode, const PropertyPageArray* extraPages,
                       CWnd* parent, BOOL* keepOrRestore);

// What the Page Setup sheet edits: in on the way in, and out after OK only.
struct PageSetupValues {
    PageDefinitionRecord record;
    INT pageSetupState;
    BOOL pairedPages;
    INT duplexChoice;
};

// The Page Setup sheet with both pages where the application has them (noLayoutPage 0, first
// page 0). The sheet's modal result.
INT RunPrintPageSetupDialog(const std::string& caption, CPrintUIInterface* ui, DWORD appCode,
                            BOOL leftRightMarginsEnabled, BOOL topBottomMarginsEnabled,
                            const PropertyPageArray* extraPages, CWnd* parent,
                            PageSetupValues& values);

// The page definition dialog on `record` (which begins with the form name). After OK the edited
// record and whether the user made it a standard page definition. The modal result.
INT RunPrintPageDefinitionDialog(CWnd* parent, INT mode, tagFORM* record, CPrintUIInterface* ui,
                                 INT extra, BOOL* standard);

}  // namespace pressroom
