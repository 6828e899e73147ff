#pragma once
// CPrintUIDocument: what the dialog facade and its pages ask of the document whose dialog is
// running. The document print object (CDocPrint) is the one implementation; the facade holds
// the current document by this interface and never owns it.
//
// Lengths are in 1/1200 inch. Form operations answer 0 on success and 1 on failure, as the
// document interface does.
#include <string>

#include "platform/base/types.h"
#include "platform/classlib/collections.h"
#include "printing/form_records.h"

namespace pressroom {

class CPrintSettings;

// The page count of a document that did not give one.
inline constexpr DWORD kPageCountNotGiven = 0xFFFFFFFF;

class CPrintUIDocument {
public:
    // The document's named settings; null until the document is initialised.
    virtual CPrintSettings* GetSettings() const = 0;
    virtual DWORD GetApplicationCode() const = 0;
    // Non-zero opens the Print sheet on its advanced page with the file option on.
    virtual INT GetPrintFileMode() const = 0;
    // kPageCountNotGiven until the application gives one.
    virtual DWORD GetDocumentPageCount() const = 0;
    // The largest page the application accepts; both start at 2147483647.
    virtual INT GetPageSizeLimit1() const = 0;  // width
    virtual INT GetPageSizeLimit2() const = 0;  // height
    virtual const std::string& GetDocumentFileNameText() const = 0;
    virtual const std::string& GetOutputFolder() const = 0;
    // The window the application gave as the dialogs' parent, or null.
    virtual HWND GetParentWindow() const = 0;

    // The document's page definition with its layout values (any pointer may be null).
    virtual void QueryPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2,
                                     INT* binding) = 0;
    // The settings' page definition when their layout kind carries one, else the document's.
    virtual void QueryAlternatePageDefinition(PageDefinitionRecord* out) = 0;
    // The printer driver's document-properties dialog for the current printer; accepted values
    // go into the settings. 0 when accepted, 1 otherwise.
    virtual INT EditPrinterProperties(HWND parent) = 0;

    // Forms of the current printer and the standard page definitions.
    // The names of the page list (user forms included unless skipped) or of the printer's forms.
    virtual void ListFormNames(CStringArray& out, BOOL pageList, BOOL skipUserForms) = 0;
    virtual BOOL FindFormBySize(const tagFORM& size, tagFORM* out, BOOL standard,
                                BOOL useDisplaySize) = 0;
    virtual BOOL FindSourceFormBySize(const tagFORM& form, tagFORM* out, BOOL standard) = 0;
    virtual BOOL IsUserForm(const char* name) = 0;
    // `where`: 1 standard list only, 0 the printer's forms only, 2 both; 0 (where 1) in neither.
    virtual BOOL FindFormLocation(const char* name, INT* where) = 0;
    virtual HRESULT AddForm(BOOL standard, tagFORM* form, BOOL adjust) = 0;
    virtual HRESULT DeleteForm(const char* name) = 0;
    virtual HRESULT ChangeForm(const char* oldName, tagFORM* form, BOOL adjust) = 0;
    // ChangeForm without adjusting, where the standard list's form of that name is replaced only
    // when `toStandard` is set.
    virtual HRESULT ReplaceForm(const char* oldName, tagFORM* form, BOOL toStandard) = 0;
    // Re-fits the record's paper to the best paper of the page list (standard 1) or the printer's
    // forms, keeping its name, kind, source and adjustments.
    virtual void AdjustForm(tagFORM& form, BOOL standard) = 0;
    // The form lists read again from the registry, or stored there: 0 on success, 1 otherwise.
    virtual HRESULT LoadFormLists() = 0;
    virtual HRESULT SaveFormLists() = 0;
    virtual HRESULT FindPageByName(const char* name, tagFORM* out, BOOL* found) = 0;
    virtual HRESULT GetFormPrintableArea(INT rect[4], const tagFORM* form) = 0;

protected:
    ~CPrintUIDocument() = default;
};

}  // namespace pressroom
