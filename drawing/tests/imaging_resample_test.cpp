// Filtered resampling: kernel weights against their closed forms, and whole-image behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/resample.h"
#include "imaging/result.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Weight in 16.16 fixed point, so 65536 stands for 1. Halves round up: 5/6 becomes 54613.
std::int32_t fixed(double w) { return static_cast<std::int32_t>(std::floor(w * 65536 + 0.5)); }

// Weights are stored as [tap][phase]. Phases 0 to 32 cross one source pixel, and for odd tap
// counts phase p stands for the offset t = p / 32 - 0.5 from its centre.
TEST(ResampleKernel, WeightsFollowTheirClosedForms) {
    // Same size: s = 2, the 3-tap blend with a = 2/3, centre weight 5/6 at the middle phase.
    const ResampleKernel blend = chooseKernel(2.0, ResampleKind::kPlain);
    ASSERT_EQ(blend.taps, 3);
    EXPECT_EQ(blend.weights[1][16], fixed(5.0 / 6));
    // The kernel is symmetric: the left tap at one offset weighs as much as the right tap at the
    // opposite offset.
    for (int p = 0; p <= 32; ++p) EXPECT_EQ(blend.weights[0][p], blend.weights[2][32 - p]);

    // Enlarging: s = 1, quartic Lagrange; at phase 16 (t = 0) it interpolates exactly.
    const ResampleKernel lagrange = chooseKernel(1.0, ResampleKind::kPlain);
    ASSERT_EQ(lagrange.taps, 5);
    EXPECT_EQ(lagrange.weights[2][16], 65536);
    EXPECT_EQ(lagrange.weights[0][16], 0);
    // Phase 5 is t = -0.34375. Phase 27 is the same offset on the other side, so the tap on the
    // right must there equal the one on the left here.
    const double t = 5 / 32.0 - 0.5;
    EXPECT_EQ(lagrange.weights[1][5], fixed(-t * (t + 2) * (t - 1) * (t - 2) / 6));
    EXPECT_EQ(lagrange.weights[3][27], lagrange.weights[1][5]);

    // Pattern enlarging: cubic Lagrange, (0, 1, 0, 0) at phase 0.
    const ResampleKernel cubic = chooseKernel(1.0, ResampleKind::kPattern);
    // With an even number of taps there is no centre pixel. The phase runs from tap 1 towards tap
    // 2 instead, so phase 0 takes tap 1 alone and at phase 32 its weight has dropped to zero.
    ASSERT_EQ(cubic.taps, 4);
    EXPECT_EQ(cubic.weights[0][0], 0);
    EXPECT_EQ(cubic.weights[1][0], 65536);
    EXPECT_EQ(cubic.weights[2][0], 0);
    EXPECT_EQ(cubic.weights[3][0], 0);
    EXPECT_EQ(cubic.weights[1][32], 0);

    // Reductions: Bernstein weights of 5 and 7 taps that sum to one.
    for (double s : {5.0, 9.0}) {
        const ResampleKernel k = chooseKernel(s, ResampleKind::kPlain);
        EXPECT_EQ(k.taps, s < 8 ? 5 : 7);
        for (int p = 0; p <= 32; ++p) {
            std::int64_t sum = 0;
            for (const auto& w : k.weights) sum += w[p];
            // Each weight is rounded on its own. With an error of at most half a unit each, seven
            // taps can miss the total by 3.5, which the allowance of 4 covers.
            EXPECT_NEAR(static_cast<double>(sum), 65536.0, 4.0);
        }
    }
    const ResampleKernel five = chooseKernel(5.0, ResampleKind::kPlain);
    // Phase 10 is t = -0.1875, which a 5-tap kernel maps to u = 0.5 - 0.0375 = 0.4625. The weights
    // are the degree 4 Bernstein polynomials at u, so the middle one has the factor 6.
    const double u = 0.5 + (10 / 32.0 - 0.5) / 5;
    EXPECT_EQ(five.weights[0][10], fixed(std::pow(1 - u, 4)));
    EXPECT_EQ(five.weights[2][10], fixed(6 * u * u * (1 - u) * (1 - u)));
}

