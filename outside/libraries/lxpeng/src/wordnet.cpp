/*
 * Turns a WordNet entry in plain text into dictionary markup in two passes. mapWordNet splits the
 * text into senses and has senseMarkup wrap definitions, examples and word lists in elements,
 * leaving each {word} reference between two control characters. resolveLinks then asks the
 * caller's function for entry numbers and writes link elements, or the bare word where there is
 * none. Text is escaped in the first pass, so the second copies it unchanged.
 */
#include "lxpeng/wordnet.h"

#include <vector>

namespace lxpeng {

namespace {

// escapeMarkup passes both characters through, so they can mark a link in the body until
// resolveLinks reads them.
constexpr char linkOpen = '\x01';
constexpr char linkClose = '\x02';

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "{word}" references as links, the rest escaped.
std::string references(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t open = text.find('{');
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            out += escapeMarkup(text);
            break;
        }
        out += escapeMarkup(text.substr(0, open));
        out += linkOpen;
        out += escapeMarkup(text.substr(open + 1, close - open - 1));
        out += linkClose;
        text.remove_prefix(close + 1);
    }
    return out;
}

// One sense: 'definition; "example"; "example" [syn: {a}, {b}] [ant: {c}]'.
std::string senseMarkup(std::string_view text) {
    // The lists ("[syn: ...]", "[ant: ...]") come last.
    std::string lists;
    // Cut off first, so that the lists are not read as part of the definition or the examples.
    // From here on only text inside brackets is kept.
    const std::size_t listsStart = text.find(" [");
    std::string_view rest =
        listsStart == std::string_view::npos ? std::string_view() : text.substr(listsStart);
    text = text.substr(0, listsStart);
    for (std::size_t open = rest.find('['); open != std::string_view::npos; open = rest.find('[')) {
        const std::size_t close = rest.find(']', open);
        if (close == std::string_view::npos) {
            break;
        }
        lists += "<sy>" + references(trim(rest.substr(open + 1, close - open - 1))) + "</sy>";
        rest.remove_prefix(close + 1);
    }
    std::string out;
    const std::size_t quote = text.find("; \"");
    const std::string_view definition = trim(text.substr(0, quote));
    if (!definition.empty()) {
        out += "<df>" + references(definition) + "</df>";
    }
    if (quote != std::string_view::npos) {
        // + 2 skips the semicolon and space but keeps the opening quote, which the loop looks for:
        // in 'a nail; "pin"' quote is 6 and the examples start at 8.
        std::string_view examples = text.substr(quote + 2);
        for (std::size_t open = examples.find('"'); open != std::string_view::npos;
             open = examples.find('"')) {
            const std::size_t close = examples.find('"', open + 1);
            if (close == std::string_view::npos) {
                break;
            }
            out += "<ex>" + references(examples.substr(open + 1, close - open - 1)) + "</ex>";
            examples.remove_prefix(close + 1);
        }
    }
    return out + lists;
}

}  // namespace

// Only &, < and > are replaced; quotes stay, so the result suits element text but not a quoted
// attribute.
std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<WordNetEntry> mapWordNet(std::string_view text) {
    const std::size_t firstBreak = text.find('\n');
    const std::string_view headword = trim(text.substr(0, firstBreak));
    // A text without a line break is refused even when it has a headword.
    if (headword.empty() || firstBreak == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(firstBreak + 1);
    // A sense starts on a line indented by exactly four spaces; deeper lines continue it.
    std::vector<std::string> senses;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (trim(line).empty()) {
            continue;
        }
        if (line.starts_with("    ") && line.size() > 4 && line[4] != ' ') {
            senses.emplace_back(trim(line));
        } else if (!senses.empty()) {
            senses.back() += ' ';
            senses.back() += trim(line);
        }
    }
    // Each part of speech groups its senses in one "se" element: a sense number's attribute keeps
    // it from standing at the top level of an entry.
    WordNetEntry entry{escapeMarkup(headword), {}};
    bool groupOpen = false;
    for (std::string_view sense : senses) {
        // "[pos] N: text"
        const std::size_t colon = sense.find(": ");
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view head = sense.substr(0, colon);
        // For "n 1" the number is 1 and the part of speech n; for "2" there is no space, so the
        // sense stays in the group already open.
        const std::size_t space = head.rfind(' ');
        const std::string_view number =
            space == std::string_view::npos ? head : head.substr(space + 1);
        // The number goes unquoted into the num attribute, so nothing but digits may pass.
        if (!isDigits(number)) {
            continue;
        }
        // A part of speech closes the open group and starts a new one; a sense without one opens a
        // group only if none is open.
        if (space != std::string_view::npos || !groupOpen) {
            entry.body += groupOpen ? "</se><se>" : "<se>";
            groupOpen = true;
        }
        if (space != std::string_view::npos) {
            entry.body += "<ps>" + escapeMarkup(head.substr(0, space)) + "</ps>";
        }
        entry.body +=
            "<s2 num=" + std::string(number) + ">" + senseMarkup(sense.substr(colon + 2)) + "</s2>";
    }
    if (groupOpen) {
        entry.body += "</se>";
    }
    // The body is empty when no sense could be read; the caller still gets the headword.
    return entry;
}

std::string resolveLinks(std::string_view body,
                         const std::function<std::optional<std::int32_t>(std::string_view)>& find) {
    std::string out;
    while (!body.empty()) {
        const std::size_t open = body.find(linkOpen);
        const std::size_t close =
            open == std::string_view::npos ? open : body.find(linkClose, open);
        // A link left open, or no link at all, ends the loop: the rest is copied as it stands,
        // with any marker in it.
        if (close == std::string_view::npos) {
            out += body;
            break;
        }
        out += body.substr(0, open);
        const std::string_view word = body.substr(open + 1, close - open - 1);
        // The word is already escaped, so find receives "&amp;" for & and the word is written out
        // as it is.
        if (const auto entry = find(word)) {
            out += "<x targ=" + std::to_string(*entry) + ">" + std::string(word) + "</x>";
        } else {
            out += word;
        }
        body.remove_prefix(close + 1);
    }
    return out;
}

}  // namespace lxpeng
