#pragma once
// What the messaging tools share: reading a whole file and finding a product's data module.
#include <string>

namespace msgtools {

// The whole of the file at `path`; false when it cannot be read.
bool readText(const std::string& path, std::string& text);
// The file name of `path` in lower case (ASCII letters only).
std::string lowerFileName(const std::string& path);
// The product's data module: the one "*.NLR" file of `folder` (any letter case); empty when none.
std::string findModule(const std::string& folder);

}  // namespace msgtools
