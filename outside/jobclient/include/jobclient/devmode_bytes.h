#pragma once
// The public 156 bytes of a DEVMODEA as a job file's paper record carries them, from field
// values. The printer stand-in declares the record itself; this encoder only writes its bytes
// at their fixed offsets, so the two stay one layout.
#include <cstdint>
#include <string>
#include <vector>

namespace jobclient {

inline constexpr std::size_t kDevModeSize = 156;

// dmFields bits of the values set below.
inline constexpr std::uint32_t DM_ORIENTATION = 0x00000001;
inline constexpr std::uint32_t DM_PAPERSIZE = 0x00000002;
inline constexpr std::uint32_t DM_PAPERLENGTH = 0x00000004;
inline constexpr std::uint32_t DM_PAPERWIDTH = 0x00000008;
inline constexpr std::uint32_t DM_COPIES = 0x00000100;
inline constexpr std::uint32_t DM_DEFAULTSOURCE = 0x00000200;
inline constexpr std::uint32_t DM_COLOR = 0x00000800;

struct DevModeValues {
    std::string device_name;  // 31 characters at most
    std::uint16_t spec_version = 0x0401;
    std::uint32_t fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    std::int16_t orientation = 1;   // 1 portrait, 2 landscape
    std::int16_t paper_size = 9;    // A4
    std::int16_t paper_length = 0;  // 0.1 mm
    std::int16_t paper_width = 0;
    std::int16_t copies = 1;
    std::int16_t default_source = 0;
    std::int16_t color = 1;  // 1 monochrome, 2 colour
    std::string form_name;   // 31 characters at most
};

std::vector<std::uint8_t> devModeBytes(const DevModeValues& values);

}  // namespace jobclient
