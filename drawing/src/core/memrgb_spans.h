#pragma once
// The memory raster's solid span and its whole-row form (see dispatchRowSpans).
#include <cstdint>

#include "drawkit/context.h"

namespace drawkit {

[[nodiscard]] int memSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
[[nodiscard]] int memRowSpans(DKPS* ps, const std::int32_t* values, std::uint32_t count, DKLONG y);

}  // namespace drawkit
