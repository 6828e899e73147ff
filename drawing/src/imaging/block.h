#pragma once
// Blocks handed to callers come from the library allocator, so that callers free them with
// dkWinMemFree. Block owns one such block until it is released to the caller.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace drawkit::imaging {

struct BlockFree {
    void operator()(std::uint8_t* block) const noexcept;
};
using Block = std::unique_ptr<std::uint8_t[], BlockFree>;

// A zero-filled block of `size` bytes, or null when the allocator refuses or the size does not
// fit the allocator's 32-bit size.
Block allocateBlock(std::size_t size);
// The allocation size of a block made by the library allocator.
std::size_t blockSize(const void* block);
// Resizes a block (growth zero-filled); false and the block unchanged when the allocator refuses.
bool resizeBlock(Block& block, std::size_t size);

}  // namespace drawkit::imaging
