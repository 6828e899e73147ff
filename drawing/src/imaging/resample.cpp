/*
 * Resizes bitmaps to 24-bit colour or 8-bit grey with a separable filter. The sum of the two axis
 * ratios picks one kernel for both axes, and each destination position becomes a source pixel and
 * a phase in 32nds. Source rows are widened to the target's channels, filtered horizontally into a
 * small ring of rows, and the ring is then filtered vertically into the output. For images with a
 * key colour, the key mask is resized the same way and the key is painted back where it dominates.
 * The exported functions at the end wrap raw pointers and hand the finished block to the caller.
 */
#include "imaging/resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "drawkit/bitmap.h"
#include "imaging/colour.h"
#include "imaging/formats.h"
#include "imaging/result.h"
#include "imaging/rows.h"
#include "imaging/tone.h"

namespace drawkit::imaging {
namespace {

constexpr std::int64_t kWholePixel = 0x200000;  // one source pixel in 16.16 units of 1/32

// Weights are 16.16 fixed point: 1.0 becomes 65536 and 0.5 becomes 32768.
std::int32_t fixedWeight(double w) { return static_cast<std::int32_t>(roundNearest(w * 65536.0)); }

// After step i the value is itself a binomial coefficient, so each division comes out whole. For n
// = 4, k = 2 it runs 1, 3, 6.
double binomial(int n, int k) {
    double c = 1;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

// Fills the weights of an odd symmetric kernel from its left half and centre: w(offset, t) for
// offsets -k..0, the right side mirrored at phase 32 - p.
template <class W>
ResampleKernel symmetric(int taps, W w) {
    // Five taps give k = 2 and cover offsets -2 to 2; the array index of a tap is its offset plus
    // k.
    const int k = taps / 2;
    ResampleKernel kernel{taps, -k, std::vector<std::array<std::int32_t, 33>>(taps)};
    for (int p = 0; p <= 32; ++p) {
        // Phase 16 is the pixel's centre, t = 0; phases 0 and 32 are its edges at -0.5 and 0.5.
        const double t = p / 32.0 - 0.5;
        for (int o = -k; o <= 0; ++o) kernel.weights[o + k][p] = fixedWeight(w(o, t));
    }
    for (int o = 1; o <= k; ++o) {
        // With five taps, offset 1 at phase 10 copies offset -1 at phase 22. Only the left half
        // and the centre are computed, so `w` is not called for positive offsets.
        for (int p = 0; p <= 32; ++p) kernel.weights[o + k][p] = kernel.weights[k - o][32 - p];
    }
    return kernel;
}

}  // namespace

ResampleKernel chooseKernel(double s, ResampleKind kind) {
    if (s <= 1.0 && kind == ResampleKind::kPattern) {
        // Cubic Lagrange through -1, 0, 1, 2 at t = p / 32 from offset 0.
        ResampleKernel kernel{4, -1, std::vector<std::array<std::int32_t, 33>>(4)};
        // Unlike the odd kernels, this one measures the phase from the pixel's start: phase 0
        // gives all weight to offset 0 and phase 32 all to offset 1. Halfway between, the weights
        // are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1.
        for (int p = 0; p <= 32; ++p) {
            const double t = p / 32.0;
            kernel.weights[0][p] = fixedWeight(-t * (t - 1) * (t - 2) / 6);
            kernel.weights[1][p] = fixedWeight((t + 1) * (t - 1) * (t - 2) / 2);
        }
        // Offsets 1 and 2 mirror offsets 0 and -1 about the middle between the two inner taps.
        for (int p = 0; p <= 32; ++p) {
            kernel.weights[2][p] = kernel.weights[1][32 - p];
            kernel.weights[3][p] = kernel.weights[0][32 - p];
        }
        return kernel;
    }
    if (s <= 1.0) {
        // Quartic Lagrange weights through offsets -2 to 2. At t = 0 only the centre tap counts,
        // so a sample on a pixel's centre returns that pixel unchanged.
        return symmetric(5, [](int o, double t) {
            switch (o) {
                case -2:
                    return t * (t + 1) * (t - 1) * (t - 2) / 24;
                case -1:
                    return -t * (t + 2) * (t - 1) * (t - 2) / 6;
                default:
                    return (t + 1) * (t + 2) * (t - 1) * (t - 2) / 4;
            }
        });
    }
    if (s < 4.0) {
        // Blends a sharp quadratic Lagrange kernel, a = 1 at s = 1, into a smooth Bernstein one, a
        // = 0 at s = 4. An unchanged size has s = 2 and a = 2/3, so at a pixel's centre the
        // weights are 1/12, 5/6 and 1/12: even then neighbours mix in a little.
        const double a = (4.0 - s) / 3.0;
        return symmetric(3, [a](int o, double t) {
            const double u = 0.5 + t / 3;
            if (o == -1) return a * t * (t - 1) / 2 + (1 - a) * (1 - u) * (1 - u);
            return a * (1 - t * t) + 2 * (1 - a) * u * (1 - u);
        });
    }
    // At a pixel's centre five taps weigh 1, 4, 6, 4, 1 sixteenths, and seven weigh 1, 6, 15, 20,
    // 15, 6, 1 sixty-fourths. A new tap count also needs a case in filtersFor, and run has room
    // for 8.
    const int taps = s < 8.0 ? 5 : 7;
    return symmetric(taps, [taps](int o, double t) {
        // Bernstein weights; the tap at offset o is term i = o + k, read at u from the left.
        const int n = taps - 1;
        const int i = o + taps / 2;
        const double u = 0.5 + t / taps;
        return binomial(n, i) * std::pow(u, i) * std::pow(1 - u, n - i);
    });
}

namespace {

// Source index and phase of each destination sample along one axis.
struct Sample {
    std::uint32_t index;
    // Runs from 0 to 32 inclusive, which is why the weight tables have 33 entries.
    std::uint8_t phase;
};

// Places each destination sample at the middle of the stretch of source it covers. For 4 pixels to
// 2 the step is two pixels, and the samples fall at 1.0 and 3.0: index 1 and index 3, both with
// phase 0. `dst` must not be 0.
std::vector<Sample> samples(std::uint32_t src, std::uint32_t dst) {
    std::vector<Sample> out(dst);
    // The division rounds down, so the last position stays below `src` whole pixels and no index
    // passes src - 1.
    const std::int64_t step = (std::int64_t{src} * kWholePixel) / dst;
    std::int64_t pos = step / 2;
    std::uint32_t index = 0;
    for (std::uint32_t j = 0; j < dst; ++j) {
        // `pos` keeps only the part within the current pixel, and the whole pixels move into
        // `index`. Indexes therefore never decrease, which planColumns and the row ring depend on.
        while (pos >= kWholePixel) {
            ++index;
            pos -= kWholePixel;
        }
        // Rounds to the nearest 32nd. From 0x1F8000 on this gives 32 while the index stays on the
        // same pixel.
        out[j] = Sample{index, static_cast<std::uint8_t>((pos + 0x8000) >> 16)};
        pos += step;
    }
    return out;
}

// Every kernel's taps weigh less than 4 in absolute value together (the kernel tests hold them
// to it), so a sum of weights times 8-bit samples stays far inside 32 bits and below the
// 0x7FFF0000 at which it would saturate.
std::uint8_t toByte(std::int32_t sum) {
    // Adding half before the shift rounds to nearest. The clamp is needed because the Lagrange
    // kernels have negative weights and can overshoot 0..255 at sharp edges.
    return static_cast<std::uint8_t>(std::clamp((sum + 0x8000) >> 16, 0, 255));
}

// The filter loops are built twice on x86-64, plainly and for AVX2, and the loader picks the
// one the processor runs. Clang cannot clone templates, so its builds keep the plain loops.
#if defined(__x86_64__) && !defined(__clang__)
#define RESAMPLE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RESAMPLE_CLONES
#endif

// Bytes readable after the last pixel of an expanded row: each pixel's channels are read as one
// little-endian 4-byte word, which lets the AVX2 clone gather a word per destination pixel and
// tap.
constexpr std::size_t kWordSlack = 3;
// The filter takes channel c from the word by shifting 8 * c bits, which finds the right byte only
// in this byte order. A one-channel read at the last pixel runs 3 bytes past it, a three-channel
// read 1 byte.
static_assert(std::endian::native == std::endian::little);

// A padded, expanded source row to one filtered row: each destination pixel reads `Taps`
// pixels from its column's first one with its column's weights (`width` apart, tap after tap).
template <int Taps, int Channels>
RESAMPLE_CLONES void filterColumns(const std::uint8_t* in, const std::uint32_t* first,
                                   const std::int32_t* weights, std::size_t width,
                                   std::uint8_t* __restrict out) {
    for (std::size_t x = 0; x < width; ++x) {
        std::array<std::int32_t, Channels> sums{};
        for (int t = 0; t < Taps; ++t) {
            std::uint32_t word;
            // Columns count pixels from the start of the left pad, so no bounds test is needed
            // here. The copy allows reads at any alignment.
            std::memcpy(&word, in + (std::size_t{first[x]} + t) * Channels, sizeof word);
            const std::int32_t w = weights[t * width + x];
            for (int c = 0; c < Channels; ++c) {
                sums[c] += w * static_cast<std::int32_t>((word >> (8 * c)) & 0xFF);
            }
        }
        for (int c = 0; c < Channels; ++c) out[x * Channels + c] = toByte(sums[c]);
    }
}

// `Taps` filtered rows to one destination row.
template <int Taps>
RESAMPLE_CLONES void filterRows(const std::array<const std::uint8_t*, 8>& rows,
                                const std::int32_t* w, std::size_t bytes,
                                std::uint8_t* __restrict out) {
    // The caller's arrays have 8 places, of which only the first `Taps` are filled and read.
    std::array<std::int32_t, Taps> weights;
    std::copy_n(w, Taps, weights.begin());
    for (std::size_t b = 0; b < bytes; ++b) {
        std::int32_t sum = 0;
        // Rows are combined byte by byte: the same byte position holds the same channel in every
        // row, so the channel count does not matter here.
        for (int t = 0; t < Taps; ++t) sum += weights[t] * rows[t][b];
        out[b] = toByte(sum);
    }
}

using ColumnFilter = void (*)(const std::uint8_t*, const std::uint32_t*, const std::int32_t*,
                              std::size_t, std::uint8_t*);
using RowFilter = void (*)(const std::array<const std::uint8_t*, 8>&, const std::int32_t*,
                           std::size_t, std::uint8_t*);

// The channel count is 3 or 1, as Resampler sets it; anything but 3 takes the one-channel filter.
template <int Taps>
ColumnFilter columnFilter(unsigned channels) {
    return channels == 3 ? filterColumns<Taps, 3> : filterColumns<Taps, 1>;
}

// Turns the run-time tap count into filters with a fixed one. The default case serves 7, the only
// other count chooseKernel returns; a count without its own case would be filtered with 7 taps.
std::pair<ColumnFilter, RowFilter> filtersFor(int taps, unsigned channels) {
    switch (taps) {
        case 3:
            return {columnFilter<3>(channels), filterRows<3>};
        case 4:
            return {columnFilter<4>(channels), filterRows<4>};
        case 5:
            return {columnFilter<5>(channels), filterRows<5>};
        default:
            return {columnFilter<7>(channels), filterRows<7>};
    }
}

// Made for one conversion and then run. It does no checks of its own: sizes must be above 0 and
// the source rows must lie within `bits`, as resampleBitmap makes sure beforehand.
class Resampler {
public:
    // The initialisers rely on the order of the fields: the ring needs the channel count and the
    // kernel first. Ring slots start at row -1, which no clamped row equals. Going from 200 × 100
    // to 100 × 100 gives s = 2 + 1 = 3.
    Resampler(const ResampleSource& src, const ResampleTarget& target, ResampleKind kind)
        : m_src(src),
          m_target(target),
          m_channels(target.format == DKBMF_RGB24 ? 3 : 1),
          m_kernel(chooseKernel(
              double(src.width) / target.width + double(src.height) / target.height, kind)),
          m_rows(samples(src.height, target.height)),
          m_ring(static_cast<std::size_t>(m_kernel.taps),
                 std::vector<std::uint8_t>(std::size_t{target.width} * m_channels)),
          m_ring_rows(static_cast<std::size_t>(m_kernel.taps), -1) {
        std::tie(m_filter_columns, m_filter_rows) = filtersFor(m_kernel.taps, m_channels);
        planColumns();
        buildLookup();
    }

