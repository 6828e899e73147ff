#pragma once
// CPrintSettingsList: the default print settings of the application that attached the engine,
// and its named settings, kept one REG_BINARY value each in the application's own folder below
// pressroom's registry path. Every loaded list holds the default named setting (text 22) and
// the printer-only entry (text 30409, copies, collation, duplex and colour only).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/collections.h"
#include "settings/persistent_print_settings.h"

namespace pressroom {

using MaskSet = std::array<DWORD, 3>;  // general, layout, output

// Supplies the named setting as the dialogs show it (refreshed from the printer when it follows
// the printer); the print dialog's facade implements it.
class INamedSettingDisplay {
public:
    virtual ~INamedSettingDisplay() = default;
    // Null when there is none to show.
    virtual const CPrintSettings* GetNamedSettingForDisplay(
        const CPersistentPrintSettings& entry) = 0;
};

// Application codes: three ASCII characters, the first in the lowest byte.
constexpr DWORD makeAppCode(char a, char b, char c) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) |
           (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16);
}

struct SettingsComparison {
    BOOL isDefault = 0;
    BOOL isNewName = 0;
    BOOL isOtherNamed = 0;
    BOOL namedDiffers = 0;
    BOOL documentDiffers = 0;
    BOOL defaultChanged = 0;
};

class CPrintSettingsList : public CObject {
public:
    CPrintSettingsList() = default;
    CPrintSettingsList(const CPrintSettingsList&) = delete;
    CPrintSettingsList& operator=(const CPrintSettingsList&) = delete;
    ~CPrintSettingsList() override = default;

    // Replaces the entries with the application's stored named settings and the two built-in
    // entries; 1 when the list holds entries.
    BOOL LoadForApplication(DWORD appCode, const tagFORM* form, const char* printerName);
    CPersistentPrintSettings* Find(const char* name) const;
    CPersistentPrintSettings* Select(const char* name);
    BOOL IsDefaultName(const char* name) const;
    void GetNames(CStringArray& out) const;
    std::string GetCurrentName() const { return m_current_name; }
    // A new record with the records' masks, merged with the default named setting.
    std::unique_ptr<CPrintSettings> CreateDocumentSettings(const tagFORM* form,
                                                           const char* printerName);
    void ApplyTo(CPrintSettings* document, const char* name);
    void AddNamed(const CPrintSettings* document, const char* name);
    void UpdateNamed(const CPrintSettings* document, const char* name,
                     const DeviceValuesRecord* snapshot);
    void ResetDefault();
    // Deletes the stored value first: when it is refused (a protected value) the entry stays and
    // the answer is null. Else the entry goes, and when it was the current one the default named
    // setting becomes current and is answered.
    CPersistentPrintSettings* DeleteNamed(const char* name);
    // `display` may be null: the entry itself is then shown.
    SettingsComparison CompareWithDocument(const CPrintSettings* document, const char* name,
                                           const MaskSet& masks, INT mode,
                                           INamedSettingDisplay* display) const;

    std::string GetFolder() const;
    std::string GetNamedSettingsPath() const;
    std::string GetSharedSettingsPath() const;
    MaskSet GetOfferedMasks() const;
    MaskSet GetRecordMasks() const;
    static MaskSet GetPrinterOnlyMasks() { return {0xC, 0x100, 0x10}; }

    DWORD GetAppCode() const { return m_app_code; }
    const CPrintSettings* GetApplicationDefault() const { return m_application_default.get(); }
    std::size_t GetCount() const { return m_entries.size(); }

private:
    std::unique_ptr<CPersistentPrintSettings> makeEntry(const char* name, const tagFORM* form,
                                                        const char* printer,
                                                        const MaskSet& masks) const;

    std::vector<std::unique_ptr<CPersistentPrintSettings>> m_entries;
    std::unique_ptr<CPrintSettings> m_application_default;
    std::string m_current_name;
    DWORD m_app_code = 0;
};

}  // namespace pressroom
