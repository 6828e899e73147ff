// The dialog facade's form operations: forwarded to the current document, whose form services
// keep the standard list, the printer's forms and the page definitions in step, and to the form
// list manager.
#include "printers/form_list_manager.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

void CPrintUIInterface::GetFormNames(CStringArray& out, BOOL pageDefinitions,
                                     BOOL skipUserDefined) {
    // Without a document the array is left as the caller passed it.
    if (m_document) m_document->ListFormNames(out, pageDefinitions, skipUserDefined);
}

void CPrintUIInterface::RebuildPrinterForms() {
    if (CFormListManager* forms = formListManager()) forms->RebuildCurrentPrinter();
}

void CPrintUIInterface::RebuildAllForms() {
    if (CFormListManager* forms = formListManager()) forms->ReloadAll();
}

// The INT parameter is ignored. The answer comes from the found flag, not from the HRESULT, and
// `out` is meaningful only when it is 1.
BOOL CPrintUIInterface::FindFormByName(const char* name, INT, tagFORM* out) {
    BOOL found = 0;
    if (m_document && name && out) m_document->FindPageByName(name, out, &found);
    return found;
}

BOOL CPrintUIInterface::AddForm(tagFORM* record, BOOL standard) {
    // The document answers 0 on success, so the result is turned round into a BOOL here, as in the
    // other form operations. Its parameters also stand in the opposite order.
    return m_document && record && m_document->AddForm(standard, record, FALSE) == 0 ? 1 : 0;
}

BOOL CPrintUIInterface::ReplaceForm(const char* oldName, tagFORM* record, BOOL standard) {
    return m_document && record && m_document->ReplaceForm(oldName, record, standard) == 0 ? 1 : 0;
}

BOOL CPrintUIInterface::DeleteForm(const char* name) {
    return m_document && name && m_document->DeleteForm(name) == 0 ? 1 : 0;
}

void CPrintUIInterface::StoreForm(tagFORM* record, BOOL standard) {
    if (m_document && record) m_document->AdjustForm(*record, standard);
}

void CPrintUIInterface::SaveEditedForm(tagFORM* record, BOOL newMode, BOOL standard) {
    if (!record) return;
    if (newMode) {
        AddForm(record, standard);
        return;
    }
    // The name is copied first because the calls below receive the record through a non-const
    // pointer.
    const std::string name(recordName(*record));
    INT origin = 1;
    // The origin is 0 for the printer's forms only, 1 for the standard list only and 2 for both. A
    // name found in neither counts as 1.
    LookUpFormName(name.c_str(), &origin);
    // A form that lives only in the other list is moved by deleting it and adding it again. With
    // origin 0 and `standard` set it goes to the standard list; origin 2 needs no move, as the
    // form is already in both.
    if ((origin == 0 && standard) || (origin == 1 && !standard)) {
        DeleteForm(name.c_str());
        AddForm(record, standard);
    }
    ReplaceForm(name.c_str(), record, TRUE);
}

BOOL CPrintUIInterface::FindFormBySize(const tagFORM& size, tagFORM* out, BOOL standard) {
    return m_document && out ? m_document->FindFormBySize(size, out, standard, FALSE) : 0;
}

BOOL CPrintUIInterface::FindMatchingForm(const tagFORM& record, tagFORM* out, BOOL standard) {
    return m_document && out ? m_document->FindSourceFormBySize(record, out, standard) : 0;
}

BOOL CPrintUIInterface::LookUpFormName(const char* name, INT* origin) {
    INT where = 1;
    const BOOL found = m_document && name ? m_document->FindFormLocation(name, &where) : 0;
    // Callers can read the origin without testing the result: it is 1 whenever the name was not
    // found.
    if (origin) *origin = found ? where : 1;
    return found;
}

BOOL CPrintUIInterface::GetFormPrintableArea(const char* name, RECT* out) {
    CFormListManager* forms = formListManager();
    if (!forms || !name || !out) return 0;
    return forms->GetFormPrintableArea(name, out);
}

// Fails, leaving both rectangles untouched, only when the form itself is unknown. The paper starts
// at 0,0 in 1/1200 inch, so 8.5 by 11 inches gives 10200 by 13200.
BOOL CPrintUIInterface::GetFormRects(const char* name, RECT* paper, RECT* printable) {
    tagFORM form{};
    if (!FindFormByName(name, 0, &form)) return 0;
    if (paper) *paper = RECT{0, 0, form.width, form.height};
    // An unknown printable area is reported as an empty rectangle, and the call still succeeds.
    if (printable && !GetFormPrintableArea(name, printable)) *printable = RECT{0, 0, 0, 0};
    return 1;
}

}  // namespace pressroom
