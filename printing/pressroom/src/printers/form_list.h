#pragma once
// CFormList: paper forms by name (without regard to case, one form per name) and by paper id
// (several forms may share one), stored in the registry one 68-byte value per form under the
// list's registry path. Derived lists supply the forms of their source (the built-in standard
// forms, a printer's forms) through FillSourceList.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/print_reg_key.h"
#include "platform/classlib/collections.h"
#include "printers/form.h"

namespace pressroom {

using FormPtrList = std::vector<std::unique_ptr<CForm>>;

// Two lengths match when they differ by less than 100 (1/1200 inch, about 2.1 mm).
bool lengthsMatch(INT a, INT b);

class CFormList {
public:
    CFormList() = default;
    CFormList(const CFormList&) = delete;
    CFormList& operator=(const CFormList&) = delete;
    virtual ~CFormList() = default;

    // Adds the forms of the list's source to `list`; the base has none and answers 0.
    virtual BOOL FillSourceList(FormPtrList& list);
    // The full key path under which the list is stored; the base has none.
    virtual std::string GetRegistryPath() const;

    // Takes ownership; a form of the same name (without regard to case) is replaced.
    void Add(std::unique_ptr<CForm> form);
    void AddOrReplace(std::unique_ptr<CForm> form) { Add(std::move(form)); }
    CForm* FindById(WORD paperId) const;
    CForm* FindByName(std::string_view name) const;
    BOOL Contains(std::string_view name) const { return FindByName(name) != nullptr; }
    void Remove(std::string_view name);
    // Remove, then delete the stored value of that name.
    void RemoveAndForget(std::string_view name);
    // A new form from the record with orientation 1, replacing one of the same name; null for an
    // empty name.
    CForm* AddRecord(const tagFORM& record);
    // Null when the record's name is empty or there is no form `oldName`.
    CForm* ReplaceForm(std::string_view oldName, const tagFORM& record,
                       const FormSize* displaySize = nullptr);
    // The same, then the new form's value is written; 1 when added and written.
    BOOL AddAndSave(const tagFORM& record);
    BOOL ReplaceAndSave(std::string_view oldName, const tagFORM& record);
    // Saves the forms in name order, stopping at the first failure: the last save's result (0 for
    // an empty list).
    BOOL SaveAll(foundation::CPrintRegKey& key) const;
    // Every value that loads as a form replaces or joins the list; 1 when any form loaded.
    BOOL LoadAll(foundation::CPrintRegKey& key);
    // Every form of a fresh source list is written over the stored form of its name or added.
    void UpdateFromSource();
    void Clear();
    std::size_t GetCount() const { return m_by_name.size(); }

    // Names in ascending order, duplicates collapsed, without user forms (paper id 256) when asked.
    void GetNames(CStringArray& out, BOOL skipUserForms) const;
    INT CountByKind(INT kind) const;
    // In the source list (filled first when empty); the last one of that name.
    CForm* FindInSource(std::string_view name);
    CForm* FindNearestInSource(INT width, INT height, BOOL useDisplaySize);

    // Size searches over the forms in name order.
    CForm* FindBySize(INT width, INT height, BOOL useDisplaySize) const;
    CForm* FindBySizeRotated(INT width, INT height, BOOL useDisplaySize, BOOL* rotated) const;
    CForm* FindSmallestFit(const tagFORM& record, INT* deviation, BOOL includeUserForms) const;
    CForm* FindSmallestFitOfKind(const tagFORM& record, INT* deviation,
                                 BOOL includeUserForms) const;

    // Visits the forms in name order.
    template <typename F>
    void forEach(F&& visit) const {
        for (const auto& [key, form] : m_by_name) visit(*form);
    }

protected:
    // Moves every form of `list` into this one.
    void takeAll(FormPtrList& list);

private:
    void fillSourceOnce();
    CForm* smallestFit(const tagFORM& record, INT* deviation, BOOL includeUserForms,
                       bool sameKind) const;

    std::multimap<WORD, CForm*> m_by_id;
    std::map<std::string, std::unique_ptr<CForm>> m_by_name;  // keyed by the folded name
    FormPtrList m_source;
};

// The size searches over any sequence of forms; shared by the list and its source list.
CForm* findBySize(const std::vector<CForm*>& forms, INT width, INT height, BOOL useDisplaySize);

}  // namespace pressroom
