#pragma once
// Writes test output as PNG, so a failing raster can be looked at.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testing_support {

// `rgb` holds height rows of width × 3 bytes (R, G, B), top row first. Returns false on failure.
bool writeRgbPng(const std::filesystem::path& file, int width, int height,
                 const std::vector<std::uint8_t>& rgb);

}  // namespace testing_support
