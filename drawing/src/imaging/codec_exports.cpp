// Exported compression, decompression, packing and cropping functions: the caller-facing
// argument conventions (allocate when the out pointer holds null, size 0 meaning the block's own
// size) around the sized internal coders.
#include <algorithm>
#include <span>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/decompress.h"
#include "imaging/formats.h"
#include "imaging/lzw.h"
#include "imaging/result.h"
#include "imaging/rle.h"
#include "imaging/rows.h"

using namespace drawkit::imaging;

namespace {

// Hands a block to the caller.
unsigned char* giveOut(Block& block) { return block.release(); }

// A given size of 0 asks the allocator for the size, so data must then be a library block; other
// memory needs its size stated.
std::size_t dataSize(DKULONG given, const void* data) {
    return given != 0 ? given : blockSize(data);
}

}  // namespace

// *outsize is the buffer's capacity on entry and the compressed length on return. A zero capacity
// or a null *out selects the allocating path, which overwrites *out and, on failure, leaves it
// null with size 0. limit is used on that path and ignored for a caller's buffer.
int dkBitmapCompressLZW1(DKULONG size, const unsigned char* bits, DKULONG limit, DKULONG* outsize,
                         unsigned char** out) {
    if (!outsize || !out || (!bits && size != 0)) return DKERR_BADARG;
    const std::span<const std::uint8_t> in(bits, size);
    if (*outsize == 0 || !*out) {
        // The starting capacity is about three quarters of the input: 1000 bytes give 250 + 500 =
        // 750.
        const std::size_t capacity = std::size_t{size} / 4 + std::size_t{size} / 2;
        Block block;
        std::size_t written = 0;
        const int result = lzwCompressAlloc(in, capacity, limit, block, written);
        *out = result == kOk ? giveOut(block) : nullptr;
        *outsize = result == kOk ? static_cast<DKULONG>(written) : 0;
        return result;
    }
    std::size_t written = 0;
    const int result = lzwCompressInto(in, {*out, *outsize}, written);
    *outsize = static_cast<DKULONG>(written);
    return result;
}

// Replaces the caller's block with its compressed form, so *bits must come from the library
// allocator. Inputs under 65536 bytes are turned away, and a failure leaves *bits and *outsize as
// they were.
int dkBitmapCompressLZW1(DKULONG size, unsigned char** bits, DKULONG* outsize) {
    if (!bits || !*bits || !outsize) return DKERR_BADARG;
    if (size < 65536) return DKERR_TOOLARGE;
    // The limit asks for a saving of a quarter below 262144 bytes and of 65536 bytes from there
    // on: 100000 gives 75000, 1000000 gives 934464, and the two formulas meet at 196608.
    const std::size_t limit = size < 262144 ? size - size / 4 : size - 65536;
    Block block;
    std::size_t written = 0;
    const int result =
        lzwCompressAlloc({*bits, size}, std::size_t{size} / 4 + size / 2, limit, block, written);
    if (result != kOk) return result;
    // The input is freed only once compression has succeeded, so a failed call costs the caller
    // nothing.
    dkWinMemFree(*bits);
    *bits = giveOut(block);
    *outsize = static_cast<DKULONG>(written);
    return kOk;
}

// outsize bounds the target, whether allocated here or supplied, and the decoded length is not
// reported back. A block allocated here reaches *out only on success; otherwise owned frees it and
// *out stays null.
int dkStreamDecompress(DKULONG size, const unsigned char* data, unsigned char method,
                       DKULONG outsize, unsigned char** out) {
    if (method != DKBMC_LZW1 || !out || !data) return DKERR_BADARG;
    Block owned;
    if (!*out) {
        owned = allocateBlock(outsize);
        if (!owned) return DKERR_NOMEMORY;
    }
    std::uint8_t* target = owned ? owned.get() : *out;
    std::size_t written = 0;
    const int result = lzwDecode({data, dataSize(size, data)}, {target, outsize}, written);
    if (result == kOk && owned) *out = giveOut(owned);
    return result;
}

int dkBitmapDecompress(DKULONG width, DKULONG height, const unsigned char* data,
                       unsigned char format, unsigned char compression, DKULONG* size,
                       unsigned char** out) {
    if (compression != DKBMC_RLE1 && compression != DKBMC_LZW1) return DKERR_BADARG;
    if (!size || !out || !data) return DKERR_BADARG;
    // *size carries the compressed length in and the bitmap's byte count out, so it is read here
    // before either path overwrites it.
    const std::span<const std::uint8_t> in(data, dataSize(*size, data));
    if (!*out) {
        Block block;
        std::size_t produced = 0;
        const int result =
            decompressBitmapAlloc(width, height, format, compression, in, block, produced);
        if (result != kOk) return result;
        *out = giveOut(block);
        *size = static_cast<DKULONG>(produced);
        return kOk;
    }
    // A supplied buffer has no stated capacity, so it must hold the full bitmapBytes result for
    // these dimensions.
    const auto bytes = bitmapBytes(width, height, format);
    if (!bytes) return DKERR_BADARG;
    const int result = decompressBitmap(width, height, format, compression, in, {*out, *bytes});
    if (result == kOk) *size = static_cast<DKULONG>(*bytes);
    return result;
}

