#pragma once
// Named text values of the library, sealed per user, in "Settings.ini" of the application data
// folder + "Veltrane/Web Account/1.0". A value N is two struct-form keys: N+"Length" (the blob's
// byte count, 4 bytes little-endian) and N (the sealed blob of the value's UTF-16 code units).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/protect/protect.h"

namespace webaccount {

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kSettingsFileName = "Settings.ini";
inline constexpr const char* kProtectionDescription = "Veltrane Web Account";

class VWASettingsFile {
public:
    // The folder of the settings file; nullopt when the application data folder is not there.
    static std::optional<std::filesystem::path> folder();

    static bool WriteProtectedValue(std::string_view section, std::string_view name,
                                    const std::filesystem::path& folder,
                                    const std::filesystem::path& file, std::u16string_view value,
                                    std::string_view description);
    static bool ReadProtectedValue(std::string_view section, const std::filesystem::path& file,
                                   std::string_view name, std::u16string& value);
    static bool DeleteProtectedValue(std::string_view section, const std::filesystem::path& file,
                                     std::string_view name);

    static std::optional<std::vector<uint8_t>> ProtectValue(std::span<const uint8_t> bytes,
                                                            std::string_view description);
    static std::optional<platform::protect::SecretBytes> UnprotectValue(
        std::span<const uint8_t> blob);
};

}  // namespace webaccount
