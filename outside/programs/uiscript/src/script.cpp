// Reading uiscript's script lines.
#include "script.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "platform/window/input.h"
#include "platform/window/message_box.h"

namespace uiscript {

namespace {

constexpr std::size_t kMaxLines = 100000;
constexpr std::size_t kMaxLineBytes = 65536;

// Works byte by byte. The cast is needed because std::tolower takes no negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits a line into words; a word in double quotes keeps its spaces ("\"" and "\\" inside).
bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    // The carriage return counts as a space below, so a script with CRLF line ends splits like one
    // with LF.
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        // A quote opens a text only at the start of a word: a"b is one plain word with the quote
        // in it. After the closing quote a new word may begin without a space, so "a"b gives two
        // words.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // The byte after a backslash is taken as it is, so \n gives the letter n, and a
                // quoted path needs doubled backslashes. Plain words keep theirs unchanged.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    word += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word += line[i++];
                }
            }
            if (!closed) {
                error = "a quoted text is not closed";
                return false;
            }
            word.insert(0, 1, '\x01');  // marks a quoted word (never in a plain one)
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        // No word is empty here: a plain one holds at least the byte that started it, and a quoted
        // one, even "", holds its mark. parseScript relies on this when it looks at words[0][0].
        words.push_back(std::move(word));
    }
    return true;
}

bool quoted(const std::string& word) { return !word.empty() && word[0] == '\x01'; }
std::string unquoted(const std::string& word) { return quoted(word) ? word.substr(1) : word; }

