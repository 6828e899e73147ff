#pragma once
// Page images as PNG files: 8-bit RGB, written a row at a time from memory the caller keeps, so
// that a page is never copied whole on its way to the file.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/base/replacing_file.h"

namespace platform::gdi {

class Surface;

// The bytes of one pixel in the rows handed to writePngRows.
enum class PngRowLayout {
    Bgr24,   // blue, green, red: the 24-bit surfaces' rows
    Rgbx32,  // red, green, blue, unused: COLORREF values in memory
};

// Writes width × height pixels; row(y) gives row y, counted from the top, in `layout`. Why the
// file could not be written, with its path, when it could not (ERROR_FILE_EXISTS for a name
// that `existing` keeps: a new page never takes the place of anything).
Expected<bool, PathError> writePngRows(const std::filesystem::path& file, int width, int height,
                                       PngRowLayout layout,
                                       const std::function<const std::uint8_t*(int y)>& row,
                                       Existing existing = Existing::Replace);

// The surface's colours: straight from its rows when they hold blue-green-red bytes, else
// through one row of colours at a time.
Expected<bool, PathError> writeSurfaceRows(const Surface& surface,
                                           const std::filesystem::path& file,
                                           Existing existing = Existing::Replace);

}  // namespace platform::gdi
