// The document print object's page definition and paper forms: the document's page definition,
// the general match and the printer match, standard fits, minimum margins and user forms.
// Form records come from clients and job files: a name without its zero is read within its field
// and cut, and sizes of any value only fail to match.
#include <cstdlib>

#include "../printers/locked.h"
#include "engine/doc_print.h"
#include "engine/texts.h"
#include "printers/form_list_manager.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

namespace {

// Used for a document's initial page definition; GetDefaultPageDefinition replaces it with
// kStandardPageMargin in the copy it hands out.
constexpr INT kDefaultPageMargin = 1200;
constexpr INT kStandardPageMargin = 600;
// Stands in for a margin that is unknown or comes out below 1.
constexpr INT kSmallestMargin = 10;
constexpr std::uint32_t kTextPreferredSecond = 30508;

std::string wantedName(const tagFORM& form) { return normaliseFormName(recordName(form)); }

// Paper ids are 16-bit; a record's id outside that range names no paper.
CForm* findById(const CFormList& list, INT paperId) {
    if (paperId < 0 || paperId > 0xFFFF) return nullptr;
    return list.FindById(static_cast<WORD>(paperId));
}

// An empty name finds nothing, so that a record without a name goes on to the id and size tests.
CForm* findByName(const CFormList& list, const std::string& name) {
    return name.empty() ? nullptr : list.FindByName(name);
}

// The lengths are compared first because std::equal reads as many characters from b as a has. The
// casts are needed because tolower is undefined for negative char values.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// byName, except that byId wins when both exist under one name.
CForm* byNameOrId(CForm* by_name, CForm* by_id) {
    // A null by_name gives null even when by_id is set, so callers must handle the id-only case
    // themselves.
    if (by_name && by_id && sameNameIgnoringCase(by_name->GetName(), by_id->GetName()))
        return by_id;
    return by_name;
}

bool closeInSize(const CForm& a, const CForm& b) {
    return lengthsMatch(a.GetWidth(), b.GetWidth()) && lengthsMatch(a.GetHeight(), b.GetHeight());
}

// The general match's last step: a size hit may give way to the user's preferred papers.
CForm* preferPapers(const CFormList& list, CForm* by_size) {
    // Expects a non-null by_size. Letter is tried when the first text names no listed paper, and
    // A4 only when neither preferred paper was found. The second paper is compared with the result
    // of the first test, so it has the last word: if both are close in size, the second is
    // returned.
    const std::string first_name = loadText(kTextFirstPaperName);
    CForm* first = findByName(list, first_name);
    if (!first) first = list.FindByName("Letter");
    const std::string second_name = loadText(kTextPreferredSecond);
    CForm* second = findByName(list, second_name);
    if (!second && !first) second = list.FindByName("A4");
    if (first && closeInSize(*first, *by_size)) by_size = first;
    if (second && closeInSize(*second, *by_size)) by_size = second;
    return by_size;
}

// Anything other than 1 turns into 1.
INT turnedOrientation(INT orientation) { return orientation == 1 ? 2 : 1; }

}  // namespace

// Gives an empty reference when there is no form list manager. Callers test the list before they
// lock the manager, and that test is what lets them dereference it.
FormListRef CDocPrint::pageList() {
    CFormListManager* forms = formListManager();
    return forms ? forms->GetPageList() : FormListRef();
}

FormListRef CDocPrint::printerFormList() {
    CFormListManager* forms = formListManager();
    return forms ? forms->GetPrinterFormList() : FormListRef();
}

// Tries the name first, then size and id. The form found is copied into out while the lock is
// held; out is left alone when the result is 0. The page flag chooses between the page list and
// the printer form list.
BOOL CDocPrint::generalMatch(const tagFORM& wanted, tagFORM& out, BOOL page, SizeTest test) {
    const FormListRef list = page ? pageList() : printerFormList();
    if (!list) return 0;
    Locked lock(*formListManager());
    if (list->GetCount() == 0) return 0;
    const BOOL display = test == SizeTest::Display;
    CForm* by_id = findById(*list, wanted.paperId);
    CForm* by_name = findByName(*list, wantedName(wanted));
    CForm* result = nullptr;
    if (by_name) {
        result = byNameOrId(by_name, by_id);
    } else if (by_id) {
        // Reached when the id is known but the name is not. Size outranks the id: a record with
        // one form's id and another form's dimensions yields the latter. The id decides only when
        // no size fits, and the user-defined id cannot decide at all, so such a record ends
        // without a match.
        result = list->FindBySize(wanted.width, wanted.height, display);
        if (!result && wanted.paperId != kUserDefinedPaperId) result = by_id;
    } else if (CForm* by_size = list->FindBySize(wanted.width, wanted.height, display)) {
        result = preferPapers(*list, by_size);
    }
    if (!result) return 0;
    result->ToRecord(out);
    return 1;
}

