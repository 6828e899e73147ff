// Product characters and ANSI text, and the extra glyphs' codes.
#include <cstring>

#include "platform/fontstore/fontstore.h"
#include "platform/iokit/strings.h"

namespace platform::fonts {

namespace {

// Converts between ANSI bytes and 16-bit words that hold a set number in the high byte and a
// character in the low byte. UtlAnsiToSR builds the words from byte ranges alone, while
// UtlSRToAnsi and extraGlyphCode get their codes from TpiGetAnsi.
constexpr std::uint8_t kSet0 = 0;
constexpr std::uint8_t kSetAnsi = 12;
constexpr std::uint8_t kSetShiftJis = 36;  // to 38, lead bytes 0x81 to 0x83

}  // namespace

// Numbers the three sets' characters in one run, 0 to 450, and answers 0 outside it. For n = 200,
// taking off 188 leaves 12 in set 37, so word 0x250C is looked up.
std::uint16_t extraGlyphCode(int n) {
    constexpr int kPerLead[3] = {188, 177, 86};
    if (n < 0) return 0;
    for (int lead = 0; lead < 3; ++lead) {
        if (n < kPerLead[lead])
            return TpiGetAnsi(static_cast<WORD>(((kSetShiftJis + lead) << 8) | n));
        n -= kPerLead[lead];
    }
    return 0;
}

// Converts exactly count bytes and adds no terminator, which UtlSRToAnsi needs. A zero byte
// becomes 0x0C00, so it does not end the text.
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

int UtlSRToAnsi(char* destination, int size, const std::uint16_t* text) {
    if (!destination || size <= 0) return 0;
    int written = 0;
    for (const std::uint16_t* c = text; c && *c; ++c) {
        const std::uint16_t code = TpiGetAnsi(*c);
        if (code == 0) continue;
        const int need = code > 0xFF ? 2 : 1;
        // Keeps a byte for the terminator and never splits a two-byte character.
        if (written + need > size - 1) break;
        if (code > 0xFF) destination[written++] = static_cast<char>(code >> 8);
        destination[written++] = static_cast<char>(code & 0xFF);
    }
    destination[written] = '\0';
    return written;
}

}  // namespace platform::fonts
