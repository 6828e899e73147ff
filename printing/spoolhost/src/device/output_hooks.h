#pragma once
// The output hooks that hand the drawing library's figures, and the clips they are drawn in, to
// the current publisher.
#include <array>
#include <cstddef>

#include "drawkit/context.h"

namespace spoolhost {

inline constexpr std::size_t kOutputHookCount = 17;

// The hooks as the library takes them: each function beside its id, untyped. Made from the one
// typed table of (id, hook) pairs in output_hooks.cpp, whose size and ids the compiler checks.
struct OutputHookTable {
    std::array<void*, kOutputHookCount> functions;
    std::array<unsigned short, kOutputHookCount> ids;
};
OutputHookTable outputHooks();

}  // namespace spoolhost
