// The command URL grammar: "qmxcmd://" NAME ["/"] ["?" name=value ("&" name=value)*], where a
// value may be quoted with ' or " to hold an "&".
#include "qmx_command.h"

#include <optional>

#include "platform/base/text.h"

namespace VTRQMX {

namespace {

// Tested before the URL is unescaped, so it leaves out the "://": "qmxcmd%3A//Next" passes this
// test and matches kSchemePrefix once unescaped.
constexpr std::string_view kScheme = "qmxcmd";
constexpr std::string_view kSchemePrefix = "qmxcmd://";

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    }
    return text;
}

// Finds the delimiters first and unescapes each name and value afterwards, the second unescape
// after the one for the whole URL. A "%26" in the URL is therefore already "&" here and ends an
// unquoted value, while "%2526" arrives as "%26" and becomes "&" inside the value. A remainder
// with no "=" ends the reading.
void readParameters(std::string_view query, std::map<std::string, std::string>& parameters) {
    std::size_t pos = 0;
    while (pos < query.size()) {
        const auto equals = query.find('=', pos);
        if (equals == std::string_view::npos) return;
        const auto name = platform::urlUnescape(query.substr(pos, equals - pos));
        if (!name) return;

        std::size_t start = equals + 1;
        char closing = '&';
        bool quoted = false;
        if (start < query.size() && (query[start] == '\'' || query[start] == '"')) {
            closing = query[start];
            quoted = true;
            ++start;
        }
        // In a='x&y'&b=2 the closing quote is at 6, so pos becomes 6 + 1 + 1 = 8, the "b". With no
        // closing character, end is the query's size, and pos lands past it and ends the loop.
        auto end = query.find(closing, start);
        if (end == std::string_view::npos) end = query.size();
        const auto value = platform::urlUnescape(query.substr(start, end - start));
        if (!value) return;

        // The closing character, and after a quoted value the "&" that follows it.
        pos = end + 1 + (quoted ? 1 : 0);
        // A repeated name keeps its last value, also when the two spellings differ only in case.
        parameters[lowerAscii(*name)] = *value;
    }
}

}  // namespace

const char* QMXCommandTableName(std::int32_t id) {
    for (const auto& row : kQMXCommandTable) {
        if (row.id == id) return row.name;
    }
    return nullptr;
}

void ParseQMXCommandURL(std::string_view url, QMXCommand& command) {
    if (!platform::asciiStartsWithIgnoringCase(url, kSchemePrefix)) return;
    // Set before the search, so a name outside the table still counts as a command and its
    // navigation is cancelled.
    command.id = kUnknownCommand;
    const std::string_view rest = url.substr(kSchemePrefix.size());
    for (const auto& row : kQMXCommandTable) {
        const std::string_view name = row.name;
        if (!platform::asciiStartsWithIgnoringCase(rest, name)) continue;
        // A matching beginning is not enough: "NextPage" starts with "Next", but the "P" after it
        // rules that row out.
        if (rest.size() > name.size() && rest[name.size()] != '?' && rest[name.size()] != '/') {
            continue;
        }
        command.id = row.id;
        std::size_t pos = name.size();
        if (pos < rest.size() && rest[pos] == '/') ++pos;
        if (pos >= rest.size() || rest[pos] != '?') return;
        command.query = std::string(rest.substr(pos + 1));
        readParameters(command.query, command.parameters);
        return;
    }
}

QMXCommand BuildQMXCommand(std::string_view url, std::string_view source_url) {
    QMXCommand command;
    command.source_url = std::string(source_url);
    if (!platform::asciiStartsWithIgnoringCase(url, kScheme)) return command;
    const auto unescaped = platform::urlUnescape(url);
    if (!unescaped) {
        // A command URL that cannot be read is still cancelled, and nothing runs.
        command.id = kUnknownCommand;
        return command;
    }
    ParseQMXCommandURL(*unescaped, command);
    return command;
}

bool IsYesValue(std::string_view value) {
    return platform::asciiEqualIgnoringCase(value, "yes") ||
           platform::asciiEqualIgnoringCase(value, "true");
}

bool IsNoValue(std::string_view value) {
    return platform::asciiEqualIgnoringCase(value, "no") ||
           platform::asciiEqualIgnoringCase(value, "false");
}

// The name must be passed in lower case, because the keys are stored that way. The pointer leads
// into the command's own map and is valid only while that entry exists.
const std::string* CommandParameter(const QMXCommand& command, const char* name) {
    const auto found = command.parameters.find(name);
    return found == command.parameters.end() ? nullptr : &found->second;
}

}  // namespace VTRQMX
