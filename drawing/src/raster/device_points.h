#pragma once
#include <cstddef>
#include <vector>

#include "drawkit/context.h"

namespace drawkit {

// The caller's points in device coordinates: transformed where they lie when the call allows it
// (DKPRIM_INPLACE), else in `copy`, which gets `spare` more slots for the caller's own use. Null
// when the copy cannot be made.
tagWTFMPOINT* devicePoints(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count,
                           std::vector<tagWTFMPOINT>& copy, std::size_t spare = 0);

}  // namespace drawkit
