#pragma once
// The twelve sections of an entry: the setting that shows or hides each and picks its colour,
// the elements removed when it is hidden, and the elements drawn in its colour.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace lexitool::dictionary {

struct Section {
    std::string_view valueName;   // registry value of its setting
    std::uint32_t stringId;       // its name in the Display Options dialog
    std::string_view hideTags;    // space-separated
    std::string_view colourTags;  // space-separated
};

inline constexpr std::array<Section, 12> kSections = {{
    {"HWD", 20, "", "hw"},
    {"PHN", 21, "ph", "pr"},
    {"POS", 22, "ps", "ps"},
    {"GRM", 23, "gg infg", "gg"},
    {"SBJ", 29, "sj", "sj"},
    {"DEF", 24, "com df reg xg", ""},
    {"DRV", 25, "drv", "drv"},
    {"ETM", 26, "etym", "etym"},
    {"USE", 27, "fg ge phr pv un", "un"},
    {"FRM", 28, "wfblk", "wfblk"},
    {"EXL", 30, "ex", "ex"},
    {"TEC", 31, "tec", "tec"},
}};

// A section setting: bits 0-15 the palette index (above 15 counts as 15), bits 16-31 non-zero
// when the section is shown.
inline constexpr std::uint32_t kSectionDefault = 0x10000;
using SectionSettings = std::array<std::uint32_t, 12>;

inline constexpr std::array<COLORREF, 16> kPalette = {
    0x000000, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x808080, 0x008000, 0x00FF00, 0x000080,
    0x800000, 0x008080, 0x800080, 0x0000FF, 0xC0C0C0, 0x808000, 0x00FFFF, 0xFFFFFF};

// The palette colour as shown on the window background: itself on white, inverted on black.
COLORREF adaptedColour(std::uint32_t setting);

}  // namespace lexitool::dictionary
