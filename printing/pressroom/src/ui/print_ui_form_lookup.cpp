// The facade's form lookups that the Page Setup pages and the page definition dialog need
// beyond the document's form operations.
#include "printers/form_list_manager.h"
#include "ui/print_ui_document.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

BOOL CPrintUIInterface::GetKnownFormPrintableArea(const char* name, RECT* out) {
    CFormListManager* forms = formListManager();
    if (!forms || !name || !out) return 0;
    RECT area{};
    BOOL known = 0;
    forms->GetStoredPrintableArea(name, &area, &known);
    if (known) *out = area;
    return known;
}

BOOL CPrintUIInterface::IsFormNameUnused(const char* name) {
    return m_document && name ? m_document->IsUserForm(name) : 1;
}

}  // namespace pressroom
