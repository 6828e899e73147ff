// LZW1 decoder on arbitrary streams, and encoder round trips of arbitrary data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/lzw.h"
#include "imaging/result.h"

using namespace drawkit::imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First two bytes: the expected output size; the rest is the stream.
    const std::size_t out_size = data[0] | (data[1] << 8);
    std::vector<std::uint8_t> out(out_size);
    std::size_t written = 0;
    (void)lzwDecode({data + 2, size - 2}, out, written);
    if (written > out.size()) std::abort();

    // The same bytes as input to the encoder must come back unchanged.
    Block code;
    std::size_t code_size = 0;
    if (lzwCompressAlloc({data, size}, size, 0, code, code_size) != kOk) std::abort();
    std::vector<std::uint8_t> back(size);
    if (lzwDecode({code.get(), code_size}, back, written) != kOk || written != size ||
        std::memcmp(back.data(), data, size) != 0) {
        std::abort();
    }
    return 0;
}