    // Writes rows 0 .. rows - 1 at `stride`.
    void run(std::uint8_t* out, std::size_t stride, std::uint32_t rows) {
        // Only the pixel bytes of a row are written; bytes between them and the stride are left
        // alone.
        const std::size_t bytes = std::size_t{m_target.width} * m_channels;
        for (std::uint32_t y = 0; y < rows; ++y) {
            const Sample s = m_rows[y];
            // The rows of one output are consecutive, so they sit in distinct ring slots.
            std::array<const std::uint8_t*, 8> taps{};
            std::array<std::int32_t, 8> weights{};
            for (int t = 0; t < m_kernel.taps; ++t) {
                // At the top edge several taps share a row: with first tap -2, index 0 asks for
                // rows -2 to 2, and the first three all become row 0 in the same slot. The
                // pointers stay valid because the ring's rows are never resized.
                taps[t] = filtered(std::int64_t{s.index} + m_kernel.first_tap + t).data();
                weights[t] = m_kernel.weights[t][s.phase];
            }
            m_filter_rows(taps, weights.data(), bytes, out + y * stride);
        }
    }

private:
    // Each destination column's first tap in the expanded row, which repeats its first and last
    // pixels on either side as far as the taps reach, and its weights.
    void planColumns() {
        const std::vector<Sample> columns = samples(m_src.width, m_target.width);
        // Indexes ascend, so the first and last columns give the outermost taps. Widening 4 pixels
        // to 8 with five taps reaches from -2 to 5, which needs 2 pad pixels on each side.
        const std::int64_t lowest = std::int64_t{columns.front().index} + m_kernel.first_tap;
        const std::int64_t highest =
            std::int64_t{columns.back().index} + m_kernel.first_tap + m_kernel.taps - 1;
        m_pad_left = static_cast<std::uint32_t>(std::max<std::int64_t>(0, -lowest));
        m_pad_right = static_cast<std::uint32_t>(
            std::max<std::int64_t>(0, highest - (std::int64_t{m_src.width} - 1)));
        m_first.resize(columns.size());
        m_column_weights.resize(columns.size() * static_cast<std::size_t>(m_kernel.taps));
        for (std::size_t x = 0; x < columns.size(); ++x) {
            // Adding the left pad makes the leftmost tap of all land at 0 or above, so the
            // unsigned cast cannot wrap.
            m_first[x] = static_cast<std::uint32_t>(std::int64_t{columns[x].index} +
                                                    m_kernel.first_tap + m_pad_left);
            for (int t = 0; t < m_kernel.taps; ++t) {
                // All columns' weights for one tap lie together, the layout filterColumns reads.
                m_column_weights[static_cast<std::size_t>(t) * columns.size() + x] =
                    m_kernel.weights[t][columns[x].phase];
            }
        }
        m_expanded.resize((std::size_t{m_pad_left} + m_src.width + m_pad_right) * m_channels +
                          kWordSlack);
    }

