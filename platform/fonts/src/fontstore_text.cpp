// Product characters and ANSI text, the extra glyphs' codes, and the outline service that is
// not loaded.
#include <cstring>

#include "platform/fonts/fontstore.h"

namespace platform::fonts {

namespace {

// A product character holds its set in the high byte and its index in the low byte.
constexpr std::uint8_t kSet0 = 0;
constexpr std::uint8_t kSetAnsi = 12;
constexpr std::uint8_t kSetShiftJis = 36;  // to 38, lead bytes 0x81 to 0x83

// Trail bytes in product order: 0x40 to 0x7E are indexes 0 to 62, 0x80 upwards from 63.
std::uint8_t trailByte(int index) {
    // Index 62 gives 0x7E and 63 gives 0x80: 0x7F is skipped because Shift-JIS has no such trail
    // byte.
    return static_cast<std::uint8_t>(index < 63 ? 0x40 + index : 0x80 + index - 63);
}

}  // namespace

std::uint16_t extraGlyphCode(int n) {
    // The three lead bytes hold 451 codes in all. For n = 450, taking off 188 and 177 leaves 85
    // under lead 0x83, giving 0x8396; from 451 on the result is 0.
    constexpr int kPerLead[3] = {188, 177, 86};
    if (n < 0) return 0;
    for (int lead = 0; lead < 3; ++lead) {
        if (n < kPerLead[lead])
            return static_cast<std::uint16_t>(((0x81 + lead) << 8) | trailByte(n));
        n -= kPerLead[lead];
    }
    return 0;
}

// Converts exactly `count` bytes and writes no terminator. 0x41 becomes 0x0041, while 0xE9,
// outside printable ASCII, becomes 0x0CE9.
int UtlAnsiToSR(std::uint16_t* destination, int count, const char* ansi) {
    if (!destination || !ansi || count <= 0) return 0;
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<std::uint8_t>(ansi[i]);
        destination[i] = byte >= 0x20 && byte <= 0x7E
                             ? static_cast<std::uint16_t>((kSet0 << 8) | byte)
                             : static_cast<std::uint16_t>((kSetAnsi << 8) | byte);
    }
    return count;
}

// Returns one byte's value or a two-byte Shift-JIS code; 0 means there is no ANSI form.
std::uint16_t productCharToAnsi(std::uint16_t character) {
    const std::uint8_t set = character >> 8, index = character & 0xFF;
    if (set == kSet0) return index >= 0x20 && index <= 0x7E ? index : 0;
    if (set == kSetAnsi) return index;
    if (set >= kSetShiftJis && set <= kSetShiftJis + 2) {
        // Set 38 has 86 characters; the others run to the last trail byte.
        if (set == kSetShiftJis + 2 && index >= 86) return 0;
        // The limit is 187, whose trail byte is 0xFC. Set 37, index 0 gives 0x8240.
        if (index > 63 + 0xFC - 0x80) return 0;
        return static_cast<std::uint16_t>(((0x81 + set - kSetShiftJis) << 8) | trailByte(index));
    }
    return 0;
}

int UtlSRToAnsi(char* destination, int size, const std::uint16_t* text) {
    if (!destination || size <= 0) return 0;
    int written = 0;
    for (const std::uint16_t* c = text; c && *c; ++c) {
        const std::uint16_t code = productCharToAnsi(*c);
        // Characters without an ANSI form are dropped, and the text goes on after them.
        if (code == 0) continue;
        const int need = code > 0xFF ? 2 : 1;
        // One byte is kept for the terminator, and a two-byte code is written whole or not at all:
        // with size 4, a second such code would need 4 of the 3 usable bytes.
        if (written + need > size - 1) break;
        if (code > 0xFF) destination[written++] = static_cast<char>(code >> 8);
        destination[written++] = static_cast<char>(code & 0xFF);
    }
    destination[written] = '\0';
    return written;
}

int tztATMProperlyLoaded() { return 0; }
int tztATMFontSelected(HDC) { return 0; }
int tztATMGetOutline(HDC, std::uint16_t, TztOutlineSink*) { return 0; }
int tztATMBBoxBaseXYShowText(HDC, int, int, const char*, int, const std::int32_t*,
                             const std::int32_t*) {
    return 0;
}
// Unlike its neighbours this returns 1, with an empty name.
int tztATMGetPostScriptName(const char*, char* name, int size) {
    if (name && size > 0) name[0] = '\0';
    return 1;
}
int tztATMFontAvailable(const char*, int, int, int, int) { return 0; }
int tztATMGetFontPaths(const char*, int, int, char* metrics, char* outline) {
    if (metrics) metrics[0] = '\0';
    if (outline) outline[0] = '\0';
    return 0;
}

}  // namespace platform::fonts
