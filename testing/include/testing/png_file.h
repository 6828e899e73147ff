#pragma once
// Writes test output as PNG, so a failing raster can be looked at.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

// `rgb` holds height rows of width × 3 bytes (R, G, B), top row first. Returns false on failure.
bool writeRgbPng(const std::filesystem::path& file, int width, int height,
                 const std::vector<std::uint8_t>& rgb);

// An image read back, as RGB rows, top row first (outside tools' renders).
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};
std::optional<RgbImage> readRgbPng(const std::filesystem::path& file);
// The image at 1/`factor` of its resolution, read row by row: each pixel the average of a square
// of the image's (the last row and column of squares may be cut by the image's edge, and a last
// row of squares less than half a square high is left out), so that a page of 1200 dpi is read
// at 100 without ever holding the whole page.
std::optional<RgbImage> readRgbPngReduced(const std::filesystem::path& file, int factor);
// A binary PPM (P6, 8-bit samples, comment lines as ghostscript writes them).
std::optional<RgbImage> readRgbPpm(const std::filesystem::path& file);

}  // namespace testing_support
