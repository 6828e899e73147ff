/*
 * Gives a fuzz target a file on disk for its input, in a folder named by process id so that
 * parallel processes do not collide, and removes it on destruction.
 */
#include "testing/fuzz_input_file.h"

#include <unistd.h>

#include <fstream>

namespace testing_support {

FuzzInputFile::FuzzInputFile(const std::string& name, const std::string& file)
    : m_folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))),
      m_path((m_folder / file).string()) {
    std::filesystem::create_directories(m_folder);
}

FuzzInputFile::~FuzzInputFile() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

// Each call truncates the file, and the stream closes before the caller gets the path.
const std::string& FuzzInputFile::write(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return m_path;
}

}  // namespace testing_support
