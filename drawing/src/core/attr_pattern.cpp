// Fill patterns: setting, quarter turns, alignment to the reference point and the built-in
// SRV2 pattern table.
#include <cstring>
#include <vector>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/object.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Pixels are packed with the leftmost in the highest bit: x = 10 is in byte 1 under mask 0x20.
// setBit uses the same order.
bool bitAt(const std::uint8_t* row, unsigned x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

void setBit(std::uint8_t* row, unsigned x, bool on) {
    auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (on) {
        row[x >> 3] |= mask;
    } else {
        row[x >> 3] &= static_cast<std::uint8_t>(~mask);
    }
}

// Shift into a pattern of the given size for a reference coordinate.
unsigned alignShift(DKLONG v, unsigned size) {
    // The result lies in 0 to size - 1 for either sign: with size 8, 11 gives 3 and -3 gives 5.
    // Widening before the negation covers the smallest 32-bit value. The size must not be 0.
    if (v < 0) {
        auto t = static_cast<unsigned>((-static_cast<std::int64_t>(v)) % size);
        return t == 0 ? 0 : size - t;
    }
    return static_cast<unsigned>(v % static_cast<DKLONG>(size));
}

// Rotates every row left by dx pixels and the rows upwards by dy rows.
void patternRotate(DKPATTERN* p, unsigned dx, unsigned dy) {
    unsigned w = p->width, h = p->rows, rb = p->row_bytes;
    dx %= w;
    dy %= h;
    if (dx == 0 && dy == 0) return;
    // Source rows and bits wrap around, so reading from the pattern itself would pick up data
    // already overwritten.
    std::vector<std::uint8_t> old(p->bits, p->bits + std::size_t(rb) * h);
    for (unsigned y = 0; y < h; ++y) {
        const std::uint8_t* src = old.data() + std::size_t((y + dy) % h) * rb;
        std::uint8_t* dst = p->bits + std::size_t(y) * rb;
        // Whole-byte shifts can move bytes, because patternSet accepts only widths that are a
        // multiple of 8 and no padding bits get in the way. With a width of 32 and dx = 16, byte i
        // takes byte (i + 2) % 4.
        if (dx % 8 == 0) {
            unsigned bytes = dx / 8;
            for (unsigned i = 0; i < rb; ++i) dst[i] = src[(i + bytes) % rb];
        } else {
            for (unsigned x = 0; x < w; ++x) setBit(dst, x, bitAt(src, (x + dx) % w));
        }
    }
}

// Widens the height to a multiple of 8 by repetition, then transposes.
std::vector<std::uint8_t> quarterTurn(const std::uint8_t* bits, DKULONG width, DKULONG height,
                                      DKULONG* new_width, DKULONG* new_height) {
    // Picks a repeat count that makes the height divisible by 8, because the height becomes the
    // new width: 12 is doubled to 24, 6 is taken four times to 24 and 5 eight times to 40.
    DKULONG repeat = height % 8 == 0 ? 1 : height % 4 == 0 ? 2 : height % 2 == 1 ? 8 : 4;
    DKULONG tall = height * repeat;
    DKULONG src_rb = width / 8;
    DKULONG dst_rb = (tall + 7) / 8;
    std::vector<std::uint8_t> out(std::size_t(dst_rb) * width, 0);
    for (DKULONG ny = 0; ny < width; ++ny) {
        for (DKULONG nx = 0; nx < tall; ++nx) {
            // Target pixel (nx, ny) comes from source pixel (ny, nx % height), so a 16 by 6
            // pattern becomes 24 by 16. The output starts zeroed, so only set pixels need writing.
            if (bitAt(bits + std::size_t(nx % height) * src_rb, ny)) {
                setBit(out.data() + std::size_t(ny) * dst_rb, nx, true);
            }
        }
    }
    *new_width = tall;
    *new_height = width;
    return out;
}

}  // namespace

// The bits lie in the same block as the header, so this one free covers both.
void patternFree(DKCOLOURSLOT* slot) {
    dkWinMemFree(slot->pattern);
    slot->pattern = nullptr;
}

