/*
 * Folds names to upper case so that they can be compared without regard to case, splits key paths
 * and finds root keys by name. foldName() takes a name through decode(), upper() and encode(), one
 * character at a time, and rootKeyByName() matches on its result. splitKeyPath() does no folding:
 * its components keep the caller's spelling.
 */
#include "names.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"

namespace platform::registry {
namespace {

char32_t upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0x80) return c;
    // In these Latin-1, Greek and Cyrillic ranges the capital lies 32 lower: 0xE9 gives 0xC9. 0xF7
    // is the division sign, and 0x3C2, the final sigma, has no capital at 0x3A2.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    // Latin Extended-A: upper and lower case alternate, the lower one odd in the first and
    // last runs and even in the middle ones.
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1)) return c - 1;
    // Here the even code is the lower case: 0x17A gives 0x179. 0x138, 0x149 and 0x17F lie outside
    // the runs and stay unchanged.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !(c & 1)) return c - 1;
    return c;
}

// Decodes one well-formed UTF-8 sequence at `s`; 0 when there is none.
std::size_t decode(std::string_view s, char32_t& out) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    char32_t c = 0;
    // An ASCII lead matches no branch, so it returns 0 just as a malformed one does; foldName()
    // handles both as single bytes. `s` must not be empty.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07;
    } else
        return 0;
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(i) & 0x3F);
    }
    const char32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    // Refuses overlong forms, surrogates and values past Unicode's end: E0 81 81 yields 0x41,
    // below the 0x800 that three bytes require.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return n;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string foldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        char32_t c = 0;
        const std::size_t n = decode(name.substr(i), c);
        if (n == 0) {
            // A malformed byte is copied as it is and decoding resumes at the next one, so names
            // differing only in such bytes stay distinct.
            const char byte = name[i++];
            out += (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : byte;
            continue;
        }
        // The mappings in upper() keep the encoded length, so the folded name is as long as the
        // input.
        encode(upper(c), out);
        i += n;
    }
    return out;
}

DWORD splitKeyPath(const char* path, std::vector<std::string_view>& components) {
    components.clear();
    if (path == nullptr || *path == '\0') return ERROR_SUCCESS;
    std::string_view rest(path);
    // Only one backslash is dropped: "A\\" with two at the end still leaves an empty component and
    // fails, as does a lone backslash.
    if (rest.back() == '\\') rest.remove_suffix(1);
    while (true) {
        const auto cut = rest.find('\\');
        const std::string_view part = rest.substr(0, cut);
        if (part.empty()) return ERROR_BADKEY;
        if (utf8ToUtf16(part).size() > kRegistryMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
        // The views point into `path`, which must outlive them. After an error, the components
        // before the bad one remain in the vector.
        components.push_back(part);
        if (cut == std::string_view::npos) return ERROR_SUCCESS;
        rest.remove_prefix(cut + 1);
    }
}

HKEY rootKeyByName(std::string_view name, const char** full_name) {
    struct Root {
        const char* name;
        const char* short_name;
        HKEY key;
    };
    static const Root kRoots[] = {{"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
                                  {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
                                  {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
                                  {"HKEY_USERS", "HKU", HKEY_USERS},
                                  {"HKEY_PERFORMANCE_DATA", nullptr, HKEY_PERFORMANCE_DATA},
                                  {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
                                  {"HKEY_DYN_DATA", nullptr, HKEY_DYN_DATA}};
    const std::string folded = foldName(name);
    for (const Root& root : kRoots) {
        // The null test must come first, as comparing a string with a null pointer is undefined.
        // Only the input is folded, so the table must stay in upper case.
        if (folded != root.name && (root.short_name == nullptr || folded != root.short_name))
            continue;
        // A short name also yields the long one: "hkcu" gives "HKEY_CURRENT_USER". Without a match
        // *full_name is left untouched.
        if (full_name) *full_name = root.name;
        return root.key;
    }
    return nullptr;
}

}  // namespace platform::registry
