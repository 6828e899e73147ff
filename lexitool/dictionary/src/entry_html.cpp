/*
 * Turns a dictionary entry in the engine's markup into an HTML fragment by rewriting one string in
 * several passes. TransformEntry keeps the known elements, drops hidden sections, resolves links
 * and sense numbers, styles one element name after another, and lets `finish` escape what is left.
 * Until then, generated tags carry the private brackets kMadeOpen and kMadeClose, so later passes
 * do not take them for entry markup. The order matters, because each pass looks for tags that a
 * later one consumes.
 */
#include "entry_html.h"

#include <array>
#include <cstdio>
#include <new>
#include <vector>

#include "element_search.h"
#include "platform/base/gcc_warnings.h"
#include "platform/window/system_metrics.h"

namespace lexitool::dictionary {

namespace {

// The names serve as the list of elements to keep and also set the order of styling. Style words
// become tags around the content, and prefix and suffix stand inside those tags. An element not
// listed here survives only inside a listed one, and its tags then show as text.
constexpr std::array<ElementStyle, 71> kElements = {{
    {u"b", "B", u"", u""},
    {u"br", "", u"<BR>", u""},
    {u"com", "SS", u"", u""},
    {u"d", "SS", u"", u""},
    {u"df", "SS", u"", u""},
    {u"dn", "SS SMALL", u"", u""},
    {u"drv", "SS", u"<BR><SMALL>-DERIVATIVES </SMALL>", u""},
    {u"et", "SS", u"[", u"]"},
    {u"etym", "SS", u"<BR><SMALL>-ORIGIN </SMALL>", u""},
    {u"ex", "SS I", u"", u""},
    {u"f", "SS B", u"", u""},
    {u"ff", "SS I", u"", u""},
    {u"fg", "SS", u"(", u")"},
    {u"fr", "", u"", u""},
    {u"ge", "SS L CND", u"", u""},
    {u"gg", "SS", u"[", u"]"},
    {u"hg", "", u"", u""},
    {u"hm", "SS SUP SMALL", u"", u""},
    {u"htr", "SS", u"'", u"'"},
    {u"hw", "SS B", u"", u""},
    {u"i", "SS I", u"", u""},
    {u"in", "SS SUB SMALL", u"", u""},
    {u"inf", "SS B", u"", u""},
    {u"infg", "SS", u"(", u")"},
    {u"l", "SS B", u"", u""},
    {u"la", "SS", u"", u""},
    {u"ll", "SS B", u"", u""},
    {u"ms", "", u"-&gt;", u""},
    {u"n", "SS I", u"", u""},
    {u"nu", "SS SMALL", u"", u""},
    {u"ph", "", u"", u""},
    {u"phr", "SS", u"<BR><SMALL>-PHRASES </SMALL>", u""},
    {u"pr", "", u"/", u"/"},
    {u"ps", "SS CND B", u"&gt;", u""},
    {u"ps2", "SS CND L", u"", u""},
    {u"pv", "SS", u"<BR><SMALL>-PHRASAL VERBS </SMALL>", u""},
    {u"q", "SS", u"'", u"'"},
    {u"r", "SS CND L", u"", u""},
    {u"reg", "SS CND L", u"", u""},
    {u"sel", "SEL", u"", u""},
    {u"s1", "", u"", u""},
    {u"s2", "SS B", u"", u""},
    {u"sc", "SS SMALL CAP", u"", u""},
    {u"se", "", u"", u""},
    {u"sj", "SS CND L", u"", u""},
    {u"stg", "", u"", u""},
    {u"su", "SUP SMALL SS", u"", u""},
    {u"sub", "", u"", u""},
    {u"sy", "SS CND L", u"", u""},
    {u"tec", "SS", u"[", u"]"},
    {u"tr", "SS", u"'", u"'"},
    {u"tx", "SS", u"", u""},
    {u"txb", "SS I", u"", u""},
    {u"txf", "SS", u"", u""},
    {u"txg", "SS I", u"", u""},
    {u"un", "SS SMALL", u"<BR>-USAGE ", u""},
    {u"v", "SS B", u"", u""},
    {u"vg", "SS", u"(", u")"},
    {u"vi", "SS I", u"", u""},
    {u"wfblk", "", u"", u""},
    {u"wfdf", "SS", u"", u""},
    {u"wfet", "SS", u"", u""},
    {u"wfhw", "SS", u"<BR>", u""},
    {u"wftab", "", u"", u""},
    {u"wftxt", "SS", u"", u""},
    {u"x", "SS SMALL CAP B", u"", u""},
    {u"xg", "SS", u"", u""},
    {u"xl", "SS CND B I", u"", u""},
    {u"xps", "SS", u"", u""},
    {u"xr", "", u"", u""},
    {u"xs", "SS", u"", u""},
}};

struct StyleRule {
    std::string_view word;
    std::string_view css;
};
constexpr StyleRule kStyleRules[] = {{"SEL", "Background-color:#000000;Color:#FFFFFF;"},
                                     {"SS", "Font-family:sans-serif;"},
                                     {"CND", "Font-weight:lighter;"},
                                     {"CAP", "Text-transform:uppercase;"},
                                     {"L", "Font-weight:lighter;"}};

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        // A space at the very front means a leading or doubled space and yields no word. The views
        // returned point into `text`, which must outlive them.
        if (space != 0) {
            out.push_back(text.substr(0, space));
        }
        if (space == std::string_view::npos) {
            break;
        }
        text.remove_prefix(space + 1);
    }
    return out;
}