// Without a manager the form stays zeroed, but the margins are still filled in.
PageDefinitionRecord CDocPrint::MakeDefaultPageDefinition() {
    tagFORM form{};
    if (CFormListManager* forms = formListManager()) forms->GetDefaultForm(&form);
    PageDefinitionRecord record = MakePageDefinition(&form);
    for (INT& margin : record.margins) margin = kDefaultPageMargin;
    return record;
}

// Run on the first read of a document whose page definition was not set. The built flag keeps
// later reads from resetting it, and SetPageDefinition raises the same flag so that its values are
// not replaced by defaults.
void CDocPrint::buildPageDefinition() {
    m_layout1 = 0;
    m_layout2 = 0;
    m_arrangement = kArrangementSingle;
    m_page_definition = MakeDefaultPageDefinition();
    m_layout3 = 1;
    m_layout4 = 1;
    m_page_definition_built = 1;
}

// Only the record is required; each of the other outputs may be null. The first call may build the
// default, so this read can change the object.
HRESULT CDocPrint::GetPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2,
                                     INT* binding, INT) {
    if (!out) return 1;
    if (!m_page_definition_built) buildPageDefinition();
    *out = m_page_definition;
    if (layout1) *layout1 = m_layout1;
    if (layout2) *layout2 = m_layout2;
    if (binding) *binding = m_arrangement;
    return 0;
}

// Accepts a form that matches a known page or can be added as a user form. If neither works it
// returns 1 before any member is written, so the previous page definition stays whole.
HRESULT CDocPrint::SetPageDefinition(const PageDefinitionRecord* in, INT layout1, INT binding, INT,
                                     INT layout3, INT layout4) {
    if (!in) return 1;
    PageDefinitionRecord record = *in;
    tagFORM matched{};
    BOOL success = generalMatch(record.form, matched, TRUE, SizeTest::Plain);
    if (!success) {
        // Works on a copy, so the document keeps the form as the caller gave it, whatever
        // addUserForm does to its argument.
        tagFORM user = record.form;
        success = addUserForm(user, FALSE);
        matched = record.form;
    }
    if (!success) return 1;
    // The match filled the record from the listed form, so the caller's orientation has to be put
    // back.
    matched.orientation = record.form.orientation;
    // A source that the current printer does not have is cleared to 0, which the DEVMODE merge
    // treats as no choice. Without a current printer it cannot be checked and is kept.
    if (matched.paperSource != 0) {
        const PrinterRef printer = currentPrinter();
        INT index = 0;
        if (printer &&
            printer->FindBin(static_cast<WORD>(matched.paperSource & 0xFFFF), &index) != S_OK)
            matched.paperSource = 0;
    }
    record.form = matched;
    m_layout1 = layout1;
    m_arrangement = binding;
    m_page_definition = record;
    m_layout3 = layout3;
    m_layout4 = layout4;
    m_page_definition_built = 1;
    return 0;
}

void CDocPrint::QueryPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2,
                                    INT* binding) {
    GetPageDefinition(out, layout1, layout2, binding, 0);
}

void CDocPrint::QueryAlternatePageDefinition(PageDefinitionRecord* out) {
    GetSettingsPageDefinition(out);
}

// Builds a fresh record on each call and leaves the document's own page definition untouched.
HRESULT CDocPrint::GetDefaultPageDefinition(PageDefinitionRecord* out) {
    if (!out) return 1;
    PageDefinitionRecord record = MakeDefaultPageDefinition();
    for (INT& margin : record.margins) margin = kStandardPageMargin;
    *out = record;
    return 0;
}

// Chooses the page by the same rule as MergeSettingsIntoDevMode, so callers see the page that
// printing would ask for. A null out returns 0, while missing settings return 1.
HRESULT CDocPrint::GetSettingsPageDefinition(PageDefinitionRecord* out) {
    makeCurrent();
    if (!out) return 0;
    if (!m_settings) return 1;
    const INT source = m_settings->GetLayoutKind();
    if (source >= 1 && source <= 4) {
        *out = m_settings->GetPageDefinition();
        return 0;
    }
    return GetPageDefinition(out, nullptr, nullptr, nullptr, 0);
}

