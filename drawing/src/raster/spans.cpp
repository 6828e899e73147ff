/*
 * Prepares 8 by 8 dither brushes and grey device values for colour records, and paints one row at
 * a time, from x1 to x2 inclusive, with a brush, a two-colour pattern or a tiled bitmap. The span
 * functions take their colours from the state in ps, so that state must be set up first.
 * patternSpan points active_fore at one colour after the other and calls the function chosen for
 * it; when that is brushSpan, it reads the brush of just that colour, which must have been built
 * by then. Colour indexes reach the device through span_index, with bit 0 of span_changed set to
 * announce a new one.
 */
#include "raster/spans.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/areas.h"
#include "core/result.h"
#include "drawkit/memory.h"
#include "raster/dither_matrices.h"

namespace drawkit {

// The reference point is worked into the cells, since brushSpan looks them up by x & 7 and y & 7
// alone; a brush must be built again when ref_x or ref_y changes. With ref_x = 3 and ref_y = 0,
// brush[0] is cells[3] and brush[5] is cells[0].
int buildDitherBrush(DKPS* ps, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t brush[64]) {
    std::uint8_t cells[64];
    for (int k = 0; k < 64; ++k) {
        const int row = k / 8;
        const int column = k % 8;
        switch (ps->depth_class) {
            case 1:
                cells[k] = ditherIndex256(r, g, b, row, column);
                break;
            case 3:
                cells[k] = ditherIndex16(r, g, b, row, column);
                break;
            default:
                cells[k] = ditherIndexMono(r, g, b, row, column);
                break;
        }
    }
    // Align the brush to the reference point: cell (i, j) holds what was computed for
    // ((i + y) mod 8, (j + x) mod 8).
    const std::int64_t ax = ps->attrs != nullptr ? wrap(ps->attrs->ref_x, 8) : 0;
    const std::int64_t ay = ps->attrs != nullptr ? wrap(ps->attrs->ref_y, 8) : 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            brush[8 * i + j] = cells[8 * ((i + ay) % 8) + (j + ax) % 8];
        }
    }
    return 0;
}

// The 64 bytes are allocated on first use and overwritten on later calls. They stay with the
// colour record until ditherBuffersFree.
int ditherBrushBuild(DKPS* ps, DKCOLOUR* colour, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue) {
    if (colour->dither_brush == nullptr) {
        colour->dither_brush = static_cast<std::uint8_t*>(dkWinMemAlloc(64));
        if (colour->dither_brush == nullptr) {
            return DKERR_NOMEMORY;
        }
    }
    return buildDitherBrush(ps, red, green, blue, colour->dither_brush);
}

// Allocates only what is missing and doesn't fill it. After a failure the buffers already made
// stay in their records, where a later call finds them and ditherBuffersFree releases them.
int ditherBuffersCreate(DKPS*, DKATTRS* attrs) {
    for (DKCOLOURSLOT& slot : attrs->colours) {
        for (DKCOLOUR* colour : {&slot.fore, &slot.back}) {
            if (colour->dither_brush == nullptr) {
                colour->dither_brush = static_cast<std::uint8_t*>(dkWinMemAlloc(64));
                if (colour->dither_brush == nullptr) {
                    return DKERR_NOMEMORY;
                }
            }
        }
    }
    return 0;
}

void ditherBuffersFree(DKPS*, DKATTRS* attrs) {
    for (DKCOLOURSLOT& slot : attrs->colours) {
        for (DKCOLOUR* colour : {&slot.fore, &slot.back}) {
            dkWinMemFree(colour->dither_brush);
            // Null marks the buffer as missing, so that it can be allocated again and isn't freed
            // twice.
            colour->dither_brush = nullptr;
        }
    }
}

