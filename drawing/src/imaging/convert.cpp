/*
 * Converts a bitmap to another pixel format, with optional colour maps, row padding and bottom-up
 * order. convertBitmap validates the source, choosePlan turns target, depth and mode into a method
 * and colour set, and Converter::run then allocates the output and works through the source rows
 * from top to bottom. Indexed and grey sources go through a 256-entry colour table that must be
 * built before the first row is read. Error diffusion keeps its pending errors in a
 * DiffusionState, so bands of one picture join without a seam when they are converted in order
 * with the same state.
 */
#include "imaging/convert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "drawkit/records.h"
#include "imaging/colour.h"
#include "imaging/colour_sets.h"
#include "imaging/formats.h"
#include "imaging/result.h"
#include "imaging/rows.h"
#include "raster/dither_matrices.h"

namespace drawkit::imaging {

// Each plane has a spare slot at both ends: pixel x uses slot x + 1, so errors pushed to x - 1 and
// x + 1 need no edge tests. A width of 4 gives 6 slots per plane, 18 for three planes.
DiffusionState::DiffusionState(std::uint32_t width)
    : n(width),
      current(3 * (std::size_t{width} + 2)),
      next(3 * (std::size_t{width} + 2)),
      dots(std::size_t{width} + 2) {}

namespace {

enum class Method {
    kOrdered,
    kFastOrdered16,
    kDiffuse,
    kNearest,
    kReduce24,
    kExpand24,
    kLuminance
};

// set matters for the methods that produce device indexes; the 24-bit and luminance plans leave it
// at its default.
struct Plan {
    Method method;
    ColourSet set = ColourSet::kMono;
};

// Modes 1 and 2 both mean ordered dithering, 3 diffusion and 4 nearest colour. An empty result
// means the combination is not supported, which convertBitmap reports as DKERR_NOTINIT.
std::optional<Plan> choosePlan(std::uint8_t target, std::uint8_t depth, std::uint8_t mode,
                               std::uint8_t source) {
    const bool ordered = mode == 1 || mode == 2;
    const bool diffuse = mode == 3;
    const bool nearest = mode == 4;
    if (!ordered && !diffuse && !nearest) return std::nullopt;
    // A 4-bit target cannot hold 256-colour indexes, so it falls back to the 16-colour set on a
    // fixed 256-colour device. Depths other than the two tested end up as mono.
    auto set16or2 = [depth](bool fixed_is_256) {
        if (depth == kDepthFixed256) return fixed_is_256 ? ColourSet::k256 : ColourSet::k16;
        return depth == kDepthStd16 ? ColourSet::k16 : ColourSet::kMono;
    };
    switch (target) {
        case DKBMF_PAL1:
            if (diffuse)
                return depth == kDepthMono
                           ? std::optional<Plan>{{Method::kDiffuse, ColourSet::kMono}}
                           : std::nullopt;
            return Plan{ordered ? Method::kOrdered : Method::kNearest, ColourSet::kMono};
        case DKBMF_PAL4:
            if (diffuse) {
                if (depth == kDepthStd16) return Plan{Method::kDiffuse, ColourSet::k16};
                if (depth == kDepthMono) return Plan{Method::kDiffuse, ColourSet::kMono};
                return std::nullopt;
            }
            return Plan{ordered ? Method::kOrdered : Method::kNearest, set16or2(false)};
        case DKBMF_PAL8:
            if (diffuse) {
                if (depth == kDepthFixed256) return Plan{Method::kDiffuse, ColourSet::k256};
                if (depth == kDepthStd16) return Plan{Method::kDiffuse, ColourSet::k16};
                if (depth == kDepthMono) return Plan{Method::kDiffuse, ColourSet::kMono};
                return std::nullopt;
            }
            // The 16-colour fast path of 8-bit indexes takes every entry through the dither rule.
            if (ordered && source == DKBMF_PAL8 && depth == kDepthStd16)
                return Plan{Method::kFastOrdered16, ColourSet::k16};
            return Plan{ordered ? Method::kOrdered : Method::kNearest, set16or2(true)};
        // Ordered and diffuse modes share the threshold reduction here; nearest keeps all eight
        // bits of each channel.
        case DKBMF_RGB24:
            return Plan{nearest ? Method::kExpand24 : Method::kReduce24};
        case DKBMF_GRAY8:
            if (diffuse) return std::nullopt;
            return Plan{Method::kLuminance};
        default:
            return std::nullopt;
    }
}

struct Colour {
    std::uint8_t r, g, b;
    std::int16_t exact;  // device index, or -1
};

// Holds references to the settings and source, so both must outlive it. run fills m_table before
// loadRow and diffuseRow read it.
class Converter {
public:
    Converter(const ConvertSettings& s, const ConvertSource& src, Plan plan)
        : m_s(s), m_src(src), m_plan(plan) {}

