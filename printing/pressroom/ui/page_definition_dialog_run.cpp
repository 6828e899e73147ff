// The page definition dialog's runner. Until the dialog exists the facade shows nothing.
#include "pressroom/print_dialog_runners.h"

namespace pressroom {

INT RunPrintPageDefinitionDialog(CWnd*, INT, tagFORM*, CPrintUIInterface*, INT, BOOL* standard) {
    if (standard) *standard = 0;
    return kDialogNotShown;
}

}  // namespace pressroom