// Stores a private copy of the pattern, turned and aligned as the object's settings require. Null
// bits or a zero size remove the pattern and return success, and a hook that handles the call
// replaces the whole procedure.
int patternSet(DKPS* ps, unsigned char slot, const std::uint8_t* bits, DKULONG width,
               DKULONG height, std::uint8_t option1, std::uint8_t option2) {
    int hooked;
    if (callHook<DKINFUNC_PATTERNSET>(ps, hooked, slot, bits, width, height, option1, option2)) {
        return hooked;
    }
    DKATTRS* attrs = ps->attrs;
    DKCOLOURSLOT& cs = attrs->colours[slot];
    if (!bits || width == 0 || height == 0) {
        patternFree(&cs);
        markDirty(ps, slot, kDirtyPattern);
        return 0;
    }
    // A new pattern displaces a gradient, bitmap or texture in the slot. Only slots below
    // DKSLOT_LINE are used to index bitmap_fills, hence the range test.
    if (slot < DKSLOT_LINE && cs.fore.gradient) {
        gradientRemove(ps, slot);
    } else {
        if (slot < DKSLOT_LINE) bitmapFillClear(ps, &attrs->bitmap_fills[slot]);
        textureSlotClear(ps, &cs);
    }
    int result = 0;
    std::vector<std::uint8_t> turned;
    if (width % 8 != 0 || width > 0xFFFF || height > 0xFFFF) {
        result = DKERR_BADARG;
    } else if (ps->flags & DKF_QUARTERTURN) {
        // The vector is declared outside this branch because bits points into it until the copy
        // below.
        turned = quarterTurn(bits, width, height, &width, &height);
        bits = turned.data();
        // The turn can widen the pattern past the 16-bit field: a height of 9001 is repeated eight
        // times and gives a width of 72008.
        if (width > 0xFFFF) result = DKERR_BADARG;
    }
    // A rejected pattern still marks the slot dirty, since other fills may have been removed
    // above.
    if (result != 0) {
        markDirty(ps, slot, kDirtyPattern);
        return result;
    }
    DKULONG row_bytes = (width + 7) / 8;
    std::size_t size = std::size_t(row_bytes) * height;
    if (size > 0xFFFFFFFFu - sizeof(DKPATTERN)) return DKERR_TOOLARGE;
    DKPATTERN* p = cs.pattern;
    // A block of equal byte size is reused even if the shape differs, as with 16 by 8 and 8 by 16,
    // which both take 16 bytes. The header is therefore rewritten in full below.
    if (!p || std::size_t(p->row_bytes) * p->rows != size) {
        patternFree(&cs);
        p = static_cast<DKPATTERN*>(
            dkWinMemAllocNoZ(static_cast<DKULONG>(sizeof(DKPATTERN) + size)));
        if (!p) {
            markDirty(ps, slot, kDirtyPattern);
            return DKERR_NOMEMORY;
        }
        cs.pattern = p;
    }
    p->bits = reinterpret_cast<std::uint8_t*>(p + 1);
    p->rows = static_cast<std::uint16_t>(height);
    p->width = static_cast<std::uint16_t>(width);
    p->row_bytes = static_cast<std::uint16_t>(row_bytes);
    p->option1 = option1;
    p->option2 = option2;
    std::memcpy(p->bits, bits, size);
    // The stored bits already include the shift for the reference point; refPointSet relies on
    // this when it applies only a difference.
    if (attrs->ref_x != 0 || attrs->ref_y != 0) {
        patternRotate(p, alignShift(attrs->ref_x, width), alignShift(attrs->ref_y, height));
    }
    markDirty(ps, slot, kDirtyPattern);
    return 0;
}

int refPointSet(DKPS* ps, DKLONG x, DKLONG y) {
    int hooked;
    if (callHook<DKINFUNC_REFPOINTSET>(ps, hooked, x, y)) return hooked;
    DKATTRS* attrs = ps->attrs;
    DKLONG old_x = attrs->ref_x, old_y = attrs->ref_y;
    attrs->ref_x = x;
    attrs->ref_y = y;
    int result = 0;
    // The new point is stored before the colours are reapplied. A failure here is returned at the
    // end, but the patterns below are still moved.
    if (ps->dither_brushes) {
        ps->fill_dirty |= kDirtyFore | kDirtyBack;
        ps->line_dirty |= kDirtyFore | kDirtyBack;
        result = coloursReapply(ps);
    }
    for (DKCOLOURSLOT& cs : attrs->colours) {
        DKPATTERN* p = cs.pattern;
        if (!p) continue;
        // Rotates by the change between the old and new shift. Adding the width first keeps the
        // unsigned subtraction from wrapping: with width 8, going from shift 5 to 2 gives (2 + 8 -
        // 5) % 8 = 5, and 5 + 5 lands on 2 again.
        unsigned dx = (alignShift(x, p->width) + p->width - alignShift(old_x, p->width)) % p->width;
        unsigned dy = (alignShift(y, p->rows) + p->rows - alignShift(old_y, p->rows)) % p->rows;
        patternRotate(p, dx, dy);
    }
    return result;
}

