#pragma once
// Reading the template sections of a bundle from their JSON values.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/resources/resources.h"

namespace platform {

// Whether `key` names a section read by readSection.
bool isTemplateSection(const std::string& key);
// Reads one section ("dialogs", "menus", "accelerators", "icons" or "bitmaps") into `data`;
// the fault, naming the entry, or empty.
std::string readSection(const std::string& key, const nlohmann::json& value, BundleData& data);

// parseBundle, or with `texts_only` the strings alone: everything but the template sections is
// still checked, while the template sections are skipped by their brackets and `has_templates`
// (when not null) tells whether there were any to read later.
Expected<BundleData, BundleError> readBundle(std::string_view text, std::string_view name,
                                             bool texts_only, bool* has_templates);

// Ids of bundle entries: decimal text from 0 to 65535.
bool parseId(std::string_view key, std::uint32_t& id);
inline constexpr std::uint32_t kMaxResourceId = 65535;

}  // namespace platform
