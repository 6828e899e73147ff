// Setting, querying and releasing the gradients of fill slots.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/object.h"
#include "core/result.h"
#include "drawkit/base.h"
#include "raster/gradient.h"

namespace drawkit {

namespace {

// Carries one set of arguments, so that ColorSetGradient and gradientReapply share the same path
// through setGradient. The pointers are borrowed for the call: colours holds four values per
// colour and band_counts one entry per segment, that is count - 1.
struct GradientRequest {
    unsigned char kind;
    const unsigned short* colours;
    unsigned short count;
    const unsigned short* band_counts;
    float angle;
    unsigned short centre_x;
    unsigned short centre_y;
    unsigned char option;
    const tagWDKRECT* reference;
};

// Form and symmetric bit of a kind; 0 for no gradient.
std::uint8_t formOf(unsigned char kind, bool& symmetric) {
    symmetric = false;
    switch (kind) {
        case 1:
            return DKGRADFORM_LINEAR;
        case 3:
        case 5:
            symmetric = true;
            return DKGRADFORM_RADIAL;
        case 4:
        case 6:
            return DKGRADFORM_RADIAL;
        case 7:
        case 9:
            symmetric = true;
            return DKGRADFORM_RECTANGULAR;
        case 2:
        case 8:
        case 10:
            return DKGRADFORM_RECTANGULAR;
        // Kind 0 and kinds above 10 end here, and setGradient takes the 0 as a request to remove
        // the gradient.
        default:
            return 0;
    }
}

// Compares addresses, because fill_slot points into the colours array. Only a change to that slot
// has to be mirrored in the fill flags of ps.
bool isCurrentFillSlot(const DKPS* ps, int slot) {
    return ps->fill_slot == &ps->attrs->colours[slot];
}

// Deletes the slot's gradient and, when a request with colours is given, makes the slot solid in
// the request's first colour. A null request only deletes, which is what the failure path of
// setGradient needs.
int removeGradient(DKPS* ps, int slot, const GradientRequest* request) {
    DKCOLOURSLOT& s = ps->attrs->colours[slot];
    delete s.fore.gradient;
    s.fore.gradient = nullptr;
    if (isCurrentFillSlot(ps, slot)) {
        ps->fill_dirty |= 0x20;
        ps->state &= ~DKS_FILLGRADIENT;
    }
    if (request != nullptr && request->count != 0 && request->colours != nullptr) {
        const unsigned short* c = request->colours;
        return colorSetRgbt(ps, static_cast<unsigned char>(slot), 1, c[0], c[1], c[2], c[3], 0);
    }
    return 0;
}

// Validates the request, clears what else fills the slot, then either keeps the existing band
// table or builds a new one, and last stores the placement. Requests that amount to a single
// colour go to removeGradient.
int setGradient(DKPS* ps, int slot, const GradientRequest& request) {
    bool symmetric = false;
    const std::uint8_t form = formOf(request.kind, symmetric);
    // Null colours are an error only when a gradient is really asked for. With kind 0 or fewer
    // than two colours the call is a removal, and removeGradient copes with null.
    if (request.kind != 0 && request.count >= 2 && request.colours == nullptr) {
        return DKERR_BADARG;
    }
    if (request.kind == 0 || request.count < 2 || request.band_counts == nullptr || form == 0) {
        return removeGradient(ps, slot, &request);
    }
    // The record holds 128 colours and 127 segments, so colours past the 128th are ignored.
    const int count = std::min<int>(request.count, 128);
    DKCOLOURSLOT& s = ps->attrs->colours[slot];
    // A gradient replaces the slot's bitmap fill or texture, else its pattern.
    DKBITMAPFILL* bitmap_fill = slot < DKSLOT_LINE ? &ps->attrs->bitmap_fills[slot] : nullptr;
    if (s.texture != nullptr || (bitmap_fill != nullptr && bitmap_fill->data != nullptr)) {
        textureSlotClear(ps, &s);
        if (bitmap_fill != nullptr) {
            bitmapFillClear(ps, bitmap_fill);
        }
    } else if (s.pattern != nullptr) {
        patternFree(&s);
    }
    // Reduces each channel to a byte: with colour16 set, 0x1234 gives 0x12, otherwise the low byte
    // 0x34 is taken.
    const bool wide = ps->attrs->colour16 != 0;
    std::uint8_t bytes[128][4];
    const std::uint8_t* dix = ps->attrs->dix_maps;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            const unsigned short v = request.colours[4 * i + c];
            bytes[i][c] = static_cast<std::uint8_t>(wide ? v >> 8 : v & 0xFF);
        }
        // The map is three tables of 256 bytes in a row, one for each of the first three channels;
        // the fourth channel passes unmapped.
        if (dix != nullptr) {
            for (int c = 0; c < 3; ++c) {
                bytes[i][c] = dix[256 * c + bytes[i][c]];
            }
        }
    }
    const bool weights = (request.option & DKGRADOPT_WEIGHTS) != 0;
    // Compared after mapping, so two colours that differ for the caller but map to the same three
    // bytes become a solid fill. A single segment with a zero count has no bands to draw and is
    // handled alike.
    if (count == 2 &&
        ((bytes[0][0] == bytes[1][0] && bytes[0][1] == bytes[1][1] && bytes[0][2] == bytes[1][2]) ||
         request.band_counts[0] == 0)) {
        return removeGradient(ps, slot, &request);
    }
    DKGRADIENT* g = s.fore.gradient;
    // The band table depends on the colour bytes, the counts and the weights bit, so a change of
    // angle or centre alone keeps it. Moving to the rectangular form from another form forces a
    // rebuild.
    const bool reusable = g != nullptr && g->colour_count == count &&
                          ((g->option & DKGRADOPT_WEIGHTS) != 0) == weights &&
                          std::memcmp(g->colour_bytes, bytes, sizeof(bytes[0]) * count) == 0 &&
                          std::memcmp(g->given_counts, request.band_counts,
                                      sizeof(std::uint16_t) * (count - 1)) == 0 &&
                          !(form == DKGRADFORM_RECTANGULAR && g->form != DKGRADFORM_RECTANGULAR);
    if (!reusable) {
        if (g == nullptr) {
            g = new (std::nothrow) DKGRADIENT{};
            if (g == nullptr) {
                return DKERR_NOMEMORY;
            }
        } else {
            *g = DKGRADIENT{};
        }
        // The record goes into the slot before the bands are computed, so that removeGradient can
        // find and delete it if computeBands reports a solid colour or an error.
        s.fore.gradient = g;
        g->colour_count = static_cast<std::uint16_t>(count);
        std::memcpy(g->colour_bytes, bytes, sizeof(bytes[0]) * count);
        std::memcpy(g->given_counts, request.band_counts, sizeof(std::uint16_t) * (count - 1));
        const int bands =
            computeBands(*g, request.band_counts, count - 1, weights, ps->gradient_max_bands);
        if (bands == 1) {
            return removeGradient(ps, slot, &request);
        }
        // On an error the slot loses its gradient, and no solid colour is set in its place.
        if (bands != 0) {
            removeGradient(ps, slot, nullptr);
            return bands;
        }
        // Done only for a freshly computed table. A reused table already went through this step,
        // and a second pass would map its colours twice.
        if (ps->ddx_maps != nullptr && ps->gradient_method != 0) {
            for (int i = 0; i < g->band_total && i < 256; ++i) {
                for (int c = 0; c < 3; ++c) {
                    g->table[i][c] = ps->ddx_maps[256 * c + g->table[i][c]];
                }
            }
        }
    }
    // Stored even when the table is reused, because different 16-bit values can give equal bytes:
    // 0x1234 and 0x12FF both reduce to 0x12. Queries and gradientReapply read these values.
    std::memcpy(g->colours, request.colours, sizeof(std::uint16_t) * 4 * count);
    g->kind = request.kind;
    g->form = form;
    g->option = static_cast<std::uint8_t>((request.option & DKGRADOPT_CALLER) |
                                          (symmetric ? DKGRADOPT_SYMMETRIC : 0));
    g->angle = request.angle;
    g->centre_x = request.centre_x;
    g->centre_y = request.centre_y;
    int angle = reduceAngle(request.angle);
    g->effective_x = request.centre_x;
    g->effective_y = request.centre_y;
    // The caller's angle and centre stay as given; only int_angle and the effective centre are
    // turned. An angle of 300 becomes 30. A centre of (0x4000, 0x8000) becomes (0x8000, 0xBFFF)
    // without DKF_FLIPY and (0x7FFF, 0x4000) with it.
    if ((ps->flags & DKF_QUARTERTURN) != 0 && ps->device_type != 7) {
        angle = (angle + 90) % 360;
        if ((ps->flags & DKF_FLIPY) == 0) {
            g->effective_x = request.centre_y;
            g->effective_y = static_cast<std::uint16_t>(0xFFFF - request.centre_x);
        } else {
            g->effective_x = static_cast<std::uint16_t>(0xFFFF - request.centre_y);
            g->effective_y = request.centre_x;
        }
    }
    g->int_angle = static_cast<std::int16_t>(angle);
    // Dropping the bit keeps the rule that a set reference bit means the record holds a rectangle.
    // It also lets gradientReapply pass the address of its saved rectangle without checking it.
    if ((g->option & DKGRADOPT_REFERENCE) != 0 && request.reference == nullptr) {
        g->option &= static_cast<std::uint8_t>(~DKGRADOPT_REFERENCE);
    }
    if ((g->option & DKGRADOPT_REFERENCE) != 0) {
        g->reference = *request.reference;
    }
    s.fore.transparent = 0;
    // Needed on the reuse path too, since a new angle or centre changes the fill although the
    // table stays the same.
    if (isCurrentFillSlot(ps, slot)) {
        ps->fill_dirty |= 0x20;
        ps->state |= DKS_FILLGRADIENT;
    }
    return 0;
}

