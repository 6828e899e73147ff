// The CDKBASE members that act on finished bitmap records.
#include <algorithm>

#include "core/object.h"
#include "core/transform.h"
#include "imaging/records.h"
#include "imaging/result.h"

using drawkit::Guard;
using namespace drawkit::imaging;

// A null bitmap or an uninitialised object is ignored silently, as there is no result to report it
// with.
void CDKBASE::BitmapDelete(void* bitmap) {
    Guard guard(m_lock);
    if (m_valid != DKOK || !bitmap) return;
    bitmapFree(m_ps, static_cast<tagWDKBITMAP*>(bitmap));
}

int CDKBASE::BitmapGet(const tagWDKRECT* rect, int device, unsigned char* format,
                       unsigned char** bits, unsigned short* count, void** out) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (!m_ps->dev.get_bitmap) return DKERR_DEPTH;
    // With device set, the rectangle goes to the driver as it stands; otherwise its corners are
    // mapped to device coordinates first.
    if (device != 0) return m_ps->dev.get_bitmap(m_ps, rect, device, format, bits, count, out);
    if (!rect) return DKERR_BADARG;
    tagWTFMPOINT corners[2] = {{rect->xmin, rect->ymin}, {rect->xmax, rect->ymax}};
    drawkit::pointsToDevice(m_ps, corners, 2, 1);
    // The mapping may flip an axis, so minimum and maximum are picked again: corners mapped to y =
    // 0 and y = -20 give ymin = -20.
    const tagWDKRECT ordered{
        std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
        std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    return m_ps->dev.get_bitmap(m_ps, &ordered, 0, format, bits, count, out);
}

int CDKBASE::BitmapToDevice(const void* bitmap, void** device_bitmap) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int result = 0;
    // A hook that takes the call decides the result, before any argument check here.
    if (drawkit::callHook<DKINFUNC_BITMAP_TO_DEVICE>(m_ps, result, bitmap, device_bitmap))
        return result;
    const auto* record = static_cast<const tagWDKBITMAP*>(bitmap);
    if (!record || !device_bitmap) return DKERR_BADARG;
    // A record already in device form is refused rather than converted twice.
    if (record->flags & DKBM_DEVICE) return DKERR_BADSTATE;
    if (!m_ps->dev.make_bitmap) return DKERR_DEPTH;
    auto** out = reinterpret_cast<tagWDKBITMAP**>(device_bitmap);
    result = m_ps->dev.make_bitmap(m_ps, record, out);
    // Marks the new bitmap with the colour serial in force at conversion. The driver may succeed
    // without delivering a bitmap, hence the test of *out.
    if (result == kOk && *out) (*out)->stamp = m_ps->colour_serial;
    return result;
}

// Unless a hook takes the call, bitmapPlace does the work and its code is returned unchanged.
int CDKBASE::BitmapPut(const void* bitmap, const unsigned char* mask) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int result = 0;
    if (drawkit::callHook<DKINFUNC_BITMAPPUT>(m_ps, result, bitmap, mask)) return result;
    return bitmapPlace(m_ps, static_cast<const tagWDKBITMAP*>(bitmap), mask);
}
