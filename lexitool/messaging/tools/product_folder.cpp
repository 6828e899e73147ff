/*
 * Reads files whole under a fixed size cap and picks a data module out of a folder by matching
 * lower-cased names.
 */
#include "product_folder.h"

#include <cstdint>
#include <filesystem>

#include "platform/base/checked_io.h"

namespace msgtools {

platform::Expected<std::string, std::string> readText(const std::string& path) {
    return platform::readInputFile(path, std::uint64_t{16} << 20);
}

std::string lowerFileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return name;
}

std::string findModule(const std::string& folder) {
    // Given an error code, a folder that cannot be opened yields the end iterator instead of
    // throwing, so the result is empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (lowerFileName(entry.path().string()).ends_with(".nlr")) {
            return entry.path().filename().string();
        }
    }
    return std::string();
}

}  // namespace msgtools
