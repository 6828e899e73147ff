// The document print object's user forms (added, changed and deleted in the standard list, the
// printer's form list and the page list) and the form services it offers the dialog facade.
#include "../printers/locked.h"
#include "engine/doc_print.h"
#include "printers/form_list_manager.h"

namespace pressroom {

namespace {

// The normalised form name is the key for the list lookups below; an empty one makes addUserForm
// and changeForm refuse the form.
std::string formName(const tagFORM& form) { return normaliseFormName(recordName(form)); }

// A failed count is treated like no printers, so the printer's form list is then left out of the
// edit.
bool printersExist(CDocPrint& document) {
    INT count = 0;
    return document.GetPrinterCount(&count) == 0 && count > 0;
}

}  // namespace

// Looks for a match with the name blanked, so the form's own name plays no part in the search. On
// a match the paper id, size, kind and orientation are taken over, while the name and paper source
// stay. Without one the form is unchanged.
void CDocPrint::adjustForm(tagFORM& form, BOOL page, SizeTest test) {
    tagFORM nameless = form;
    SetRecordName(nameless, "");
    tagFORM match{};
    if (!generalMatch(nameless, match, page, test)) return;
    form.paperId = match.paperId;
    form.height = match.height;
    form.width = match.width;
    form.kind = match.kind;
    form.orientation = match.orientation;
}

// Adds the form to the standard list or, when standard is 0, to the printer's list, which needs at
// least one printer.
BOOL CDocPrint::addUserForm(tagFORM& form, BOOL standard) {
    CFormListManager* forms = formListManager();
    const std::string name = formName(form);
    // A size that no paper can have (job files carry any bytes) is never stored.
    if (!forms || name.empty() || form.width < 1 || form.height < 1) return 0;
    const bool printers = printersExist(*this);
    if (!standard && !printers) return 0;
    const FormListRef target =
        standard ? FormListRef(forms->GetStandardList()) : forms->GetPrinterFormList();
    const FormListRef printer_forms = forms->GetPrinterFormList();
    const FormListRef pages = forms->GetPageList();
    // Held from the duplicate test to the page list's update, so the test and the additions form
    // one edit.
    const CFormListManager::EditLock lock(*forms);
    if (target->Contains(name) || !target->AddAndSave(form)) return 0;
    // A standard form with a paper source also goes into the printer's list. With paperSource 0 or
    // no printers that list is not touched.
    if (standard && form.paperSource != 0 && printers) {
        if (printer_forms->Contains(name) || !printer_forms->AddAndSave(form)) return 0;
    }
    // The page list comes last, so it receives only a form that the lists above have accepted.
    pages->AddRecord(form);
    return 1;
}

HRESULT CDocPrint::AddForm(BOOL standard, tagFORM* form, BOOL adjust) {
    if (!form) return 1;
    if (adjust) adjustForm(*form, TRUE, SizeTest::Plain);
    if (!addUserForm(*form, standard)) return 1;
    // Taken as a copy before the lookup, because FindPageByName is given the same form to fill in.
    // Its found flag does not affect the answer: the form is already stored.
    const std::string name = formName(*form);
    BOOL found = 0;
    FindPageByName(name.c_str(), form, &found);
    return 0;
}

HRESULT CDocPrint::DeleteForm(const char* name) {
    CFormListManager* forms = formListManager();
    if (!name || !forms) return 1;
    const std::string key = normaliseFormName(name);
    const bool printers = printersExist(*this);
    CFormList& standard = forms->GetStandardList();
    const FormListRef printer_forms = forms->GetPrinterFormList();
    const FormListRef pages = forms->GetPageList();
    const CFormListManager::EditLock lock(*forms);
    // The page list decides whether the form exists: a name missing there answers 1 before any
    // list is changed.
    if (key.empty() || !pages->Contains(key)) return 1;
    if (standard.Contains(key)) standard.RemoveAndForget(key);
    if (printers && printer_forms->Contains(key)) printer_forms->RemoveAndForget(key);
    pages->Remove(key);
    return 0;
}

HRESULT CDocPrint::ChangeForm(const char* oldName, tagFORM* form, BOOL adjust) {
    return changeForm(oldName, form, adjust, TRUE);
}

HRESULT CDocPrint::ReplaceForm(const char* oldName, tagFORM* form, BOOL toStandard) {
    return changeForm(oldName, form, FALSE, toStandard);
}

// Shared body of ChangeForm and ReplaceForm. The new form may carry a new name; the old name,
// normalised, finds the entries to replace in each list.
HRESULT CDocPrint::changeForm(const char* oldName, tagFORM* form, BOOL adjust, BOOL toStandard) {
    CFormListManager* forms = formListManager();
    if (!oldName || !form || !forms || formName(*form).empty()) return 1;
    if (adjust) adjustForm(*form, TRUE, SizeTest::Plain);
    const std::string old_key = normaliseFormName(oldName);
    const bool printers = printersExist(*this);
    CFormList& standard = forms->GetStandardList();
    const FormListRef printer_forms = forms->GetPrinterFormList();
    const FormListRef pages = forms->GetPageList();
    {
        // The inner block ends this lock before FindPageByName is called below.
        const CFormListManager::EditLock lock(*forms);
        if (old_key.empty()) return 1;
        // Only a change that reaches the standard list must find the old name among the page
        // definitions: a form of the printer's alone is replaced in the printer's forms.
        const bool on_pages = pages->Contains(old_key);
        if (toStandard && !on_pages) return 1;
        if (toStandard && standard.Contains(old_key)) standard.ReplaceAndSave(old_key, *form);
        bool printer_took = false;
        if (printers) {
            if (const CForm* own = printer_forms->FindByName(old_key)) {
                // Read before the replacement, since own points at the entry that is about to be
                // replaced. The flag is then put on the new form, so the page list's copy receives
                // it too.
                const BOOL printer_own = own->GetPrinterOwn();
                printer_took = printer_forms->ReplaceAndSave(old_key, *form) != FALSE;
                if (printer_own) form->printerOwn = 1;
            } else if (form->paperSource != 0) {
                // A form that the printer's list did not have is added there if it names a paper
                // source, so a change can also introduce it to the printer.
                printer_took = printer_forms->AddAndSave(*form) != FALSE;
            }
        }
        // For a name on the page list, that list's replacement decides the result. Otherwise the
        // printer's list must have taken the form, as when toStandard is 0 and the form is the
        // printer's alone.
        if (on_pages ? !pages->ReplaceForm(old_key, *form) : !printer_took) return 1;
    }
    const std::string name = formName(*form);
    BOOL found = 0;
    FindPageByName(name.c_str(), form, &found);
    return 0;
}

void CDocPrint::ListFormNames(CStringArray& out, BOOL pageList, BOOL skipUserForms) {
    CFormListManager* forms = formListManager();
    if (!forms) return;
    const FormListRef list = pageList ? forms->GetPageList() : forms->GetPrinterFormList();
    Locked lock(*forms);
    list->GetNames(out, skipUserForms);
}

void CDocPrint::AdjustForm(tagFORM& form, BOOL standard) {
    adjustForm(form, standard, SizeTest::Plain);
}

BOOL CDocPrint::FindFormBySize(const tagFORM& size, tagFORM* out, BOOL standard,
                               BOOL useDisplaySize) {
    CFormListManager* forms = formListManager();
    if (!forms || !out) return 0;
    const FormListRef list =
        standard ? FormListRef(forms->GetStandardList()) : forms->GetPrinterFormList();
    Locked lock(*forms);
    const CForm* form = list->FindBySize(size.width, size.height, useDisplaySize);
    if (!form) return 0;
    // Copied out while the lock is held, because form points to an entry of the locked list.
    form->ToRecord(*out);
    return 1;
}

BOOL CDocPrint::FindSourceFormBySize(const tagFORM& size, tagFORM* out, BOOL standard) {
    CFormListManager* forms = formListManager();
    if (!forms || !out) return 0;
    const FormListRef list =
        standard ? FormListRef(forms->GetStandardList()) : forms->GetPrinterFormList();
    Locked lock(*forms);
    // Takes the nearest size in the list's source, where FindFormBySize searches with FindBySize.
    const CForm* form = list->FindNearestInSource(size.width, size.height, FALSE);
    if (!form) return 0;
    form->ToRecord(*out);
    return 1;
}

HRESULT CDocPrint::LoadFormLists() {
    CFormListManager* forms = formListManager();
    return forms && forms->LoadFormLists() ? 0 : 1;
}

HRESULT CDocPrint::SaveFormLists() {
    CFormListManager* forms = formListManager();
    return forms && forms->SaveFormLists() ? 0 : 1;
}

BOOL CDocPrint::IsUserForm(const char* name) {
    CFormListManager* forms = formListManager();
    if (!name || !forms) return 0;
    CFormList& standard = forms->GetStandardList();
    const FormListRef printer_forms = forms->GetPrinterFormList();
    Locked lock(*forms);
    // Non-zero when neither list's source has the name; it does not check that the name is listed
    // anywhere.
    return !standard.FindInSource(name) && !printer_forms->FindInSource(name);
}

// Sets *where to 2 for a form in both lists, 1 for the standard list alone and 0 for one the
// printer owns. Anything else answers 0 and leaves *where unset.
BOOL CDocPrint::FindFormLocation(const char* name, INT* where) {
    CFormListManager* forms = formListManager();
    if (!name || !where || !forms) return 0;
    CFormList& standard = forms->GetStandardList();
    const FormListRef printer_forms = forms->GetPrinterFormList();
    Locked lock(*forms);
    const bool in_standard = standard.Contains(name);
    const CForm* own = printer_forms->FindByName(name);
    if (in_standard && own) {
        *where = 2;
    } else if (in_standard) {
        *where = 1;
    } else if (own && own->GetPrinterOwn()) {
        *where = 0;
    } else {
        return 0;
    }
    return 1;
}

}  // namespace pressroom
