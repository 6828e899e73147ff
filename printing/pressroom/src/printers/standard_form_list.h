#pragma once
// CStandardFormList: the standard page definitions, paper forms that belong to no printer.
// Once its registry key holds any form, the key is the list's only source; the built-in table
// seeds an empty key and restores the built-in forms on request (UpdateFromSource).
#include <array>
#include <cstdint>
#include <string>

#include "printers/form_list.h"

namespace pressroom {

// One built-in standard form: its name's text id, paper id and size in 1/1200 inch.
struct StandardFormRow {
    std::uint32_t textId;
    WORD paperId;
    INT width;
    INT height;
    bool envelope;
};
inline constexpr std::size_t kStandardFormCount = 107;
extern const std::array<StandardFormRow, kStandardFormCount> kStandardForms;

// The key's name under pressroom's registry base path.
inline constexpr const char* kStandardFormsKey = "Standard Page Definitions";

class CStandardFormList : public CFormList {
public:
    // The built-in forms, in table order.
    BOOL FillSourceList(FormPtrList& list) override;
    std::string GetRegistryPath() const override;

    // Empties the list, reads the stored forms and, when none were stored, seeds the key with the
    // built-in ones in one batch of writes.
    void Load();
    BOOL LoadFromRegistry();
    BOOL SaveToRegistry();

    // The name of the user's default paper: Letter, Legal, A3 or A4 by the locale.
    std::string GetDefaultFormName();
    // The default form's record; taken from the built-in forms (and added to the list) when the
    // list lacks it. `out` is left as it was when neither has it.
    tagFORM* GetDefaultForm(tagFORM* out);
};

}  // namespace pressroom
