// A named setting's stored value, as a user may have edited it in the registry.
//
// Input: the value's bytes. A value that reads must write back as exactly the bytes it read
// (strings cannot hold a zero byte, so nothing is lost), and read again the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "settings/persistent_print_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    pressroom::CPersistentPrintSettings settings("HKEY_CURRENT_USER\\Software\\Fuzz", "Value",
                                                 nullptr, "", 0, 0, 0);
    if (!settings.FromStoredValue(input)) return 0;
    const std::vector<std::uint8_t> written = settings.ToStoredValue();
    if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0)
        std::abort();
    pressroom::CPersistentPrintSettings again("HKEY_CURRENT_USER\\Software\\Fuzz", "Value", nullptr,
                                              "", 0, 0, 0);
    if (!again.FromStoredValue(written) || again.ToStoredValue() != written) std::abort();
    return 0;
}
