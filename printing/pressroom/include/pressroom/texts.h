#pragma once
// Texts of pressroom's language bundle, by id. Every text lookup of pressroom goes through here.
#include <cstdint>
#include <string>

namespace pressroom {

// Ids of texts that the engine's lists name things with.
inline constexpr std::uint32_t kTextDefaultNamedSetting = 22;
inline constexpr std::uint32_t kTextPrinterOnlySetting = 30409;
inline constexpr std::uint32_t kTextFirstPaperName = 30500;

// The text `id` from the current resource chain; empty when no source has it.
std::string loadText(std::uint32_t id);

}  // namespace pressroom