int halftoneColourToDevice(DKPS* ps, DKCOLOUR* colour, unsigned short red, unsigned short green,
                           unsigned short blue) {
    std::uint32_t factor = std::min<std::uint32_t>(ps->colour_count, 65536);
    std::uint32_t grey = 0;
    if (ps->colour_kind == DKCOLOURMODE_HALFTONE16) {
        // The weights add up to 65537, which makes full white come out exact and still fit 32
        // bits: 65537 * 65535 is 4294967295, and shifted right by 16 it gives 65535.
        grey = (19661u * red + 38667u * green + 7209u * blue) >> 16;
        if (factor != 65536) {
            // Scales to 0..factor - 1: with factor 256, 65535 becomes 255. The product can pass 32
            // bits, hence the wider type.
            grey = static_cast<std::uint32_t>((std::uint64_t{grey} * factor) >> 16);
        }
    } else {
        const bool wide = ps->attrs != nullptr && ps->attrs->colour16 != 0;
        int r = wide ? red >> 8 : red & 0xFF;
        int g = wide ? green >> 8 : green & 0xFF;
        int b = wide ? blue >> 8 : blue & 0xFF;
        // dix_maps holds three tables of 256 entries in a row, for red, green and blue. They apply
        // before the mix to grey, ddx_maps after it.
        if (ps->attrs != nullptr && ps->attrs->dix_maps != nullptr) {
            r = ps->attrs->dix_maps[r];
            g = ps->attrs->dix_maps[256 + g];
            b = ps->attrs->dix_maps[512 + b];
        }
        grey = static_cast<std::uint32_t>(lumaOf(r, g, b));
        if (ps->ddx_maps != nullptr) {
            grey = ps->ddx_maps[grey];
        }
        if (factor != 256) {
            // With factor 16, grey 255 becomes 255 * 16 / 256, rounded down to 15.
            grey = (grey * factor) >> 8;
        }
    }
    colour->device_mode = ps->colour_kind;
    // Low byte first; patternSpan takes this byte as the colour index.
    colour->device[0] = static_cast<std::uint8_t>(grey & 0xFF);
    colour->device[1] = static_cast<std::uint8_t>(grey >> 8);
    return 0;
}

// Joins neighbouring pixels of equal index into one solid_span call. A row starting 5, 5, 9, 9
// drawn from x = 0 to 3 gives two calls, 0..1 with 5 and 2..3 with 9.
int brushSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    const std::uint8_t* brush =
        ps->active_fore != nullptr ? ps->active_fore->dither_brush : nullptr;
    if (brush == nullptr || ps->dev.solid_span == nullptr) {
        return DKERR_DEVICE;
    }
    const std::uint8_t* row = brush + 8 * (y & 7);
    const bool uniform = std::all_of(row, row + 8, [&](std::uint8_t v) { return v == row[0]; });
    int result = 0;
    // 64 bits wide, so that stepping past x2 can't overflow even at the largest coordinate.
    std::int64_t x = x1;
    while (x <= x2) {
        const std::uint8_t index = row[x & 7];
        const std::int64_t from = x;
        // A row of one index needs no scan: the whole span goes out in one call.
        if (uniform) {
            x = x2;
        }
        while (x + 1 <= x2 && row[(x + 1) & 7] == index) {
            ++x;
        }
        ps->span_index = index;
        ps->span_changed |= 1;
        result = combineResults(
            result, ps->dev.solid_span(ps, static_cast<DKLONG>(from), static_cast<DKLONG>(x), y));
        ++x;
    }
    return result != 0 ? DKERR_DEVICE : 0;
}

int patternSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    DKCOLOURSLOT* slot = ps->active_slot;
    const DKPATTERN* pattern = slot != nullptr ? slot->pattern : nullptr;
    if (pattern == nullptr || pattern->bits == nullptr || pattern->width == 0 ||
        pattern->rows == 0) {
        return DKERR_DEVICE;
    }
    const std::int64_t w = pattern->width;
    const std::int64_t h = pattern->rows;
    std::int64_t r = wrap(y, h);
    if ((ps->flags & DKF_FLIPY) != 0) {
        // Counts the rows from the other end: with h = 8, row 0 becomes row 7.
        r = h - 1 - r;
    }
    const std::uint8_t* bits = pattern->bits + r * pattern->row_bytes;
    const std::int64_t length = std::int64_t{x2} - x1 + 1;
    const std::int64_t period = std::min(w, length);
    std::vector<std::uint16_t> runs;
    // There can't be more runs than pixels in the period, so the push_back calls below never need
    // to allocate.
    try {
        runs.reserve(static_cast<std::size_t>(period));
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    // The leftmost pixel is the highest bit of a byte.
    const auto bit = [&](std::int64_t col) { return (bits[col >> 3] >> (7 - (col & 7))) & 1; };
    // Patterns are anchored at x = 0, not at the reference point as tiles are. For the bits
    // 11110000 and x1 = 2, a long span reads 11000011 and gives the runs 2, 4, 2.
    const std::int64_t phase = wrap(x1, w);
    const int first_value = bit(phase);
    int current = first_value;
    std::uint16_t count = 0;
    for (std::int64_t i = 0; i < period; ++i) {
        const int v = bit((phase + i) % w);
        if (v != current) {
            runs.push_back(count);
            count = 0;
            current = v;
        }
        ++count;
    }
    runs.push_back(count);
    // Runs alternate; run 0 has the first pixel's colour. Paint that colour's runs over the whole
    // span, then the other colour's.
    DKCOLOUR* saved_active = ps->active_fore;
    int result = 0;
    for (int pass = 0; pass < 2 && result == 0; ++pass) {
        // A single run means that the other colour doesn't occur.
        if (pass == 1 && runs.size() < 2) {
            break;
        }
        const int value = pass == 0 ? first_value : 1 - first_value;
        DKCOLOUR* colour = value != 0 ? &slot->fore : &slot->back;
        // Pixels of a transparent colour are left as they are, while the other colour is still
        // painted.
        if (colour->transparent != 0) {
            continue;
        }
        const DKSPANPROC span = value != 0 ? ps->pattern_fore_span : ps->pattern_back_span;
        if (span == nullptr) {
            result = DKERR_DEVICE;
            break;
        }
        ps->active_fore = colour;
        if (ps->dither_brushes != 0 && ps->span_index != colour->device[0]) {
            ps->span_index = colour->device[0];
            ps->span_changed |= 1;
        }
        std::int64_t x = x1;
        std::size_t k = 0;
        while (x <= x2 && result == 0) {
            // The last run may reach past the span and is cut at x2.
            const std::int64_t end = std::min<std::int64_t>(x + runs[k] - 1, x2);
            if (static_cast<int>(k % 2) == pass) {
                result = span(ps, static_cast<DKLONG>(x), static_cast<DKLONG>(end), y);
            }
            x += runs[k];
            k = (k + 1) % runs.size();  // every period starts again with run 0
        }
    }
    // Also reached after a failed span, so the caller gets its active_fore back in either case.
    ps->active_fore = saved_active;
    return result;
}

int tileSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    DKCOLOURSLOT* slot = ps->active_slot;
    const tagWDKBITMAP* tile = slot != nullptr ? slot->texture : nullptr;
    if (tile == nullptr || tile->width == 0 || tile->height == 0 || ps->dev.put_bitmap == nullptr) {
        return DKERR_DEVICE;
    }
    const std::int64_t w = tile->width;
    const std::int64_t h = tile->height;
    const std::int64_t rx = ps->attrs != nullptr ? ps->attrs->ref_x : 0;
    const std::int64_t ry = ps->attrs != nullptr ? ps->attrs->ref_y : 0;
    std::int64_t tx = wrap(x1 - rx, w);
    std::int64_t ty = wrap(y - ry, h);
    // Rounds down, so that odd and even tiles keep alternating across the reference point: -1 over
    // 4 gives -1, where plain division would give 0 and make two neighbours alike.
    const auto floor_div = [](std::int64_t a, std::int64_t b) {
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    };
    std::int64_t shifted_row = ty;
    bool odd_column = false;
    // Mode 1 moves every other row of tiles sideways by half a width: with w = 8, column 6 becomes
    // 10 and wraps to 2.
    if (tile->tile_mode == 1 && (floor_div(y - ry, h) & 1) != 0) {
        tx += w / 2;
        if (tx >= w) {
            tx -= w;
        }
    } else if (tile->tile_mode == 2) {
        // Mode 2 moves every other column of tiles by half a height. Both rows are worked out
        // once, and odd_column picks between them for each piece.
        shifted_row = ty + h / 2;
        if (shifted_row >= h) {
            shifted_row -= h;
        }
        odd_column = (floor_div(x1 - rx, w) & 1) != 0;
    }
    int result = 0;
    std::int64_t x = x1;
    std::int64_t column = tx;
    while (x <= x2) {
        // A piece ends at the tile's right edge or at x2. With w = 8 and column 5 the first is at
        // most 3 pixels wide; later ones start at column 0 in the next tile, whose parity is the
        // opposite.
        const std::int64_t piece = std::min<std::int64_t>(std::int64_t{x2} - x + 1, w - column);
        const std::int64_t row = (tile->tile_mode == 2 && odd_column) ? shifted_row : ty;
        result = combineResults(
            result, ps->dev.put_bitmap(ps, tile, tile->mask, static_cast<DKLONG>(x), y,
                                       static_cast<DKLONG>(column), static_cast<DKLONG>(row),
                                       static_cast<DKLONG>(piece), 1));
        x += piece;
        column = 0;
        odd_column = !odd_column;
    }
    return result != 0 ? DKERR_DEVICE : 0;
}

}  // namespace drawkit
