#pragma once
// FormatMessageA for system error numbers: the texts Windows gives, each ending in "\r\n".
#include <cstdarg>
#include <string>

#include "platform/base/export.h"
#include "platform/base/types.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// Only FORMAT_MESSAGE_FROM_SYSTEM: copies the text of `message_id` (and its zero) into `buffer`
// and answers its length. 0 with ERROR_MR_MID_NOT_FOUND for a number without a text,
// ERROR_INSUFFICIENT_BUFFER when `size` cannot hold it, ERROR_INVALID_PARAMETER for the other
// sources and for FORMAT_MESSAGE_ALLOCATE_BUFFER. The texts have no inserts; `arguments` is
// not read.
PLATFORM_BASE_EXPORT DWORD FormatMessageA(DWORD flags, const void* source, DWORD message_id,
                                          DWORD language_id, char* buffer, DWORD size,
                                          va_list* arguments);

namespace platform {

// The system's text for `error` without its line end, or "Error N." for a number without one:
// for the messages that say why a file could not be written.
PLATFORM_BASE_EXPORT std::string systemErrorText(DWORD error);

}  // namespace platform
