#pragma once
// Test support of the library allocator.
#include <cstdint>

namespace drawkit {

// Makes the n-th allocation from now fail (1 = the next one); 0 turns it off. Tests only.
void allocFailAfter(std::uint32_t n);

// The largest block asked for since the last reset, in bytes; a reset also returns it. Tests
// only: they bound what an operation allocates.
std::uint64_t allocLargestReset();

}  // namespace drawkit
