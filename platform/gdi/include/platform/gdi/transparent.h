#pragma once
// Copying a bitmap with one colour left out.
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"

// Stretches the source rectangle over the destination rectangle, leaving the destination
// unchanged where the (stretched) source has the colour `transparent`. FALSE for a missing DC or
// a size that is not positive.
PLATFORM_GDI_EXPORT BOOL TransparentBlt(HDC destination, int x, int y, int width, int height,
                                        HDC source, int sx, int sy, int swidth, int sheight,
                                        UINT transparent);
