#pragma once
// Writing a whole buffer to a descriptor, through short writes and interrupted calls.
#include <string_view>

namespace platform {

// False when a write failed (errno says why) or wrote nothing.
bool writeAll(int fd, std::string_view bytes);

}  // namespace platform
