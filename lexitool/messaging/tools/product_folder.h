#pragma once
// What the messaging tools share: reading a whole file and finding a product's data module.
#include <string>

#include "platform/base/expected.h"

namespace msgtools {

// The whole of the regular file at `path` (16 MiB at most), or why it cannot be read.
platform::Expected<std::string, std::string> readText(const std::string& path);
// The file name of `path` in lower case (ASCII letters only).
std::string lowerFileName(const std::string& path);
// The product's data module: the one "*.NLR" file of `folder` (any letter case); empty when none.
std::string findModule(const std::string& folder);

}  // namespace msgtools