// Failures after the first argument check are kept in result instead of returned at once, so that
// freeInput is honoured on them too. *buffer must be a library block, because its allocation size
// is passed to the decoder as the buffer's size.
int dkBitmapDecompressRLE1Chunk(DKULONG width, DKULONG height, unsigned char** buffer,
                                unsigned char format, int freeInput, DKROWSOURCEPROC read,
                                void* context, DKULONG* size, unsigned char** out) {
    if (!buffer || !*buffer || !read || !size || !out) return DKERR_BADARG;
    int result = DKERR_BADARG;
    const auto bytes = bitmapBytes(width, height, format);
    if (*size != 0 && bytes && width != 0) {
        Block owned;
        if (!*out) owned = allocateBlock(*bytes);
        std::uint8_t* target = owned ? owned.get() : *out;
        if (!target) {
            result = DKERR_NOMEMORY;
        } else {
            // len tells the callback how many bytes are wanted and comes back as the number
            // delivered.
            const RleRefill refill = [&](std::span<std::uint8_t> into, std::size_t wanted) {
                DKULONG len = static_cast<DKULONG>(wanted);
                read(context, into.data(), &len);
                return static_cast<std::size_t>(len);
            };
            result = rleDecodeChunked({*buffer, blockSize(*buffer)}, *size, refill,
                                      static_cast<std::size_t>(rowBytes(width, format)), height,
                                      {target, *bytes});
            if (result == kOk) {
                if (owned) *out = giveOut(owned);
                *size = static_cast<DKULONG>(*bytes);
            }
        }
    }
    if (freeInput) {
        dkWinMemFree(*buffer);
        *buffer = nullptr;
    }
    return result;
}

int dkBitmapCompressRLE1(DKULONG width, DKULONG height, unsigned char format, unsigned char* bits,
                         DKULONG limit, DKULONG* size, unsigned char** out) {
    if (!size || !out || !bits) return DKERR_BADARG;
    const auto bytes = bitmapBytes(width, height, format);
    if (!bytes) return DKERR_BADARG;
    const std::size_t row_bytes = static_cast<std::size_t>(rowBytes(width, format));
    // 24-bit pixels take three bytes, so the coder gets whole pixels as its unit there and single
    // bytes for the other formats.
    const unsigned unit = format == DKBMF_RGB24 ? 3 : 1;
    const std::span<const std::uint8_t> in(bits, *bytes);
    // *size wins over limit: 0 with a limit of 500 gives 500. With both 0 there is no fixed
    // capacity; a supplied buffer is then taken to hold *bytes, and an allocation starts from that
    // size, or from 2 if larger.
    const std::size_t fixed_capacity = *size != 0 ? *size : limit;
    std::size_t written = 0;
    if (*out) {
        const std::size_t capacity = fixed_capacity != 0 ? fixed_capacity : *bytes;
        const int result = rleCompressInto(in, row_bytes, height, unit, {*out, capacity}, written);
        *size = static_cast<DKULONG>(written);
        return result;
    }
    Block block;
    const std::size_t capacity =
        fixed_capacity != 0 ? fixed_capacity : std::max<std::size_t>(*bytes, 2);
    const int result = rleCompressAlloc(in, row_bytes, height, unit, capacity, fixed_capacity != 0,
                                        block, written);
    *out = result == kOk ? giveOut(block) : nullptr;
    *size = result == kOk ? static_cast<DKULONG>(written) : 0;
    return result;
}

void dkBitmapPack(const unsigned char* src, DKULONG width, DKULONG rows, unsigned short bits,
                  unsigned char* dst) {
    // Null on either side makes the call do nothing; buffer sizes are not checked, so they are the
    // caller's duty.
    if (src && dst) packPixels(src, width, rows, bits, dst);
}

void dkBitmapUnPack(const unsigned char* src, DKULONG width, DKULONG rows, unsigned short bits,
                    unsigned char* dst) {
    if (src && dst) unpackPixels(src, width, rows, bits, dst);
}

void dkBitmapUnPack1to4(const unsigned char* src, DKULONG width, DKULONG rows, unsigned char* dst) {
    if (src && dst) unpack1to4(src, width, rows, dst);
}

int dkBitmapCrop(DKULONG width, DKULONG height, const unsigned char* bits, unsigned char format,
                 DKULONG x, DKULONG y, DKULONG w, DKULONG h, unsigned char** out) {
    if (!bits || !out) return DKERR_BADARG;
    const auto in_bytes = bitmapBytes(width, height, format);
    const auto out_bytes = bitmapBytes(w, h, format);
    if (!in_bytes || !out_bytes) return DKERR_BADARG;
    // The sums are formed in 64 bits, as 32-bit ones could wrap: x = 4294967295 with w = 2 would
    // become 1 and pass.
    if (std::uint64_t{x} + w > width || std::uint64_t{y} + h > height) return DKERR_BADARG;
    Block owned;
    if (!*out) {
        owned = allocateBlock(*out_bytes);
        if (!owned) return DKERR_NOMEMORY;
    }
    std::uint8_t* target = owned ? owned.get() : *out;
    const int result =
        cropBitmap(width, height, {bits, *in_bytes}, format, x, y, w, h, {target, *out_bytes});
    if (result == kOk && owned) *out = giveOut(owned);
    return result;
}

DKULONG dkBitmapQueryByteWidth(DKLONG, DKULONG width, unsigned char format) {
    return static_cast<DKULONG>(rowBytes(width, format));
}

void dkBitmapTranslate(DKLONG dx, DKLONG dy, tagWDKBITMAP* bitmap) {
    if (!bitmap || (dx == 0 && dy == 0)) return;
    // Coordinates wrap as 32-bit values rather than overflow.
    auto move = [](DKLONG& value, DKLONG by) {
        value = static_cast<DKLONG>(static_cast<DKULONG>(value) + static_cast<DKULONG>(by));
    };
    // The corner array is optional; where present, its four points move by the same offsets as x
    // and y, which keeps them in step.
    if (bitmap->corners) {
        for (int i = 0; i < 4; ++i) {
            move(bitmap->corners[i].x, dx);
            move(bitmap->corners[i].y, dy);
        }
    }
    move(bitmap->x, dx);
    move(bitmap->y, dy);
}
