#pragma once
// Texts of the job server's file library: language-library strings and numbers as text.
#include <cstddef>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/iokit/export.h"

// Text `id` of the language bundle `module` (null: the process's resource chain) as a heap copy
// of 16-bit characters, terminated; null when there is no such text. Freed with WresFreeString.
PLATFORM_IOKIT_EXPORT char16_t* WresLoadString(HMODULE module, UINT id);
PLATFORM_IOKIT_EXPORT void WresFreeString(char16_t* text);

// Writes `value` as decimal digits (with "-" when negative) and a terminator into `buffer`,
// which holds at least kWioNumberBuffer bytes; answers the length.
inline constexpr std::size_t kWioNumberBuffer = 12;
PLATFORM_IOKIT_EXPORT int wSD2a(LONG value, char* buffer);

// One product character (character set in the high byte, index in the low byte) as ANSI: a
// byte for set 0 (0x20 to 0x7E) and set 12 (the ANSI set), the Shift-JIS code (lead byte high)
// for sets 36 to 38, and 0 for a character ANSI has no code for.
PLATFORM_IOKIT_EXPORT WORD TpiGetAnsi(WORD character);
