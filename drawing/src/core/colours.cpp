// Colour functions: how an RGB colour becomes a device colour, chosen by the device's depth.
#include <algorithm>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/object.h"

namespace drawkit {
namespace {

// Converts RGB values to what the device stores. colourFunctionsChoose installs the converter for
// the context's colour_kind and, for palettes, a matching pair of exact and nearest lookups. The
// true-colour and palette converters reduce each channel to a byte here (0x1234 gives 0x12 with
// colour16 set, 0x34 without) and then pass it through the optional maps. Palette devices try an
// exact match first, then a dither brush if enabled, then the nearest index.
std::uint8_t channelByte(const DKPS* ps, unsigned short v) {
    return static_cast<std::uint8_t>(ps->attrs->colour16 ? v >> 8 : v & 0xFF);
}

// The maps are three tables of 256 bytes laid end to end, one per channel: value 10 of channel 2
// reads entry 522. Without maps the value passes unchanged.
std::uint8_t mapped(const DKPS* ps, int channel, std::uint8_t v) {
    const std::uint8_t* maps = ps->attrs->combined_maps;
    return maps ? maps[channel * 256 + v] : v;
}

int trueColourToDevice(DKPS* ps, DKCOLOUR* colour, unsigned short r, unsigned short g,
                       unsigned short b) {
    colour->device[0] = mapped(ps, 0, channelByte(ps, r));
    colour->device[1] = mapped(ps, 1, channelByte(ps, g));
    colour->device[2] = mapped(ps, 2, channelByte(ps, b));
    colour->device_mode = DKCOLOURMODE_TRUE;
    return 0;
}

int deepColourToDevice(DKPS* ps, DKCOLOUR* colour, unsigned short r, unsigned short g,
                       unsigned short b) {
    const unsigned short in[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        unsigned v = in[c];
        // The maps work on bytes, so the high byte is looked up and then multiplied by 257 to fill
        // 16 bits: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. Without maps all 16 bits are kept.
        if (ps->attrs->combined_maps) v = mapped(ps, c, static_cast<std::uint8_t>(v >> 8)) * 257u;
        // Each channel is stored low byte first, so the three take six bytes of the device colour.
        colour->device[c * 2] = static_cast<std::uint8_t>(v & 0xFF);
        colour->device[c * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    colour->device_mode = DKCOLOURMODE_DEEP;
    return 0;
}

// ---- The 256-colour palette: a grey ramp and a 5 x 9 x 5 colour cube.
constexpr std::uint8_t kGrayIndex16[16] = {15,  10,  10,  11,  71,  12,  13,  14,
                                           128, 241, 242, 243, 184, 244, 245, 240};
// The level that the entry at the same position in kGrayIndex16 is taken to show; a grey is exact
// only if it equals this level.
constexpr std::uint8_t kGrayLevel16[16] = {0,   32,  32,  48,  64,  80,  96,  112,
                                           128, 144, 160, 176, 192, 208, 224, 255};
constexpr std::uint8_t kLevels5[5] = {0, 64, 128, 192, 255};
constexpr std::uint8_t kLevels9[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

int fixed256Index(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool* exact) {
    if (r == g && g == b) {
        // Rounds to the nearest sixteenth: 100 gives k = 6, level 96, so it is not exact. The cap
        // is needed because 255 would give 16.
        int k = std::min((r + 8) / 16, 15);
        *exact = kGrayLevel16[k] == r;
        return kGrayIndex16[k];
    }
    // Rounds to the nearest cube level; even 255 stays within the tables, giving 4 for red and
    // blue and 8 for green.
    int lr = (r + 32) / 64, lg = (g + 16) / 32, lb = (b + 32) / 64;
    *exact = kLevels5[lr] == r && kLevels9[lg] == g && kLevels5[lb] == b;
    // Blue varies fastest, then green, then red, starting at 15. Pure red gives (4 * 9 + 0 + 3) *
    // 5 = 195, stored as 196, because the cube skips index 127 and everything from there on moves
    // up by one.
    int index = (lr * 9 + lg + 3) * 5 + lb;
    return index >= 127 ? index + 1 : index;
}

// Writes the index only on an exact match; a null index asks only whether there is one.
int fixed256Exact(DKULONG, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* index) {
    bool exact = false;
    int i = fixed256Index(r, g, b, &exact);
    if (exact && index) *index = static_cast<std::uint8_t>(i);
    return exact;
}

int fixed256Nearest(DKPS*, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* out) {
    bool exact = false;
    *out = static_cast<std::uint8_t>(fixed256Index(r, g, b, &exact));
    return 0;
}

// ---- The 16 standard colours.
constexpr std::uint8_t kStd16[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

int distance16(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int dr = r - kStd16[index][0], dg = g - kStd16[index][1], db = b - kStd16[index][2];
    return dr * dr + dg * dg + db * db;
}

int std16Exact(DKULONG, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* index) {
    for (int i = 0; i < 16; ++i) {
        if (distance16(i, r, g, b) == 0) {
            if (index) *index = static_cast<std::uint8_t>(i);
            return 1;
        }
    }
    return 0;
}

// Compares at most three candidates instead of all sixteen: a dark colour, a bright one and the
// light grey at index 7.
int std16Nearest(DKPS*, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* out) {
    if (r <= 63 && g <= 63 && b <= 63) {
        *out = 0;
        return 0;
    }
    // The channel bits 1, 2 and 4 match the order of the table, so they form the index directly.
    // All three set would give 7, the light grey, so the mid grey at 8 is used instead.
    int dark = (r > 63 ? 1 : 0) | (g > 63 ? 2 : 0) | (b > 63 ? 4 : 0);
    if (dark == 7) dark = 8;
    int bright = 8 + ((r > 127 ? 1 : 0) | (g > 127 ? 2 : 0) | (b > 127 ? 4 : 0));
    // For (200, 30, 30) the dark red is at squared distance 6984 and the bright red at 4825, so
    // index 9 wins. A tie keeps the dark one.
    int best = distance16(bright, r, g, b) < distance16(dark, r, g, b) ? bright : dark;
    if (distance16(7, r, g, b) < distance16(best, r, g, b)) best = 7;
    *out = static_cast<std::uint8_t>(best);
    return 0;
}

// ---- Two colours.
int luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The weights add up to 257, so white gives 65535 >> 8 = 255 and a grey keeps its own level.
    return (77 * r + 152 * g + 28 * b) >> 8;
}

int monoExact(DKULONG, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* index) {
    bool black = r == 0 && g == 0 && b == 0, white = r == 255 && g == 255 && b == 255;
    if ((black || white) && index) *index = white ? 1 : 0;
    return black || white;
}

int monoNearest(DKPS*, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* out) {
    *out = luminance(r, g, b) > 127 ? 1 : 0;
    return 0;
}

int paletteColourToDevice(DKPS* ps, DKCOLOUR* colour, unsigned short r, unsigned short g,
                          unsigned short b) {
    std::uint8_t mr = mapped(ps, 0, channelByte(ps, r));
    std::uint8_t mg = mapped(ps, 1, channelByte(ps, g));
    std::uint8_t mb = mapped(ps, 2, channelByte(ps, b));
    std::uint8_t index = 0;
    if (ps->exact_match(ps->colour_count, mr, mg, mb, &index)) {
        colour->device_mode = DKCOLOURMODE_PALETTE;
        colour->device[0] = index;
        return 0;
    }
    if (ps->dither_brushes) {
        // The mode becomes dithered only when the brush was built; a failure is returned without
        // falling back to the nearest index.
        int result = ditherBrushBuild(ps, colour, mr, mg, mb);
        if (result == 0) colour->device_mode = DKCOLOURMODE_DITHERED;
        return result;
    }
    int result = ps->colour_to_index(ps, mr, mg, mb, &index);
    colour->device_mode = DKCOLOURMODE_PALETTE;
    colour->device[0] = index;
    return result;
}

}  // namespace

int colourFunctionsChoose(DKPS* ps) {
    ps->colour_count = std::min<DKULONG>(ps->colour_count, 65536);
    // Cleared first, so that only palette devices end up with lookup functions.
    ps->exact_match = nullptr;
    ps->colour_to_index = nullptr;
    switch (ps->colour_kind) {
        case DKCOLOURMODE_TRUE:
            ps->colour_to_device = trueColourToDevice;
            break;
        case DKCOLOURMODE_HALFTONE:
        case DKCOLOURMODE_HALFTONE16:
            ps->colour_to_device = halftoneColourToDevice;
            break;
        case DKCOLOURMODE_DEEP:
            ps->colour_to_device = deepColourToDevice;
            break;
        case DKCOLOURMODE_PALETTE:
            // Too few colours for a palette moves down to a simpler one, and depth_class is
            // rewritten to match: DKPAL_FIXED256 with 100 colours becomes DKPAL_STD16, and with 4
            // colours DKPAL_MONO. Fewer than 2 is an error.
            if (ps->depth_class == DKPAL_FIXED256 && ps->colour_count >= 236) {
                ps->exact_match = fixed256Exact;
                ps->colour_to_index = fixed256Nearest;
            } else if ((ps->depth_class == DKPAL_FIXED256 || ps->depth_class == DKPAL_STD16) &&
                       ps->colour_count >= 16) {
                ps->depth_class = DKPAL_STD16;
                ps->exact_match = std16Exact;
                ps->colour_to_index = std16Nearest;
            } else if (ps->colour_count >= 2 &&
                       (ps->depth_class == DKPAL_FIXED256 || ps->depth_class == DKPAL_STD16 ||
                        ps->depth_class == DKPAL_MONO)) {
                ps->depth_class = DKPAL_MONO;
                ps->exact_match = monoExact;
                ps->colour_to_index = monoNearest;
            } else {
                return DKERR_DEPTH;
            }
            ps->colour_to_device = paletteColourToDevice;
            break;
        default:
            return DKERR_DEPTH;
    }
    // A cached red of 162 makes the first colour set on each record differ from the cache, so
    // it is converted. Palette devices need this as much as the others: their black is not
    // index 0, so a record left with zeros would keep a wrong device colour for black.
    for (DKCOLOURSLOT& slot : ps->attrs->colours) {
        for (DKCOLOUR* colour : {&slot.fore, &slot.back}) {
            colour->device_mode = ps->colour_kind;
            colour->red = 162;
        }
    }
    return 0;
}

}  // namespace drawkit
