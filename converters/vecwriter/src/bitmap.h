#pragma once
// Row packing of bitmap data.
#include <cstdint>
#include <span>
#include <vector>

namespace vecwriter {

// Packs one row of pixels of `pixel_size` bytes: literal blocks, runs, and zero and 0xFF runs.
void SRV2PackRow(std::span<const std::uint8_t> row, std::uint32_t pixel_size,
                 std::vector<std::uint8_t>& out);
// Writes the repeat code of `repeats` rows equal to the one before them.
void packRepeats(std::uint32_t repeats, std::vector<std::uint8_t>& out);

}  // namespace vecwriter