    int run(DiffusionState* diffusion, ConvertedBitmap& out) {
        const std::uint8_t t = m_s.target_format;
        const std::uint64_t row = rowBytes(m_src.width, t);
        std::uint64_t stride = row;
        std::uint32_t flags = 0;
        if (m_s.pad_rows) {
            // Rounds up to a multiple of four bytes: a row of 10 takes 12.
            stride = (row + 3) & ~std::uint64_t{3};
            flags |= DKBM_PADDED;
        }
        if (t == DKBMF_PAL1 || t == DKBMF_PAL4 || t == DKBMF_PAL8) flags |= DKBM_INDEXED;
        if (t == DKBMF_RGB24 && m_s.bgr) flags |= DKBM_BGR;
        if (m_s.bottom_up) flags |= DKBM_BOTTOMUP;
        const auto total = spanBytes(stride, m_src.height);
        if (!total || stride > 0x7FFFFFFF) return DKERR_BADARG;
        // An empty bitmap still asks for one byte, so that a null block can mean out of memory.
        Block bits = allocateBlock(std::max<std::size_t>(*total, 1));
        if (!bits) return DKERR_NOMEMORY;
        buildTable();
        std::vector<std::uint8_t> indexes(m_src.width);
        std::vector<Colour> colours(m_src.width);
        std::optional<DiffusionState> own;
        // A state narrower than the source would be overrun, so a private one replaces it; the
        // caller's state is then left untouched and carries nothing to the next band.
        if (m_plan.method == Method::kDiffuse && (!diffusion || diffusion->n < m_src.width)) {
            own.emplace(m_src.width);
            diffusion = &*own;
        }
        for (std::uint32_t y = 0; y < m_src.height; ++y) {
            const std::int64_t device_row = std::int64_t{m_src.y} + y;
            const bool ordered_index =
                m_plan.method == Method::kOrdered || m_plan.method == Method::kFastOrdered16;
            // Index dithering polls on device rows divisible by 8, the other methods on rows
            // counted from the top of this source. A band starting at device row 5 is thus first
            // polled at y = 3 when ordered.
            const std::int64_t poll_row = ordered_index ? device_row : y;
            if (poll_row % 8 == 0 && m_s.abort && m_s.abort()) return DKERR_ABORTED;
            // Just the destination is flipped: with height 10, source row 0 is written to row 9.
            // Dither and diffusion still run in source order.
            const std::size_t at = m_s.bottom_up ? m_src.height - 1 - y : y;
            std::uint8_t* dst = bits.get() + at * stride;
            loadRow(y, colours);
            switch (m_plan.method) {
                case Method::kReduce24:
                    reduceRow(y, colours, dst);
                    break;
                case Method::kExpand24:
                    expandRow(colours, dst);
                    break;
                case Method::kLuminance:
                    for (std::uint32_t x = 0; x < m_src.width; ++x)
                        dst[x] = static_cast<std::uint8_t>(
                            luminance(colours[x].r, colours[x].g, colours[x].b));
                    break;
                case Method::kDiffuse:
                    diffuseRow(y, *diffusion, indexes);
                    pack(indexes, dst);
                    break;
                default:
                    for (std::uint32_t x = 0; x < m_src.width; ++x)
                        indexes[x] = pick(colours[x], device_row, std::int64_t{m_src.x} + x);
                    pack(indexes, dst);
                    break;
            }
        }
        out.bits = std::move(bits);
        out.stride = static_cast<std::uint32_t>(stride);
        out.flags = flags;
        return kOk;
    }

private:
    // combined_maps is three 256-byte tables in a row, one per channel, so green starts at offset
    // 256. Null means no mapping.
    const std::uint8_t* map(int channel) const {
        return m_s.combined_maps ? m_s.combined_maps + 256 * channel : nullptr;
    }
    std::uint8_t mapped(int channel, std::uint8_t v) const {
        const std::uint8_t* m = map(channel);
        return m ? m[v] : v;
    }

