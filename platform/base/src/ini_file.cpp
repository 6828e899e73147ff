/*
 * Reads, changes and deletes name=value entries in INI files, and stores byte blocks in them as
 * hex text with a checksum. Each call starts from the file on disk: readFile loads it, splitLines
 * cuts it into lines and findPlace locates the section and the entry. A change edits that list of
 * lines and writeLines replaces the whole file, so comments and unknown lines are carried through.
 * Nothing is kept in memory between calls.
 */
#include "platform/base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/data_folders.h"
#include "platform/base/gcc_warnings.h"
#include "platform/base/unique_handle.h"

namespace platform::ini {
namespace {

// Larger files are not initialisation files of ours; reading them whole would only cost memory.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

// The result is a view into text and lives no longer than the caller's string.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Only ASCII letters are folded, whatever the C locale; bytes above 127 must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
    // With O_NOFOLLOW the open fails when the last part of the path is a symbolic link, so such a
    // file counts as unreadable.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // The limit is checked again here because the file may have grown since fstat.
        if (bytes.size() > kMaxFileBytes) return std::nullopt;
    }
    return bytes;
}

// A line break at the end of the file adds no empty line: "a\nb\n" gives "a" and "b". The CR of a
// CR LF pair is dropped and writeLines ends each line with "\n", so a rewritten file has plain LF
// endings.
std::vector<std::string> splitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after the bracket is ignored: "[ Main ] x" gives "Main".
    return trim(line.substr(1, close - 1));
}

// The name of a "name=value" line; comments and lines without "=" have none.
std::optional<std::string_view> nameOf(std::string_view line) {
    const auto trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // The first "=" divides the line, so a value may hold more of them: "a = b=c" has the name
    // "a".
    return trim(line.substr(0, equals));
}

// Lines [first, last) of `section`, and the line of `name` in it (last when absent); first is
// kNoSection when the section is missing (a section whose header is the file's last line is
// there, with no lines).
constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);
// These are indexes into the vector of lines and go stale once it is changed. Callers test entry
// >= last for a missing entry, which also covers a missing section, where both are the number of
// lines.
struct Place {
    std::size_t first;
    std::size_t last;
    std::size_t entry;
};

Place findPlace(const std::vector<std::string>& lines, std::string_view section,
                std::string_view name) {
    Place place{kNoSection, lines.size(), lines.size()};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto header = sectionOf(lines[i]);
        if (!header) continue;
        // The first header after the wanted section ends it, so a later section with the same name
        // is not searched.
        if (place.first != kNoSection) {
            place.last = i;
            break;
        }
        if (sameName(*header, section)) place.first = i + 1;
    }
    if (place.first == kNoSection) return place;
    place.entry = place.last;
    for (std::size_t i = place.first; i < place.last; ++i) {
        const auto key = nameOf(lines[i]);
        if (key && sameName(*key, name)) {
            place.entry = i;
            break;
        }
    }
    return place;
}

bool writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\n";
    return writeFileReplacing(file, bytes).has_value();
}

// A name is accepted only if nameOf would give it back unchanged from the written line: outer
// blanks would be trimmed, "=" would cut it short, and a leading ";" or "#" would make the line a
// comment. The first test also ensures that front() has a character to look at.
bool validName(std::string_view name) {
    return !trim(name).empty() && trim(name).size() == name.size() &&
           name.find_first_of("=[]\r\n") == std::string_view::npos && name.front() != ';' &&
           name.front() != '#';
}

// Brackets and line breaks are refused because sectionOf stops at the first "]" and splitLines at
// each "\n".
bool validSection(std::string_view section) {
    return !trim(section).empty() && trim(section).size() == section.size() &&
           section.find_first_of("[]\r\n") == std::string_view::npos;
}

char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> readString(const std::filesystem::path& file, std::string_view section,
                                      std::string_view name) {
    const auto bytes = readFile(file);
    if (!bytes) return std::nullopt;
    const auto lines = splitLines(*bytes);
    const auto place = findPlace(lines, section, name);
    if (place.entry >= place.last) return std::nullopt;
    const std::string_view line = lines[place.entry];
    // The value is trimmed, so blanks that writeString put around it do not come back.
    return std::string(trim(line.substr(line.find('=') + 1)));
}

bool writeString(const std::filesystem::path& file, std::string_view section, std::string_view name,
                 std::string_view value) {
    // A line break in the value would split the entry, and its second half could be read as
    // another entry or a header.
    if (!validSection(section) || !validName(name) ||
        value.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    std::vector<std::string> lines;
    if (auto bytes = readFile(file)) {
        lines = splitLines(*bytes);
    } else if (::access(file.c_str(), F_OK) == 0) {
        return false;  // there but unreadable: never replace what we could not read
    }
    const std::string entry = std::string(name) + "=" + std::string(value);
    const auto place = findPlace(lines, section, name);
    if (place.first == kNoSection) {
        // GCC 12 sees an overlap in this string copy that cannot happen (its bug 105329).
        PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
        lines.push_back("[" + std::string(section) + "]");
        PLATFORM_GCC_IGNORE_END
        lines.push_back(entry);
    } else if (place.entry < place.last) {
        lines[place.entry] = entry;
    } else {
        // A new entry goes before the blank lines that close the section. With the header at 0, an
        // entry at 1, a blank at 2 and the next header at 3, at moves from 3 to 2.
        std::size_t at = place.last;
        while (at > place.first && trim(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    return writeLines(file, lines);
}

bool deleteValue(const std::filesystem::path& file, std::string_view section,
                 std::string_view name) {
    const auto bytes = readFile(file);
    if (!bytes) return false;
    auto lines = splitLines(*bytes);
    const auto place = findPlace(lines, section, name);
    // An absent entry gives false and leaves the file unwritten. When a name occurs twice in the
    // section, only the first is removed, and the second is then the one readString finds.
    if (place.entry >= place.last) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(place.entry));
    return writeLines(file, lines);
}

// Writes two upper-case digits for each byte and then the low byte of their sum. The bytes 01 FF
// add up to 0x100, so the text is "01FF00"; no bytes at all give "00".
std::string encodeStruct(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2 + 2);
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        text += hexDigit(byte >> 4);
        text += hexDigit(byte);
        sum += byte;
    }
    text += hexDigit((sum & 0xFF) >> 4);
    text += hexDigit(sum);
    return text;
}

std::optional<std::vector<std::uint8_t>> decodeStruct(std::string_view text, std::size_t size) {
    // Testing the limit first keeps size * 2 + 2 from overflowing.
    if (size > kMaxFileBytes || text.size() != size * 2 + 2) return std::nullopt;
    std::vector<std::uint8_t> bytes(size + 1);
    unsigned sum = 0;
    // One pair more than size is decoded; the last is the stored checksum, which stays out of the
    // sum and is removed once it has matched.
    for (std::size_t i = 0; i <= size; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        if (i < size) sum += bytes[i];
    }
    if ((sum & 0xFF) != bytes[size]) return std::nullopt;
    bytes.pop_back();
    return bytes;
}

// A missing entry, a wrong length, a bad digit and a wrong checksum all give the same empty
// result.
std::optional<std::vector<std::uint8_t>> readStruct(const std::filesystem::path& file,
                                                    std::string_view section, std::string_view name,
                                                    std::size_t size) {
    const auto text = readString(file, section, name);
    if (!text) return std::nullopt;
    return decodeStruct(*text, size);
}

bool writeStruct(const std::filesystem::path& file, std::string_view section, std::string_view name,
                 std::span<const std::uint8_t> bytes) {
    return writeString(file, section, name, encodeStruct(bytes));
}

}  // namespace platform::ini