HRESULT CDocPrint::SetSettingsPageDefinition(PageDefinitionRecord record) {
    makeCurrent();
    if (!m_settings) return 1;
    m_settings->SetPageDefinition(record);
    return 0;
}

// The margins come back in the order left, top, right, bottom. They are preset to the smallest
// value, so they are filled in on every path after the null check, including the one that returns
// 1 because no printable area is available.
HRESULT CDocPrint::GetMinimumMargins(INT margins[4], const tagFORM* form) {
    if (!margins) return 1;
    for (int i = 0; i < 4; ++i) margins[i] = kSmallestMargin;
    const PrinterRef printer = currentPrinter();
    CFormListManager* forms = formListManager();
    // No printer or no manager is not an error: the preset margins are the answer.
    if (!printer || !forms) return 0;
    tagFORM record{};
    if (form)
        record = *form;
    else
        forms->GetDefaultForm(&record);
    RECT area{};
    const std::string name = wantedName(record);
    if (!forms->GetFormPrintableArea(name.c_str(), &area)) return 1;
    // Right and bottom are the distances from the printable area to the paper's edge, computed in
    // 64 bits so that odd sizes cannot overflow. A width of 21000 with the area ending at 20500
    // gives 500; an area that reaches 21000 gives 0, which becomes kSmallestMargin.
    const std::int64_t sides[4] = {area.left, area.top, std::int64_t{record.width} - area.right,
                                   std::int64_t{record.height} - area.bottom};
    for (int i = 0; i < 4; ++i)
        margins[i] =
            sides[i] < 1 || sides[i] > 0x7FFFFFFF ? kSmallestMargin : static_cast<INT>(sides[i]);
    return 0;
}

HRESULT CDocPrint::GetPageCount(INT* out) {
    if (!out) return 1;
    const FormListRef list = pageList();
    *out = list ? static_cast<INT>(list->GetCount()) : 0;
    return 0;
}

// The array must really be a CStringArray, or the call returns 1. Names are appended to what the
// array already holds.
HRESULT CDocPrint::GetPageNames(CObject* array) {
    auto* names = dynamic_cast<CStringArray*>(array);
    const FormListRef list = pageList();
    if (!names || !list) return 1;
    CStringArray sorted;
    list->GetNames(sorted, FALSE);
    for (INT_PTR i = 0; i < sorted.GetSize(); ++i) names->Add(sorted.GetAt(i));
    return 0;
}

HRESULT CDocPrint::CountPagesOfKind(INT kind, INT* out) {
    if (!out) return 1;
    const FormListRef list = pageList();
    if (!list) {
        *out = 0;
        return 0;
    }
    // A form added meanwhile changes the list in place, under the manager's lock.
    Locked lock(*formListManager());
    *out = list->CountByKind(kind);
    return 0;
}

// Only a null name returns 1. A name that is not listed is a normal outcome, reported by found
// being 0 with a result of 0.
HRESULT CDocPrint::FindPageByName(const char* name, tagFORM* out, BOOL* found) {
    if (found) *found = 0;
    if (!name) return 1;
    const FormListRef list = pageList();
    if (!list || !out || !found) return 0;
    Locked lock(*formListManager());
    if (const CForm* form = findByName(*list, normaliseFormName(name))) {
        form->ToRecord(*out);
        *found = 1;
    }
    return 0;
}

// Appends to the caller's list without emptying it, unlike GetPageFormsOfKind. A list of another
// type is ignored and still returns 0.
HRESULT CDocPrint::GetPageForms(CObject* list) {
    auto* records = dynamic_cast<CList<tagFORM>*>(list);
    const FormListRef pages = pageList();
    if (!records || !pages) return 0;
    Locked lock(*formListManager());
    // The forms are copied into records under the lock, so the caller holds no pointers into a
    // list that may change later.
    pages->forEach([records](const CForm& form) {
        tagFORM record{};
        form.ToRecord(record);
        records->AddTail(record);
    });
    return 0;
}

HRESULT CDocPrint::GetPageFormsOfKind(INT kind, CObject* list) {
    auto* records = dynamic_cast<CList<tagFORM>*>(list);
    const FormListRef pages = pageList();
    if (!records || !pages) return 0;
    // Emptied only after both checks, so a missing page list leaves the caller's records in place.
    records->RemoveAll();
    Locked lock(*formListManager());
    pages->forEach([records, kind](const CForm& form) {
        if (form.GetKind() != kind) return;
        tagFORM record{};
        form.ToRecord(record);
        records->AddTail(record);
    });
    return 0;
}