    // Per-value colours of indexed and grey sources, with their exact device index.
    void buildTable() {
        // 24-bit sources bypass the table, and kFastOrdered16 is left out so that exact stays -1
        // and pick sends each entry through the dither.
        const bool exact_test =
            (m_plan.method == Method::kOrdered || m_plan.method == Method::kNearest) &&
            m_src.format != DKBMF_RGB24;
        for (unsigned v = 0; v < 256; ++v) {
            Colour c{0, 0, 0, -1};
            if (m_src.format == DKBMF_GRAY8) {
                c = {mapped(0, static_cast<std::uint8_t>(v)),
                     mapped(1, static_cast<std::uint8_t>(v)),
                     mapped(2, static_cast<std::uint8_t>(v)), -1};
            } else if (m_s.palette) {
                // All 256 entries are read whatever the source depth, so the palette must span
                // 1024 bytes; the fourth byte of each entry is ignored. Palette colours are taken
                // without combined_maps, and a missing palette gives black.
                const std::uint8_t* e = m_s.palette + 4 * v;
                c = {e[0], e[1], e[2], -1};
            }
            if (exact_test) {
                if (const auto i = exactIndex(m_plan.set, c.r, c.g, c.b)) c.exact = *i;
            }
            m_table[v] = c;
        }
    }

    void loadRow(std::uint32_t y, std::vector<Colour>& colours) const {
        const std::uint8_t* in = m_src.bits.data() + std::size_t{y} * m_src.stride;
        for (std::uint32_t x = 0; x < m_src.width; ++x) {
            if (m_src.format == DKBMF_RGB24) {
                const std::uint8_t* p = in + 3 * x;
                colours[x] = {mapped(0, p[0]), mapped(1, p[1]), mapped(2, p[2]), -1};
            } else {
                colours[x] = m_table[pixelAt(in, x, m_src.format)];
            }
        }
    }

    std::uint8_t pick(const Colour& c, std::int64_t device_row, std::int64_t device_column) const {
        // Colours the device has exactly skip the dither, which keeps flat areas of them free of
        // pattern.
        if (c.exact >= 0) return static_cast<std::uint8_t>(c.exact);
        if (m_plan.method == Method::kNearest) return nearestIndex(m_plan.set, c.r, c.g, c.b);
        // The matrix is anchored to device coordinates, so neighbouring bands line up; the mask
        // also maps negative positions into 0..7, -1 becoming 7.
        return orderedIndex(m_plan.set, c.r, c.g, c.b, static_cast<int>(device_row & 7),
                            static_cast<int>(device_column & 7));
    }

    void pack(const std::vector<std::uint8_t>& indexes, std::uint8_t* dst) const {
        const unsigned bits =
            m_s.target_format == DKBMF_PAL1 ? 1 : (m_s.target_format == DKBMF_PAL4 ? 4 : 8);
        packPixels(indexes.data(), indexes.size(), 1, bits, dst);
    }

    void reduceRow(std::uint32_t y, const std::vector<Colour>& colours, std::uint8_t* dst) const {
        // Even rows use thresholds 0, 2, 5, 6 and odd rows 4, 7, 1, 3, so a block of 4 x 2 pixels
        // meets each of the eight once.
        unsigned k = y % 2;
        for (std::uint32_t x = 0; x < m_src.width; ++x, k = (k + 2) % 8) {
            const unsigned t = kRowThreshold8[k];
            // A value of 12 has base 8 and rest 3, so it becomes 16 at thresholds 0, 1 and 2 and
            // stays 8 at the other five.
            auto level = [t](std::uint8_t v) {
                return static_cast<std::uint8_t>(kLevel5Base[v] + (t < kLevel5Rest[v] ? 8 : 0));
            };
            const std::uint8_t r = level(colours[x].r), g = level(colours[x].g),
                               b = level(colours[x].b);
            dst[3 * x] = m_s.bgr ? b : r;
            dst[3 * x + 1] = g;
            dst[3 * x + 2] = m_s.bgr ? r : b;
        }
    }

    void expandRow(const std::vector<Colour>& colours, std::uint8_t* dst) const {
        for (std::uint32_t x = 0; x < m_src.width; ++x) {
            dst[3 * x] = m_s.bgr ? colours[x].b : colours[x].r;
            dst[3 * x + 1] = colours[x].g;
            dst[3 * x + 2] = m_s.bgr ? colours[x].r : colours[x].b;
        }
    }

    // Grey level of the diffusion's single plane: luminance after the device-independent maps,
    // then the first device-dependent map.
    std::uint8_t diffusionGrey(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        // dix_maps holds one 256-byte table per channel and is applied before the channels are
        // mixed; ddx_maps is applied to the mixed grey.
        if (m_s.dix_maps) r = m_s.dix_maps[r], g = m_s.dix_maps[256 + g], b = m_s.dix_maps[512 + b];
        const auto lum = static_cast<std::uint8_t>(luminance(r, g, b));
        return m_s.ddx_maps ? m_s.ddx_maps[lum] : lum;
    }