    // Per-index colour or grey of indexed sources.
    void buildLookup() {
        // All 256 slots are filled, so an index past the palette's end still finds an entry, with
        // red, green and blue 0. Palette entries are 4 bytes apart, and their fourth byte is not
        // used.
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint8_t* e =
                i < m_src.palette_count && m_src.palette ? m_src.palette + 4 * i : nullptr;
            const std::uint8_t r = e ? e[0] : 0, g = e ? e[1] : 0, b = e ? e[2] : 0;
            m_lookup[i] = {r, g, b, static_cast<std::uint8_t>(luminance(r, g, b))};
        }
    }

    // The horizontally filtered source row (rows beyond the ends repeat the first or last).
    const std::vector<std::uint8_t>& filtered(std::int64_t wanted) {
        const std::int64_t row =
            std::clamp<std::int64_t>(wanted, 0, std::int64_t{m_src.height} - 1);
        // Any run of consecutive rows no longer than the tap count falls into different slots.
        // With five taps, row 7 replaces row 2, which lies below every window that reaches row 7.
        const std::size_t slot = static_cast<std::size_t>(row % m_kernel.taps);
        // Neighbouring output rows share most of their source rows, so a row already in its slot
        // is not filtered again. Source rows that no tap asks for are never expanded.
        if (m_ring_rows[slot] != row) {
            expand(static_cast<std::uint32_t>(row));
            m_filter_columns(m_expanded.data(), m_first.data(), m_column_weights.data(),
                             m_first.size(), m_ring[slot].data());
            m_ring_rows[slot] = row;
        }
        return m_ring[slot];
    }

