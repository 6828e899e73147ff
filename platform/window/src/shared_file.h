#pragma once
// Small tables that every process of the user shares, as files of the runtime folder changed
// under an exclusive lock.
#include <functional>
#include <string>

#include "platform/base/expected.h"
#include "platform/base/types.h"

namespace platform::window {

// Opens (creating when missing) the file `name` of the runtime folder, checks that it is this
// user's and private, locks it and runs `change` on its descriptor.
DWORD changeSharedFile(const std::string& name, const std::function<DWORD(int fd)>& change);

}  // namespace platform::window
