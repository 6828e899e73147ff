#include "printers/printer_form_list.h"

#include <array>
#include <memory>

#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "platform/base/byte_io.h"
#include "platform/registry/store_control.h"
#include "printers/printer.h"
#include "printers/standard_form_list.h"
#include "settings/utilities.h"

namespace pressroom {

namespace {

constexpr const char* kFormsSubkeyName = "Forms";
constexpr const char* kFormsSubkey = "Forms\\";

// Tenths of a millimetre to 1/1200 inch, truncated toward zero.
INT toInchUnits(SHORT tenths) { return static_cast<INT>(static_cast<double>(tenths) * 1200 / 254); }

// The printer's driver version, when it knows it.
bool knownDriverVersion(CPrinter& printer, DWORD& version) {
    return printer.GetDriverVersion(&version) == S_OK;
}

// Whether the key's stamp is `version`, as written (not a link, not protected).
bool stampIs(foundation::CPrintRegKey& key, DWORD version) {
    std::array<BYTE, 4> bytes{};
    DWORD type = 0, protection = 0, size = static_cast<DWORD>(bytes.size());
    return key.QueryValue("", &type, &protection, bytes.data(), &size, FALSE) == ERROR_SUCCESS &&
           type == REG_DWORD && protection == 0 && size == bytes.size() &&
           platform::u32At(bytes, 0) == version;
}

}  // namespace

BOOL CPrinterFormList::Load(CPrinter* printer) {
    m_printer = printer;
    Clear();
    if (LoadFromRegistry()) return TRUE;
    FormPtrList built;
    if (!FillSourceList(built)) return FALSE;
    for (auto& form : built) Add(std::move(form));
    return SaveToRegistry();
}

std::string CPrinterFormList::GetRegistryPath() const {
    if (!m_printer) return GetPressRoomRegistryPath() + kStandardFormsKey;
    return m_printer->GetRegistryKey() + kFormsSubkey;
}

BOOL CPrinterFormList::LoadFromRegistry() {
    if (!m_printer) return FALSE;
    Clear();
    foundation::CPrintRegKey key(m_printer->GetRegistryKey().c_str(),
                                 foundation::kDefaultKeyAccess);
    if (!key.handle()) return FALSE;
    DWORD stored = 0;
    if (!key.GetDWORD("", &stored)) return FALSE;
    DWORD version = 0;
    if (knownDriverVersion(*m_printer, version) && stored != version) return FALSE;
    foundation::CPrintRegKey forms(GetRegistryPath().c_str(), foundation::kDefaultKeyAccess);
    if (!forms.handle()) return FALSE;
    return LoadAll(forms);
}

BOOL CPrinterFormList::SaveToRegistry() {
    if (!m_printer) return FALSE;
    foundation::CPrintRegKey key(m_printer->GetRegistryKey().c_str(),
                                 foundation::kDefaultKeyAccess);
    if (!key.handle()) return FALSE;
    DWORD version = 0;
    const bool known = knownDriverVersion(*m_printer, version);
    // No forms to store under the stamp already there would only write that stamp again: a
    // printer without forms of its own (a raw queue) wrote the store on every load.
    if (std::unique_ptr<foundation::CTZKey> stored;
        GetCount() == 0 && known && stampIs(key, version) &&
        key.OpenKey(kFormsSubkeyName, stored) == ERROR_SUCCESS)
        return TRUE;
    // Whatever stamp there is goes first: from here until the last form is stored, the stored
    // forms are not to be trusted.
    key.DeleteValue("");
    platform::registry::WriteBatch batch;
    foundation::CPrintRegKey forms(GetRegistryPath().c_str(), foundation::kDefaultKeyAccess);
    if (!forms.handle() || (GetCount() > 0 && !SaveAll(forms))) return FALSE;
    if (known && !key.SetDWORD("", version)) return FALSE;
    return batch.commit() == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CPrinterFormList::FillSourceList(FormPtrList& list) {
    if (!m_printer) return FALSE;
    if (!m_printer->HasPaperList()) m_printer->LoadPaperList();
    const INT count = m_printer->GetPaperCount();
    for (INT i = 0; i < count; ++i) {
        WORD id = 0;
        SHORT width_tenths = 0;
        SHORT height_tenths = 0;
        std::string driver_name;
        if (!m_printer->GetPaperId(i, &id) || !m_printer->GetPaperName(i, driver_name) ||
            !m_printer->GetPaperSize(i, &width_tenths, &height_tenths) || id == kUserDefinedPaperId)
            continue;
        INT width = toInchUnits(width_tenths);
        INT height = toInchUnits(height_tenths);
        if (width < 1 || height < 1) {
            width = kFallbackPaperWidth;
            height = kFallbackPaperHeight;
        }
        auto form = std::make_unique<CForm>();
        std::string name = driver_name;
        for (const StandardFormRow& row : kStandardForms) {
            if (row.paperId != id) continue;
            if (lengthsMatch(width, row.width) && lengthsMatch(height, row.height)) {
                name = loadText(row.textId);
                form->SetKind(row.envelope ? kFormKindEnvelope : 1);
            }
            break;  // the first row of the id decides
        }
        if (name.empty()) continue;
        form->SetName(name);
        form->SetSize(width, height);
        form->SetPaperId(id);
        form->SetPaperSource(0);
        form->SetPrinterOwn(1);
        // 48 and 49 are reserved paper numbers that no form may carry.
        if (id == 48 || id == 49) continue;
        list.push_back(std::move(form));
    }
    return TRUE;
}

}  // namespace pressroom
