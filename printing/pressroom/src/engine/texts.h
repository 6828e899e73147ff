#pragma once
// Texts of pressroom's language bundle, by id. Every text lookup of pressroom goes through here.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pressroom {

// Ids of texts that the engine's lists name things with.
inline constexpr std::uint32_t kTextDefaultNamedSetting = 22;
inline constexpr std::uint32_t kTextPrinterOnlySetting = 30409;
inline constexpr std::uint32_t kTextFirstPaperName = 30500;

// The text `id` from the module's language bundle, else from the current resource chain (the
// built-in texts); empty when none has it. Safe on any thread.
std::string loadText(std::uint32_t id);
// A bundle text with its placeholders ("%s", "%d", "%u") replaced by `values` in turn. The text
// is never used as a format string: other "%" signs and placeholders beyond the values stay.
std::string formatText(std::string text, std::initializer_list<std::string_view> values);
// The same for the bundle text `id`.
std::string formatText(std::uint32_t id, std::initializer_list<std::string_view> values);

}  // namespace pressroom