namespace {

// The hex text lists the rows from the top, two digits per byte and width / 8 bytes per row, so a
// 16 by 8 pattern needs 32 digits. Letters must be lower case, because hexDigit counts from 'a'.
struct Srv2Pattern {
    std::uint8_t width;
    std::uint8_t height;
    const char* hex;
    bool replicate;
};

// Indexed by pattern number; entry 32 is the variant of pattern 3 used on devices of type 3.
constexpr Srv2Pattern kSrv2Patterns[33] = {
    {0, 0, "", false},
    {8, 8, "aa55aa55aa55aa55", true},
    {8, 8, "8822882288228822", true},
    {8, 8, "8800220088002200", true},
    {8, 8, "4444ff444444ff44", false},
    {8, 8, "10101010ff101010", false},
    {8, 8, "183c66c381c3663c", false},
    {16, 16, "c00160033006180c0c180630036001c001c0036006300c18180c30066003c001", false},
    {8, 8, "0000ff000000ff00", true},
    {8, 8, "00000000000000ff", true},
    {8, 8, "8888888888888888", true},
    {8, 8, "0404040404040404", true},
    {8, 8, "183060c08103060c", false},
    {16, 16, "030006000c00180030006000c000800100030006000c00180030006000c00180", false},
    {8, 8, "0c060381c0603018", false},
    {16, 16, "018000c0006000300018000c000600038001c0006000300018000c0006000300", false},
    {8, 8, "f0f0f0f00f0f0f0f", true},
    {16, 16, "ff00ff00ff00ff00ff00ff00ff00ff0000ff00ff00ff00ff00ff00ff00ff00ff", true},
    {16, 16, "180018001800ffffffff001800180018001800180018ffffffff180018001800", false},
    {8, 8, "183060f0990f060c", false},
    {16, 16, "800180018001c003e007781e3ffc0ff001800180018003c007e01e78fc3ff00f", false},
    {16, 8, "10040808041007f0041008081004f007", false},
    {16, 8, "10c20d2c02100210c2102c0d10021002", false},
    {8, 16, "81800142241008181810082442800181", false},
    {8, 8, "7cb8118bc7a3113a", false},
    {16, 16, "2a002a00ffff2a00ffff2a00ffff2a002a002a002a002a002a002a002a002a00", false},
    {16, 16, "f00ff00fe007c00303c0046008f00ff00ff00ff007e003c0c0036004f008f00f", false},
    {8, 8, "fefe86868686fe00", true},
    {16, 16, "f01f800380038383038003801ff01ff01ff003800380838380038003f01ff01f", true},
    {8, 8, "fe7e3e1e0e060200", false},
    {16, 16, "1e006300840008010806041803e00000001e00630084010806081804e0030000", false},
    {16, 16, "ffff1ffc07f003e001c001c000800080fffffc1ff007e003c001c00180008000", false},
    {8, 8, "8000080080000800", true},
};

// Whole factors keep the pattern's pixels equal in size on finer devices: 300 dpi gives 4, so a
// pattern 8 pixels wide becomes 32.
unsigned enlargement(unsigned dpi) {
    if (dpi <= 120) return 1;
    if (dpi <= 225) return 2;
    if (dpi <= 450) return 4;
    if (dpi <= 900) return 8;
    return 16;
}

int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

unsigned char srv2PatternSet(DKPS* ps, unsigned char number, unsigned char slot) {
    DKCOLOURSLOT& cs = ps->attrs->colours[slot];
    // The old number is read first, as patternSet may free or overwrite the record that holds it.
    // Asking for the number already set changes nothing.
    unsigned char previous = cs.pattern ? cs.pattern->option2 : 0;
    if (number == previous) return previous;
    if (number == 0 || number > 31) {
        // The call answers the previous pattern number, not a result code.
        (void)patternSet(ps, slot, nullptr, 0, 0, 0, 0);
        return previous;
    }
    unsigned entry = number;
    // On devices of type 3, patterns 1, 2 and 3 use entries 2, 3 and 32. The requested number, not
    // the entry, is stored as option2, so later queries return what was asked for.
    if (ps->device_type == 3 && number <= 3) entry = number == 3 ? 32 : number + 1;
    const Srv2Pattern& pat = kSrv2Patterns[entry];
    // Patterns 1 to 3 keep their size. Others are scaled separately for each axis: at 600 by 300
    // dpi an 8 by 8 pattern becomes 64 by 32.
    unsigned fx = number > 3 ? enlargement(ps->dpi_x) : 1;
    unsigned fy = number > 3 ? enlargement(ps->dpi_y) : 1;
    unsigned src_rb = pat.width / 8u;
    unsigned width = pat.width * fx, height = pat.height * fy, rb = width / 8;
    std::vector<std::uint8_t> bits(std::size_t(rb) * height, 0);
    // Patterns are enlarged by repeating pixels; for the shapes without that flag this is the
    // resampling of their bits at a whole factor, which thresholds to the same result.
    for (unsigned y = 0; y < height; ++y) {
        // Each source row serves fy target rows: for a source 16 pixels wide and fy = 4, y = 9
        // reads row 2, which starts at digit 8.
        const char* row = pat.hex + (y / fy) * src_rb * 2;
        for (unsigned x = 0; x < width; ++x) {
            unsigned sx = x / fx;
            int byte = hexDigit(row[(sx / 8) * 2]) * 16 + hexDigit(row[(sx / 8) * 2 + 1]);
            if ((byte >> (7 - sx % 8)) & 1) setBit(bits.data() + std::size_t(y) * rb, x, true);
        }
    }
    (void)patternSet(ps, slot, bits.data(), width, height, 0, number);
    return previous;
}

}  // namespace drawkit