    // Source row y in the destination's channels, with its end pixels repeated into the pads.
    void expand(std::uint32_t y) {
        // The pixels go behind the left pad, which is filled at the end, once the first pixel is
        // known in the target's channels.
        const std::uint8_t* in = m_src.bits.data() + std::size_t{y} * m_src.stride;
        std::uint8_t* out = m_expanded.data() + std::size_t{m_pad_left} * m_channels;
        const std::uint32_t width = m_src.width;
        if (m_src.format == DKBMF_RGB24 && m_channels == 3) {
            std::memcpy(out, in, std::size_t{width} * 3);
        } else if (m_src.format == DKBMF_RGB24) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = in + 3 * x;
                out[x] = static_cast<std::uint8_t>(luminance(p[0], p[1], p[2]));
            }
        } else if (m_src.format == DKBMF_GRAY8 && m_channels == 1) {
            std::memcpy(out, in, width);
        } else if (m_src.format == DKBMF_GRAY8) {
            for (std::uint32_t x = 0; x < width; ++x) std::memset(out + 3 * x, in[x], 3);
        } else {
            for (std::uint32_t x = 0; x < width; ++x) {
                // The remaining formats hold palette indexes. Colours are looked up before
                // filtering, since blending the indexes themselves would give unrelated colours.
                const auto& e = m_lookup[pixelAt(in, x, m_src.format)];
                if (m_channels == 3)
                    std::memcpy(out + 3 * x, e.data(), 3);
                else
                    out[x] = e[3];
            }
        }
        // With two pad pixels on each side, a row a b c becomes a a a b c c c. The width must be
        // above 0 for a last pixel to exist.
        std::uint8_t* last = out + std::size_t{width - 1} * m_channels;
        for (std::uint32_t x = 0; x < m_pad_left; ++x)
            std::memcpy(m_expanded.data() + std::size_t{x} * m_channels, out, m_channels);
        for (std::uint32_t x = 1; x <= m_pad_right; ++x)
            std::memcpy(last + std::size_t{x} * m_channels, last, m_channels);
    }