    void diffuseRow(std::uint32_t y, DiffusionState& d, std::vector<std::uint8_t>& indexes) const {
        const std::size_t w = m_src.width;
        // Planes are spaced by the state's own width, which may exceed the source's.
        const std::size_t span = std::size_t{d.n} + 2;
        const bool grey = m_plan.set == ColourSet::kMono;
        const int planes = grey ? 1 : 3;
        // Errors left for this row become current and next is cleared to collect those for the
        // following row. Because next outlives the call, the first row here also picks up what the
        // preceding band left.
        d.current = d.next;
        std::fill(d.next.begin(), d.next.end(), std::int16_t{0});
        const std::uint8_t* in = m_src.bits.data() + std::size_t{y} * m_src.stride;
        // The row's planes: one grey plane, or red, green and blue.
        std::vector<std::uint8_t> plane(static_cast<std::size_t>(planes) * w);
        // The source is read again instead of using the loaded colours, because the grey path
        // needs values that have not been through combined_maps.
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t r, g, b;
            if (m_src.format == DKBMF_RGB24) {
                r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
            } else {
                const std::uint8_t v = static_cast<std::uint8_t>(pixelAt(in, x, m_src.format));
                if (m_src.format == DKBMF_GRAY8) {
                    r = g = b = v;
                } else {
                    const Colour& c = m_table[v];
                    r = c.r, g = c.g, b = c.b;
                }
            }
            if (grey) {
                // Indexed sources take the palette colour; 24-bit and grey ones the raw value.
                plane[x] = diffusionGrey(r, g, b);
            } else if (m_src.format == DKBMF_RGB24 || m_src.format == DKBMF_GRAY8) {
                plane[x] = mapped(0, r), plane[w + x] = mapped(1, g),
                plane[2 * w + x] = mapped(2, b);
            } else {
                plane[x] = r, plane[w + x] = g, plane[2 * w + x] = b;
            }
        }
        if (grey) {
            diffuseMono(d, plane, indexes);
            return;
        }
        int carry[3] = {0, 0, 0};
        for (std::size_t x = 0; x < w; ++x) {
            int u[3];
            for (int c = 0; c < 3; ++c)
                u[c] = plane[c * w + x] + d.current[c * span + x + 1] + carry[c];
            int chosen[3];
            std::uint8_t index;
            if (m_plan.set == ColourSet::k256) {
                if (u[0] == u[1] && u[1] == u[2]) {
                    // The 256-colour palette lacks the greys 16 and 240, so step 1 drops to 0 and
                    // step 15 to 14. The test for 255 comes first, so that 250 gives 14 but 255
                    // and above give 15.
                    int k = u[0] >> 4;
                    if (u[0] < 0)
                        k = 0;
                    else if (u[0] >= 255)
                        k = 15;
                    else if (k == 1)
                        k = 0;
                    else if (k == 15)
                        k = 14;
                    index = kGrayIndex16[k];
                } else {
                    // Levels are rounded down and the loss is left to the diffusion; error can
                    // push a value outside 0..255, hence both clamps. (200, 100, 50) gives levels
                    // 3, 3, 0 and, past the gap at 127, index 166.
                    auto level = [](int v, int div, int top) {
                        return v >= 255 ? top : (v < 0 ? 0 : v / div);
                    };
                    int i =
                        15 + 45 * level(u[0], 64, 4) + 5 * level(u[1], 32, 8) + level(u[2], 64, 4);
                    if (i >= 127) ++i;
                    index = static_cast<std::uint8_t>(i);
                }
                const PaletteEntry& p = kFixedPalette256[index];
                chosen[0] = p.r, chosen[1] = p.g, chosen[2] = p.b;
            } else {
                // Diffusion uses black and the seven bright entries 9-15, whose channels are 0 or
                // 255, so chosen follows straight from the bits.
                const int bits = (u[0] > 127 ? 1 : 0) | (u[1] > 127 ? 2 : 0) | (u[2] > 127 ? 4 : 0);
                index = static_cast<std::uint8_t>(bits == 0 ? 0 : 8 + bits);
                for (int c = 0; c < 3; ++c) chosen[c] = (bits >> c) & 1 ? 255 : 0;
            }
            indexes[x] = index;
            for (int c = 0; c < 3; ++c) {
                // The error goes 7/16 to the right, 3/16 below left, 5/16 below and 1/16 below
                // right: 32 splits into 14, 6, 10 and 2. Division truncates toward zero, so
                // negative errors round differently and the shares need not add up to e.
                const int e = u[c] - chosen[c];
                carry[c] = (7 * e + 8) / 16;
                std::int16_t* next = d.next.data() + c * span;
                next[x] = static_cast<std::int16_t>(next[x] + (3 * e + 8) / 16);
                next[x + 1] = static_cast<std::int16_t>(next[x + 1] + (5 * e + 8) / 16);
                next[x + 2] = static_cast<std::int16_t>(next[x + 2] + (e + 8) / 16);
            }
        }
    }

