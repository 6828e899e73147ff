#pragma once
// Bounds-checked access to the file image (a mapped view or a heap block it does not own).
#include <cstdint>
#include <span>

namespace pdfprobe {

class CPDFFileManager {
public:
    CPDFFileManager() = default;
    CPDFFileManager(const std::uint8_t* image, std::uint64_t size) : m_image(image), m_size(size) {}

    // Copies `count` bytes from `offset` when they all lie inside the image.
    bool read(std::int64_t offset, std::size_t count, std::uint8_t* destination) const;

    std::span<const std::uint8_t> bytes() const {
        return {m_image, static_cast<std::size_t>(m_size)};
    }
    std::uint64_t size() const { return m_size; }

private:
    const std::uint8_t* m_image = nullptr;
    std::uint64_t m_size = 0;
};

}  // namespace pdfprobe
