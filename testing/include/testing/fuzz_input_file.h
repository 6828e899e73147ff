#pragma once
// The fuzz input as a file, for readers that take a path: one file a process, in a folder of its
// own under the system's temporary folder, removed with the object (a fuzz target keeps it in a
// static, so it goes when the process exits).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

class FuzzInputFile {
public:
    // The file `file` in the folder `<temporary folder>/<name>-<process id>`.
    FuzzInputFile(const std::string& name, const std::string& file);
    ~FuzzInputFile();
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Replaces the file's bytes by `data`; returns its path.
    const std::string& write(const std::uint8_t* data, std::size_t size);
    const std::string& path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

}  // namespace testing_support
