/*
 * Copies a byte range out of the file image, or refuses the whole request when any part lies
 * outside.
 */
#include "file_manager.h"

#include <cstring>

namespace pdfprobe {

bool CPDFFileManager::read(std::int64_t offset, std::size_t count,
                           std::uint8_t* destination) const {
    // Subtracting from m_size, once offset is known to be below it, avoids the overflow that
    // offset + count could have.
    if (!m_image || offset < 0 || static_cast<std::uint64_t>(offset) >= m_size ||
        count > m_size - static_cast<std::uint64_t>(offset))
        return false;
    std::memcpy(destination, m_image + offset, count);
    return true;
}

}  // namespace pdfprobe
