#pragma once
// Test hook of the dictionary engine stand-in: makes the n-th engine call from now (counted over
// every instance, 1 = the next) answer LXP_OUT_OF_MEMORY without doing anything. 0 turns it off.
#include <cstdint>

#include "lexitool/dictionary/lxp_eng.h"

LXPENG_API void LxpEngFailNthCall(std::int32_t n);
