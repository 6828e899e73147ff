// The dialog facade's printer choice, for the Print sheet's printer list.
#include "pressroom/print_ui_interface.h"
#include "pressroom/printer_manager.h"

namespace pressroom {

BOOL CPrintUIInterface::SelectPrinter(const char* name) {
    CPrinterManager* manager = printerManager();
    return manager != nullptr && manager->SelectPrinter(name != nullptr ? name : "");
}

}  // namespace pressroom