// Copies byte by byte, which is right for ASCII only.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A tag of the transform's own: its brackets stay apart from the entry's until the end.
std::u16string made(std::u16string_view inside) {
    return kMadeOpen + std::u16string(inside) + kMadeClose;
}

// HTML written in the tables ("<BR>", "&gt;") as the transform's own.
std::u16string madeHtml(std::u16string_view html) {
    std::u16string out(html);
    for (char16_t& c : out) {
        // Only brackets are exchanged. A reference such as "&gt;" stays as it is, and `finish`
        // later recognises and keeps it.
        c = c == u'<' ? kMadeOpen : c == u'>' ? kMadeClose : c;
    }
    return out;
}

// The first section whose colour tags hold the element's name as a word.
std::optional<COLORREF> elementColour(std::u16string_view name, const SectionSettings& sections) {
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        for (const std::string_view tag : words(kSections[i].colourTags)) {
            // Whole words are compared, so "s" would not match a tag listed as "s2". When several
            // sections list the name, the earliest one decides.
            if (widen(tag) == name) {
                return adaptedColour(sections[i]);
            }
        }
    }
    return std::nullopt;
}

void hideSections(std::u16string& text, const SectionSettings& sections) {
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        // The upper 16 bits of a setting say whether the section is shown, with zero meaning
        // hidden; the lower 16 bits are its colour index.
        if ((sections[i] >> 16) != 0) {
            continue;
        }
        std::vector<std::u16string> names;
        for (const std::string_view tag : words(kSections[i].hideTags)) {
            names.push_back(widen(tag));
        }
        // Built only after `names` is complete: growing that vector would move the strings and
        // leave the views dangling.
        std::vector<std::u16string_view> views(names.begin(), names.end());
        RemoveElements(text, views);
    }
}

bool isEntryNumber(std::u16string_view value) {
    // At most nine digits are accepted, so the number fits a signed 32-bit integer.
    if (value.empty() || value.size() > 9) {
        return false;
    }
    for (const char16_t c : value) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// Every "<open value>content</close>" (the value runs to the first ">") replaced by what
// `replace` makes of value and content.
template <typename Replace>
void replaceAttributed(std::u16string& text, std::u16string_view open, std::u16string_view close,
                       Replace&& replace) {
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(open, from);
        const std::size_t valueEnd = start == std::u16string::npos ? start : text.find(u'>', start);
        // A missing piece passes npos along the chain and ends the loop. If no closing tag follows
        // this opening, none follows a later one either.
        const std::size_t closing =
            valueEnd == std::u16string::npos ? valueEnd : text.find(close, valueEnd);
        if (closing == std::u16string::npos) {
            return;
        }
        // For "<x targ=12>go</x>" the opening has 8 characters and the ">" is at 10, so the value
        // is "12" and the content "go".
        const std::u16string value =
            text.substr(start + open.size(), valueEnd - start - open.size());
        const std::u16string content = text.substr(valueEnd + 1, closing - valueEnd - 1);
        const std::u16string replacement = replace(value, content);
        text.replace(start, closing + close.size() - start, replacement);
        // The search resumes behind the replacement, so what `replace` returned is not examined
        // again.
        from = start + replacement.size();
    }
}

// "<x targ=N>text</x>" as a link to entry N; a value that is not an entry number links nowhere
// and leaves a plain "x" element.
void crossReferences(std::u16string& text) {
    replaceAttributed(
        text, u"<x targ=", u"</x>", [](const std::u16string& value, const std::u16string& content) {
            // Only digits reach the HREF, so the value cannot end the quoted attribute. The plain
            // element made otherwise is styled later like any "x".
            return isEntryNumber(value) ? made(u"A HREF=\"" + value + u"\"") + content + made(u"/A")
                                        : u"<x>" + content + u"</x>";
        });
}