TEST(ResampleKernel, TapsWeighLessThanFourTogether) {
    // The filters sum weight times sample in 32 bits: 255 times 4 whole weights must fit.
    for (const ResampleKind kind : {ResampleKind::kPlain, ResampleKind::kPattern}) {
        // The values sit on and just beside 1, 4 and 8, with extremes at both ends, so that each
        // kind of kernel is tried near its borders.
        for (const double s : {0.1, 0.5, 1.0, 1.01, 2.0, 3.99, 4.0, 7.99, 8.0, 40.0}) {
            const ResampleKernel k = chooseKernel(s, kind);
            for (int p = 0; p <= 32; ++p) {
                std::int64_t total = 0;
                // Absolute values, because interpolating kernels have negative weights that would
                // cancel in a plain sum and hide how large a partial sum can grow.
                for (const auto& w : k.weights) total += std::abs(std::int64_t{w[p]});
                EXPECT_LT(total, 4 * 65536) << "s " << s << " phase " << p;
            }
        }
    }
}

TEST(Resample, FlatImagesStayFlatAndRampsStayOrdered) {
    // Same size, doubled, reduced to about a third and reduced more than thirteen times, so that
    // different kernels get used.
    for (auto [sw, dw] : {std::pair{100u, 100u}, {100u, 200u}, {100u, 37u}, {40u, 3u}}) {
        SCOPED_TRACE(testing::Message() << sw << " -> " << dw);
        Bytes flat(sw * 10 * 3, 77);
        Block out;
        ASSERT_EQ(resampleBitmap({sw, 10, sw * 3, DKBMF_RGB24, nullptr, 0, flat},
                                 {dw, 7, dw * 3, DKBMF_RGB24}, ResampleKind::kPlain, out),
                  kOk);
        // Weights that do not add up to exactly one may shift a flat image by a single level,
        // hence the tolerance of 1.
        for (std::size_t i = 0; i < std::size_t{dw} * 7 * 3; ++i) ASSERT_NEAR(out[i], 77, 1);

        Bytes ramp(sw);
        for (std::uint32_t x = 0; x < sw; ++x)
            ramp[x] = static_cast<std::uint8_t>(x * 255 / (sw - 1));
        ASSERT_EQ(resampleBitmap({sw, 1, sw, DKBMF_GRAY8, nullptr, 0, ramp},
                                 {dw, 1, dw, DKBMF_GRAY8}, ResampleKind::kPlain, out),
                  kOk);
        // A rising ramp must not fall again after filtering. A drop of one level is accepted as
        // rounding.
        for (std::uint32_t x = 1; x < dw; ++x) EXPECT_LE(out[x - 1], out[x] + 1);
    }
}

TEST(Resample, IndexedSourcesAndGreyTargets) {
    // Entries take four bytes: 0 is red and 1 is blue. The highest bit is the leftmost pixel, so
    // 0x0F is four reds followed by four blues.
    const Bytes palette{255, 0, 0, 0, 0, 0, 255, 0};
    const Bytes bits{0x0F};  // 8 one-bit pixels: 4 red, 4 blue
    Block out;
    ASSERT_EQ(resampleBitmap({8, 1, 1, DKBMF_PAL1, palette.data(), 2, bits},
                             {8, 1, 24, DKBMF_RGB24}, ResampleKind::kPlain, out),
              kOk);
    // Limits rather than exact values, because the filter may mix in neighbours. Byte 23 is the
    // blue byte of the last pixel, 7 * 3 + 2.
    EXPECT_GT(out[0], 200);
    EXPECT_LT(out[2], 50);
    EXPECT_GT(out[23], 200);
    ASSERT_EQ(resampleBitmap({8, 1, 1, DKBMF_PAL1, palette.data(), 2, bits}, {8, 1, 8, DKBMF_GRAY8},
                             ResampleKind::kPlain, out),
              kOk);
    EXPECT_NEAR(out[0], 76, 2);  // luminance of red
}

TEST(Resample, FailuresHandBackNothing) {
    Bytes src(30 * 3);
    // A non-null value that must not be dereferenced or freed. It makes the null check below prove
    // that a failing call clears the pointer.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    // A destination stride below the row: only some rows would fit.
    EXPECT_EQ(dkBitmapResample(30, 90, 1, DKBMF_RGB24, nullptr, 0, src.data(), 10, 20, 4,
                               DKBMF_RGB24, &out),
              DKERR_MORE);
    EXPECT_EQ(out, nullptr);
    // Ten pixels need 30 bytes. The call above offered 4 * 20 = 80 bytes, room for two whole rows;
    // here the 20 bytes do not hold even one, so the error differs.
    EXPECT_EQ(dkBitmapResample(30, 90, 1, DKBMF_RGB24, nullptr, 0, src.data(), 10, 20, 1,
                               DKBMF_RGB24, &out),
              DKERR_NOMEMORY);
    EXPECT_EQ(dkBitmapResample(30, 90, 1, DKBMF_RGB24, nullptr, 0, src.data(), 0, 30, 1,
                               DKBMF_RGB24, &out),
              DKERR_BADARG);
    EXPECT_EQ(dkBitmapResample(30, 90, 1, 2, nullptr, 0, src.data(), 10, 30, 1, DKBMF_RGB24, &out),
              DKERR_BADARG);
    // A palette format is accepted as a source but not as a destination, since filtering produces
    // colours that no palette lists.
    EXPECT_EQ(dkBitmapResample(30, 90, 1, DKBMF_RGB24, nullptr, 0, src.data(), 10, 30, 1,
                               DKBMF_PAL8, &out),
              DKERR_BADARG);
    // An internal source span shorter than its rows.
    Block block;
    // Two rows of 90 bytes need 180, but the span holds 90.
    EXPECT_EQ(resampleBitmap({30, 2, 90, DKBMF_RGB24, nullptr, 0, src}, {10, 1, 30, DKBMF_RGB24},
                             ResampleKind::kPlain, block),
              DKERR_BADARG);
}

