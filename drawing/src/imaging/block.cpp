/*
 * Wraps the dkWinMem allocator in an owning Block, so that memory is freed automatically until it
 * is released to a caller.
 */
#include "imaging/block.h"

#include <limits>

#include "drawkit/memory.h"
#include "drawkit/types.h"

namespace drawkit::imaging {

void BlockFree::operator()(std::uint8_t* block) const noexcept { dkWinMemFree(block); }

Block allocateBlock(std::size_t size) {
    if (size > std::numeric_limits<DKULONG>::max()) return Block{};
    return Block{static_cast<std::uint8_t*>(dkWinMemAlloc(static_cast<DKULONG>(size)))};
}

std::size_t blockSize(const void* block) { return dkWinMemSize(block); }

bool resizeBlock(Block& block, std::size_t size) {
    if (size > std::numeric_limits<DKULONG>::max()) return false;
    if (!block) {
        block = allocateBlock(size);
        return block != nullptr;
    }
    void* raw = block.get();
    if (dkWinMemReAlloc(&raw, static_cast<DKULONG>(size)) != 0) return false;
    // On success the reallocation has already taken over the old pointer, so it is dropped with
    // release; reset alone would free it a second time.
    block.release();
    block.reset(static_cast<std::uint8_t*>(raw));
    return true;
}

}  // namespace drawkit::imaging
