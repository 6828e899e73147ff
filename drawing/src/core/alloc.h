#pragma once
// Test support of the library allocator.
#include <cstdint>

namespace drawkit {

// Makes the n-th allocation from now fail (1 = the next one); 0 turns it off. Tests only.
void allocFailAfter(std::uint32_t n);

}  // namespace drawkit
