#pragma once
// Reads an enhanced metafile with an outside reader: emf2svg-conv turns it into SVG, and xmllint
// checks that the SVG is well-formed XML.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace testing_support {

// The SVG text, or nullopt when either program fails or cannot be run.
std::optional<std::string> emfAsSvg(std::span<const std::uint8_t> emf);

}  // namespace testing_support
