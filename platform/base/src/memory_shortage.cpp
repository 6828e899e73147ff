/*
 * Keeps one process-wide flag that is raised when memory runs short and stays raised, since
 * nothing here lowers it.
 */
#include "platform/base/memory_shortage.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> g_memory_ran_short{false};

}  // namespace

void noteMemoryShortage() noexcept { g_memory_ran_short.store(true); }

bool memoryRanShort() noexcept { return g_memory_ran_short.load(); }

}  // namespace platform