int slotIndex(const DKPS* ps, unsigned char slot) { return fillSlot(ps, slot); }

}  // namespace

// Works on the attribute record it is given, which need not be the current one, and leaves the
// fill flags of ps alone. A repeated call is harmless because the pointer is nulled.
void gradientFree(DKPS*, DKATTRS* attrs, int slot) {
    if (slot < 0 || slot >= DKSLOT_COUNT) {
        return;
    }
    delete attrs->colours[slot].fore.gradient;
    attrs->colours[slot].fore.gradient = nullptr;
}

// Gives attrs its own gradients after a plain copy has left it sharing pointers with another
// record. The old gradients are not deleted here, so that other record must still own them.
int gradientCopy(DKPS*, DKATTRS* attrs) {
    int result = 0;
    for (DKCOLOURSLOT& slot : attrs->colours) {
        if (slot.fore.gradient == nullptr) {
            continue;
        }
        auto* copy = new (std::nothrow) DKGRADIENT(*slot.fore.gradient);
        if (copy == nullptr) {
            // The shared pointer must not stay, or two records would delete the same gradient. The
            // loop goes on, so the remaining slots still get their copies.
            slot.fore.gradient = nullptr;
            result = DKERR_NOMEMORY;
            continue;
        }
        copy->in_use = 0;
        slot.fore.gradient = copy;
    }
    return result;
}