// "<s2 num=N>content</s2>" as "<s2> N </s2>content"; a blank sense goes.
void senseNumbers(std::u16string& text) {
    replaceAttributed(text, u"<s2 num=", u"</s2>",
                      [](const std::u16string& number, const std::u16string& content) {
                          // The element is closed right after the number, so its later styling
                          // covers the number and not the text of the sense. For example, "<s2
                          // num=2>run</s2>" becomes "<s2> 2 </s2>run".
                          return IsBlank(content) ? std::u16string()
                                                  : u"<s2> " + number + u" </s2>" + content;
                      });
}

void styleElement(std::u16string& text, const ElementStyle& element,
                  const SectionSettings& sections) {
    std::u16string opening, closing;
    const std::optional<COLORREF> colour = elementColour(element.name, sections);
    if (colour) {
        // A COLORREF holds blue, green, red from the high byte down, while CSS wants red first, so
        // the outer bytes change places: 0x0000FF becomes "#FF0000".
        const unsigned rgb =
            ((*colour & 0xFF) << 16) | (*colour & 0xFF00) | ((*colour >> 16) & 0xFF);
        char style[40];
        std::snprintf(style, sizeof style, "SPAN STYLE=\"Color:#%06X\"", rgb);
        // The colour is opened before the style words and closed after them, which makes it the
        // outermost tag.
        opening += made(widen(style));
    }
    // Closing tags in the reverse order of the opening ones, so the elements nest.
    std::vector<std::u16string> closers;
    for (const std::string_view word : words(element.styleWords)) {
        const StyleRule* rule = nullptr;
        for (const StyleRule& candidate : kStyleRules) {
            if (candidate.word == word && rule == nullptr) {
                rule = &candidate;
            }
        }
        if (rule != nullptr) {
            opening += made(u"SPAN STYLE=\"" + widen(rule->css) + u"\"");
            closers.push_back(made(u"/SPAN"));
        } else {
            opening += made(widen(word));
            // GCC 12 sees an overlap in this string copy that cannot happen (its bug 105329).
            PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
            closers.push_back(made(u"/" + widen(word)));
            PLATFORM_GCC_IGNORE_END
        }
    }
    // For the words "SS I" the opening is a SPAN followed by I, and the closing is "/I" followed
    // by "/SPAN".
    for (auto it = closers.rbegin(); it != closers.rend(); ++it) {
        closing += *it;
    }
    if (colour) {
        closing += made(u"/SPAN");
    }
    const std::u16string prefix = madeHtml(element.prefix), suffix = madeHtml(element.suffix);
    // GCC 12 sees an overlap in these string copies that cannot happen (its bug 105329).
    PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
    const std::u16string open = u"<" + std::u16string(element.name) + u">";
    const std::u16string close = u"</" + std::u16string(element.name) + u">";
    PLATFORM_GCC_IGNORE_END
    // A line break element makes its break even when empty; every other blank element goes.
    const bool keepBlank = element.name == u"br";
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(open, from);
        const std::size_t end =
            start == std::u16string::npos ? start : text.find(close, start + open.size());
        if (end == std::u16string::npos) {
            return;
        }
        // This view looks into `text`, so the replacement must be fully built before `text` is
        // changed below.
        const std::u16string_view content =
            std::u16string_view(text).substr(start + open.size(), end - start - open.size());
        const std::u16string replacement =
            !keepBlank && IsBlank(content)
                ? std::u16string()
                : opening + prefix + std::u16string(content) + suffix + closing;
        // Every pass removes one opening tag and adds none of that form, since generated tags use
        // other brackets, so the loop ends. In "<b>x<b>y</b>z</b>" the first pass pairs the outer
        // opening with the inner closing, and the second pairs the two that remain, which gives
        // balanced B tags.
        text.replace(start, end + close.size() - start, replacement);
        // The content may hold another opening tag of the same name.
        from = start;
    }
}