    // Black-and-white quantiser with optional dot-gain compensation.
    void diffuseMono(DiffusionState& d, const std::vector<std::uint8_t>& plane,
                     std::vector<std::uint8_t>& indexes) const {
        const bool one_bit = m_s.target_format == DKBMF_PAL1;
        const int g = m_s.dither_bytes[one_bit ? 0 : 1];
        // The sign follows which output value counts as a dot. A byte of 5 gives a gain of 4, or
        // -4 for one-bit output; a byte of 1 gives 0 and turns compensation off.
        const int gain = (8 * g) / 10 * (one_bit ? -1 : 1);
        int carry = 0;
        // q is the weight of dots already placed around the current pixel. Each slot is cleared
        // once read, so that it can collect weights for the next row.
        int q = gain != 0 ? d.dots[1] : 0;
        if (gain != 0) d.dots[1] = 0;
        for (std::size_t x = 0; x < m_src.width; ++x) {
            const int u = plane[x] + d.current[x + 1] + carry;
            int e = 0;
            std::uint8_t out = 0;
            if (gain == 0) {
                out = u >= 128 ? 1 : 0;
                e = out ? u - 255 : u;
            } else {
                // Dots nearby push the value away from placing another: with q = 4 and gain = -4,
                // t is u + 2, a little nearer to white in one-bit output.
                const int t = u - (q * gain) / 8;
                // The next pixel's weight must be fetched before its slot is cleared and reused
                // for the row below.
                q = d.dots[x + 2];
                d.dots[x + 2] = 0;
                out = t >= 128 ? 1 : 0;
                const bool dot = one_bit ? out == 0 : out == 1;
                if (dot) {
                    // A dot weighs 4 on the pixels below and to the right, and 1 on those
                    // diagonally below.
                    d.dots[x + 1] = static_cast<std::uint8_t>(d.dots[x + 1] + 4);
                    d.dots[x] = static_cast<std::uint8_t>(d.dots[x] + 1);
                    q += 4;
                    d.dots[x + 2] = 1;
                    // For a dot the error is measured from the uncompensated value, otherwise from
                    // the compensated one.
                    e = out ? u - 255 : u;
                } else {
                    e = out ? t - 255 : t;
                }
            }
            indexes[x] = out;
            // These shares truncate toward zero with no rounding term, unlike the colour path: an
            // error of 20 passes 8 to the right.
            carry = (7 * e) / 16;
            d.next[x] = static_cast<std::int16_t>(d.next[x] + (3 * e) / 16);
            d.next[x + 1] = static_cast<std::int16_t>(d.next[x + 1] + (5 * e) / 16);
            d.next[x + 2] = static_cast<std::int16_t>(d.next[x + 2] + e / 16);
        }
    }

    const ConvertSettings& m_s;
    const ConvertSource& m_src;
    Plan m_plan;
    std::array<Colour, 256> m_table{};
};

}  // namespace

int convertBitmap(const ConvertSettings& settings, const ConvertSource& src,
                  DiffusionState* diffusion, ConvertedBitmap& out) {
    // Cleared first, so that a failed call leaves no earlier result in out.
    out = ConvertedBitmap{};
    if (!isKnownFormat(src.format) || !isKnownFormat(settings.target_format)) return DKERR_BADARG;
    const std::uint64_t row = rowBytes(src.width, src.format);
    // The last row need not be padded: 3 rows of 10 bytes at stride 12 need 2 * 12 + 10 = 34
    // bytes. With height 0 nothing is read, so the test is skipped.
    if (src.height > 0 && (src.stride < row ||
                           std::uint64_t{src.stride} * (src.height - 1) + row > src.bits.size())) {
        return DKERR_BADARG;
    }
    const auto plan =
        choosePlan(settings.target_format, settings.depth_class, settings.mode, src.format);
    if (!plan) return DKERR_NOTINIT;
    // Row buffers are vectors and report exhaustion by throwing, while allocateBlock returns null;
    // both end as DKERR_NOMEMORY.
    try {
        Converter converter(settings, src, *plan);
        return converter.run(diffusion, out);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
}

}  // namespace drawkit::imaging
