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

WORD TpiGetAnsi(WORD character) {
    constexpr int kSet0 = 0;
    constexpr int kSetAnsi = 12;
    constexpr int kSetShiftJis = 36;  // to 38, lead bytes 0x81 to 0x83
    const int set = character >> 8, index = character & 0xFF;
    if (set == kSet0) return index >= 0x20 && index <= 0x7E ? static_cast<WORD>(index) : 0;
    if (set == kSetAnsi) return static_cast<WORD>(index);
    if (set < kSetShiftJis || set > kSetShiftJis + 2) return 0;
    // Set 38 has 86 characters; the others run to the last trail byte. Trail bytes in product
    // order: 0x40 to 0x7E are indexes 0 to 62, 0x80 upwards from 63.
    if ((set == kSetShiftJis + 2 && index >= 86) || index > 63 + 0xFC - 0x80) return 0;
    const int trail = index < 63 ? 0x40 + index : 0x80 + index - 63;
    return static_cast<WORD>(((0x81 + set - kSetShiftJis) << 8) | trail);
}
