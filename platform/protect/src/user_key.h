#pragma once
// The calling user's sealing key.
#include <optional>

#include "platform/protect/protect.h"

namespace platform::protect {

inline constexpr std::size_t kKeyBytes = 32;

// Reads "protect/user.key" of the user's data folder, making it first when it is missing.
std::optional<SecretBytes> loadUserKey();

}  // namespace platform::protect
