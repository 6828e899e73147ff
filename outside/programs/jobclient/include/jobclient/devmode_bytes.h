#pragma once
// The public bytes of a DEVMODEA as a job file's paper record carries them, from field values,
// written through the spooler stand-in's declaration of the record.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/spooler/types.h"

namespace jobclient {

struct DevModeValues {
    std::string device_name;  // 31 characters at most
    std::uint16_t spec_version = DM_SPECVERSION;
    std::uint32_t fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    std::int16_t orientation = 1;   // 1 portrait, 2 landscape
    std::int16_t paper_size = 9;    // A4
    std::int16_t paper_length = 0;  // 0.1 mm
    std::int16_t paper_width = 0;
    std::int16_t copies = 1;
    std::int16_t default_source = 0;
    std::int16_t colour = 1;  // 1 monochrome, 2 colour
    std::string form_name;    // 31 characters at most
};

std::vector<std::uint8_t> devModeBytes(const DevModeValues& values);

}  // namespace jobclient
