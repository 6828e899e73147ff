/*
 * Keeps an application's named print settings in memory as a list mirrored by registry values, and
 * merges them into document records. The application code selects a table row that supplies both
 * the registry folder and the field masks, so LoadForApplication has to run first: it sets the
 * code, the entries, the application default and the current name. Lookups go through Find.
 * Adding, updating and resetting change the entry in memory and then save it, while deletion
 * removes the stored value before the entry. Comparison works on copies and leaves the list and
 * the document unchanged.
 */
#include "settings/print_settings_list.h"

#include <algorithm>
#include <cstring>

#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "settings/utilities.h"

namespace pressroom {

namespace {

struct Application {
    // Built by makeAppCode with the first character lowest: 'S', 'R', '9' are 0x53, 0x52, 0x39 and
    // give 0x395253.
    DWORD code;
    const char* folder;
    MaskSet record_masks;
    // Replaces the third of record_masks in GetOfferedMasks. In the first two rows it adds 0x10,
    // the colour bit: 0x100FEF becomes 0x100FFF. In the other rows both masks are equal.
    DWORD offered_output_mask;
};

// An unknown code takes the word processor's row, the first.
const Application kApplications[] = {
    {makeAppCode('S', 'R', '9'), "Scriptora\\", {0x7F, 0xFFF, 0x100FEF}, 0x100FFF},
    {makeAppCode('K', 'V', '9'), "Slidecraft\\", {0x3F, 0x70F, 0xC3040}, 0xC3050},
    {makeAppCode('T', 'B', '9'), "Tablery\\", {0x7F, 0, 0x1C050}, 0x1C050},
    {makeAppCode('G', 'W', '9'), "Gridwise\\", {0x7F, 0, 0}, 0},
    {makeAppCode('A', 'B', '9'), "Agendia\\Address Book\\", {0x3F, 0x7FF, 0x20050}, 0x20050},
    {makeAppCode('A', 'C', '9'), "Agendia\\Calendar\\", {0x3F, 0x7FF, 0x50}, 0x50},
    {makeAppCode('A', 'D', '9'), "Agendia\\Card File\\", {0x3F, 0x7FF, 0x20050}, 0x20050},
    {makeAppCode('A', 'E', '9'), "Agendia\\Memos\\", {0x3F, 0x7FF, 0x50}, 0x50},
};

// Also serves a list that has not been loaded: its code 0 matches no row, so it gets the first.
const Application& applicationOf(DWORD code) {
    for (const Application& app : kApplications)
        if (app.code == code) return app;
    return kApplications[0];
}

// A null name counts as an empty one. Both sides of a name comparison must be folded.
std::string folded(const char* name) { return platform::registry::foldName(name ? name : ""); }

}  // namespace

std::string CPrintSettingsList::GetFolder() const {
    return GetPressRoomRegistryPath() + applicationOf(m_app_code).folder;
}

std::string CPrintSettingsList::GetNamedSettingsPath() const {
    return GetFolder() + "NamedSettings\\";
}

std::string CPrintSettingsList::GetSharedSettingsPath() const {
    return GetPressRoomRegistryPath() + "SharedSettings\\";
}

MaskSet CPrintSettingsList::GetRecordMasks() const {
    return applicationOf(m_app_code).record_masks;
}

MaskSet CPrintSettingsList::GetOfferedMasks() const {
    const Application& app = applicationOf(m_app_code);
    return {app.record_masks[0], app.record_masks[1], app.offered_output_mask};
}

std::unique_ptr<CPersistentPrintSettings> CPrintSettingsList::makeEntry(
    const char* name, const tagFORM* form, const char* printer, const MaskSet& masks) const {
    return std::make_unique<CPersistentPrintSettings>(GetNamedSettingsPath().c_str(), name, form,
                                                      printer, masks[0], masks[1], masks[2]);
}

BOOL CPrintSettingsList::LoadForApplication(DWORD appCode, const tagFORM* form,
                                            const char* printerName) {
    // Must come first: the masks and the registry path below are both looked up by this code.
    m_app_code = appCode;
    m_entries.clear();
    const MaskSet masks = GetRecordMasks();
    foundation::CPrintRegKey key(GetNamedSettingsPath().c_str(), foundation::kDefaultKeyAccess);
    m_application_default =
        std::make_unique<CPrintSettings>(form, printerName, masks[0], masks[1], masks[2]);
    m_application_default->SetPrinterName(printerName ? printerName : "");

    DWORD value_count = 0, longest_name = 0;
    // When the key did not open or holds no values, enumeration is skipped and the list gets just
    // the built-in entries.
    if (key.handle() &&
        RegQueryInfoKeyA(key.handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &value_count, &longest_name, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        value_count != 0 && longest_name != 0) {
        for (DWORD index = 0;; ++index) {
            std::string name;
            DWORD type = 0;
            // The longest length reported by the registry leaves out the terminating null, hence
            // the + 1.
            if (key.EnumValueName(index, &type, name, longest_name + 1, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            auto entry = makeEntry(name.c_str(), form, printerName, masks);
            // A value that fails to load is left out of the list but stays in the registry.
            if (entry->Load()) m_entries.push_back(std::move(entry));
        }
    }
    const std::string default_name = loadText(kTextDefaultNamedSetting);
    // Tested after the enumeration so that a stored default setting wins over a fresh one. The
    // fresh one is not saved here.
    if (!Find(default_name.c_str()))
        m_entries.push_back(makeEntry(default_name.c_str(), form, printerName, masks));
    const std::string printer_only = loadText(kTextPrinterOnlySetting);
    m_entries.push_back(makeEntry(printer_only.c_str(), form, printerName, GetPrinterOnlyMasks()));
    Select(default_name.c_str());
    return m_entries.empty() ? FALSE : TRUE;
}

// The list keeps ownership. The pointer survives additions, since entries are held by unique_ptr,
// but not a reload or the deletion of that entry.
CPersistentPrintSettings* CPrintSettingsList::Find(const char* name) const {
    const std::string wanted = folded(name);
    for (const auto& entry : m_entries)
        if (folded(entry->GetName().c_str()) == wanted) return entry.get();
    return nullptr;
}

// An unknown name answers null and leaves the current name as it was.
CPersistentPrintSettings* CPrintSettingsList::Select(const char* name) {
    CPersistentPrintSettings* entry = Find(name);
    if (entry) m_current_name = name;
    return entry;
}

BOOL CPrintSettingsList::IsDefaultName(const char* name) const {
    return name && loadText(kTextDefaultNamedSetting) == name ? TRUE : FALSE;
}

void CPrintSettingsList::GetNames(CStringArray& out) const {
    for (const auto& entry : m_entries) out.Add(entry->GetName());
}

std::unique_ptr<CPrintSettings> CPrintSettingsList::CreateDocumentSettings(
    const tagFORM* form, const char* printerName) {
    const MaskSet masks = GetRecordMasks();
    auto settings =
        std::make_unique<CPrintSettings>(form, printerName, masks[0], masks[1], masks[2]);
    // Selecting also makes the default setting current. If the list has none, the record keeps its
    // constructed values.
    if (const CPersistentPrintSettings* named = Select(loadText(kTextDefaultNamedSetting).c_str()))
        settings->MergeFrom(*named);
    return settings;
}

void CPrintSettingsList::ApplyTo(CPrintSettings* document, const char* name) {
    const CPersistentPrintSettings* entry = Find(name);
    // Without a document or a matching entry nothing changes, the current name included.
    if (!document || !entry) return;
    document->MergeFrom(*entry);
    m_current_name = name;
}

void CPrintSettingsList::AddNamed(const CPrintSettings* document, const char* name) {
    // An existing name is not overwritten; UpdateNamed serves that case.
    if (!document || !name || Find(name)) return;
    const MaskSet masks = GetRecordMasks();
    const tagFORM* form =
        m_application_default ? &m_application_default->values().PageDefinition.form : nullptr;
    const std::string printer =
        m_application_default ? m_application_default->GetPrinterName() : std::string();
    auto entry = makeEntry(name, form, printer.c_str(), masks);
    // The merge also brings the document's masks, which replace the record masks the entry was
    // built with.
    entry->MergeFrom(*document);
    entry->Save();
    m_entries.push_back(std::move(entry));
}

void CPrintSettingsList::UpdateNamed(const CPrintSettings* document, const char* name,
                                     const DeviceValuesRecord* snapshot) {
    CPersistentPrintSettings* entry = Find(name);
    if (!entry || !document) return;
    entry->MergeFrom(*document);
    // Runs after the merge, which brings in the document's mode and device values: the test needs
    // that mode, and an earlier snapshot would be overwritten. It precedes Save so that the
    // snapshot is stored.
    if (entry->GetDeviceValueMode() == 2 && snapshot) entry->SetDeviceValues(*snapshot);
    entry->Save();
}

void CPrintSettingsList::ResetDefault() {
    CPersistentPrintSettings* entry = Find(loadText(kTextDefaultNamedSetting).c_str());
    if (!entry || !m_application_default) return;
    // Assign copies every field whatever the masks say, where MergeFrom would take just the
    // selected ones.
    entry->Assign(*m_application_default);
    entry->Save();
}

CPersistentPrintSettings* CPrintSettingsList::DeleteNamed(const char* name) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) {
        return folded(entry->GetName().c_str()) == folded(name);
    });
    if (it == m_entries.end()) return nullptr;
    // The stored value goes first: an entry whose value is kept (protected) would come back at
    // the next load, so it stays listed and current instead.
    foundation::CPrintRegKey key(GetNamedSettingsPath().c_str(), foundation::kDefaultKeyAccess);
    const DWORD deleted =
        key.handle() ? key.DeleteValue((*it)->GetName().c_str()) : key.lastError();
    // A value that was not found counts as deleted, so an entry that was never saved can still be
    // removed.
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return nullptr;
    // Destroys the entry, so pointers to it obtained earlier from Find or Select become invalid.
    m_entries.erase(it);
    if (name && m_current_name == name) return Select(loadText(kTextDefaultNamedSetting).c_str());
    return nullptr;
}

SettingsComparison CPrintSettingsList::CompareWithDocument(const CPrintSettings* document,
                                                           const char* name, const MaskSet& masks,
                                                           INT mode,
                                                           INamedSettingDisplay* display) const {
    SettingsComparison result;
    const CPersistentPrintSettings* entry = Find(name);
    if (entry) {
        result.isDefault = IsDefaultName(name);
        result.isOtherNamed = result.isDefault ? FALSE : TRUE;
        if (result.isDefault && m_application_default)
            result.defaultChanged =
                entry->IsEqual(*m_application_default, TRUE, FALSE) ? FALSE : TRUE;
    } else {
        result.isNewName = name && *name ? TRUE : FALSE;
    }
    // Without a document the name flags and defaultChanged are still answered, and both differs
    // flags stay 0.
    if (!document) return result;
    CPrintSettings shown(*document);
    const CPrintSettings* named =
        entry ? (display ? display->GetNamedSettingForDisplay(*entry) : entry) : nullptr;
    // Merging into a copy shows what applying the setting would give; documentDiffers is then set
    // when that result is not equal to the document.
    if (named) shown.MergeFrom(*named);
    result.documentDiffers = document->IsEqual(shown, FALSE, TRUE) ? FALSE : TRUE;
    if (entry) {
        CPrintSettings masked(*document);
        // The caller's masks and mode go on a second copy, so the entry is compared with the
        // document as it would be under those choices.
        masked.SetMasks(masks[0], masks[1], masks[2]);
        masked.SetDeviceValueMode(mode);
        // Uses the entry itself, not the displayed one. Mode 1 follows the printer and so is not
        // compared against the snapshot; modes 0 and 2 are.
        result.namedDiffers = entry->IsEqual(masked, TRUE, mode == 1 ? FALSE : TRUE) ? FALSE : TRUE;
    }
    return result;
}

}  // namespace pressroom
