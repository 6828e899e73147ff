// The Print sheet's runner. Until the sheet exists the facade shows nothing.
#include "pressroom/print_dialog_runners.h"

namespace pressroom {

INT RunPrintMainDialog(CPrintUIInterface*, DWORD, const PropertyPageArray*, CWnd*,
                       BOOL* keepOrRestore) {
    if (keepOrRestore) *keepOrRestore = 0;
    return kDialogNotShown;
}

}  // namespace pressroom
