#pragma once
// cvtconv's files: every input must be a regular file no larger than its format allows, and every
// output is written, flushed and closed with each step checked, so that a full disk or a closed
// pipe is never reported as success.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/expected.h"

namespace cvtconv {

using Bytes = std::vector<std::uint8_t>;

// The whole file, or why it cannot be read (a directory, a FIFO, a device, a file above `cap`
// bytes are all refused before anything is read).
platform::Expected<Bytes, std::string> readInputFile(const std::string& path, std::uint64_t cap);

// Writes the bytes to a new or truncated file; the error says what failed.
platform::Expected<bool, std::string> writeOutputFile(const std::string& path,
                                                      std::span<const std::uint8_t> bytes);

// Flushes and closes the standard output; false (after a message) when any write to it failed.
bool closeStandardOutput();

}  // namespace cvtconv
