#pragma once
// A block of memory that every module of this process reaches by opening it.
//
// On Windows the modules of one process met in a file mapping named after the process id; such
// a name can be guessed and planted by another process. Here the block lives in this shared
// library, which a process loads once, so all its modules share it and nothing outside the
// process can reach it.
#include <cstddef>

#include "platform/com/export.h"

namespace platform::com {

using ProcessPageHook = void (*)(void* page);

// Opens the process's page of at least `size` bytes (aligned for any object). The first holder
// gets a zero-filled page and `on_create` runs on it before any other holder can open it. Null
// when the page already exists smaller than `size`, or when memory runs out.
PLATFORM_COM_EXPORT void* openProcessPage(std::size_t size, ProcessPageHook on_create);

// Closes one holder's use of the page. The last holder runs `on_last_close` on it first, under
// the same exclusion as open; the page is then freed and the next open starts from zeros.
PLATFORM_COM_EXPORT void closeProcessPage(ProcessPageHook on_last_close);

}  // namespace platform::com
