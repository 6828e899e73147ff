// Bitmap copies through a compatible bitmap of the source's own depth.
#include "platform/gdi/bitmap_copy.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"

namespace platform::gdi {

HBITMAP copyBitmap(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP ||
        GetObjectA(bitmap, sizeof(info), &info) == 0)
        return nullptr;
    const UniqueDc source(CreateCompatibleDC(nullptr));
    const SelectionScope source_selection(source.get(), bitmap);
    if (!source_selection.selected()) return nullptr;
    // Compatible with a DC holding the source: the same depth and colour table.
    UniqueObject<HBITMAP> copy(CreateCompatibleBitmap(source.get(), info.bmWidth, info.bmHeight));
    const UniqueDc target(CreateCompatibleDC(nullptr));
    if (!copy || !target) return nullptr;
    {
        const SelectionScope target_selection(target.get(), copy.get());
        if (!BitBlt(target.get(), 0, 0, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCCOPY))
            return nullptr;
    }
    return copy.release();
}

}  // namespace platform::gdi