    // Both structures are held by reference and must outlive this object.
    const ResampleSource& m_src;
    const ResampleTarget& m_target;
    unsigned m_channels;
    ResampleKernel m_kernel;
    // Vertical source position of each output row, not pixel data.
    std::vector<Sample> m_rows;
    ColumnFilter m_filter_columns = nullptr;
    RowFilter m_filter_rows = nullptr;
    std::uint32_t m_pad_left = 0;
    std::uint32_t m_pad_right = 0;
    std::vector<std::uint32_t> m_first;          // per destination column, in pixels
    std::vector<std::int32_t> m_column_weights;  // [tap][column]
    std::vector<std::uint8_t> m_expanded;
    // One horizontally filtered source row per tap.
    std::vector<std::vector<std::uint8_t>> m_ring;
    // The source row each ring slot holds, or -1 for none yet.
    std::vector<std::int64_t> m_ring_rows;
    std::array<std::array<std::uint8_t, 4>, 256> m_lookup{};
};

}  // namespace

// Checks both descriptions, then resamples into a new block. `out` is emptied first and filled
// only on success, so it holds nothing after an error.
int resampleBitmap(const ResampleSource& src, const ResampleTarget& target, ResampleKind kind,
                   Block& out) {
    out.reset();
    if (src.width == 0 || src.height == 0 || target.width == 0 || target.height == 0)
        return DKERR_BADARG;
    if (!isKnownFormat(src.format)) return DKERR_BADARG;
    if (target.format != DKBMF_RGB24 && target.format != DKBMF_GRAY8) return DKERR_BADARG;
    const std::uint64_t src_row = rowBytes(src.width, src.format);
    // The last source row needs only its pixel bytes, not a full stride.
    if (src.stride < src_row ||
        std::uint64_t{src.stride} * (src.height - 1) + src_row > src.bits.size()) {
        return DKERR_BADARG;
    }
    const std::uint64_t row = rowBytes(target.width, target.format);
    const std::uint64_t stride = std::max<std::uint64_t>(target.stride, row);
    const auto total = spanBytes(target.stride, target.height);
    if (!total) return DKERR_BADARG;
    // The block is sized from the stride as given, while rows are laid out at least one row's
    // bytes apart. With 30 bytes per row, height 3 and stride 20 there are 60 bytes, room for 2
    // rows, so the call ends with DKERR_MORE. If not even one row fits, it ends with
    // DKERR_NOMEMORY.
    const std::uint64_t fit = stride == 0 ? 0 : (*total >= row ? (*total - row) / stride + 1 : 0);
    if (fit == 0) return DKERR_NOMEMORY;
    const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(fit, target.height));
    if (rows < target.height) return DKERR_MORE;
    Block block = allocateBlock(*total);
    if (!block) return DKERR_NOMEMORY;
    // The vectors inside Resampler report failed allocations by throwing, which becomes a result
    // code here.
    try {
        Resampler resampler(src, target, kind);
        resampler.run(block.get(), static_cast<std::size_t>(stride), rows);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    out = std::move(block);
    return kOk;
}

