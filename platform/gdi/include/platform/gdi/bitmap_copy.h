#pragma once
// A copy of a bitmap of the same size and depth (a palette bitmap keeps its colour table), for
// drawing code that must change or hand on pixels without touching the caller's bitmap.
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"

namespace platform::gdi {

// Null when `bitmap` is not a bitmap or the copy cannot be made. The caller deletes the copy.
PLATFORM_GDI_EXPORT HBITMAP copyBitmap(HBITMAP bitmap);

}  // namespace platform::gdi
