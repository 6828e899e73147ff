/*
 * Loads texts by id and replaces their %s, %d and %u places, from left to right, with values that
 * are already strings.
 */
#include "pressroom/texts.h"

#include "platform/resources/resources.h"

namespace pressroom {

std::string loadText(std::uint32_t id) { return platform::loadString(id); }

std::string formatText(std::string text, std::initializer_list<std::string_view> values) {
    auto value = values.begin();
    for (std::size_t at = 0; value != values.end();) {
        at = text.find('%', at);
        // Surplus values are dropped here; surplus places stay in the text.
        if (at == std::string::npos || at + 1 >= text.size()) break;
        const char kind = text[at + 1];
        if (kind != 's' && kind != 'd' && kind != 'u') {
            at += 1;
            continue;
        }
        text.replace(at, 2, *value);
        // Stepping over the inserted value keeps a "%s" inside it from being filled by the next
        // one.
        at += value->size();
        ++value;
    }
    return text;
}

std::string formatText(std::uint32_t id, std::initializer_list<std::string_view> values) {
    return formatText(loadText(id), values);
}

}  // namespace pressroom