// An id outside the 16-bit range is simply not found; it is not cut down to some other paper's id.
HRESULT CDocPrint::FindPageById(INT paperId, tagFORM* out, BOOL* found) {
    if (!out || !found) return 1;
    *found = 0;
    const FormListRef list = pageList();
    if (!list) return 0;
    Locked lock(*formListManager());
    if (const CForm* form = findById(*list, paperId)) {
        form->ToRecord(*out);
        *found = 1;
    }
    return 0;
}

// The outcome is in matched, as the return value is 0 either way. The found record is written only
// on a match and takes the wanted orientation, since a listed form does not know how the caller
// wants the page turned.
HRESULT CDocPrint::MatchPageForm(const tagFORM* wanted, tagFORM* found, BOOL* matched) {
    if (!wanted || !found || !matched) return 0;
    tagFORM result{};
    *matched = generalMatch(*wanted, result, TRUE, SizeTest::Plain);
    if (*matched) {
        result.orientation = wanted->orientation;
        *found = result;
    }
    return 0;
}

// Like the general match, but against the printer's forms and with sizes accepted either way
// round. A user-defined paper is looked up by size first; otherwise the order is name, size, then
// id.
HRESULT CDocPrint::MatchPrinterForm(const tagFORM* wanted, tagFORM* found, BOOL* matched) {
    if (!wanted || !found || !matched) return 0;
    *matched = 0;
    // Copied up front so that wanted and found may be the same record.
    const tagFORM copy = *wanted;
    const FormListRef list = printerFormList();
    if (!list) return 0;
    Locked lock(*formListManager());
    CForm* result = nullptr;
    BOOL rotated = FALSE;
    if (copy.paperId == kUserDefinedPaperId)
        result = list->FindBySizeRotated(copy.width, copy.height, FALSE, &rotated);
    if (!result) {
        CForm* by_id = findById(*list, copy.paperId);
        CForm* by_name = findByName(*list, wantedName(copy));
        // A name hit skips the size search below, so this reset keeps the wanted orientation for
        // it.
        rotated = FALSE;
        CForm* turned =
            by_name ? nullptr : list->FindBySizeRotated(copy.width, copy.height, FALSE, &rotated);
        if (by_name)
            result = byNameOrId(by_name, by_id);
        else if (turned)
            result = turned;
        else if (by_id && copy.paperId != kUserDefinedPaperId)
            result = by_id;
    }
    if (!result) return 0;
    result->ToRecord(*found);
    // When the form fitted only with its sides swapped, the orientation is swapped to make up for
    // it: a wanted 1 becomes 2.
    found->orientation = rotated ? turnedOrientation(copy.orientation) : copy.orientation;
    *matched = 1;
    return 0;
}

// Returns 0 throughout, so callers must look at the outputs. With no manager the wanted form is
// echoed with a deviation of -1. When no standard form fits it is echoed too, with the deviation
// left as the search set it.
HRESULT CDocPrint::standardFit(const tagFORM* wanted, tagFORM* found, INT* deviation,
                               bool sameKind) {
    if (!wanted || !found || !deviation) return 0;
    *deviation = 0;
    CFormListManager* forms = formListManager();
    if (!forms) {
        *found = *wanted;
        *deviation = -1;
        return 0;
    }
    CStandardFormList& standard = forms->GetStandardList();
    Locked lock(*forms);
    const CForm* fit = sameKind ? standard.FindSmallestFitOfKind(*wanted, deviation, FALSE)
                                : standard.FindSmallestFit(*wanted, deviation, FALSE);
    if (fit) {
        fit->ToRecord(*found);
        // The standard form supplies the size, but the page keeps the way round that the caller
        // asked for.
        found->orientation = wanted->orientation;
    } else {
        *found = *wanted;
    }
    return 0;
}

HRESULT CDocPrint::FindStandardFit(const tagFORM* wanted, tagFORM* found, INT* deviation) {
    return standardFit(wanted, found, deviation, false);
}

// Differs from FindStandardFit only in limiting the search to forms of the wanted form's kind.
HRESULT CDocPrint::MatchStandardForm(const tagFORM* wanted, tagFORM* found, INT* deviation) {
    return standardFit(wanted, found, deviation, true);
}

}  // namespace pressroom
