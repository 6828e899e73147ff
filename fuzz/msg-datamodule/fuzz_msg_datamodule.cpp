// Product data modules from any bytes: the input is read once as a whole resource file and once
// as the deciphered record block of a module.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "product_data_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    (void)platform::RawDataFile::parse(input);

    auto file = platform::RawDataFile::parse(
        platform::writeRawDataFile({{"M", 104, CipherModuleBlock(input, "")}}));
    if (!file) return 0;
    VTRQMX::CQMXNLRFileHandler handler;
    handler.SetModule(std::make_unique<platform::RawDataFile>(std::move(*file)));
    (void)handler.Load();
    for (int mode = -1; mode <= 4; ++mode) (void)handler.GetAppModeValue(mode);
    for (const auto& [name, value] : handler.GetValues()) {
        char buffer[8];
        DWORD capacity = sizeof buffer;
        (void)handler.GetValueToBuffer(name.c_str(), buffer, &capacity);
    }
    return 0;
}
