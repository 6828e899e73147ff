// Services 32 (character mapping) and 41 (text state).
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "cvthost/host.h"
#include "cvthost/text_state.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/base/unique_handle.h"

namespace cvthost {
namespace {

// iconv_open reports failure as -1 and not as null, so that is the value an empty handle has to
// hold.
struct IconvTraits {
    static iconv_t empty() { return reinterpret_cast<iconv_t>(-1); }
    static void close(iconv_t cd) { iconv_close(cd); }
};
using UniqueIconv = platform::UniqueHandle<IconvTraits>;

// Windows font character sets and the code pages their text is written in.
const char* codePageOf(std::uint16_t char_set) {
    switch (char_set) {
        case 128:
            return "CP932";
        case 129:
            return "CP949";
        case 134:
            return "GBK";
        case 136:
            return "BIG5";
        case 161:
            return "CP1253";
        case 162:
            return "CP1254";
        case 163:
            return "CP1258";
        case 177:
            return "CP1255";
        case 178:
            return "CP1256";
        case 186:
            return "CP1257";
        case 204:
            return "CP1251";
        case 222:
            return "CP874";
        case 238:
            return "CP1250";
        default:
            return nullptr;
    }
}

bool convertWithIconv(const char* code_page, std::uint16_t code, std::uint16_t* out) {
    // The target encoding comes first. Naming the byte order keeps a byte order mark out of the
    // result, which would upset the two-byte test below.
    UniqueIconv cd(iconv_open("UTF-16LE", code_page));
    if (!cd) return false;
    char in[2];
    std::size_t in_left = 0;
    // Double-byte text stores its lead byte first: 0x82A0 goes in as 82 A0, while 0x41 goes in as
    // one byte.
    if (code > 0xFF) in[in_left++] = static_cast<char>(code >> 8);
    in[in_left++] = static_cast<char>(code);
    char result[8];
    char* in_ptr = in;
    char* out_ptr = result;
    std::size_t out_left = sizeof result;
    // Fails for invalid bytes and also for a lead byte without its partner.
    if (iconv(cd.get(), &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1))
        return false;
    if (sizeof result - out_left != 2) return false;  // outside the basic plane: not representable
    *out = static_cast<std::uint16_t>(static_cast<std::uint8_t>(result[0]) |
                                      static_cast<std::uint8_t>(result[1]) << 8);
    return true;
}

}  // namespace

// The host's character code is the UTF-16 code unit. Symbol fonts keep their codes in the
// private-use block where symbol faces put their glyphs; unknown or unmappable characters
// become the replacement character.
WcvtCode mapCharacter(std::uint16_t char_set, std::uint16_t code, std::uint16_t* out) {
    if (out == nullptr) return kHostBadArgument;
    if (char_set == 2) {
        *out = static_cast<std::uint16_t>(0xF000 | (code & 0xFF));
        return kWcvtOk;
    }
    // A failed conversion still returns kWcvtOk, with 0xFFFD as the character. Sets without a code
    // page take single-byte codes only, so a code above 0xFF becomes 0xFFFD as well.
    if (const char* code_page = codePageOf(char_set)) {
        if (!convertWithIconv(code_page, code, out)) *out = 0xFFFD;
        return kWcvtOk;
    }
    *out = code > 0xFF ? 0xFFFD : platform::cp1252ToUnicode(static_cast<unsigned char>(code));
    return kWcvtOk;
}

// Looks for words inside the lower-cased name, and the order of the tests decides when several
// match: a name with both "sans" and "mono" is Modern. A name without a known word, or an empty
// one, is Roman.
FaceClass faceClassOf(const std::string& face_name) {
    std::string name;
    // tolower is undefined for negative values, hence the cast for bytes above 0x7F.
    for (char c : face_name) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&](std::string_view word) { return name.find(word) != std::string::npos; };
    if (has("symbol") || has("wingding") || has("webding")) return FaceClass::Symbol;
    if (has("courier") || has("mono") || has("consol") || has("fixed")) return FaceClass::Modern;
    if (has("arial") || has("helvetica") || has("sans") || has("verdana") || has("tahoma") ||
        has("swiss"))
        return FaceClass::Swiss;
    return FaceClass::Roman;
}

// Derives the completed part of the block from the face name and height the caller put in it. The
// block must span kWcvtTextStateSize bytes; only null is tested.
WcvtCode completeTextState(std::uint8_t* block) {
    if (block == nullptr) return kHostBadArgument;
    using namespace text_state;
    const auto* name_begin = reinterpret_cast<const char*>(block + kFaceName);
    // The bound keeps a name without a terminator from running into the fields behind it.
    const std::string face(name_begin, strnlen(name_begin, kFaceNameSize - 1));
    const std::span<std::uint8_t> state(block, kWcvtTextStateSize);
    const std::uint32_t height = platform::u32At(state, kHeight);
    const std::span<std::uint8_t> out = state.subspan(kCompleted, kCompletedSize);
    // Clears the part first, so bytes that the three writes below do not cover are zero.
    std::memset(out.data(), 0, kCompletedSize);
    platform::putU16(out, 0, static_cast<std::uint16_t>(faceClassOf(face)));
    platform::putU32(out, 2, height);
    // Limited before narrowing: a height of 40000 doubles to 80000 and is stored as 65535, not as
    // the wrapped 14464.
    platform::putU16(out, 6,
                     static_cast<std::uint16_t>(
                         std::min<std::uint32_t>(height * 2, 0xFFFF)));  // 1/3600 in → 1/100 pt
    return kWcvtOk;
}

}  // namespace cvthost
