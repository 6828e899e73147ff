#pragma once
// Filtered resampling to 24-bit colour or grey, in 16.16 fixed point with precomputed weights
// for 33 sub-pixel phases; the vertical filter keeps only as many filtered rows as it has taps.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/block.h"

namespace drawkit::imaging {

enum class ResampleKind { kPlain, kPattern };

// Weights of one kernel: tap offsets first_tap .. first_tap + taps - 1, and for each tap the
// weight at phases 0..32 as 16.16 fixed point.
struct ResampleKernel {
    int taps;
    int first_tap;
    std::vector<std::array<std::int32_t, 33>> weights;  // [tap][phase]
};

// The kernel for a scale sum s = srcWidth / dstWidth + srcHeight / dstHeight.
ResampleKernel chooseKernel(double s, ResampleKind kind);

struct ResampleSource {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t stride;  // bytes from row to row, at least the row's bytes
    std::uint8_t format;
    const std::uint8_t* palette;  // palette_count entries of red, green, blue, flag
    std::uint16_t palette_count;
    std::span<const std::uint8_t> bits;  // the rows, first row first
};

struct ResampleTarget {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t stride;  // the caller's stride: the buffer holds stride × height bytes
    std::uint8_t format;   // 24-bit colour or grey
};

// Resamples into a new block of target.stride × target.height bytes written at the target's
// stride raised to its row bytes. kErrMore when the raised stride leaves rows out: the block is
// then freed and `out` stays null, so no half-filled buffer reaches a caller.
[[nodiscard]] int resampleBitmap(const ResampleSource& src, const ResampleTarget& target,
                                 ResampleKind kind, Block& out);

// As resampleBitmap, then pixels mostly covered by the transparent key (0xFF000000 plus an index,
// grey level or red | green << 8 | blue << 16) get the key's colour.
[[nodiscard]] int resampleWithKey(const ResampleSource& src, const ResampleTarget& target,
                                  std::uint32_t key, Block& out);

}  // namespace drawkit::imaging
