// The library allocator. Every block carries its requested size in a header in front of it, so
// dkWinMemSize is exact and a resize knows how many new bytes to clear.
#include "drawkit/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"

namespace drawkit {
namespace {

// The header keeps the block 16-byte aligned, like the blocks malloc gives.
struct alignas(16) BlockHeader {
    DKULONG size;
};
static_assert(sizeof(BlockHeader) == 16);

// Countdown of the test-only failure switch: 0 off, else the allocation that brings it to 0 fails.
std::atomic<std::uint32_t> g_fail_countdown{0};

// The largest block asked for since the last reset (test support).
std::atomic<std::uint64_t> g_largest{0};

void noteSize(DKULONG size) {
    std::uint64_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

bool injectedFailure() {
    std::uint32_t n = g_fail_countdown.load(std::memory_order_relaxed);
    while (n != 0) {
        if (g_fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
            return n == 1;
        }
    }
    return false;
}

BlockHeader* headerOf(const void* block) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                          sizeof(BlockHeader));
}

void* allocate(DKULONG size, bool zero) {
    noteSize(size);
    if (injectedFailure()) return nullptr;
    std::size_t bytes = sizeof(BlockHeader) + static_cast<std::size_t>(size);
    void* raw = zero ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!raw) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    return header + 1;
}

int reallocate(void** block, DKULONG size, bool zero) {
    if (!block) return DKERR_BADARG;
    if (!*block) {
        void* fresh = allocate(size, zero);
        if (!fresh) return DKERR_NOMEMORY;
        *block = fresh;
        return 0;
    }
    noteSize(size);
    if (injectedFailure()) return DKERR_NOMEMORY;
    BlockHeader* old = headerOf(*block);
    DKULONG old_size = old->size;
    void* raw = std::realloc(old, sizeof(BlockHeader) + static_cast<std::size_t>(size));
    if (!raw) return DKERR_NOMEMORY;
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    if (zero && size > old_size) {
        std::memset(reinterpret_cast<char*>(header + 1) + old_size, 0, size - old_size);
    }
    *block = header + 1;
    return 0;
}

}  // namespace

void allocFailAfter(std::uint32_t n) { g_fail_countdown.store(n, std::memory_order_relaxed); }

std::uint64_t allocLargestReset() { return g_largest.exchange(0, std::memory_order_relaxed); }

}  // namespace drawkit

void* dkWinMemAlloc(DKULONG size) { return drawkit::allocate(size, true); }

void* dkWinMemAllocNoZ(DKULONG size) { return drawkit::allocate(size, false); }

int dkWinMemReAlloc(void** block, DKULONG size) { return drawkit::reallocate(block, size, true); }

int dkWinMemReAllocNoZ(void** block, DKULONG size) {
    return drawkit::reallocate(block, size, false);
}

void dkWinMemFree(const void* block) {
    if (block) std::free(drawkit::headerOf(block));
}

DKULONG dkWinMemSize(const void* block) { return block ? drawkit::headerOf(block)->size : 0; }

void* MMXMemSet(void* dest, int value, unsigned int count) {
    if (dest && count >= 1) std::memset(dest, value & 0xFF, count);
    return dest;
}

void* MMXMemCpy(void* dest, const void* src, unsigned int count) {
    if (dest && src && count >= 1) std::memcpy(dest, src, count);
    return dest;
}