using drawkit::Guard;

int CDKBASE::PatternSet(const unsigned char* bits, DKULONG width, DKULONG height,
                        unsigned char option1, unsigned char option2, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    return drawkit::patternSet(m_ps, drawkit::colourSlot(m_ps, slot), bits, width, height, option1,
                               option2);
}

// The bits are a copy owned by the caller and show the stored pattern, so size and content can
// differ from what was set after a quarter turn or a shift to the reference point.
int CDKBASE::PatternQuery(unsigned char** bits, DKULONG* width, DKULONG* height,
                          unsigned char* option1, unsigned char* option2, unsigned char slot) {
    Guard guard(m_lock);
    const DKPATTERN* p = nullptr;
    if (m_valid == DKOK) p = m_ps->attrs->colours[drawkit::colourSlot(m_ps, slot)].pattern;
    unsigned char* copy = nullptr;
    int result = m_valid == DKOK ? 0 : DKERR_NOTINIT;
    if (p && bits) {
        DKULONG size = DKULONG(p->row_bytes) * p->rows;
        copy = static_cast<unsigned char*>(dkWinMemAllocNoZ(size));
        if (copy) {
            std::memcpy(copy, p->bits, size);
        } else {
            result = DKERR_NOMEMORY;
        }
    }
    if (bits) *bits = copy;
    if (width) *width = p ? p->width : 0;
    if (height) *height = p ? p->rows : 0;
    if (option1) *option1 = p ? p->option1 : 0;
    if (option2) *option2 = p ? p->option2 : 0;
    return result;
}

int CDKBASE::PatternQueryIs(unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return 0;
    return m_ps->attrs->colours[drawkit::colourSlot(m_ps, slot)].pattern != nullptr;
}

unsigned char CDKBASE::PatternQueryIndex(unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return 0;
    const DKPATTERN* p = m_ps->attrs->colours[drawkit::colourSlot(m_ps, slot)].pattern;
    return p ? p->option2 : 0;
}

int CDKBASE::RefPointSet(DKLONG x, DKLONG y) {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::refPointSet(m_ps, x, y) : DKERR_NOTINIT;
}

unsigned char CDKBASE::SRV2PatternSet(unsigned char number, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return 0;
    return drawkit::srv2PatternSet(m_ps, number, drawkit::colourSlot(m_ps, slot));
}

void CDKBASE::SRV2AttrsSetFill(DKULONG foreground, DKULONG background, unsigned char pattern,
                               unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    slot = drawkit::fillSlot(m_ps, slot);
    auto set = [this, slot](DKULONG c, int fg) {
        // The call has no result: packed colours are always accepted.
        (void)drawkit::colorSetRgbt(m_ps, slot, fg, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF,
                                    (c >> 24) & 0xFF, 0);
    };
    set(foreground, 1);
    set(background, 0);
    // The gradient and bitmap are removed here because srv2PatternSet returns early for an
    // unchanged number, and patternSet returns before that step when it removes a pattern.
    drawkit::gradientRemove(m_ps, slot);
    drawkit::bitmapFillClear(m_ps, &m_ps->attrs->bitmap_fills[slot]);
    drawkit::stateUpdate(m_ps);
    drawkit::srv2PatternSet(m_ps, pattern, slot);
}