// Plain filtering would blend the key with its neighbours and lose it, so the key's area is
// resized separately and painted over the filtered image. `out` changes only on success.
int resampleWithKey(const ResampleSource& src, const ResampleTarget& target, std::uint32_t key,
                    Block& out) {
    Block image;
    // This call also checks the sizes, format and source length, which the arithmetic below relies
    // on.
    if (const int r = resampleBitmap(src, target, ResampleKind::kPlain, image); r != kOk) return r;
    // Mask of the source: 1 drawn, 0 the key's pixels.
    Block mask_block;
    std::uint8_t* mask = nullptr;
    const std::uint64_t src_row = rowBytes(src.width, src.format);
    const std::size_t src_bytes =
        static_cast<std::size_t>(std::uint64_t{src.stride} * (src.height - 1) + src_row);
    if (const int r = maskFromKey(src.width, static_cast<std::int32_t>(src.stride), src.height,
                                  src.format, src.bits.first(src_bytes), key, mask_block, mask);
        r != kOk) {
        return r;
    }
    // The mask as a 1-bit image whose key pixels are white, resampled to grey and thresholded.
    static constexpr std::uint8_t kWhiteBlack[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    // The mask has one bit per pixel in whole bytes, so 10 pixels take 2 bytes per row.
    const std::uint32_t mask_row = (src.width + 7) / 8;
    const ResampleSource mask_src{src.width,
                                  src.height,
                                  mask_row,
                                  DKBMF_PAL1,
                                  kWhiteBlack,
                                  2,
                                  {mask, std::size_t{mask_row} * src.height}};
    // A stride equal to the width leaves no gaps, so the coverage can be thresholded as one long
    // row and indexed by y * width + x.
    const ResampleTarget grey{target.width, target.height, target.width, DKBMF_GRAY8};
    Block coverage;
    if (const int r = resampleBitmap(mask_src, grey, ResampleKind::kPlain, coverage); r != kOk)
        return r;
    const std::size_t count = std::size_t{target.width} * target.height;
    // Input and output are the same buffer, so the grey values are replaced in place.
    if (const int r =
            thresholdRow({coverage.get(), count}, DKBMF_GRAY8, 128, 0, {coverage.get(), count});
        r != kOk) {
        return r;
    }
    // The key's colour.
    std::uint8_t rgb[3] = {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
                           static_cast<std::uint8_t>(key >> 16)};
    // The colour above takes the key's lowest byte as red: 0xFF8040 gives 0x40, 0x80, 0xFF. A grey
    // source uses that lowest byte for all three channels.
    if (src.format == DKBMF_GRAY8) {
        rgb[1] = rgb[2] = rgb[0];
    } else if (src.format != DKBMF_RGB24) {
        // For indexed sources the key is a palette index; one without an entry is painted black.
        const unsigned index = key & 0xFF;
        const std::uint8_t* e =
            src.palette && index < src.palette_count ? src.palette + 4 * index : nullptr;
        for (int k = 0; k < 3; ++k) rgb[k] = e ? e[k] : 0;
    }
    // Must match the stride resampleBitmap used for the image, or the key would land in the wrong
    // pixels.
    const std::size_t stride = std::max<std::size_t>(
        target.stride, static_cast<std::size_t>(rowBytes(target.width, target.format)));
    for (std::uint32_t y = 0; y < target.height; ++y) {
        std::uint8_t* row = image.get() + y * stride;
        for (std::uint32_t x = 0; x < target.width; ++x) {
            // Pixels not marked as key keep their filtered colour, which may contain some of the
            // key's near an edge.
            if (coverage[std::size_t{y} * target.width + x] != 255) continue;
            if (target.format == DKBMF_RGB24)
                std::memcpy(row + 3 * x, rgb, 3);
            else
                row[x] = static_cast<std::uint8_t>(luminance(rgb[0], rgb[1], rgb[2]));
        }
    }
    out = std::move(image);
    return kOk;
}

}  // namespace drawkit::imaging

