#pragma once
// Filling in the placeholders of a language bundle's text.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/resources/export.h"

namespace platform {

// A bundle text with its placeholders ("%s", "%d", "%u") replaced by `values` in turn. The text
// is never used as a format string: other "%" signs and placeholders beyond the values stay.
PLATFORM_RESOURCES_EXPORT std::string formatText(std::string text,
                                                 std::initializer_list<std::string_view> values);

}  // namespace platform
