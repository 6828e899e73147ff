#include "imaging/block.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace drawkit::imaging {
namespace {
// Stand-in until the library allocator is merged: a size word ahead of the block.
constexpr std::size_t kHeader = 16;
}

void BlockFree::operator()(std::uint8_t* block) const noexcept {
    if (block) std::free(block - kHeader);
}

Block allocateBlock(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) return Block{};
    auto* raw = static_cast<std::uint8_t*>(std::calloc(1, size + kHeader));
    if (!raw) return Block{};
    std::memcpy(raw, &size, sizeof size);
    return Block{raw + kHeader};
}

std::size_t blockSize(const void* block) {
    if (!block) return 0;
    std::size_t size = 0;
    std::memcpy(&size, static_cast<const std::uint8_t*>(block) - kHeader, sizeof size);
    return size;
}

bool resizeBlock(Block& block, std::size_t size) {
    const std::size_t old = blockSize(block.get());
    Block grown = allocateBlock(size);
    if (!grown) return false;
    if (block) std::memcpy(grown.get(), block.get(), old < size ? old : size);
    block = std::move(grown);
    return true;
}

}  // namespace drawkit::imaging
