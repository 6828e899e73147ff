#pragma once
// cvtconv's files: every input must be a regular file no larger than its format allows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/expected.h"

namespace cvtconv {

using Bytes = std::vector<std::uint8_t>;

// The whole file, or why it cannot be read (a directory, a FIFO, a device, a file above `cap`
// bytes are all refused before anything is read).
platform::Expected<Bytes, std::string> readInputFile(const std::string& path, std::uint64_t cap);

}  // namespace cvtconv