// Character references HTML knows are kept; any other "&" is text.
std::size_t referenceLength(std::u16string_view text, std::size_t at) {
    // `at` is the position of the "&", and the result counts from there through the ";", so
    // "&amp;" gives 5; 0 means that it is no reference.
    const std::size_t end = text.find(u';', at);
    // Nine characters are enough for the largest code point in decimal, "&#1114111;", or in
    // hexadecimal, "&#x10FFFF;". The limit also keeps `value` from overflowing 32 bits.
    if (end == std::u16string_view::npos || end - at > 9) {
        return 0;
    }
    const std::u16string_view name = text.substr(at + 1, end - at - 1);
    for (const std::u16string_view known : {u"amp", u"lt", u"gt", u"quot"}) {
        if (name == known) {
            return end - at + 1;
        }
    }
    if (name.size() < 2 || name[0] != u'#') {
        return 0;
    }
    const bool hex = name[1] == u'x' || name[1] == u'X';
    std::uint32_t value = 0;
    const std::u16string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return 0;
    }
    for (const char16_t c : digits) {
        // Setting this bit turns an ASCII capital into its small letter; digits are tested on the
        // unchanged character.
        const char16_t lower = static_cast<char16_t>(c | 0x20);
        if (c >= u'0' && c <= u'9') {
            value = value * (hex ? 16 : 10) + (c - u'0');
        } else if (hex && lower >= u'a' && lower <= u'f') {
            value = value * 16 + (lower - u'a' + 10);
        } else {
            return 0;
        }
    }
    // These are the characters XML 1.0 allows: tab, line feed, carriage return, and the code
    // points from 0x20 up without surrogates, 0xFFFE and 0xFFFF.
    const bool allowed =
        value == 9 || value == 10 || value == 13 || (value >= 0x20 && value < 0xD800) ||
        (value >= 0xE000 && value <= 0x10FFFF && value != 0xFFFE && value != 0xFFFF);
    return allowed ? end - at + 1 : 0;
}

// The entry's own brackets and stray ampersands as text, then the transform's tags as tags.
std::u16string finish(std::u16string_view text) {
    // One pass reads the source and writes to `out`, so an escape just written is not escaped
    // again, and restored tags are not taken for the entry's brackets.
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'<') {
            out += u"&lt;";
        } else if (c == u'>') {
            out += u"&gt;";
        } else if (c == u'&') {
            // HTML 4 has no "apos" entity, so the numeric form replaces it. The index moves 5 on,
            // and the loop's own step completes the 6 characters.
            if (text.substr(i).starts_with(u"&apos;")) {
                out += u"&#39;";
                i += 5;
            } else if (const std::size_t length = referenceLength(text, i); length != 0) {
                out.append(text.substr(i, length));
                i += length - 1;
            } else {
                out += u"&amp;";
            }
        } else if (c == kMadeOpen) {
            out += u'<';
        } else if (c == kMadeClose) {
            out += u'>';
        } else if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

COLORREF adaptedColour(std::uint32_t setting) {
    // An index beyond the palette's sixteenth colour is cut to 15.
    const std::uint32_t index = std::min<std::uint32_t>(setting & 0xFFFF, 15);
    // On a white window the two inversions cancel and the palette colour comes out unchanged. On a
    // black one it is inverted, so black text becomes white. The mask clears the top byte, which
    // is not part of the colour.
    return ~(GetSysColor(COLOR_WINDOW) ^ kPalette[index]) & 0xFFFFFF;
}

std::optional<std::u16string> TransformEntry(std::u16string_view entry,
                                             const SectionSettings& sections) {
    try {
        std::u16string text(entry);
        // The transform's own brackets cannot come from the entry.
        for (char16_t& c : text) {
            if (c == kMadeOpen || c == kMadeClose) {
                c = 0xFFFD;
            }
        }
        std::array<std::u16string_view, kElements.size()> names;
        for (std::size_t i = 0; i < kElements.size(); ++i) {
            names[i] = kElements[i].name;
        }
        if (KeepKnownElements(text, names) != kFound) {
            return std::nullopt;
        }
        // Hiding must come before styling, which replaces the tags that the removal looks for.
        hideSections(text, sections);
        crossReferences(text);
        // Links and sense numbers are settled while their attributes are still in place. The plain
        // "x" and "s2" elements they leave behind are picked up by the styling loop.
        senseNumbers(text);
        for (const ElementStyle& element : kElements) {
            styleElement(text, element, sections);
        }
        // Must come last: it escapes the remaining entry brackets, after which no element could be
        // found any more.
        return finish(text);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::u16string WrapEntryHtml(std::u16string_view fragment, int fontSizeStep) {
    // Step 0 gives 100 percent and each step changes it by 10, so -2 gives 80. The fragment goes
    // in unescaped and must already be HTML, as TransformEntry returns it.
    const std::u16string percent =
        widen(std::to_string((static_cast<long>(fontSizeStep) + 10) * 10));
    return u"<SPAN STYLE=\"Font-size:" + percent + u"%\">" + std::u16string(fragment) + u"</SPAN>";
}

}  // namespace lexitool::dictionary
