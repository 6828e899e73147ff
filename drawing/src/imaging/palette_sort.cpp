// Perceptual palette sort and the integer hue shared with the tone operations.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "drawkit/bitmap.h"
#include "imaging/colour.h"
#include "imaging/result.h"

namespace drawkit::imaging {

// Takes the hue in degrees, 0 to 359, from how far each channel lies below the largest. The inputs
// must not all be equal, since delta is a divisor; dkBitmapPaletteSort() calls it only when max
// and min differ. For (255, 128, 0) the red branch gives (360 - 179) / 6 = 30.
int integerHue(int r, int g, int b) {
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int delta = max - min;
    int h = 0;
    if (max == r) {
        h = ((max - b) * 360 / delta + (g - max) * 360 / delta) / 6;
    } else if (max == g) {
        h = ((max - r) * 360 / delta + (b - max) * 360 / delta + 720) / 6;
    } else {
        h = ((max - g) * 360 / delta + (r - max) * 360 / delta + 1440) / 6;
    }
    // Only the red branch can go negative, when blue exceeds green: (255, 0, 128) gives -30, which
    // becomes 330.
    return h < 0 ? h + 360 : h;
}

}  // namespace drawkit::imaging

int dkBitmapPaletteSort(int bgr, unsigned short count, unsigned char* in, unsigned char* out) {
    using namespace drawkit::imaging;
    if (count == 0) return kOk;
    if (!in || !out) return DKERR_BADARG;
    if (count == 1) {
        std::memmove(out, in, 4);
        return kOk;
    }
    struct Entry {
        int key;  // group * 2 + sub-list
        int lightness;
        std::uint8_t bytes[4];
    };
    std::vector<Entry> entries;
    try {
        entries.resize(count);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    for (unsigned i = 0; i < count; ++i) {
        Entry& e = entries[i];
        std::memcpy(e.bytes, in + 4 * i, 4);
        const int r = bgr ? e.bytes[2] : e.bytes[0];
        const int g = e.bytes[1];
        const int b = bgr ? e.bytes[0] : e.bytes[2];
        // Flagged entries share key 0 and lightness 0, so the stable sort puts them first in their
        // original order.
        if (e.bytes[3] >= kReservedFlag) {
            e.key = 0;
            e.lightness = 0;
            continue;
        }
        const int max = std::max({r, g, b});
        const int min = std::min({r, g, b});
        const int l = (max + min) * 50 / 255;
        int s = 0;
        int h = 0;
        if (max != min) {
            s = l <= 50 ? (max - min) * 100 / (max + min) : (max - min) * 100 / (510 - max - min);
            h = integerHue(r, g, b);
        }
        e.lightness = l;
        // Near-greys get key 2. The rest fall into twelve 30-degree hue groups, shifted by 15 so
        // that hues 350 and 10 both land in group 0: key 4, or 5 from saturation 55 up.
        e.key = s < 9 ? 2 : 2 * (2 + ((h + 15) % 360) / 30) + (s >= 55 ? 1 : 0);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.lightness < b.lightness;
    });
    for (unsigned i = 0; i < count; ++i) std::memcpy(out + 4 * i, entries[i].bytes, 4);
    return kOk;
}
