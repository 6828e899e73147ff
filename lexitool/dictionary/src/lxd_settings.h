#pragma once
// The pane's per-user settings under HKEY_CURRENT_USER: automatic look-up, dialect, look-up style,
// operator hint, text size and the twelve sections, each a 4-byte REG_BINARY value of the "LXD"
// key below the product's root key.
#include <cstdint>

#include "sections.h"

namespace lexitool::dictionary {

// Language then country, each two ASCII letters with the first in the low byte.
struct Dialect {
    std::uint16_t language;
    std::uint16_t country;
    friend bool operator==(const Dialect&, const Dialect&) = default;
};

inline constexpr std::uint32_t kSettingsKeyPathLength = 260;

struct LXDSettings {
    std::uint32_t autoLook = 1;
    Dialect dialect;
    std::uint32_t alfaLook = 0;
    std::uint32_t inputHint = 1;
    std::int32_t fontSize = 0;
    SectionSettings sections;
    char keyPath[kSettingsKeyPathLength] = {};
    // Set by a load: settings never loaded are never written back.
    bool loaded = false;

    LXDSettings();
};

Dialect dialectUS();
Dialect dialectUK();
// "OZ" counts as "UK", "CE" as "US"; other countries stay.
std::uint16_t MapCountry(std::uint16_t country);
// EN-US or EN-UK after the country mapping; any other pair gives `current`.
Dialect SupportedDialect(Dialect requested, Dialect current);

// Defaults, then the dialect from "DefaultTextDialect" or "Dialect", then every stored value.
void LoadSettings(LXDSettings& settings);
// Writes every value; failures are ignored. Does nothing before a load.
void SaveSettings(const LXDSettings& settings);

}  // namespace lexitool::dictionary