TEST(Resample, TransparentKeyKeepsItsColour) {
    // 8-bit indexes: left half index 1 (the key), right half index 0.
    const Bytes palette{10, 200, 10, 0, 254, 253, 252, 0};
    Bytes bits(16 * 16);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (i % 16) < 8 ? 1 : 0;
    unsigned char* out = nullptr;
    ASSERT_EQ(
        dkBitmapResampleWithTransparency(16, 16, 16, DKBMF_PAL8, palette.data(), 2, bits.data(),
                                         0xFF000001u, 32, 96, 32, DKBMF_RGB24, &out),
        0);
    // Well inside the key's half the key colour is written exactly; inside the other half not.
    const unsigned char* row = out + 10 * 96;
    // Columns 4 and 28 of 32 come from source columns 2 and 14, each far enough from the border at
    // 8 that the other half cannot reach them through the filter.
    EXPECT_EQ(row[3 * 4], 254);
    EXPECT_EQ(row[3 * 4 + 1], 253);
    EXPECT_EQ(row[3 * 4 + 2], 252);
    EXPECT_EQ(row[3 * 28 + 1], 200);
    dkWinMemFree(out);
}

// An independent reading of the filter: closed-form weights rounded to 16.16, a horizontal pass
// per source row into 8-bit rows, then a vertical pass, both with edge pixels repeated and the
// first destination pixel half a step into the source.
struct ReferenceResampler {
    int taps;
    // Offset of the first tap from the centre pixel: -2 for five taps, -1 for three.
    int first;
    std::vector<std::vector<std::int32_t>> weights;  // [tap][phase]

