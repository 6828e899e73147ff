#include "jobclient/devmode_bytes.h"

#include <algorithm>
#include <cstring>

namespace jobclient {
namespace {

// Keeps the zero byte that ends the field.
template <std::size_t N>
void copyName(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

std::vector<std::uint8_t> devModeBytes(const DevModeValues& values) {
    DEVMODEA dm{};
    copyName(dm.dmDeviceName, values.device_name);
    dm.dmSpecVersion = values.spec_version;
    dm.dmSize = sizeof(DEVMODEA);
    dm.dmFields = values.fields;
    dm.dmOrientation = values.orientation;
    dm.dmPaperSize = values.paper_size;
    dm.dmPaperLength = values.paper_length;
    dm.dmPaperWidth = values.paper_width;
    dm.dmScale = 100;
    dm.dmCopies = values.copies;
    dm.dmDefaultSource = values.default_source;
    dm.dmColor = values.colour;
    copyName(dm.dmFormName, values.form_name);
    // The record's natural layout is its byte layout (its offsets are asserted beside it), and
    // this machine is little-endian like the format.
    std::vector<std::uint8_t> out(sizeof dm);
    std::memcpy(out.data(), &dm, sizeof dm);
    return out;
}

}  // namespace jobclient
