#pragma once
// Text forms of data that the job carries for the printer: the ASCII85 and hexadecimal encoders
// of the PostScript output, and the printer-data text of the pass-through record, in which "<"
// escapes a byte.
#include <cstddef>
#include <span>

#include "platform/base/types.h"

namespace spoolhost {

// Replaces the first `length` bytes of `buffer` (of `capacity` bytes) by their ASCII85 text,
// NUL-terminated: groups of four bytes as five characters ("z" for four zeros), a final group of
// k bytes as k + 1 characters, no end marker, and a line feed after the first group that reaches
// 75 characters on its line. The result is the empty string when the capacity is below 1.25
// times the length, or when the text and its terminator would not fit.
void encodeAscii85InPlace(BYTE* buffer, std::size_t length, std::size_t capacity);

// Replaces the first `digits` / 2 bytes of `buffer` (of `digits` + 1 bytes) by `digits`
// upper-case hexadecimal digits, high nibble first, NUL-terminated.
void encodeHexInPlace(BYTE* buffer, std::size_t digits);

// Fills `piece` from printer-data text starting at `*position` and moves the position on. A "<"
// followed by decimal digits and one more character (the closing ">") stands for the byte of that
// value when it is below 256, else for nothing; "<" followed by any other character stands for
// that character. Answers the number of bytes written.
std::size_t decodePrinterDataText(std::span<const BYTE> text, std::size_t* position,
                                  std::span<BYTE> piece);

}  // namespace spoolhost