// The whole word must be a decimal number that fits an int: "12x", "+3" and an overflowing value
// all give nothing. A quoted number is text, which is how choose tells the index 3 from an item
// named "3".
std::optional<int> number(const std::string& word) {
    if (quoted(word)) return std::nullopt;
    int value = 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (failure != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

std::optional<int> buttonOf(const std::string& name) {
    static const std::pair<const char*, int> kButtons[] = {
        {"ok", IDOK},       {"cancel", IDCANCEL},     {"abort", IDABORT},
        {"retry", IDRETRY}, {"ignore", IDIGNORE},     {"yes", IDYES},
        {"no", IDNO},       {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE}};
    for (const auto& [text, id] : kButtons)
        if (lower(name) == text) return id;
    return std::nullopt;
}

// Returns nothing on success, else the error text. The line must have at least one word. After an
// error the action may be half filled, and parseScript drops it.
std::optional<std::string> parseLine(const std::vector<std::string>& w, Action& a) {
    // The mark of a quoted word survives lower(), so a quoted verb matches no action and ends as
    // unknown.
    const std::string verb = lower(w[0]);
    const std::size_t n = w.size();
    // Shared by the four actions on a control. Once it succeeds, w[1] exists and a.id lies in the
    // 16-bit range of 0 to 65535.
    const auto needId = [&]() -> std::optional<std::string> {
        if (n < 2) return verb + ": a control id is missing";
        const auto id = number(w[1]);
        if (!id || *id < 0 || *id > 65535)
            return verb + ": \"" + unquoted(w[1]) + "\" is no control id";
        a.id = *id;
        return std::nullopt;
    };
    if (verb == "click" || verb == "check" || verb == "type" || verb == "choose") {
        a.verb = verb == "click"   ? Verb::Click
                 : verb == "check" ? Verb::Check
                 : verb == "type"  ? Verb::Type
                                   : Verb::Choose;
        if (auto error = needId()) return error;
        if (a.verb == Verb::Click)
            return n == 2 ? std::nullopt : std::optional<std::string>("click: too many words");
        if (a.verb == Verb::Check) {
            a.number = 1;
            if (n == 2) return std::nullopt;
            // Reading w[2] before n is compared with 3 is in bounds: needId ruled out fewer than
            // two words and the line above exactly two.
            const auto value = number(w[2]);
            if (n != 3 || !value || (*value != 0 && *value != 1))
                return "check: the value is 0 or 1";
            a.number = *value;
            return std::nullopt;
        }
        if (n != 3) return verb + ": one value is needed";
        if (a.verb == Verb::Type) {
            a.text = unquoted(w[2]);
            return std::nullopt;
        }
        const auto index = number(w[2]);
        // An index leaves the text empty; a text sets the number to -1. A plain negative number is
        // therefore refused, while a quoted "-1" is looked up as text.
        a.number = index ? *index : -1;
        a.text = index ? std::string() : unquoted(w[2]);
        if (index && *index < 0) return "choose: an index is 0 or more";
        return std::nullopt;
    }
    if (verb == "key") {
        a.verb = Verb::Key;
        if (n < 2) return "key: a key name is missing";
        a.id = keyCode(unquoted(w[1]));
        if (a.id == 0) return "key: unknown key \"" + unquoted(w[1]) + "\"";
        // Modifiers may come in either order, and a repeated one changes nothing.
        for (std::size_t i = 2; i < n; ++i) {
            const std::string modifier = lower(w[i]);
            if (modifier == "ctrl")
                a.ctrl = true;
            else if (modifier == "shift")
                a.shift = true;
            else
                return "key: \"" + unquoted(w[i]) + "\" is neither ctrl nor shift";
        }
        return std::nullopt;
    }
    if (verb == "mouse") {
        a.verb = Verb::Mouse;
        // The word count is tested before each access, so a short line falls through to the usage
        // error rather than reading past the words.
        const auto x = n == 4 ? number(w[1]) : std::nullopt;
        const auto y = n == 4 ? number(w[2]) : std::nullopt;
        a.text = n == 4 ? lower(w[3]) : std::string();
        // Read through value_or: GCC at -O2 cannot follow the checks and warns that *x and *y may
        // be read uninitialised.
        if (!x || !y || (a.text != "down" && a.text != "up" && a.text != "move"))
            return "mouse: X Y down|up|move";
        const int across = x.value_or(0);
        const int down = y.value_or(0);
        // Both coordinates must fit a signed 16-bit value; negative ones are allowed.
        if (across < -32768 || across > 32767 || down < -32768 || down > 32767)
            return "mouse: out of range";
        a.id = across;
        a.number = down;
        return std::nullopt;
    }
    if (verb == "page") {
        a.verb = Verb::Page;
        const auto page = n == 2 ? number(w[1]) : std::nullopt;
        if (!page || *page < 0) return "page: a page number from 0";
        a.id = *page;
        return std::nullopt;
    }
    if (verb == "answer") {
        a.verb = Verb::Answer;
        const auto button = n == 2 ? buttonOf(unquoted(w[1])) : std::nullopt;
        if (!button)
            return "answer: ok, cancel, yes, no, abort, retry, ignore, tryagain or continue";
        a.id = *button;
        return std::nullopt;
    }
    if (verb == "files") {
        a.verb = Verb::Files;
        if (n < 2) return "files: paths or cancel";
        // Leaving the paths empty is what stands for cancel. A quoted "cancel", or the word among
        // several, is taken as a path.
        if (n == 2 && !quoted(w[1]) && lower(w[1]) == "cancel") return std::nullopt;
        for (std::size_t i = 1; i < n; ++i) a.paths.push_back(unquoted(w[i]));
        return std::nullopt;
    }
    if (verb == "ok" || verb == "cancel" || verb == "apply") {
        a.verb = verb == "ok" ? Verb::Ok : verb == "cancel" ? Verb::Cancel : Verb::Apply;
        return n == 1 ? std::nullopt : std::optional<std::string>(verb + ": no value is taken");
    }
    return "unknown action \"" + unquoted(w[0]) + "\"";
}

}  // namespace

int keyCode(std::string_view name) {
    const std::string key = lower(name);
    static const std::pair<const char*, int> kKeys[] = {
        {"enter", VK_RETURN},  {"return", VK_RETURN}, {"esc", VK_ESCAPE},    {"escape", VK_ESCAPE},
        {"tab", VK_TAB},       {"space", VK_SPACE},   {"up", VK_UP},         {"down", VK_DOWN},
        {"left", VK_LEFT},     {"right", VK_RIGHT},   {"home", VK_HOME},     {"end", VK_END},
        {"pgup", VK_PRIOR},    {"pageup", VK_PRIOR},  {"pgdn", VK_NEXT},     {"pagedown", VK_NEXT},
        {"delete", VK_DELETE}, {"del", VK_DELETE},    {"backspace", VK_BACK}};
    for (const auto& [text, code] : kKeys)
        if (key == text) return code;
    // The virtual keys of letters and digits equal their upper-case ASCII codes, so "a" gives 65.
    // A lone "f" is caught here as the letter, before the function keys.
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return std::toupper(static_cast<unsigned char>(key[0]));
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int f = 0;
        const auto [end, failure] = std::from_chars(key.data() + 1, key.data() + key.size(), f);
        // The function key codes are consecutive: "f5" gives VK_F1 + 4, which is VK_F5. "f13" and
        // "f0" fall through to 0.
        if (failure == std::errc() && end == key.data() + key.size() && f >= 1 && f <= 12)
            return VK_F1 + f - 1;
    }
    return 0;
}

// On an error the actions read so far stay in the result, so a caller must look at the error
// before using them.
Parsed parseScript(std::string_view text) {
    Parsed parsed;
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a final newline, end is npos and substr takes all the rest; the next line then
        // empties the text, which ends the loop.
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
        if (line_number > kMaxLines || line.size() > kMaxLineBytes) {
            parsed.error = ParseError{line_number, "the script is too long"};
            return parsed;
        }
        std::vector<std::string> words;
        std::string error;
        if (!splitWords(line, words, error)) {
            parsed.error = ParseError{line_number, error};
            return parsed;
        }
        // Only a plain first word starting with # makes a comment; further along a line, # is part
        // of its word.
        if (words.empty() || (!quoted(words[0]) && words[0][0] == '#')) continue;
        Action action;
        // Skipped lines are counted too, so the number matches the line in the script.
        action.line = line_number;
        if (auto problem = parseLine(words, action)) {
            parsed.error = ParseError{line_number, *problem};
            return parsed;
        }
        parsed.actions.push_back(std::move(action));
    }
    return parsed;
}

}  // namespace uiscript
