#pragma once
// The command-line programs' files. What a program reads must be a regular file no larger than it
// can use: a folder, a FIFO or a device is refused before a byte is read, since it could block,
// never end, or not be readable at all. What it writes goes through a replacing file, only ever
// in place of a regular file, and its standard output is flushed and closed with every step
// checked, so that a full disk or a closed pipe is never reported as success.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/export.h"

namespace platform {

// "PATH: is a directory, not a regular file" and the like, for a path that is not a regular
// file; "PATH: " and the system's reason otherwise.
PLATFORM_BASE_EXPORT std::string whyNotRegularFile(const std::filesystem::path& path);

// Empty when `path` opens for reading as a regular file; else, as whyNotRegularFile says it, why
// not ("PATH: Permission denied", "PATH: is a FIFO, not a regular file", ...). Nothing is read,
// and a FIFO or a device is never opened in a way that could block.
PLATFORM_BASE_EXPORT std::string whyNotReadableFile(const std::filesystem::path& path);

// The whole file, or a message that names it and says why it cannot be read: not a regular file,
// above `cap` bytes, or unreadable.
PLATFORM_BASE_EXPORT Expected<std::string, std::string> readInputFile(
    const std::filesystem::path& path, std::uint64_t cap);

// Writes `bytes` in place of `path` under the replacing file's rule (replacing_file.h): a new
// file gets `mode`, an existing one keeps its own, and a symbolic link of the caller's or root's
// is followed to the regular file it names. The message names the path.
PLATFORM_BASE_EXPORT Expected<bool, std::string> writeOutputFile(const std::filesystem::path& path,
                                                                 std::string_view bytes,
                                                                 mode_t mode = 0644);

// Flushes and closes the standard output (std::cout writes through it). False, after a message on
// standard error that starts with `program`, when any write to it failed.
PLATFORM_BASE_EXPORT bool closeStandardOutput(const char* program);

// What a program's main returns: `status`, or 1 in place of a 0 when the standard output was lost.
PLATFORM_BASE_EXPORT int finishStandardOutput(const char* program, int status);

}  // namespace platform
