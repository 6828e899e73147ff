#pragma once
// Key paths as the API takes them: components between backslashes.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace platform::registry {

// Splits a subkey path into its components; an empty or null path has none, one trailing
// backslash is allowed. ERROR_BADKEY for an empty component, ERROR_INVALID_PARAMETER for one
// longer than kRegistryMaxKeyNameChars.
DWORD splitKeyPath(const char* path, std::vector<std::string_view>& components);

}  // namespace platform::registry