// Rebuilds the gradients of the slots from DKSLOT_FILL up to, but not including, DKSLOT_LINE. One
// failing slot does not stop the others; the results are combined.
int gradientReapply(DKPS* ps) {
    int result = 0;
    for (int slot = DKSLOT_FILL; slot < DKSLOT_LINE; ++slot) {
        DKGRADIENT* g = ps->attrs->colours[slot].fore.gradient;
        if (g == nullptr) {
            continue;
        }
        // The colour bytes depend on the transfer maps: build the record again from the caller's
        // data.
        DKGRADIENT saved = *g;
        // A count of 0 cannot match the request's count, so setGradient finds the record not
        // reusable and computes it afresh.
        g->colour_count = 0;
        // The request points into the saved copy because setGradient clears *g before it reads the
        // colours and counts. The call may also delete g, so g must not be used after it.
        const GradientRequest request{saved.kind,         &saved.colours[0][0], saved.colour_count,
                                      saved.given_counts, saved.angle,          saved.centre_x,
                                      saved.centre_y,     saved.option,         &saved.reference};
        result = combineResults(result, setGradient(ps, slot, request));
    }
    return result;
}

}  // namespace drawkit

using namespace drawkit;

int CDKBASE::ColorSetGradient(unsigned char kind, const unsigned short* colours,
                              unsigned short count, const unsigned short* band_counts, float angle,
                              unsigned short centre_x, unsigned short centre_y,
                              unsigned char option, const tagWDKRECT* reference,
                              unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    // The hook comes before any change to the slot. When callHook returns true, its result is the
    // answer and setGradient is not run.
    if (callHook<DKINFUNC_COLORSETGRADIENT>(m_ps, result, slotIndex(m_ps, slot), kind, colours,
                                            count, band_counts, angle, centre_x, centre_y, option,
                                            reference)) {
        return result;
    }
    return setGradient(m_ps, slotIndex(m_ps, slot),
                       GradientRequest{kind, colours, count, band_counts, angle, centre_x, centre_y,
                                       option, reference});
}

