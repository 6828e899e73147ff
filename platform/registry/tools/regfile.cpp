/*
 * Turns registry keys into text and text back into registry keys. Export and dump take one path:
 * the key is opened name by name, its tree is walked, and a formatter function makes the line for
 * each value. Import goes the other way: the input is brought to UTF-8, continuation lines are
 * joined, and each remaining line gets its own Parser. A key line sets the current key that the
 * value lines after it write to, so the order of lines matters. One write batch spans the whole
 * import and is committed after the last line. Failures travel as an Error with a code and a
 * message, which names the input line when the parser reports it.
 */
#include "regfile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/registry/key_contents.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"

namespace regfile {
namespace {

using platform::Unexpected;

// The first logical line must equal one of the two headers exactly, so even a trailing space is
// refused. Export writes this one.
constexpr std::string_view kHeader = "REGEDIT4";
// The Unicode form's header: its strings are the same, its expandable and multi-string values
// (hex(2), hex(7)) carry UTF-16 text.
constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";
// Hex lists are wrapped once a line passes this many characters, as the format's writers do.
constexpr std::size_t kWrapColumn = 76;
// Stored type words that the foundation gives a meaning; shown by dump only.
constexpr DWORD kProtectedBit = 0x40000000;
constexpr DWORD kLinkType = 0x80000008;

using platform::registry::UniqueKey;

// The name does not own its characters: it views the C string that rootKeyByName hands out, not
// the text the caller searched with.
struct Root {
    std::string_view name;
    HKEY key;
};

// An unknown name gives nullopt, and each caller words its own error for that.
std::optional<Root> findRoot(std::string_view name) {
    const char* full = nullptr;
    const HKEY key = platform::registry::rootKeyByName(name, &full);
    if (!key) return std::nullopt;
    return Root{full, key};
}

Unexpected<Error> fail(DWORD code, std::string message) {
    return Unexpected<Error>{Error{code, std::move(message)}};
}

// A registry call's error in words, its number kept for a search.
std::string win32Text(DWORD code) {
    // ERROR_ACCESS_DENIED (5) reads "access denied (registry error 5)"; a code missing from this
    // table gives only "registry error N".
    static const std::pair<DWORD, const char*> kWords[] = {
        {ERROR_FILE_NOT_FOUND, "no such key"},
        {ERROR_ACCESS_DENIED, "access denied"},
        {ERROR_BADKEY, "not a valid key name"},
        {ERROR_REGISTRY_IO_FAILED,
         "the registry store cannot be written (another program kept it busy, or its disk failed)"},
        {ERROR_KEY_DELETED, "the key was removed meanwhile"},
        {ERROR_INVALID_PARAMETER, "not a valid name or value"},
        {ERROR_MORE_DATA, "a name or value too long"},
        {ERROR_OUTOFMEMORY, "out of memory"},
    };
    std::string text = "registry error " + std::to_string(code);
    for (const auto& [number, words] : kWords)
        if (number == code) return words + (" (" + text + ")");
    return text;
}

using platform::registry::KeyContents;
using Value = platform::registry::KeyValue;

// The path serves the error message only; what is read depends on the key handle.
platform::Expected<KeyContents, Error> contentsOf(HKEY key, const std::string& path) {
    KeyContents contents;
    const LONG rc = platform::registry::readKeyContents(key, contents);
    if (rc != ERROR_SUCCESS) return fail(static_cast<DWORD>(rc), path + ": " + win32Text(rc));
    return contents;
}

// Opens "ROOT\sub\path" and gives back the path with the stored spelling of every name.
platform::Expected<UniqueKey, Error> openPath(std::string_view path, std::string& spelled) {
    // Without a backslash, cut is npos: the whole path is then the root name, and rest below stays
    // empty.
    const auto cut = path.find('\\');
    const auto root = findRoot(path.substr(0, cut));
    if (!root) return fail(ERROR_BADKEY, std::string(path) + ": no root key name");
    spelled = root->name;
    HKEY key = nullptr;
    // Opening the root with a null subkey gives a handle that UniqueKey can own like those of the
    // deeper levels.
    LONG rc = RegOpenKeyExA(root->key, nullptr, 0, KEY_READ, &key);
    UniqueKey current(key);
    std::string_view rest =
        cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    // Goes down one name at a time because the stored spelling has to be looked up in each parent.
    // With Software and Race stored, "ROOT\software\race" is spelled "ROOT\Software\Race". A
    // single trailing backslash leaves rest empty and changes nothing.
    while (rc == ERROR_SUCCESS && !rest.empty()) {
        const auto next = rest.find('\\');
        const std::string part(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        rc = RegOpenKeyExA(current.get(), part.c_str(), 0, KEY_READ, &key);
        if (rc != ERROR_SUCCESS) break;
        // Owned before contentsOf, so that the early return below does not leak the handle.
        UniqueKey opened(key);
        // The subkey list gives the name as it was stored.
        auto contents = contentsOf(current.get(), spelled);
        if (!contents) return Unexpected<Error>{contents.error()};
        // The caller's spelling stays if no listed name folds to the same text, for instance when
        // the key went away after it was opened.
        std::string stored = part;
        for (const std::string& name : contents->subkeys)
            if (platform::registry::foldName(name) == platform::registry::foldName(part))
                stored = name;
        spelled += "\\" + stored;
        // The parent is let go only here, after its subkey list has been read.
        current = std::move(opened);
    }
    if (rc != ERROR_SUCCESS)
        return fail(static_cast<DWORD>(rc), std::string(path) + ": " + win32Text(rc));
    return current;
}

// --- writing ---

std::string quoteText(std::string_view text) {
    // Escapes the same two characters that Parser::quotedText accepts after a backslash: a\b
    // becomes "a\\b". The two must change together.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// A REG_SZ is written as text only when the text form gives back the same bytes.
bool isPlainString(const std::vector<BYTE>& data) {
    // Import adds exactly one zero to quoted text, so the data must end in one and hold no other.
    // The bytes 41 00 become "A", while 41 00 00, 41 alone and empty data are written as hex(1).
    if (data.empty() || data.back() != 0) return false;
    const std::string text(data.begin(), data.end() - 1);
    // The length 3 is needed: without it the view would end at the leading NUL and search for
    // nothing. A line break inside the quotes would split the line on import.
    if (text.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return false;
    // Bytes that do not survive the trip through UTF-16, such as malformed UTF-8, go to the hex
    // form, which keeps them exactly.
    return platform::utf16ToUtf8(platform::utf8ToUtf16(text)) == text;
}

// line_start is the offset in line where the current physical line begins, so the width is
// measured from there and not from the start of the whole text.
void appendHexList(std::string& line, std::size_t line_start, const std::vector<BYTE>& data) {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        line += kDigits[data[i] >> 4];
        line += kDigits[data[i] & 15];
        if (i + 1 == data.size()) break;
        line += ',';
        // The test runs after a comma, so a break falls between two bytes and never after the last
        // one. After "@=hex:" (6 characters) each byte adds 3: 23 bytes make 75 and stay, the 24th
        // makes 78 and wraps.
        if (line.size() - line_start > kWrapColumn) {
            line += "\\\n  ";
            // Counts the two spaces of indent as part of the new line; logicalLines drops them
            // again on import.
            line_start = line.size() - 2;
        }
    }
}

// The text form is chosen only where it gives back the same type and bytes. A REG_SZ that is not
// plain and a REG_DWORD that is not four bytes long fall through to the hex form, which takes any
// type and length.
std::string valueLine(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    std::string line = name.empty() ? "@" : quoteText(name);
    line += '=';
    if (type == REG_SZ && isPlainString(data)) {
        line += quoteText(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
    } else if (type == REG_DWORD && data.size() == 4) {
        char text[16];
        // The bytes are little-endian: 07 00 00 00 gives dword:00000007. The last byte is widened
        // to DWORD first because shifting 0x80 or more by 24 would not fit in an int.
        std::snprintf(text, sizeof text, "dword:%08x",
                      data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24);
        line += text;
    } else {
        char text[24];
        // The type is written in hex, as setValue reads it back. Empty data leaves nothing after
        // the colon, which hexList accepts as zero bytes.
        if (type == REG_BINARY)
            std::snprintf(text, sizeof text, "hex:");
        else
            std::snprintf(text, sizeof text, "hex(%x):", type);
        line += text;
        appendHexList(line, 0, data);
    }
    return line;
}

using ValueFormatter = std::string (*)(const Value&);

// Writes the key and everything below it, depth first in the order of the subkey lists, as one
// state of the tree.
platform::Expected<bool, Error> writeTree(const UniqueKey& top, const std::string& top_path,
                                          std::string& out, ValueFormatter format,
                                          const char* indent) {
    // The callback gets the path relative to the top key, empty for the top key itself. If the
    // walk fails, blocks already appended stay in out; writeText then returns the error instead of
    // the text.
    const LONG rc = platform::registry::readKeyTree(
        top.get(), [&](std::string_view below, const KeyContents& contents) {
            out += '[';
            out += top_path;
            if (!below.empty()) {
                out += '\\';
                out += below;
            }
            out += "]\n";
            for (const Value& v : contents.values) {
                out += indent;
                out += format(v);
                out += '\n';
            }
            out += '\n';
        });
    if (rc != ERROR_SUCCESS) return fail(static_cast<DWORD>(rc), top_path + ": " + win32Text(rc));
    return true;
}

// The type word is passed on unmasked, so a protected string (0x40000001) does not count as REG_SZ
// and is written as hex(40000001), which import can read back with the bit intact.
std::string regLine(const Value& v) { return valueLine(v.name, v.type, v.data); }

// Made for reading, not for import: strings are cut short and types are given by name.
std::string dumpLine(const Value& v) {
    std::string line = (v.name.empty() ? std::string("@") : quoteText(v.name)) + "  ";
    // The flag is taken off before the type is compared or looked up, so 0x40000001 shows as
    // "protected REG_SZ".
    const DWORD type = v.type & ~kProtectedBit;
    if (v.type & kProtectedBit) line += "protected ";
    static const char* const kNames[] = {"REG_NONE",   "REG_SZ",      "REG_EXPAND_SZ",
                                         "REG_BINARY", "REG_DWORD",   "REG_DWORD_BIG_ENDIAN",
                                         "REG_LINK",   "REG_MULTI_SZ"};
    if (type == kLinkType) {
        return line + "link " + quoteText(platform::utf16ToUtf8(platform::loadText16(v.data)));
    }
    // The type number is the index into kNames, so the order of the names must follow the numbers
    // 0 to 7.
    if (type < std::size(kNames)) {
        line += kNames[type];
    } else {
        char text[24];
        std::snprintf(text, sizeof text, "type 0x%x", type);
        line += text;
    }
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !v.data.empty()) {
        const std::string text(v.data.begin(), v.data.end());
        // Shows the text up to the first NUL; whatever is stored after it does not appear.
        return line + " " + quoteText(text.substr(0, text.find('\0')));
    }
    // A REG_DWORD of another length falls to the byte loop below. Four bytes 07 00 00 00 show as
    // "7 (0x00000007)".
    if (type == REG_DWORD && v.data.size() == 4) {
        const DWORD n =
            v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<DWORD>(v.data[3]) << 24;
        char text[40];
        std::snprintf(text, sizeof text, " %u (0x%08x)", n, n);
        return line + text;
    }
    for (const BYTE b : v.data) {
        char text[4];
        std::snprintf(text, sizeof text, " %02x", b);
        line += text;
    }
    return line;
}

// out arrives holding the header, if there is one, and the tree is appended to it. The key lines
// use the stored spelling from openPath, not the path as the caller typed it.
platform::Expected<std::string, Error> writeText(std::string_view path, ValueFormatter format,
                                                 std::string out, const char* indent) {
    std::string spelled;
    auto key = openPath(path, spelled);
    if (!key) return Unexpected<Error>{key.error()};
    auto done = writeTree(*key, spelled, out, format, indent);
    if (!done) return Unexpected<Error>{done.error()};
    return out;
}

// --- reading ---

class Parser {
public:
    // Keeps only a view of the line, so the Line behind it must outlive the parser. The position
    // moves forward only and never passes the end, which the substr call in take relies on.
    Parser(std::string_view line, std::size_t number) : m_line(line), m_number(number) {}

    Unexpected<Error> error(const std::string& what) const {
        return fail(ERROR_INVALID_DATA, "line " + std::to_string(m_number) + ": " + what);
    }
    // Moves on only when the prefix matches, so callers can try one form after another from the
    // same position.
    bool take(std::string_view prefix) {
        if (m_line.substr(m_pos, prefix.size()) != prefix) return false;
        m_pos += prefix.size();
        return true;
    }
    bool atEnd() const { return m_pos == m_line.size(); }
    bool next(char c) const { return m_pos < m_line.size() && m_line[m_pos] == c; }
    // A quoted text with \\ and \" escapes; the opening quote is next.
    bool quotedText(std::string& out) {
        // Appends to out, so the caller passes an empty string. After a failure both out and the
        // position may be part way through the text.
        if (!take("\"")) return false;
        while (m_pos < m_line.size()) {
            const char c = m_line[m_pos++];
            if (c == '"') return true;
            if (c == '\\') {
                if (m_pos == m_line.size()) return false;
                const char escaped = m_line[m_pos++];
                // Any other escape is refused rather than guessed: "C:\temp" with a single
                // backslash fails, "C:\\temp" passes.
                if (escaped != '\\' && escaped != '"') return false;
                out += escaped;
            } else {
                out += c;
            }
        }
        return false;
    }
    // Reads up to max_digits hex digits and leaves the position alone on failure. With a limit of
    // 8 the number cannot overflow a DWORD: of "123456789" the final 9 stays unread, and setValue
    // then reports text after the value.
    bool hexNumber(DWORD& out, std::size_t max_digits) {
        const char* begin = m_line.data() + m_pos;
        const char* end = m_line.data() + std::min(m_line.size(), m_pos + max_digits);
        const auto [p, ec] = std::from_chars(begin, end, out, 16);
        if (ec != std::errc() || p == begin) return false;
        m_pos += static_cast<std::size_t>(p - begin);
        return true;
    }
    // Each byte needs exactly two digits, and a comma must be followed by another byte: "0a,0b"
    // passes, while "a,0b" and "0a," fail. An empty list is valid and gives no bytes.
    bool hexList(std::vector<BYTE>& out) {
        while (!atEnd()) {
            DWORD byte = 0;
            const std::size_t start = m_pos;
            if (!hexNumber(byte, 2) || m_pos - start != 2) return false;
            out.push_back(static_cast<BYTE>(byte));
            if (atEnd()) break;
            if (!take(",") || atEnd()) return false;
        }
        return true;
    }

private:
    std::string_view m_line;
    std::size_t m_number;
    std::size_t m_pos = 0;
};

// The number is that of the first physical line, counted from 1, so an error in a wrapped hex list
// points to the line where the value starts.
struct Line {
    std::string text;
    std::size_t number;
};

// Lines without their ends, continuation lines (after a trailing backslash) joined.
std::vector<Line> logicalLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t number = 0;
    bool continued = false;
    while (!text.empty()) {
        const auto cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        ++number;
        // Done before the backslash test below; otherwise a line ending in CR LF would never be
        // seen as continued.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (continued) {
            // On a blank line find_first_not_of gives npos, which min turns into the line's
            // length, so the whole line is dropped.
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
            lines.back().text += line;
        } else {
            lines.push_back(Line{std::string(line), number});
        }
        // Tests the joined text, so a value can run over many lines: "hex:01,\" followed by "  02"
        // becomes "hex:01,02". The backslash is removed even when no line follows it.
        continued = !lines.back().text.empty() && lines.back().text.back() == '\\';
        if (continued) lines.back().text.pop_back();
    }
    return lines;
}

// The UTF-16 text of an expandable or multi-string value of the Unicode form, as UTF-8 with its
// terminating zeros: the registry of the suite keeps narrow text.
bool narrowUnicodeText(std::vector<BYTE>& data) {
    // Checked first because the loop reads bytes in pairs. The bytes 41 00 00 00 become 41 00: the
    // letter and its terminating zero, both narrowed.
    if (data.size() % 2 != 0) return false;
    std::u16string wide;  // every unit, the zeros between the strings too
    for (std::size_t i = 0; i < data.size(); i += 2)
        wide += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::string narrow = platform::utf16ToUtf8(wide);
    data.assign(narrow.begin(), narrow.end());
    return true;
}

// Parses one value line and applies it to key. The registry is touched only after the line has
// been read to its end, so a malformed line changes nothing itself.
platform::Expected<bool, Error> setValue(HKEY key, Parser& p, bool unicode) {
    std::string name;
    // Both @ and an empty quoted name leave name empty, which stands for the key's default value.
    if (!p.take("@") && !(p.next('"') && p.quotedText(name))) return p.error("bad value name");
    // The API takes names as C strings: a NUL would cut the name short.
    if (name.find('\0') != std::string::npos) return p.error("NUL character in the value name");
    if (!p.take("=")) return p.error("expected =");
    if (p.take("-")) {
        // "name"=- removes the value; one that is not there is already gone.
        if (!p.atEnd()) return p.error("text after the value");
        const LONG rc = RegDeleteValueA(key, name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return p.error(win32Text(rc));
        return true;
    }
    DWORD type = REG_BINARY;
    std::vector<BYTE> data;
    if (p.next('"')) {
        std::string text;
        if (!p.quotedText(text)) return p.error("bad quoted text");
        type = REG_SZ;
        data.assign(text.begin(), text.end());
        data.push_back(0);
    } else if (p.take("dword:")) {
        DWORD n = 0;
        if (!p.hexNumber(n, 8)) return p.error("bad dword");
        type = REG_DWORD;
        // Stored low byte first whatever the host's byte order: dword:12345678 becomes 78 56 34
        // 12.
        data = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                static_cast<BYTE>(n >> 24)};
    } else if (p.take("hex(")) {
        // Any type word of up to eight digits is taken, including those with high bits set, and
        // the data is then read as plain bytes.
        if (!p.hexNumber(type, 8) || !p.take("):")) return p.error("bad hex(type)");
        if (!p.hexList(data)) return p.error("bad hex list");
    } else if (p.take("hex:")) {
        if (!p.hexList(data)) return p.error("bad hex list");
    } else {
        return p.error("unknown value form");
    }
    if (!p.atEnd()) return p.error("text after the value");
    // Only these two types are narrowed, and only under the Unicode header. Under REGEDIT4 their
    // bytes are narrow text already and must be kept as they are.
    if (unicode && (type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && !narrowUnicodeText(data))
        return p.error("UTF-16 text of an odd length");
    const LONG rc =
        RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    if (rc != ERROR_SUCCESS) return p.error(win32Text(rc));
    return true;
}

// Removes root\\path with every key and value below it, deepest keys first, walking with its own
// stack as export does. A key that is not there is already gone.
platform::Expected<bool, Error> removeTree(HKEY root, const std::string& path, Parser& p) {
    // One key on the way down from the removed key to the one being worked on; the last element of
    // levels is the deepest.
    struct Level {
        UniqueKey key;
        std::string name;                  // under the level above; the whole path for the first
        std::vector<std::string> subkeys;  // not yet removed
    };
    std::vector<Level> levels;
    // Opens a key, reads its subkeys and pushes it as the deepest level. A missing key returns the
    // value false, which is not an error: the callers' !entered tests for an error only, so they
    // carry on.
    const auto enter = [&](HKEY parent, std::string name) -> platform::Expected<bool, Error> {
        HKEY opened = nullptr;
        const LONG rc = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &opened);
        if (rc == ERROR_FILE_NOT_FOUND) return false;
        if (rc != ERROR_SUCCESS) return p.error(win32Text(rc));
        Level level{UniqueKey(opened), std::move(name), {}};
        auto contents = contentsOf(level.key.get(), path);
        if (!contents) return p.error(contents.error().message);
        level.subkeys = std::move(contents->subkeys);
        levels.push_back(std::move(level));
        return true;
    };
    // If the key is missing, levels stays empty, the loop does not run and the removal counts as
    // done.
    if (auto entered = enter(root, path); !entered) return entered;
    while (!levels.empty()) {
        Level& top = levels.back();
        if (!top.subkeys.empty()) {
            // The name is taken out of the list before enter is called, because enter pushes onto
            // levels and may move its elements, after which top must not be used.
            std::string name = std::move(top.subkeys.back());
            top.subkeys.pop_back();
            if (auto entered = enter(top.key.get(), std::move(name)); !entered) return entered;
            continue;
        }
        // The name is saved and the level popped first, which lets go of the key's own handle
        // before the key is deleted through its parent. For A with subkeys B and C, C goes first,
        // then B, then A through root.
        const std::string name = std::move(top.name);
        levels.pop_back();
        const LONG rc =
            RegDeleteKeyA(levels.empty() ? root : levels.back().key.get(), name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return p.error(win32Text(rc));
    }
    return true;
}

}  // namespace

// Applies a whole file as one batch: every error return inside the loop leaves before the commit.
platform::Expected<bool, Error> importText(std::string_view file) {
    // UTF-16 (little-endian, as the Unicode form is written) becomes UTF-8 first.
    std::string decoded;
    if (file.substr(0, 2) == "\xFF\xFE") {
        // Keeps file[i + 1] below within the text. The loop starts at 2 to skip the byte order
        // mark.
        if (file.size() % 2 != 0) return fail(ERROR_INVALID_DATA, "UTF-16 text of an odd length");
        std::u16string wide;
        for (std::size_t i = 2; i < file.size(); i += 2)
            wide += static_cast<char16_t>(static_cast<BYTE>(file[i]) |
                                          static_cast<BYTE>(file[i + 1]) << 8);
        decoded = platform::utf16ToUtf8(wide);
        // The view now points into decoded, which is declared outside this block so that it lives
        // as long as the lines are being made.
        file = decoded;
    } else if (file.substr(0, 2) == "\xFE\xFF") {
        return fail(ERROR_INVALID_DATA, "big-endian UTF-16 text: save it as UTF-16LE or UTF-8");
    }
    std::string_view text = file;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::vector<Line> lines = logicalLines(text);
    // The header, not the file's encoding, decides whether hex(2) and hex(7) are narrowed: a UTF-8
    // file with the Unicode header still carries UTF-16 bytes there.
    const bool unicode = !lines.empty() && lines.front().text == kUnicodeHeader;
    if (lines.empty() || (lines.front().text != kHeader && !unicode))
        return fail(ERROR_INVALID_DATA, "line 1: expected " + std::string(kHeader) + " or " +
                                            std::string(kUnicodeHeader));
    // Declared before key, so on an early return the key is destroyed before the batch.
    platform::registry::WriteBatch batch;
    UniqueKey key;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const Line& line = lines[i];
        Parser p(line.text, line.number);
        if (line.text.empty() || line.text.front() == ';') continue;
        if (line.text.front() == '[') {
            // Also refuses a line that is just "[", so the length is at least 2 and the
            // subtraction below cannot wrap around.
            if (line.text.back() != ']') return p.error("expected ] at the end of the key line");
            if (line.text.find('\0') != std::string::npos)
                return p.error("NUL character in the key name");
            std::string_view path = std::string_view(line.text).substr(1, line.text.size() - 2);
            // [-KEY] removes the key and everything below it.
            const bool remove = !path.empty() && path.front() == '-';
            if (remove) path.remove_prefix(1);
            const auto cut = path.find('\\');
            const auto root = findRoot(path.substr(0, cut));
            if (!root) return p.error("no root key name");
            const std::string rest(cut == std::string_view::npos ? std::string_view()
                                                                 : path.substr(cut + 1));
            // A path has one level more than it has backslashes: a\b\c has two and is three levels
            // deep. Hence >= here for "more than the limit".
            if (!rest.empty() && std::count(rest.begin(), rest.end(), '\\') >= kRegistryMaxKeyDepth)
                return p.error("key more than " + std::to_string(kRegistryMaxKeyDepth) +
                               " levels below its root");
            if (remove) {
                if (rest.empty()) return p.error("a root key cannot be removed");
                // The current key may lie inside the tree about to go. With it cleared, a value
                // line that follows a removal line is refused until another key line opens a key.
                key.reset();
                auto removed = removeTree(root->key, rest, p);
                if (!removed) return removed;
                continue;
            }
            HKEY opened = nullptr;
            const LONG rc =
                RegCreateKeyExA(root->key, rest.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &opened, nullptr);
            if (rc != ERROR_SUCCESS) return p.error(win32Text(rc));
            key.reset(opened);
            continue;
        }
        if (!key) return p.error("value before the first key line");
        auto done = setValue(key.get(), p, unicode);
        if (!done) return done;
    }
    // The last key is let go before the commit. An error from the commit concerns the whole file,
    // so it carries no line number.
    key.reset();
    if (const DWORD rc = batch.commit()) return fail(rc, win32Text(rc));
    return true;
}

// Writes the narrow form, which fits the stored bytes: hex(2) and hex(7) go out as they are, and
// importText leaves them alone under this header.
platform::Expected<std::string, Error> exportText(std::string_view path) {
    return writeText(path, regLine, std::string(kHeader) + "\n\n", "");
}

// Has no header line, so importText refuses a dump.
platform::Expected<std::string, Error> dumpText(std::string_view path) {
    return writeText(path, dumpLine, std::string(), "  ");
}

}  // namespace regfile