    // Rounds halves away from zero, so a weight and its negative round to the same size. This
    // differs from fixed(), which would take -2.5 to -2 where this gives -3.
    static std::int32_t rounded(double w) {
        const double v = w * 65536;
        return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
    }
    // s = 2: the 3-tap blend with a = 2/3; s = 1: the 5-tap Lagrange interpolation.
    explicit ReferenceResampler(double s) {
        if (s <= 1) {
            taps = 5, first = -2;
            // Nodes -2..+2; the weights of +1 and +2 are those of -1 and -2 mirrored.
            auto w = [](int k, double t) {
                // The kernel is symmetric, so the weight of node +k at t is that of node -k at -t.
                // Both signs are flipped before a formula is picked.
                if (k > 0) t = -t, k = -k;
                if (k == -2) return t * (t + 1) * (t - 1) * (t - 2) / 24;
                if (k == -1) return -t * (t + 2) * (t - 1) * (t - 2) / 6;
                return (t + 1) * (t + 2) * (t - 1) * (t - 2) / 4;
            };
            for (int k = -2; k <= 2; ++k) {
                std::vector<std::int32_t> row;
                for (int p = 0; p <= 32; ++p) row.push_back(rounded(w(k, p / 32.0 - 0.5)));
                weights.push_back(row);
            }
        } else {
            taps = 3, first = -1;
            // Share of the interpolating parabola in the blend: 1 at s = 1, 2/3 at s = 2 and 0 at
            // s = 4, where only the smoothing part is left.
            const double a = (4 - s) / 3;
            for (int k = -1; k <= 1; ++k) {
                std::vector<std::int32_t> row;
                for (int p = 0; p <= 32; ++p) {
                    const double t = p / 32.0 - 0.5;
                    const double u = 0.5 + t / 3;
                    // Adds a share a of the parabola through three pixels to a share 1 - a of the
                    // degree 2 Bernstein weights. Each set sums to one, so the blend does too. At
                    // t = 0 the centre tap gets 2/3 + 1/6 = 5/6.
                    const double w = k < 0    ? a * t * (t - 1) / 2 + (1 - a) * (1 - u) * (1 - u)
                                     : k == 0 ? a * (1 - t * t) + 2 * (1 - a) * u * (1 - u)
                                              : a * t * (t + 1) / 2 + (1 - a) * u * u;
                    row.push_back(rounded(w));
                }
                weights.push_back(row);
            }
        }
    }
    static std::uint8_t clamp(std::int64_t sum) {
        // Adding half a unit before the shift rounds to the nearest level. Negative weights can
        // push the result below 0 or above 255, so it has to be clamped before it becomes a byte.
        const std::int64_t v = (sum + 0x8000) >> 16;
        return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
    }
    // One axis: n source samples to m destination samples.
    Bytes pass(const Bytes& in, int n, int m) const {
        Bytes out(static_cast<std::size_t>(m));
        // Positions have 21 fractional bits. From 100 to 200 samples the step is 1048576, half a
        // source pixel, and the first position is 524288, a quarter: centre 0 and phase 8, or t =
        // -0.25.
        const std::int64_t step = (std::int64_t{n} << 21) / m;
        for (int i = 0; i < m; ++i) {
            const std::int64_t pos = step / 2 + step * i;
            const std::int64_t centre = pos >> 21;
            // Keeps the top five fractional bits, so the phase is cut down, not rounded, and stays
            // between 0 and 31.
            const int phase = static_cast<int>((pos >> 16) & 31);
            std::int64_t sum = 0;
            for (int k = 0; k < taps; ++k) {
                // Taps beyond either end read the edge pixel again. At the first pixel the
                // five-tap kernel takes sample 0 for offsets -2, -1 and 0.
                const std::int64_t at = std::clamp<std::int64_t>(centre + first + k, 0, n - 1);
                sum +=
                    std::int64_t{
                        weights[static_cast<std::size_t>(k)][static_cast<std::size_t>(phase)]} *
                    in[static_cast<std::size_t>(at)];
            }
            out[static_cast<std::size_t>(i)] = clamp(sum);
        }
        return out;
    }
};

TEST(Resample, GoldenExamplesAgainstAReference) {
    // 100 x 100 grey noise to the same size (s = 2, 3-tap blend) and to twice the size (s = 1,
    // 5-tap Lagrange), through the public entry.
    std::uint32_t seed = 12345;
    Bytes src(100 * 100);
    for (auto& v : src) {
        // A linear congruential generator that relies on unsigned wrap-around. The top byte is
        // used because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(seed >> 24);
    }
    for (const int size : {100, 200}) {
        SCOPED_TRACE(size);
        // The scale is twice the source size over the destination size: 2 * 100 / 100 = 2 and 2 *
        // 100 / 200 = 1.
        const ReferenceResampler ref(size == 100 ? 2.0 : 1.0);
        // Holds the result of the horizontal pass for each of the 100 source rows. The order of
        // the passes matters, as values are rounded and clamped to bytes in between; the other
        // order could differ by a level.
        std::vector<Bytes> rows;
        for (int y = 0; y < 100; ++y) {
            rows.push_back(
                ref.pass(Bytes(src.begin() + y * 100, src.begin() + (y + 1) * 100), 100, size));
        }
        unsigned char* out = nullptr;
        ASSERT_EQ(dkBitmapResample(100, 100, 100, DKBMF_GRAY8, nullptr, 0, src.data(),
                                   static_cast<DKULONG>(size), static_cast<DKULONG>(size),
                                   static_cast<DKULONG>(size), DKBMF_GRAY8, &out),
                  kOk);
        ASSERT_NE(out, nullptr);
        int mismatches = 0;
        for (int x = 0; x < size; ++x) {
            Bytes column;
            for (const Bytes& r : rows) column.push_back(r[static_cast<std::size_t>(x)]);
            const Bytes want = ref.pass(column, 100, size);
            for (int y = 0; y < size; ++y) {
                const int got = out[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                    static_cast<std::size_t>(x)];
                // The counter goes up only for a pixel that differs. The first four are reported
                // one by one, the rest only counted, so a broken filter does not flood the log.
                if (got != want[static_cast<std::size_t>(y)] && ++mismatches < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " want "
                                  << int(want[static_cast<std::size_t>(y)]);
                }
            }
        }
        // The match must be exact, so a change in rounding, phase or edge handling that alters a
        // single pixel by one level fails here.
        EXPECT_EQ(mismatches, 0);
        dkWinMemFree(out);
    }
}

}  // namespace
}  // namespace drawkit::imaging
