#pragma once
// Read-only access to the bytes of an existing regular file, either read whole into memory or
// mapped. A mapped file that another process truncates raises SIGBUS on the next access to the
// lost pages; callers that read untrusted or changing files should prefer the whole read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/base/expected.h"
#include "platform/base/export.h"
#include "platform/base/unique_handle.h"

namespace platform {

enum class FileImageError {
    CannotOpen,   // missing, unreadable, or not a regular file
    CannotSize,   // its size cannot be read
    CannotRead,   // the read failed or returned fewer bytes than the size
    CannotMap,    // the mapping cannot be created
    OutOfMemory,  // no block of the file's size
};

// An open, read-only file (never blocks on a FIFO: anything but a regular file is refused).
class PLATFORM_BASE_EXPORT ReadOnlyFile {
public:
    static Expected<ReadOnlyFile, FileImageError> open(const std::filesystem::path& path);

    Expected<std::uint64_t, FileImageError> size() const;
    int descriptor() const { return m_fd.get(); }
    void close() { m_fd.reset(); }

private:
    explicit ReadOnlyFile(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

// The bytes of a file: a heap block or a read-only mapping, released on destruction.
class PLATFORM_BASE_EXPORT FileImage {
public:
    FileImage() = default;
    // A moved-from image is empty.
    FileImage(FileImage&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)),
          m_size(std::exchange(other.m_size, 0)),
          m_block(std::move(other.m_block)),
          m_mapping(std::move(other.m_mapping)) {}
    FileImage& operator=(FileImage&& other) noexcept {
        if (this != &other) {
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_block = std::move(other.m_block);
            m_mapping = std::move(other.m_mapping);
        }
        return *this;
    }

    // Reads `size` bytes from the start of the file into a new heap block.
    static Expected<FileImage, FileImageError> readWhole(const ReadOnlyFile& file,
                                                         std::uint64_t size);
    // Maps the first `size` bytes of the file read-only (size above 0).
    static Expected<FileImage, FileImageError> map(const ReadOnlyFile& file, std::uint64_t size);

    const std::uint8_t* data() const { return m_data; }
    std::uint64_t size() const { return m_size; }

private:
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
    std::unique_ptr<std::uint8_t[]> m_block;  // set for a whole read
    UniqueMapping m_mapping;                  // set for a mapped file
};

}  // namespace platform
