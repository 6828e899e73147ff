/*
 * Keeps paper forms in two indexes, an owning map by folded name and a multimap of plain pointers
 * by paper id, which Add and Remove change together. Records and registry values become forms here
 * and enter through Add, so a later form of the same name destroys the earlier one and pointers
 * handed out to it. Changes can be written to the registry one form at a time or all at once. The
 * size searches walk the forms in map order, which decides ties, and differ in whether they accept
 * turned, larger or user forms.
 */
#include "printers/form_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/registry/key_contents.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"

namespace pressroom {

namespace {

// Makes the keys of m_by_name, so a lookup in that map has to fold its name here too or it would
// miss.
std::string folded(std::string_view name) { return platform::registry::foldName(name); }

std::int64_t squared(std::int64_t d) { return d * d; }

void sizeOf(const CForm& form, BOOL useDisplaySize, INT& w, INT& h) {
    if (useDisplaySize) {
        form.GetDisplaySize(w, h);
    } else {
        w = form.GetWidth();
        h = form.GetHeight();
    }
}

}  // namespace

// Widened before subtracting, so that lengths of opposite sign cannot overflow an INT. 13200 and
// 13299 match; 13200 and 13300 do not.
bool lengthsMatch(INT a, INT b) { return std::llabs(std::int64_t{a} - b) < 100; }

CForm* findBySize(const std::vector<CForm*>& forms, INT width, INT height, BOOL useDisplaySize) {
    CForm* best = nullptr;
    std::int64_t best_distance = 0;
    for (CForm* form : forms) {
        INT w = 0, h = 0;
        sizeOf(*form, useDisplaySize, w, h);
        if (!lengthsMatch(w, width) || !lengthsMatch(h, height)) continue;
        const std::int64_t distance =
            squared(std::int64_t{width} - w) + squared(std::int64_t{height} - h);
        // A tie keeps the earlier form: for 1000 x 2000, forms of 1030 x 2040 and 1050 x 2000 are
        // both at distance 2500, and the first one seen is answered.
        if (!best || distance < best_distance) {
            best = form;
            best_distance = distance;
            if (distance == 0) break;
        }
    }
    return best;
}

BOOL CFormList::FillSourceList(FormPtrList&) { return FALSE; }

std::string CFormList::GetRegistryPath() const { return {}; }

void CFormList::Add(std::unique_ptr<CForm> form) {
    if (!form) return;
    // Needed before the emplace below: with the name still present the map would refuse the new
    // form, while m_by_id would already hold a pointer to it.
    Remove(form->GetName());
    CForm* raw = form.get();
    // Indexed by the paper id of this moment. The id of a listed form must not be changed in
    // place, because Remove looks for the pointer under the form's current id.
    m_by_id.emplace(raw->GetPaperId(), raw);
    m_by_name.emplace(folded(raw->GetName()), std::move(form));
}

CForm* CFormList::FindById(WORD paperId) const {
    // When several forms share the id, std::multimap does not fix which of them is found.
    const auto it = m_by_id.find(paperId);
    return it == m_by_id.end() ? nullptr : it->second;
}

CForm* CFormList::FindByName(std::string_view name) const {
    const auto it = m_by_name.find(folded(name));
    return it == m_by_name.end() ? nullptr : it->second.get();
}

void CFormList::Remove(std::string_view name) {
    const auto it = m_by_name.find(folded(name));
    if (it == m_by_name.end()) return;
    CForm* raw = it->second.get();
    // Other forms may share the paper id, so the entry is picked by its pointer and not by the id
    // alone.
    auto [first, last] = m_by_id.equal_range(raw->GetPaperId());
    for (auto at = first; at != last; ++at) {
        if (at->second == raw) {
            m_by_id.erase(at);
            break;
        }
    }
    // Destroys the form, so it comes after the last use of `raw`.
    m_by_name.erase(it);
}

void CFormList::RemoveAndForget(std::string_view name) {
    // A copy, because `name` may point into the form that Remove destroys, and the name is needed
    // again for the stored value.
    const std::string value_name(name);
    Remove(value_name);
    foundation::CPrintRegKey key(GetRegistryPath().c_str(), foundation::kDefaultKeyAccess);
    if (key.handle()) key.DeleteValue(value_name.c_str());
}

CForm* CFormList::AddRecord(const tagFORM& record) {
    if (recordName(record).empty()) return nullptr;
    auto form = std::make_unique<CForm>();
    form->FromRecord(record);
    // Tested a second time because SetName has normalised the record's name.
    if (form->GetName().empty()) return nullptr;
    form->SetOrientation(1);
    CForm* raw = form.get();
    Add(std::move(form));
    return raw;
}

CForm* CFormList::ReplaceForm(std::string_view oldName, const tagFORM& record,
                              const FormSize* displaySize) {
    if (recordName(record).empty() || !Contains(oldName)) return nullptr;
    auto form = std::make_unique<CForm>();
    form->FromRecord(record);
    if (form->GetName().empty()) return nullptr;
    form->SetOrientation(1);
    if (displaySize) form->SetDisplaySize(displaySize->width, displaySize->height);
    // The new form is complete by now, so a refused record has left the list alone. `oldName` may
    // point into the form that goes here and must not be used afterwards. Add then also drops a
    // form that already bears the new name.
    Remove(oldName);
    CForm* raw = form.get();
    Add(std::move(form));
    return raw;
}

BOOL CFormList::AddAndSave(const tagFORM& record) {
    const CForm* form = AddRecord(record);
    // From here a failure concerns the registry alone: the form stays in the list even when the
    // answer is 0.
    if (!form) return FALSE;
    foundation::CPrintRegKey key(GetRegistryPath().c_str(), foundation::kDefaultKeyAccess);
    return key.handle() && form->Save(key);
}

BOOL CFormList::ReplaceAndSave(std::string_view oldName, const tagFORM& record) {
    const CForm* form = ReplaceForm(oldName, record);
    if (!form) return FALSE;
    foundation::CPrintRegKey key(GetRegistryPath().c_str(), foundation::kDefaultKeyAccess);
    return key.handle() && form->Save(key);
}

BOOL CFormList::SaveAll(foundation::CPrintRegKey& key) const {
    BOOL result = FALSE;
    for (const auto& [name, form] : m_by_name) {
        result = form->Save(key);
        if (!result) break;
    }
    return result;
}

// Merges into the present list: forms without a value under the key stay, and of two values whose
// names fold alike the one read later remains.
BOOL CFormList::LoadAll(foundation::CPrintRegKey& key) {
    // The key's values come in one read, not a registry call for each name and each value.
    platform::registry::KeyContents contents;
    if (platform::registry::readKeyContents(key.handle(), contents) != ERROR_SUCCESS) return FALSE;
    BOOL loaded = FALSE;
    for (const auto& value : contents.values) {
        auto form = std::make_unique<CForm>();
        // A link is read through the key, which resolves it; a stored form is taken as read.
        const DWORD type = value.type & ~foundation::kProtectedBit;
        if (type == foundation::kLinkType) {
            if (!form->Load(key, value.name.c_str())) continue;
        } else {
            if (type != REG_BINARY || !form->FromStoredValue(value.data)) continue;
            form->SetName(value.name);
        }
        // A value without a name, such as the key's default value, cannot become a form.
        if (form->GetName().empty()) continue;
        AddOrReplace(std::move(form));
        loaded = TRUE;
    }
    return loaded;
}

// Forms that the source no longer has stay in the list. The fresh forms go into a local list, so
// m_source keeps what FindInSource filled earlier.
void CFormList::UpdateFromSource() {
    FormPtrList fresh;
    FillSourceList(fresh);
    // One transaction for the whole refresh instead of one per form.
    platform::registry::WriteBatch batch;
    for (const auto& form : fresh) {
        // Passing through a record drops the display size and printable area, and the add or
        // replace sets orientation 1.
        tagFORM record{};
        form->ToRecord(record);
        if (Contains(form->GetName()))
            ReplaceAndSave(form->GetName(), record);
        else
            AddAndSave(record);
    }
    (void)batch.commit();
}

void CFormList::Clear() {
    m_by_id.clear();
    m_by_name.clear();
    // Makes the next source search fill the source list again.
    m_source.clear();
}

void CFormList::takeAll(FormPtrList& list) {
    for (auto& form : list) Add(std::move(form));
    list.clear();
}

void CFormList::GetNames(CStringArray& out, BOOL skipUserForms) const {
    // The map is ordered by folded name; this set orders the names as they are written, so "B"
    // comes before "a".
    std::set<std::string> names;
    for (const auto& [key, form] : m_by_name)
        if (!skipUserForms || form->GetPaperId() != kUserDefinedPaperId)
            names.insert(form->GetName());
    for (const std::string& name : names) out.Add(name);
}

INT CFormList::CountByKind(INT kind) const {
    INT count = 0;
    for (const auto& [key, form] : m_by_name)
        if (form->GetKind() == kind) ++count;
    return count;
}

void CFormList::fillSourceOnce() {
    // An empty list stands for "not filled yet", so a source without forms is asked again at each
    // search.
    if (m_source.empty()) FillSourceList(m_source);
}

CForm* CFormList::FindInSource(std::string_view name) {
    fillSourceOnce();
    const std::string wanted = folded(name);
    CForm* found = nullptr;
    for (const auto& form : m_source)
        if (folded(form->GetName()) == wanted) found = form.get();
    return found;
}

CForm* CFormList::FindNearestInSource(INT width, INT height, BOOL useDisplaySize) {
    fillSourceOnce();
    std::vector<CForm*> forms;
    // Ties go by the order in which the source supplied its forms, not by name.
    for (const auto& form : m_source) forms.push_back(form.get());
    return findBySize(forms, width, height, useDisplaySize);
}

CForm* CFormList::FindBySize(INT width, INT height, BOOL useDisplaySize) const {
    std::vector<CForm*> forms;
    for (const auto& [key, form] : m_by_name) forms.push_back(form.get());
    return findBySize(forms, width, height, useDisplaySize);
}

// Collects the nearest form in three classes in one pass and then chooses by class: an upright
// regular form, else a turned one, else a user form.
CForm* CFormList::FindBySizeRotated(INT width, INT height, BOOL useDisplaySize,
                                    BOOL* rotated) const {
    if (rotated) *rotated = FALSE;
    struct Best {
        CForm* form = nullptr;
        std::int64_t distance = 0;
        void offer(CForm* candidate, std::int64_t d) {
            if (!form || d < distance) {
                form = candidate;
                distance = d;
            }
        }
    } regular, user, turned;
    for (const auto& [key, entry] : m_by_name) {
        CForm* form = entry.get();
        INT w = 0, h = 0;
        sizeOf(*form, useDisplaySize, w, h);
        if (lengthsMatch(w, width) && lengthsMatch(h, height)) {
            const std::int64_t d =
                squared(std::int64_t{width} - w) + squared(std::int64_t{height} - h);
            if (form->GetPaperId() == kUserDefinedPaperId) {
                user.offer(form, d);
            } else {
                regular.offer(form, d);
                // Nothing can beat an exact regular form, so the walk ends. An exact user form
                // does not end it, since user forms rank last.
                if (d == 0) break;
            }
        }
        // The wanted size is compared with the sides exchanged: 13200 x 10200 finds a form of
        // 10200 x 13200 at distance 0. Envelopes and user forms are not offered turned.
        if (lengthsMatch(h, width) && lengthsMatch(w, height) &&
            form->GetPaperId() != kUserDefinedPaperId && !form->IsEnvelope()) {
            turned.offer(form,
                         squared(std::int64_t{width} - h) + squared(std::int64_t{height} - w));
        }
    }
    // Class goes before distance. For 1000 x 1050, a regular form of 1050 x 1000 fits upright at
    // distance 5000 and turned at 0, and is answered upright.
    if (regular.form) return regular.form;
    if (turned.form) {
        if (rotated) *rotated = TRUE;
        return turned.form;
    }
    return user.form;
}

CForm* CFormList::smallestFit(const tagFORM& record, INT* deviation, BOOL includeUserForms,
                              bool sameKind) const {
    // A tie goes to the later form in name order, unless the best so far bears the wanted form's
    // own name: that is the wanted form itself (a Letter page's standard form is Letter, not
    // Note, which has the same size).
    const std::string own = folded(
        normaliseFormName(std::string_view(record.name, strnlen(record.name, sizeof record.name))));
    CForm* best = nullptr;
    bool best_is_own = false;
    // Also a ceiling: a form with a deviation above 100000 is not chosen.
    std::int64_t best_deviation = 100000;
    for (const auto& [key, entry] : m_by_name) {
        CForm* form = entry.get();
        if (!includeUserForms && form->GetPaperId() == kUserDefinedPaperId) continue;
        if (sameKind && form->GetKind() != record.kind) continue;
        // A form may be larger by any amount but smaller by at most 99: a wanted height of 13200
        // accepts 13101 and refuses 13100.
        if (form->GetHeight() < record.height && !lengthsMatch(form->GetHeight(), record.height))
            continue;
        if (form->GetWidth() < record.width && !lengthsMatch(form->GetWidth(), record.width))
            continue;
        // The mean of both differences, rounded down: for 10200 x 13200, a form of 10200 x 16800
        // gives (3600 + 0) / 2 = 1800. Sums of 100 and 101 both give 50 and so tie.
        const std::int64_t d = (std::llabs(std::int64_t{form->GetHeight()} - record.height) +
                                std::llabs(std::int64_t{form->GetWidth()} - record.width)) /
                               2;
        if (d < best_deviation || (d == best_deviation && !best_is_own)) {
            best = form;
            best_deviation = d;
            best_is_own = key == own;
        }
    }
    // -1 means that no form fits, since 0 is an exact fit.
    if (deviation) *deviation = best ? static_cast<INT>(best_deviation) : -1;
    return best;
}

CForm* CFormList::FindSmallestFit(const tagFORM& record, INT* deviation,
                                  BOOL includeUserForms) const {
    return smallestFit(record, deviation, includeUserForms, false);
}

CForm* CFormList::FindSmallestFitOfKind(const tagFORM& record, INT* deviation,
                                        BOOL includeUserForms) const {
    return smallestFit(record, deviation, includeUserForms, true);
}

}  // namespace pressroom