namespace {

using namespace drawkit::imaging;

// The caller's rows are trusted to span stride × height bytes (at least their row bytes each).
ResampleSource callerSource(DKULONG width, DKULONG stride, DKULONG height, unsigned char format,
                            const unsigned char* palette, unsigned short count,
                            const unsigned char* bits) {
    // A stride of 0 means rows without gaps. The span is cut at kMaxBlock, so a longer source
    // fails the length check in resampleBitmap with DKERR_BADARG.
    const std::uint64_t row = rowBytes(width, format);
    const std::uint64_t s = stride == 0 ? row : stride;
    const std::uint64_t bytes = height == 0 ? 0 : s * (height - 1) + row;
    return ResampleSource{
        width,
        height,
        static_cast<std::uint32_t>(s),
        format,
        palette,
        count,
        {bits, static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kMaxBlock))}};
}

// On success the caller receives the memory as a raw pointer and owns it. The block comes by
// reference, so it is already filled when this runs, in whatever order the arguments were
// evaluated.
int finish(int result, Block& block, unsigned char** out) {
    *out = result == kOk ? block.release() : nullptr;
    return result;
}

}  // namespace

// The general resize, using the five-tap kernel when s is at most 1.
int dkBitmapResample(DKULONG srcWidth, DKULONG srcStride, DKULONG srcHeight,
                     unsigned char srcFormat, const unsigned char* palette,
                     unsigned short paletteCount, const unsigned char* bits, DKULONG dstWidth,
                     DKULONG dstStride, DKULONG dstHeight, unsigned char dstFormat,
                     unsigned char** out) {
    if (!out) return DKERR_BADARG;
    *out = nullptr;
    // `*out` is already null here, so errors from this point on leave the caller a null pointer.
    if (!bits) return DKERR_BADARG;
    Block block;
    return finish(
        resampleBitmap(
            callerSource(srcWidth, srcStride, srcHeight, srcFormat, palette, paletteCount, bits),
            {dstWidth, dstHeight, dstStride, dstFormat}, ResampleKind::kPlain, block),
        block, out);
}

// Differs from dkBitmapResample only when the two ratios add up to at most 1: then the four-tap
// cubic kernel is used.
int dkBitmapResamplePattern(DKULONG srcWidth, DKULONG srcStride, DKULONG srcHeight,
                            unsigned char srcFormat, const unsigned char* palette,
                            unsigned short paletteCount, const unsigned char* bits,
                            DKULONG dstWidth, DKULONG dstStride, DKULONG dstHeight,
                            unsigned char dstFormat, unsigned char** out) {
    if (!out) return DKERR_BADARG;
    *out = nullptr;
    if (!bits) return DKERR_BADARG;
    Block block;
    return finish(
        resampleBitmap(
            callerSource(srcWidth, srcStride, srcHeight, srcFormat, palette, paletteCount, bits),
            {dstWidth, dstHeight, dstStride, dstFormat}, ResampleKind::kPattern, block),
        block, out);
}

// `key` is a colour with red in the lowest byte for 24-bit sources, a grey level for grey ones and
// a palette index for the rest.
int dkBitmapResampleWithTransparency(DKULONG srcWidth, DKULONG srcStride, DKULONG srcHeight,
                                     unsigned char srcFormat, const unsigned char* palette,
                                     unsigned short paletteCount, const unsigned char* bits,
                                     DKULONG key, DKULONG dstWidth, DKULONG dstStride,
                                     DKULONG dstHeight, unsigned char dstFormat,
                                     unsigned char** out) {
    if (!out) return DKERR_BADARG;
    *out = nullptr;
    if (!bits) return DKERR_BADARG;
    Block block;
    return finish(resampleWithKey(callerSource(srcWidth, srcStride, srcHeight, srcFormat, palette,
                                               paletteCount, bits),
                                  {dstWidth, dstHeight, dstStride, dstFormat}, key, block),
                  block, out);
}
