#include "engine/texts.h"

#include <utility>

#include "platform/resources/format_text.h"
#include "platform/resources/resources.h"

namespace pressroom {

std::string loadText(std::uint32_t id) { return platform::loadString(id); }

std::string formatText(std::string text, std::initializer_list<std::string_view> values) {
    return platform::formatText(std::move(text), values);
}

std::string formatText(std::uint32_t id, std::initializer_list<std::string_view> values) {
    return formatText(loadText(id), values);
}

}  // namespace pressroom
