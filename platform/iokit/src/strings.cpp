#include "platform/iokit/strings.h"

#include <charconv>
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/resources/resources.h"

char16_t* WresLoadString(HMODULE module, UINT id) {
    std::string text;
    if (module != nullptr) {
        if (!platform::findString(module, id, text)) return nullptr;
    } else {
        text = platform::loadString(id);
        if (text.empty()) return nullptr;
    }
    const std::u16string wide = platform::utf8ToUtf16(text);
    auto* copy = new char16_t[wide.size() + 1];
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return copy;
}

void WresFreeString(char16_t* text) { delete[] text; }

int wSD2a(LONG value, char* buffer) {
    const auto written = std::to_chars(buffer, buffer + kWioNumberBuffer - 1, value);
    *written.ptr = '\0';
    return static_cast<int>(written.ptr - buffer);
}
