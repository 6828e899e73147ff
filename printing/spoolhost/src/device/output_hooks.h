#pragma once
// The output hooks that hand the drawing library's figures, and the clips they are drawn in, to
// the current publisher.
#include <array>

#include "drawkit/context.h"

namespace spoolhost {

inline constexpr std::size_t kOutputHookCount = 17;

// Hook functions and their ids, in the order the library receives them.
struct OutputHookTable {
    std::array<void*, kOutputHookCount> functions;
    std::array<unsigned short, kOutputHookCount> ids;
};
OutputHookTable outputHooks();

}  // namespace spoolhost
