#pragma once
// Result codes of the imaging functions: the library's DKERR_* codes, 0 for success.
#include "drawkit/types.h"

namespace drawkit::imaging {

inline constexpr int kOk = 0;

}  // namespace drawkit::imaging
