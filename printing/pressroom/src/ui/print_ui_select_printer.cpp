// The dialog facade's printer choice, for the Print sheet's printer list.
#include "printers/printer_manager.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

BOOL CPrintUIInterface::SelectPrinter(const char* name) {
    CPrinterManager* manager = printerManager();
    return manager != nullptr && manager->SelectPrinter(name != nullptr ? name : "");
}

}  // namespace pressroom
