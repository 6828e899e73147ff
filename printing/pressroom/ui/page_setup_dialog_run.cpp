// The Page Setup sheet's runner. Until the sheet exists the facade shows nothing.
#include "pressroom/print_dialog_runners.h"

namespace pressroom {

INT RunPrintPageSetupDialog(const std::string&, CPrintUIInterface*, DWORD, BOOL, BOOL,
                            const PropertyPageArray*, CWnd*, PageSetupValues&) {
    return kDialogNotShown;
}

}  // namespace pressroom
