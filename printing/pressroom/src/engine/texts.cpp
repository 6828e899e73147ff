#include "engine/texts.h"

#include <utility>

#include "engine/module_state.h"
#include "platform/resources/format_text.h"
#include "platform/resources/resources.h"

namespace pressroom {

std::string loadText(std::uint32_t id) {
    // The module's own bundle first: the process's current source may be another module's (the
    // job server's, on its main thread) while a worker of this module names forms or printers.
    std::string text;
    if (const HMODULE own = pressRoomTexts(); own != nullptr && platform::findString(own, id, text))
        return text;
    return platform::loadString(id);
}

std::string formatText(std::string text, std::initializer_list<std::string_view> values) {
    return platform::formatText(std::move(text), values);
}

std::string formatText(std::uint32_t id, std::initializer_list<std::string_view> values) {
    return formatText(loadText(id), values);
}

}  // namespace pressroom