int CDKBASE::ColorSetGradient2Rgbt8Packed(unsigned char kind, DKULONG colour1, DKULONG colour2,
                                          unsigned short bands, float angle,
                                          unsigned short centre_x, unsigned short centre_y,
                                          unsigned char option, const tagWDKRECT* reference,
                                          unsigned char slot) {
    unsigned short colours[8];
    for (int c = 0; c < 4; ++c) {
        // Multiplying by 0x101 repeats the byte, 0xAB becoming 0xABAB, so setGradient gets the
        // same byte whether it takes the high or the low half.
        colours[c] = static_cast<unsigned short>(((colour1 >> (8 * c)) & 0xFF) * 0x101);
        colours[4 + c] = static_cast<unsigned short>(((colour2 >> (8 * c)) & 0xFF) * 0x101);
    }
    // A zero count would make setGradient fall back to a solid colour, so 0 is raised to one band.
    const unsigned short counts[1] = {static_cast<unsigned short>(bands == 0 ? 1 : bands)};
    return ColorSetGradient(kind, colours, 2, counts, angle, centre_x, centre_y, option, reference,
                            slot);
}

// Reports the caller's values, not the turned ones. Without a gradient the outputs are left
// untouched, so callers should preset them. With more than two colours, only the outer colours and
// the first segment's count are reported.
void CDKBASE::ColorQueryGradient2Rgbt8Packed(unsigned char* kind, DKULONG* first, DKULONG* last,
                                             unsigned short* bands, float* angle,
                                             unsigned short* centre_x, unsigned short* centre_y,
                                             unsigned char* option, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return;
    }
    const DKGRADIENT* g = m_ps->attrs->colours[slotIndex(m_ps, slot)].fore.gradient;
    if (g == nullptr) {
        return;
    }
    const bool wide = m_ps->attrs->colour16 != 0;
    // Packs three channels with the first in the lowest byte; the top byte stays 0, so the fourth
    // channel is not reported.
    const auto pack = [&](int i) {
        DKULONG v = 0;
        for (int c = 0; c < 3; ++c) {
            const unsigned short value = g->colours[i][c];
            v |= static_cast<DKULONG>(wide ? value >> 8 : value & 0xFF) << (8 * c);
        }
        return v;
    };
    if (kind != nullptr) *kind = g->kind;
    if (first != nullptr) *first = pack(0);
    if (last != nullptr) *last = pack(g->colour_count - 1);
    if (bands != nullptr) *bands = g->given_counts[0];
    if (angle != nullptr) *angle = g->angle;
    if (centre_x != nullptr) *centre_x = g->centre_x;
    if (centre_y != nullptr) *centre_y = g->centre_y;
    // The symmetric bit is masked out because it follows from the kind and is not a caller's
    // option.
    if (option != nullptr) *option = static_cast<unsigned char>(g->option & DKGRADOPT_CALLER);
}

int CDKBASE::ColorQueryIsGradient(unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return 0;
    }
    return m_ps->attrs->colours[slotIndex(m_ps, slot)].fore.gradient != nullptr ? 1 : 0;
}

// Needs only m_ps, not a valid object, so it can be called earlier than the colour setters. The
// value 255 is accepted just while m_valid is not DKOK; afterwards it becomes 0, as 4 does.
void CDKBASE::ColorSetGradientMethod(unsigned char method) {
    Guard guard(m_lock);
    if (m_ps == nullptr) {
        return;
    }
    if (method <= 3) {
        m_ps->gradient_method = method;
    } else if (method == 255 && m_valid != DKOK) {
        m_ps->gradient_method = 255;
    } else {
        m_ps->gradient_method = 0;
    }
}

void CDKBASE::ColorSetGradientMaxBands(unsigned char max_bands) {
    Guard guard(m_lock);
    if (m_ps == nullptr) {
        return;
    }
    // 127 is the largest limit kept; 128 and above are stored as 0. The value is read when
    // setGradient computes a band table, so tables already built stay as they are.
    m_ps->gradient_max_bands = max_bands >= 128 ? 0 : max_bands;
}
