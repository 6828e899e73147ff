/*
 * Moves the pane's settings between a plain structure and the registry. A load first settles the
 * key's path and the dialect, then resets the other fields to their defaults and lays the stored
 * values over them, so a missing value leaves its default. The path stays in the structure for the
 * later save. Numbers pass through the same 4-byte helpers in both directions, which fixes their
 * byte order whatever the field.
 */
#include "lxd_settings.h"

#include <algorithm>
#include <string>

#include "com_subst.h"
#include "lexitool/dictionary/tool_buffer.h"
#include "platform/base/byte_io.h"
#include "platform/registry/registry.h"

namespace lexitool::dictionary {

namespace {

using platform::registry::UniqueKey;

// Creates the key if it is missing and stores the number as 4 bytes; false means that the key or
// the value could not be written.
bool writeValue(const char* keyPath, const char* name, std::uint32_t value) {
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // Closes the key on every way out of the function.
    const UniqueKey key(opened);
    BYTE bytes[4];
    platform::putU32(bytes, 0, value);
    return RegSetValueExA(key.get(), name, 0, REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS;
}

// Reads at most 4 bytes; the loader takes what it finds whatever its type, as stored settings
// always have been, so the answer only says whether the value was REG_BINARY.
bool readValue(const char* keyPath, const char* name, BYTE (&bytes)[4]) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    const UniqueKey key(opened);
    DWORD type = 0;
    // Goes in as the room in the buffer and comes back as the size found.
    DWORD size = sizeof bytes;
    return RegQueryValueExA(key.get(), name, nullptr, &type, bytes, &size) == ERROR_SUCCESS &&
           type == REG_BINARY;
}

// The bytes start out as the present value, so a key or value that is missing leaves it unchanged.
// That is why the answer of readValue can be ignored.
void loadValue(const char* keyPath, const char* name, std::uint32_t& value) {
    BYTE bytes[4];
    platform::putU32(bytes, 0, value);
    readValue(keyPath, name, bytes);
    value = platform::u32At(bytes, 0);
}

}  // namespace

LXDSettings::LXDSettings() : dialect(dialectUS()) { sections.fill(kSectionDefault); }

Dialect dialectUS() { return {kLanguageEnglish, kCountryUS}; }
Dialect dialectUK() { return {kLanguageEnglish, kCountryUK}; }

std::uint16_t MapCountry(std::uint16_t country) {
    if (country == LetterPair('O', 'Z')) return kCountryUK;
    if (country == LetterPair('C', 'E')) return kCountryUS;
    return country;
}

// Mapping a country twice does no harm, so callers may pass one that is already mapped.
Dialect SupportedDialect(Dialect requested, Dialect current) {
    requested.country = MapCountry(requested.country);
    if (requested == dialectUS() || requested == dialectUK()) return requested;
    return current;
}

void LoadSettings(LXDSettings& settings) {
    settings.dialect = dialectUS();
    char root[kSettingsKeyPathLength];
    Quillory::ComSubstRegistryRoot(root, sizeof root);
    const std::string keyPath = std::string(root) + "\\LXD";
    // A longer path is cut to 259 characters, which leaves room for the closing zero.
    const std::size_t kept = std::min(keyPath.size(), sizeof settings.keyPath - 1);
    keyPath.copy(settings.keyPath, kept);
    settings.keyPath[kept] = 0;

    // Starts as zeros, so a missing value gives country 0, which matches neither dialect and leads
    // on to the pane's own "Dialect" value.
    BYTE defaultDialect[4] = {};
    readValue(root, "DefaultTextDialect", defaultDialect);
    const std::uint16_t country = MapCountry(platform::u16At(defaultDialect, 0));
    // A UK or US default decides at once; "Dialect" is read just for the rest.
    if (country == kCountryUK) {
        settings.dialect = dialectUK();
    } else if (country != kCountryUS) {
        // The language fills the low half and the country the high half, so EN with UK is
        // 0x4B554E45, stored as the bytes of "ENUK".
        std::uint32_t stored = settings.dialect.language | std::uint32_t{settings.dialect.country}
                                                               << 16;
        loadValue(settings.keyPath, "Dialect", stored);
        settings.dialect = {static_cast<std::uint16_t>(stored),
                            static_cast<std::uint16_t>(stored >> 16)};
    }

    // Resets the fields before reading, so that a second load does not keep values of the first.
    const LXDSettings defaults;
    settings.autoLook = defaults.autoLook;
    settings.alfaLook = defaults.alfaLook;
    settings.inputHint = defaults.inputHint;
    settings.sections = defaults.sections;
    // Read as unsigned like the others and converted afterwards; a negative size such as -3 is
    // stored as 0xFFFFFFFD and comes back as -3.
    std::uint32_t fontSize = 0;
    loadValue(settings.keyPath, "AutoLook", settings.autoLook);
    loadValue(settings.keyPath, "AlfaLook", settings.alfaLook);
    loadValue(settings.keyPath, "InputHint", settings.inputHint);
    loadValue(settings.keyPath, "FontSize", fontSize);
    settings.fontSize = static_cast<std::int32_t>(fontSize);
    for (std::size_t i = 0; i < kSections.size(); ++i)
        loadValue(settings.keyPath, std::string(kSections[i].valueName).c_str(),
                  settings.sections[i]);
    settings.loaded = true;
}

void SaveSettings(const LXDSettings& settings) {
    if (!settings.loaded) return;
    const char* key = settings.keyPath;
    writeValue(key, "AutoLook", settings.autoLook);
    writeValue(key, "Dialect",
               settings.dialect.language | std::uint32_t{settings.dialect.country} << 16);
    writeValue(key, "AlfaLook", settings.alfaLook);
    writeValue(key, "InputHint", settings.inputHint);
    writeValue(key, "FontSize", static_cast<std::uint32_t>(settings.fontSize));
    for (std::size_t i = 0; i < kSections.size(); ++i)
        writeValue(key, std::string(kSections[i].valueName).c_str(), settings.sections[i]);
}

}  // namespace lexitool::dictionary
