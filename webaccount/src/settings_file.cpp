/*
 * Stores UTF-16 text as a sealed blob in an INI file, next to a second key that holds the blob's
 * size. Writing turns the text into bytes, seals them and saves the length before the blob.
 * Reading goes the other way and needs the length first, as it tells readStruct how many bytes to
 * expect. Deleting removes both keys, and failures come back as false or nullopt.
 */
#include "settings_file.h"

#include "platform/base/byte_io.h"
#include "platform/base/data_folders.h"
#include "platform/base/ini_file.h"
#include "platform/base/paths.h"

namespace webaccount {
namespace {

// Far above any sign-in value; a larger length key is damage, not a value.
constexpr uint32_t kMaxBlobBytes = 64 * 1024;

std::string lengthKey(std::string_view name) { return std::string(name) + "Length"; }

}  // namespace

std::optional<std::filesystem::path> VWASettingsFile::folder() {
    const auto config = platform::configFolder();
    if (!config) return std::nullopt;
    return *config / "Veltrane" / "Web Account" / "1.0";
}

std::optional<std::vector<uint8_t>> VWASettingsFile::ProtectValue(std::span<const uint8_t> bytes,
                                                                  std::string_view description) {
    return platform::protect::seal(bytes, description);
}

std::optional<platform::protect::SecretBytes> VWASettingsFile::UnprotectValue(
    std::span<const uint8_t> blob) {
    return platform::protect::open(blob, kProtectionDescription);
}

bool VWASettingsFile::WriteProtectedValue(std::string_view section, std::string_view name,
                                          const std::filesystem::path& folder,
                                          const std::filesystem::path& file,
                                          std::u16string_view value, std::string_view description) {
    platform::protect::SecretBytes plain(value.size() * 2);
    const std::span<uint8_t> out(plain.data(), plain.size());
    for (std::size_t i = 0; i < value.size(); ++i) platform::putU16(out, 2 * i, value[i]);
    const auto blob = ProtectValue(plain.bytes(), description);
    // The same limit as in ReadProtectedValue, so no blob is stored that reading would refuse for
    // its size.
    if (!blob || blob->size() > kMaxBlobBytes) return false;
    if (!platform::createPrivateFolders(folder)) return false;
    uint8_t length[4];
    platform::putU32(length, 0, static_cast<uint32_t>(blob->size()));
    if (!platform::ini::writeStruct(file, section, lengthKey(name), length)) return false;
    // If the blob cannot be written, the new length is taken out again, as it need not match a
    // blob already there.
    if (platform::ini::writeStruct(file, section, name, *blob)) return true;
    (void)platform::ini::deleteValue(file, section, lengthKey(name));
    return false;
}

bool VWASettingsFile::ReadProtectedValue(std::string_view section,
                                         const std::filesystem::path& file, std::string_view name,
                                         std::u16string& value) {
    const auto length = platform::ini::readStruct(file, section, lengthKey(name), 4);
    if (!length) return false;
    const uint32_t size = platform::u32At(*length, 0);
    // Checked before the blob is read, so a damaged length cannot ask for up to 4 GB.
    if (size > kMaxBlobBytes) return false;
    const auto blob = platform::ini::readStruct(file, section, name, size);
    if (!blob) return false;
    const auto plain = UnprotectValue(*blob);
    // Each UTF-16 unit takes two bytes, so an odd count cannot be text written here: 10 bytes give
    // 5 units, 11 are refused.
    if (!plain || plain->size() % 2 != 0) return false;
    std::u16string text(plain->size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(platform::u16At(plain->bytes(), 2 * i));
    }
    // Assigned last, so a failed read leaves the caller's string as it was.
    value = std::move(text);
    return true;
}

bool VWASettingsFile::DeleteProtectedValue(std::string_view section,
                                           const std::filesystem::path& file,
                                           std::string_view name) {
    // The length goes first; if that deletion fails, the blob key is left alone.
    return platform::ini::deleteValue(file, section, lengthKey(name)) &&
           platform::ini::deleteValue(file, section, name);
}

}  // namespace webaccount
