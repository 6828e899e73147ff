#pragma once
// A fuzz target's input as a file on disk, for readers that open a path: one file in a folder of
// the process's own under the temporary folder, removed when the process exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_support {

namespace detail {

inline std::filesystem::path& inputFolder() {
    static std::filesystem::path folder;
    return folder;
}

inline void removeInputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(inputFolder(), ignored);
}

}  // namespace detail

// The file that holds the input of `target` in this process.
inline const std::string& inputPath(const char* target) {
    static const std::string path = [target] {
        std::filesystem::path& folder = detail::inputFolder();
        folder = std::filesystem::temp_directory_path() /
                 (std::string(target) + "-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::atexit(detail::removeInputFolder);
        return (folder / "job.tzq").string();
    }();
    return path;
}

// Replaces the file's bytes with the input.
inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
