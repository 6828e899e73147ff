#pragma once
// Files a program leaves in a folder of its own for someone to read afterwards (responses,
// dumps): a new file under a name nobody else holds, and a file written over in place. Both are
// the user's own (mode 0600).
#include <filesystem>
#include <string_view>

#include "platform/base/export.h"

namespace platform {

// A new empty file in `folder`, named `stem` and six characters that make the name unique; its
// path, or an empty path when none could be made.
PLATFORM_BASE_EXPORT std::filesystem::path createUniqueFile(const std::filesystem::path& folder,
                                                            std::string_view stem);

// Writes `bytes` over the start of `path` and cuts the file to their length (it keeps its disk
// blocks when the length stays). A new file is made 0600, an existing one made 0600 before a
// byte is written; a symbolic link at `path` is refused.
PLATFORM_BASE_EXPORT bool overwriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
