#pragma once
// CPersistentPrintSettings: a CPrintSettings kept as one REG_BINARY registry value (a named
// setting). The value's name is the setting's name; its bytes are fields 1 to 59 but the date,
// in kStoredOrder, with no header: a DWORD as 4 little-endian bytes, a string as its bytes and
// one zero, the page definition as its 388 bytes. Reading checks every item against the bytes
// left; bytes after the last item are ignored.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings/print_settings.h"

namespace pressroom {

class CPersistentPrintSettings : public CPrintSettings {
public:
    // `keyPath` is a full path beginning with the root key's name. No registry access here.
    CPersistentPrintSettings(const char* keyPath, const char* valueName, const tagFORM* form,
                             const char* printerName, DWORD generalMask, DWORD layoutMask,
                             DWORD outputMask);

    const std::string& GetName() const { return m_value_name; }
    std::string GetValueName() const { return m_value_name; }
    const std::string& GetKeyPath() const { return m_key_path; }

    // 1 when the stored value was read whole and valid; fields read before a damaged item keep
    // what was read.
    BOOL Load();
    // 1 when the value was written.
    BOOL Save() const;

    // The stored form of the fields, and back (1 when the last item was read).
    std::vector<std::uint8_t> ToStoredValue() const;
    BOOL FromStoredValue(std::span<const std::uint8_t> bytes);

private:
    std::string m_value_name;
    std::string m_key_path;
};

}  // namespace pressroom
