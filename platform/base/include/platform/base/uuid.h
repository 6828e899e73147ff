#pragma once
#include <string>

#include "platform/base/export.h"

namespace platform {

// A random (version 4) UUID as 36 lower-case characters in 8-4-4-4-12 form.
PLATFORM_BASE_EXPORT std::string newUuidString();

}  // namespace platform
