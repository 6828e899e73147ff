#pragma once
// Numbers of the file's text, converted without regard to the process locale.
#include <cstdint>
#include <string_view>

namespace pdfprobe {

// Like the C library's integer conversion: leading whitespace, an optional sign, then decimal
// digits up to the first other byte; 0 when there are none; saturates at the 64-bit range.
std::int64_t parseInteger(std::string_view text);

// Like the C library's real conversion: the longest leading real, 0 when there is none.
double parseReal(std::string_view text);

// Toward zero, clamped to the 32-bit range (0 for a value that is not a number).
std::int32_t truncateToInt32(double value);
std::int32_t clampToInt32(std::int64_t value);

}  // namespace pdfprobe
