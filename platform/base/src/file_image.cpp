/*
 * Opens regular files read-only and brings their bytes into memory, either copied into a heap
 * block or mapped privately. A caller opens a ReadOnlyFile, usually asks it for its size, and
 * passes both to readWhole or map, which take the given size without asking the file again. Either
 * way the result is a FileImage with one data pointer and size, backed by a block or a mapping
 * that it owns.
 */
#include "platform/base/file_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace platform {

Expected<ReadOnlyFile, FileImageError> ReadOnlyFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below anyway.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return Unexpected{FileImageError::CannotOpen};
    struct stat info {};
    // The type is asked of the descriptor, not the path, so the answer is about the very file that
    // was opened.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Unexpected{FileImageError::CannotOpen};
    return ReadOnlyFile(std::move(fd));
}

Expected<std::uint64_t, FileImageError> ReadOnlyFile::size() const {
    struct stat info {};
    if (!m_fd || ::fstat(m_fd.get(), &info) != 0 || info.st_size < 0)
        return Unexpected{FileImageError::CannotSize};
    return static_cast<std::uint64_t>(info.st_size);
}

Expected<FileImage, FileImageError> FileImage::readWhole(const ReadOnlyFile& file,
                                                         std::uint64_t size) {
    if (size > SIZE_MAX) return Unexpected{FileImageError::OutOfMemory};
    FileImage image;
    image.m_block.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (!image.m_block) return Unexpected{FileImageError::OutOfMemory};
    std::uint64_t done = 0;
    while (done < size) {
        // pread may return less than asked, so each pass goes on at done; the descriptor's own
        // position stays where it was.
        const ssize_t got = ::pread(file.descriptor(), image.m_block.get() + done, size - done,
                                    static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before size bytes, which counts as a failure, not as a shorter
        // image.
        if (got <= 0) return Unexpected{FileImageError::CannotRead};
        done += static_cast<std::uint64_t>(got);
    }
    image.m_data = image.m_block.get();
    image.m_size = size;
    return image;
}

Expected<FileImage, FileImageError> FileImage::map(const ReadOnlyFile& file, std::uint64_t size) {
    // mmap refuses a length of zero, so an empty file can only be had through readWhole.
    if (size == 0 || size > SIZE_MAX) return Unexpected{FileImageError::CannotMap};
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
    if (view == MAP_FAILED) return Unexpected{FileImageError::CannotMap};
    FileImage image;
    image.m_data = static_cast<const std::uint8_t*>(view);
    image.m_size = size;
    image.m_mapping.reset(MappedRegion{view, static_cast<std::size_t>(size)});
    return image;
}

}  // namespace platform
