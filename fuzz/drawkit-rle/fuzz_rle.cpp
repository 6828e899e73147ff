// RLE1 decoders (whole and chunked) on arbitrary streams, and encoder round trips.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/result.h"
#include "imaging/rle.h"

using namespace drawkit::imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Header: row bytes (1..256), rows (1..64), piece capacity of the chunked decoder (1..64).
    const std::size_t w = data[0] + std::size_t{1};
    const std::size_t rows = data[1] % 64 + 1;
    const std::size_t capacity = data[2] % 64 + 1;
    const unsigned unit = data[3] % 2 == 0 ? 1 : 3;
    const std::span<const std::uint8_t> stream(data + 4, size - 4);

    std::vector<std::uint8_t> whole(w * rows);
    const int whole_result = rleDecode(stream, w, rows, whole);

    if (!stream.empty()) {
        std::vector<std::uint8_t> buffer(capacity);
        std::size_t fed = std::min(capacity, stream.size());
        std::memcpy(buffer.data(), stream.data(), fed);
        const RleRefill refill = [&](std::span<std::uint8_t> into, std::size_t wanted) {
            if (wanted > into.size()) std::abort();
            const std::size_t n = std::min(wanted, stream.size() - fed);
            std::memcpy(into.data(), stream.data() + fed, n);
            fed += n;
            return n;
        };
        std::vector<std::uint8_t> chunked(w * rows);
        const int chunked_result =
            rleDecodeChunked(buffer, stream.size(), refill, w, rows, chunked);
        // Both decoders follow the same rules; the chunked one only limits the unit size.
        if (whole_result == kOk && chunked_result == kOk && chunked != whole) std::abort();
    }

    // The stream bytes as a bitmap must survive a round trip.
    const std::size_t row_bytes = unit * (w / unit == 0 ? 1 : w / unit);
    const std::size_t bitmap_rows = stream.size() / row_bytes;
    if (bitmap_rows > 0) {
        const std::span<const std::uint8_t> bits = stream.first(row_bytes * bitmap_rows);
        Block code;
        std::size_t code_size = 0;
        if (rleCompressAlloc(bits, row_bytes, bitmap_rows, unit, bits.size() + 2, false, code,
                             code_size) != kOk) {
            std::abort();
        }
        std::vector<std::uint8_t> back(bits.size());
        if (rleDecode({code.get(), code_size}, row_bytes, bitmap_rows, back) != kOk ||
            !std::equal(back.begin(), back.end(), bits.begin())) {
            std::abort();
        }
    }
    return 0;
}
