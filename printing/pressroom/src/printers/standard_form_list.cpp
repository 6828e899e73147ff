/*
 * Builds the standard paper forms from a fixed table, keeps them in the registry and picks the
 * user's default paper. Loading tries the registry first; when that yields nothing, the table's
 * forms fill the list and are written back, so the next load can find them. Table rows become form
 * objects in one helper, which serves both the seeding and the search for a default form. The
 * default is chosen by a localised name rather than by paper id, so the names in the list have to
 * match the texts of the current language for it to be found there.
 */
#include "printers/standard_form_list.h"

#include <utility>

#include "engine/locale_values.h"
#include "engine/texts.h"
#include "engine/version.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "settings/utilities.h"

namespace pressroom {

// The published paper sizes, truncated to whole 1/1200 inch; names come from the language bundle.
const std::array<StandardFormRow, kStandardFormCount> kStandardForms = {{
    StandardFormRow{30500, 1, 10200, 13200, false},
    StandardFormRow{30501, 2, 10200, 13200, false},
    StandardFormRow{30502, 3, 13200, 20400, false},
    StandardFormRow{30503, 4, 20400, 13200, false},
    StandardFormRow{30504, 5, 10200, 16800, false},
    StandardFormRow{30505, 6, 6600, 10200, false},
    StandardFormRow{30506, 7, 8700, 12600, false},
    StandardFormRow{30507, 8, 14031, 19842, false},
    StandardFormRow{30508, 9, 9921, 14031, false},
    StandardFormRow{30509, 10, 9921, 14031, false},
    StandardFormRow{30510, 11, 6992, 9921, false},
    StandardFormRow{30511, 12, 11811, 16724, false},
    StandardFormRow{30512, 13, 8598, 12141, false},
    StandardFormRow{30513, 14, 10200, 15600, false},
    StandardFormRow{30514, 15, 10157, 12992, false},
    StandardFormRow{30515, 16, 12000, 16800, false},
    StandardFormRow{30516, 17, 13200, 20400, false},
    StandardFormRow{30517, 18, 10200, 13200, false},
    StandardFormRow{30518, 19, 4650, 10650, true},
    StandardFormRow{30519, 20, 4950, 11400, true},
    StandardFormRow{30520, 21, 5400, 12450, true},
    StandardFormRow{30521, 22, 5700, 13200, true},
    StandardFormRow{30522, 23, 6000, 13800, true},
    StandardFormRow{30523, 24, 20400, 26400, false},
    StandardFormRow{30524, 25, 26400, 40800, false},
    StandardFormRow{30525, 26, 40800, 52800, false},
    StandardFormRow{30526, 27, 5196, 10393, true},
    StandardFormRow{30527, 28, 7653, 10818, true},
    StandardFormRow{30528, 29, 15307, 21637, true},
    StandardFormRow{30529, 30, 10818, 15307, true},
    StandardFormRow{30530, 31, 5385, 7653, true},
    StandardFormRow{30531, 32, 5385, 10818, true},
    StandardFormRow{30532, 33, 11811, 16677, true},
    StandardFormRow{30533, 34, 8314, 11811, true},
    StandardFormRow{30534, 35, 8314, 5905, true},
    StandardFormRow{30535, 36, 5196, 10866, true},
    StandardFormRow{30536, 37, 4650, 9000, true},
    StandardFormRow{30537, 38, 4350, 7800, true},
    StandardFormRow{30538, 39, 17850, 13200, false},
    StandardFormRow{30539, 40, 10200, 14400, false},
    StandardFormRow{30540, 41, 10200, 15600, false},
    StandardFormRow{30541, 42, 11811, 16677, false},
    StandardFormRow{30542, 43, 4724, 6992, false},
    StandardFormRow{30543, 44, 10800, 13200, false},
    StandardFormRow{30544, 45, 12000, 13200, false},
    StandardFormRow{30545, 46, 18000, 13200, false},
    StandardFormRow{30546, 47, 10393, 10393, false},
    StandardFormRow{30547, 50, 11130, 14400, false},
    StandardFormRow{30548, 51, 11130, 18000, false},
    StandardFormRow{30549, 52, 14028, 21600, false},
    StandardFormRow{30550, 53, 11124, 15228, false},
    StandardFormRow{30551, 54, 9930, 13200, false},
    StandardFormRow{30552, 55, 9921, 14031, false},
    StandardFormRow{30553, 55, 9921, 14031, false},
    StandardFormRow{30554, 56, 11130, 14400, false},
    StandardFormRow{30555, 57, 10724, 16818, false},
    StandardFormRow{30556, 58, 14409, 23007, false},
    StandardFormRow{30557, 59, 10200, 15228, false},
    StandardFormRow{30558, 60, 9921, 15590, false},
    StandardFormRow{30559, 61, 6992, 9921, false},
    StandardFormRow{30560, 62, 8598, 12141, false},
    StandardFormRow{30561, 63, 15212, 21023, false},
    StandardFormRow{30562, 64, 8220, 11102, false},
    StandardFormRow{30563, 65, 9496, 13039, false},
    StandardFormRow{30564, 66, 19842, 28062, false},
    StandardFormRow{30565, 67, 14031, 19842, false},
    StandardFormRow{30566, 68, 15212, 21023, false},
    StandardFormRow{30567, 69, 9448, 6992, false},
    StandardFormRow{30568, 70, 4960, 6992, false},
    StandardFormRow{30569, 75, 13200, 10200, false},
    StandardFormRow{30570, 76, 19842, 14031, false},
    StandardFormRow{30571, 77, 14031, 9921, false},
    StandardFormRow{30572, 78, 9921, 6992, false},
    StandardFormRow{30573, 79, 17196, 12141, false},
    StandardFormRow{30574, 80, 12141, 8598, false},
    StandardFormRow{30575, 81, 6992, 4724, false},
    StandardFormRow{30576, 82, 6992, 9448, false},
    StandardFormRow{30577, 83, 6992, 4960, false},
    StandardFormRow{30578, 88, 6047, 8598, false},
    StandardFormRow{30579, 89, 8598, 6047, false},
    StandardFormRow{30580, 90, 14400, 13200, false},
    StandardFormRow{30581, 93, 6897, 10157, true},
    StandardFormRow{30582, 94, 4582, 7133, true},
    StandardFormRow{30583, 95, 4582, 7133, true},
    StandardFormRow{30584, 96, 4818, 7795, true},
    StandardFormRow{30585, 97, 4818, 8314, true},
    StandardFormRow{30586, 98, 5905, 8314, true},
    StandardFormRow{30587, 99, 5196, 9826, true},
    StandardFormRow{30588, 100, 5196, 10393, true},
    StandardFormRow{30589, 101, 5669, 10866, true},
    StandardFormRow{30590, 102, 7559, 10866, true},
    StandardFormRow{30591, 103, 5669, 14598, true},
    StandardFormRow{30592, 104, 10818, 15307, true},
    StandardFormRow{30593, 105, 15307, 21637, true},
    StandardFormRow{30594, 106, 10157, 6897, true},
    StandardFormRow{30595, 107, 7133, 4582, true},
    StandardFormRow{30596, 108, 7133, 4582, true},
    StandardFormRow{30597, 109, 7795, 4818, true},
    StandardFormRow{30598, 110, 8314, 4818, true},
    StandardFormRow{30599, 111, 8314, 5905, true},
    StandardFormRow{30600, 112, 9826, 5196, true},
    StandardFormRow{30601, 113, 10393, 5196, true},
    StandardFormRow{30602, 114, 10866, 5669, true},
    StandardFormRow{30603, 115, 10866, 7559, true},
    StandardFormRow{30604, 116, 14598, 5669, true},
    StandardFormRow{30605, 117, 15307, 10818, true},
    StandardFormRow{30606, 118, 21637, 15307, true},
}};

namespace {

// Turns one table row into a form that the caller owns. The name is loaded when the form is built,
// so it follows the language in use at that moment and not the one in use when the list was first
// stored.
std::unique_ptr<CForm> makeStandardForm(const StandardFormRow& row) {
    auto form = std::make_unique<CForm>();
    form->SetName(loadText(row.textId));
    form->SetPaperId(row.paperId);
    form->SetSize(row.width, row.height);
    // Only a width strictly greater than the height counts as rotated: 20400 by 13200 gives 1,
    // while the square 10393 by 10393 gives 0.
    form->SetRotatedShape(row.width > row.height ? 1 : 0);
    form->SetKind(row.envelope ? kFormKindEnvelope : 1);
    // The orientation is 1 even for rows wider than they are high; their shape is recorded by the
    // rotated flag alone.
    form->SetOrientation(1);
    form->SetLayoutValue8(1);
    return form;
}

}  // namespace

BOOL CStandardFormList::FillSourceList(FormPtrList& list) {
    // Appends without clearing, so forms already in the list stay in front of the built-in ones.
    // Paper ids are not unique in the table (55 occurs twice), so a paper id alone does not
    // identify a row.
    for (const StandardFormRow& row : kStandardForms) list.push_back(makeStandardForm(row));
    return TRUE;
}

std::string CStandardFormList::GetRegistryPath() const {
    // The two parts are joined as they are, with no separator put between them here.
    return GetPressRoomRegistryPath() + kStandardFormsKey;
}

void CStandardFormList::Load() {
    Clear();
    // A key that cannot be opened and a key from which LoadAll reports failure are treated alike:
    // both lead to the built-in forms.
    if (LoadFromRegistry()) return;
    FormPtrList defaults;
    FillSourceList(defaults);
    // The forms are handed to this list before saving, because SaveToRegistry writes what the list
    // holds and not the local one.
    takeAll(defaults);
    // The result is not passed on: if the write fails, the list in memory is still filled and
    // usable, and the next load that finds nothing stored seeds it again.
    SaveToRegistry();
}

BOOL CStandardFormList::LoadFromRegistry() {
    Clear();
    foundation::CPrintRegKey key(GetRegistryPath().c_str(), KEY_READ);
    // The list was emptied above, so a key that does not open leaves it empty and gives FALSE.
    return key.handle() ? LoadAll(key) : FALSE;
}

BOOL CStandardFormList::SaveToRegistry() {
    // 107 values on a first start: one transaction rather than one per value.
    platform::registry::WriteBatch batch;
    // The key is opened after the batch, so its destructor runs before the batch's. If it does not
    // open, the function leaves without reaching the commit.
    foundation::CPrintRegKey key(GetRegistryPath().c_str(), foundation::kDefaultKeyAccess);
    if (!key.handle()) return FALSE;
    // The result is held back until the commit, since success needs both: every form accepted by
    // SaveAll and the batch committed. A failed commit gives FALSE even when SaveAll reported
    // success.
    const BOOL saved = SaveAll(key);
    return batch.commit() == ERROR_SUCCESS ? saved : FALSE;
}

std::string CStandardFormList::GetDefaultFormName() {
    DADVersion version;
    const INT kind = version.GetKind();
    // This Letter id stays in force when the locale gives no paper size or one that is not matched
    // below.
    std::uint32_t id = 30500;
    if (kind == DADVersion::kNT5 || kind == DADVersion::kOther) {
        // Windows reports the paper size as a number in text form, where 5 is Legal, 8 is A3 and 9
        // is A4. Only the first character is looked at, and an empty answer becomes a zero
        // character that matches none of them.
        const std::string size = localeValue(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE);
        const char first = size.empty() ? '\0' : size[0];
        if (first == '5')
            id = 30504;
        else if (first == '8')
            id = 30507;
        else if (first == '9')
            id = 30508;
    } else {
        // For the other version kinds the choice rests on the country code and knows only two
        // papers: codes 1 and 2 give Letter, any other code, or an empty answer, gives A4.
        const std::string country = localeValue(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY);
        id = (country == "1" || country == "2") ? 30500 : 30508;
    }
    // The text goes through the same cutting and trimming as form names, because GetDefaultForm
    // compares the result with them exactly.
    return normaliseFormName(loadText(id));
}

tagFORM* CStandardFormList::GetDefaultForm(tagFORM* out) {
    const std::string name = GetDefaultFormName();
    // A form already in the list wins over the built-in one, so its stored size and settings are
    // what the caller receives.
    if (const CForm* form = FindByName(name)) {
        form->ToRecord(*out);
        return out;
    }
    FormPtrList defaults;
    // Builds the whole table again to find one form; the others are released when the local list
    // goes out of scope.
    FillSourceList(defaults);
    for (auto& form : defaults) {
        if (form->GetName() == name) {
            // The record is filled before the form is moved into the list, because the pointer is
            // empty afterwards. The break keeps the addition to the first match.
            form->ToRecord(*out);
            Add(std::move(form));
            break;
        }
    }
    // The caller's own pointer comes back whether or not a form was found, so it does not tell the
    // two cases apart. It must not be null, as both matches write through it.
    return out;
}

}  // namespace pressroom
