/*
 * Decodes XML character references in text and cuts the content of a named element out of a reply
 * by string search. The two functions are independent: ExtractElement returns raw text, so a
 * caller that wants plain characters passes the result through XmlUnescape afterwards.
 */
#include "user_info.h"

#include "platform/base/gcc_warnings.h"
namespace webaccount {
namespace {

struct Entity {
    std::u16string_view name;
    char16_t character;
};
constexpr Entity kEntities[] = {
    {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&apos;", u'\''}, {u"&quot;", u'"'},
};

// The length of a "&#digits;" reference at the start of `text` and its code point, or 0.
std::size_t decimalReference(std::u16string_view text, char32_t& code) {
    // The shortest reference has four characters, such as &#9;.
    if (text.size() < 4 || text[0] != u'&' || text[1] != u'#') return 0;
    std::size_t at = 2;
    std::uint32_t value = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        value = value * 10 + static_cast<std::uint32_t>(text[at] - u'0');
        // Tested at each digit so that value cannot overflow: it is at most 1114111 before the
        // next step, which gives no more than 11141119.
        if (value > 0x10FFFF) return 0;
        ++at;
    }
    if (at == 2 || at >= text.size() || text[at] != u';') return 0;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code = value;
    return at + 1;
}

}  // namespace

std::u16string XmlUnescape(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != u'&') {
            out += text[at++];
            continue;
        }
        const auto rest = text.substr(at);
        bool replaced = false;
        // The scan resumes behind a replaced entity, so output is not decoded twice: &amp;lt;
        // gives &lt; and not a less-than sign.
        for (const auto& entity : kEntities) {
            if (rest.substr(0, entity.name.size()) == entity.name) {
                out += entity.character;
                at += entity.name.size();
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        char32_t code = 0;
        if (const std::size_t length = decimalReference(rest, code)) {
            if (code < 0x10000) {
                out += static_cast<char16_t>(code);
            } else {
                // Code points past the 16-bit range become a surrogate pair: 0x1F600 leaves
                // 0xF600, which gives 0xD83D and 0xDE00.
                code -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (code >> 10));
                out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            }
            at += length;
            continue;
        }
        out += text[at++];
    }
    return out;
}

std::u16string ExtractElement(std::u16string_view text, std::u16string_view name) {
    // GCC 12 sees an overlap in these string copies that cannot happen (its bug 105329).
    PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
    const std::u16string start = u"<" + std::u16string(name) + u">";
    const std::u16string end = u"</" + std::u16string(name) + u">";
    PLATFORM_GCC_IGNORE_END
    const auto open = text.find(start);
    // The opening tag must match exactly, so one with attributes is not found.
    if (open == std::u16string_view::npos) return {};
    const auto first = open + start.size();
    const auto close = text.find(end, first);
    if (close == std::u16string_view::npos) return {};
    return std::u16string(text.substr(first, close - first));
}

}  // namespace webaccount
