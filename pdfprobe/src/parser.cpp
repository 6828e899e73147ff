/*
 * Cuts the file image into tokens and builds values from them: references, numbers, strings,
 * names, arrays and rectangles. NextToken works within the current line and calls ReadLine for the
 * next one; SeekTo merely sets where that next line starts. Strings are read byte by byte instead,
 * because whitespace and delimiters count inside them. Strings, names and token arrays may stand
 * behind a reference, which readFollowingReference resolves by jumping to the object and coming
 * back. Look-ahead works by saving the position, reading on and restoring it.
 */
#include "parser.h"

#include "numbers.h"

namespace pdfprobe {
namespace {

// Vertical tab (11) is not in the set, so it stays part of a token.
bool isWhite(std::uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDelimiter(std::uint8_t c) {
    return c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' || c == ')' ||
           c == '%';
}
// Gives -1 for a byte that is no hex digit; callers test for a negative result.
int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string_view CPDFParser::line() const {
    const auto bytes = m_files.bytes();
    return {reinterpret_cast<const char*>(bytes.data()) + m_line_start,
            static_cast<std::size_t>(m_line_end - m_line_start)};
}

// Meaningful only for a view into the image, as NextToken returns; for a copy of the text the
// subtraction is undefined.
std::int64_t CPDFParser::offsetOf(std::string_view token) const {
    return reinterpret_cast<const std::uint8_t*>(token.data()) - m_files.bytes().data();
}

// The values are listed in the order of CPDFParserState's fields and must follow any change there.
CPDFParserState CPDFParser::saveState() const {
    return {m_line_start, m_line_end, m_cursor, m_next, m_have_line, m_current_object, status()};
}

// Brings back m_current_object as well, so that a value read after a jump is again attributed to
// the object around it.
void CPDFParser::restorePosition(const CPDFParserState& state) {
    m_line_start = state.line_start;
    m_line_end = state.line_end;
    m_cursor = state.cursor;
    m_next = state.next;
    m_have_line = state.have_line;
    m_current_object = state.current_object;
}

void CPDFParser::restoreState(const CPDFParserState& state) {
    restorePosition(state);
    setStatus(state.status);
}

bool CPDFParser::SeekTo(std::int64_t offset) {
    // m_limit bounds seeks unless m_xref_stream is set; then the whole file may be reached.
    const std::int64_t limit = m_xref_stream ? static_cast<std::int64_t>(m_files.size()) : m_limit;
    if (offset < 0 || offset > limit) return fail(PDF_STATUS_SYNTAX);
    // Nothing is read yet. Dropping the current line makes the next NextToken call ReadLine from
    // this offset.
    m_next = offset;
    m_have_line = false;
    return true;
}

bool CPDFParser::ReadLine() {
    const auto size = static_cast<std::int64_t>(m_files.size());
    // Running out of input is reported here, and NextToken passes it on as an empty view. An empty
    // image fails here too, so size - 1 below is not negative.
    if (m_next >= size) return fail(PDF_STATUS_STRUCTURE);
    const std::uint8_t* bytes = m_files.bytes().data();
    // The last byte of the image always belongs to the last line, even a line-end byte.
    std::int64_t end = m_next;
    while (end < size - 1 && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    m_line_start = m_next;
    m_cursor = m_next;
    m_have_line = true;
    if (end == size - 1) {
        m_line_end = size;
        m_next = size;
        return true;
    }
    m_line_end = end;
    // For "ab\r\ncd" read from 0, the line is [0, 2) and m_next goes to 3, then past the line feed
    // to 4. Two equal bytes, such as "\n\n", are two line ends with an empty line between them.
    m_next = end + 1;
    // CR LF and LF CR count as one line end.
    if (m_next < size && bytes[m_next] != bytes[end] &&
        (bytes[m_next] == '\r' || bytes[m_next] == '\n'))
        ++m_next;
    return true;
}

// A token has at least one byte, so an empty view can only mean failure. Tokens do not cross a
// line end.
std::string_view CPDFParser::NextToken() {
    const std::uint8_t* bytes = m_files.bytes().data();
    for (;;) {
        if (!m_have_line || m_cursor >= m_line_end) {
            if (!ReadLine()) return {};
            continue;
        }
        while (m_cursor < m_line_end && isWhite(bytes[m_cursor])) ++m_cursor;
        if (m_cursor >= m_line_end) continue;
        if (bytes[m_cursor] == '%') {  // a comment runs to the end of the line
            m_cursor = m_line_end;
            continue;
        }
        // Takes the run up to the next whitespace, then shortens it at the first delimiter.
        // "/Type/Page" gives "/Type" and leaves "/Page" for the next call, since a slash belongs
        // to the name it starts.
        std::int64_t end = m_cursor;
        while (end < m_line_end && !isWhite(bytes[end])) ++end;
        std::int64_t length = end - m_cursor;
        for (std::int64_t at = m_cursor; at < end; ++at) {
            const std::uint8_t c = bytes[at];
            if (!isDelimiter(c) || (at == m_cursor && c == '/')) continue;
            if (at > m_cursor) {
                length = at - m_cursor;
            } else {
                // "<<" and ">>" are single tokens, so the start of a dictionary differs from the
                // "<" of a hex string. Any other leading delimiter stands alone.
                const bool doubled = (c == '<' || c == '>') && at + 1 < end && bytes[at + 1] == c;
                length = doubled ? 2 : 1;
            }
            break;
        }
        const std::string_view token(reinterpret_cast<const char*>(bytes) + m_cursor,
                                     static_cast<std::size_t>(length));
        m_cursor += length;
        return token;
    }
}

// Compares only the beginning of the token: "/Type" also matches "/TypeX". At the end of input the
// token is empty, and the status is restored, so looking ahead leaves no failure behind.
bool CPDFParser::PeekToken(std::string_view text) {
    const CPDFParserState state = saveState();
    const std::string_view token = NextToken();
    restoreState(state);
    return token.substr(0, text.size()) == text && token.size() >= text.size();
}

bool CPDFParser::IsReference() {
    const CPDFParserState state = saveState();
    const std::string_view number = NextToken();
    // An empty token is handed down the chain, so a keyword of "R" proves that all three tokens
    // exist and that their first bytes can be read below.
    const std::string_view generation = number.empty() ? number : NextToken();
    const std::string_view keyword = generation.empty() ? generation : NextToken();
    restoreState(state);
    if (keyword != "R" || !isDigit(number[0]) || !isDigit(generation[0])) return false;
    // Once the table is loaded, the object number must be listed in it; before that, the form
    // alone decides. The generation is not compared.
    return !m_xref_loaded || m_table.contains(parseInteger(number));
}

// Consumes all three tokens even if the third is not "R"; callers that are unsure ask IsReference
// first. reference changes only on success.
bool CPDFParser::ReadReference(CPDFObjRef& reference) {
    const std::string_view number = NextToken();
    if (number.empty()) return false;
    const std::string_view generation = NextToken();
    if (generation.empty()) return false;
    const std::string_view keyword = NextToken();
    if (keyword.empty()) return false;
    if (keyword != "R") return fail(PDF_STATUS_SYNTAX);
    reference.number = clampToInt32(parseInteger(number));
    reference.generation = clampToInt32(parseInteger(generation));
    return true;
}

// Fails only at the end of input, since a token that is no number reads as 0.
bool CPDFParser::ReadNumber(double& value) {
    const std::string_view token = NextToken();
    if (token.empty()) return false;
    value = parseReal(token);
    return true;
}

bool CPDFParser::readInteger(std::int64_t& value) {
    const std::string_view token = NextToken();
    if (token.empty()) return false;
    value = parseInteger(token);
    return true;
}

// The contains test must come first, as at is then asked only for a number that is listed.
bool CPDFParser::HasObject(const CPDFObjRef& reference) const {
    return m_table.contains(reference.number) && m_table.at(reference.number).type == 'n';
}

// Moves to the object's offset and checks that "number generation obj" stands there, leaving the
// position at the first token of the object's value. The move is lasting, so callers that need to
// return save the state beforehand.
bool CPDFParser::GoToObject(const CPDFObjRef& reference) {
    if (!m_table.contains(reference.number)) return fail(PDF_STATUS_SYNTAX);
    if (!SeekTo(m_table.at(reference.number).offset)) return false;
    const std::string_view number = NextToken();
    if (number.empty() || !isDigit(number[0]) || parseInteger(number) != reference.number)
        return fail(PDF_STATUS_SYNTAX);
    const std::string_view generation = NextToken();
    if (generation.empty() || !isDigit(generation[0]) ||
        parseInteger(generation) != reference.generation)
        return fail(PDF_STATUS_SYNTAX);
    if (NextToken() != "obj") return fail(PDF_STATUS_SYNTAX);
    // Set only after the header has matched, so strings read from here on name the right source.
    m_current_object = reference;
    return true;
}

bool CPDFParser::SkipValue(std::string_view stop) { return skipValueAt(stop, 0); }

bool CPDFParser::skipValueAt(std::string_view stop, int depth) {
    if (depth > kMaxNesting) return fail(PDF_STATUS_SYNTAX);
    // Comes before the single-token case; otherwise "5 0 R" would be passed over as the number 5
    // alone.
    if (IsReference()) {
        CPDFObjRef ignored;
        return ReadReference(ignored);
    }
    const CPDFParserState state = saveState();
    const std::string_view token = NextToken();
    if (token.empty()) return false;
    if (token == "<<" || token == "[") {
        const std::string_view close = token == "<<" ? ">>" : "]";
        for (;;) {
            // The token is read only to see whether the container ends. If not, it is put back so
            // that the recursive call sees the whole item, which may be a reference, a string or
            // another container.
            const CPDFParserState item = saveState();
            const std::string_view next = NextToken();
            if (next.empty()) return false;
            if (next == close) return true;
            restoreState(item);
            if (!skipValueAt(close, depth + 1)) return false;
        }
    }
    if (token == "(" || token == "<") {
        // Goes back to the opening byte and reads the string as such, because its text may hold
        // brackets or ">>" that would upset the nesting.
        restoreState(state);
        CPDFString ignored;
        return readStringHere(ignored);
    }
    // A key without a value is followed directly by the closing token. Putting it back lets the
    // caller's loop end its dictionary there.
    if (!stop.empty() && token == stop) restoreState(state);
    return true;
}

// Follows one reference at most, because readHere reads directly at the target. A value that
// stands in place simply moves the position past itself.
template <typename ReadHere>
bool CPDFParser::readFollowingReference(ReadHere readHere, CPDFObjRef* source) {
    if (!IsReference()) {
        if (source) *source = m_current_object;
        return readHere();
    }
    CPDFObjRef reference;
    if (!ReadReference(reference)) return false;
    // Saved after the reference was consumed, so reading resumes behind its "R".
    const CPDFParserState state = saveState();
    const bool read = GoToObject(reference) && readHere();
    // Keeps the status, so that a failure inside the referenced object still reaches the caller.
    restorePosition(state);
    if (read && source) *source = reference;
    return read;
}

bool CPDFParser::ReadString(CPDFString& string, CPDFObjRef* source) {
    return readFollowingReference([&] { return readStringHere(string); }, source);
}

// Finds the first byte that is neither whitespace nor part of a comment and lets it choose the
// string form. The cursor stays on that byte, which the two readers below step over.
bool CPDFParser::readStringHere(CPDFString& string) {
    const std::uint8_t* bytes = m_files.bytes().data();
    for (;;) {
        if (!m_have_line || m_cursor >= m_line_end) {
            if (!ReadLine()) return false;
            continue;
        }
        while (m_cursor < m_line_end && isWhite(bytes[m_cursor])) ++m_cursor;
        if (m_cursor < m_line_end && bytes[m_cursor] == '%') m_cursor = m_line_end;
        if (m_cursor < m_line_end) break;
    }
    string.clear();
    if (bytes[m_cursor] == '(') return readLiteralString(string);
    if (bytes[m_cursor] == '<') return readHexString(string);
    return fail(PDF_STATUS_SYNTAX);
}

bool CPDFParser::readLiteralString(CPDFString& string) {
    const std::uint8_t* bytes = m_files.bytes().data();
    ++m_cursor;
    // Counts open parentheses: "(a(b)c)" gives "a(b)c", as the inner pair is kept and only the
    // outer one ends the string.
    int depth = 1;
    bool joined = false;  // a backslash ended the line: the next line follows without a line end
    for (;;) {
        if (m_cursor >= m_line_end) {
            if (!ReadLine()) return false;
            // A line end inside the string stands for one line feed.
            if (!joined) string.append('\n');
            joined = false;
            continue;
        }
        const std::uint8_t c = bytes[m_cursor++];
        if (c == '\\') {
            if (m_cursor >= m_line_end) {
                joined = true;
                continue;
            }
            const std::uint8_t e = bytes[m_cursor++];
            switch (e) {
                case 'n':
                    string.append('\n');
                    break;
                case 'r':
                    string.append('\r');
                    break;
                case 't':
                    string.append('\t');
                    break;
                case 'b':
                    string.append('\b');
                    break;
                case 'f':
                    string.append('\f');
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        // Takes up to three octal digits from the same line: "\101" gives 65, and
                        // "\0533" gives 43 followed by the character 3. The mask reduces "\777",
                        // which is 511, to 255.
                        unsigned value = e - '0';
                        for (int i = 0; i < 2 && m_cursor < m_line_end && bytes[m_cursor] >= '0' &&
                                        bytes[m_cursor] <= '7';
                             ++i)
                            value = value * 8 + (bytes[m_cursor++] - '0');
                        string.append(static_cast<char>(value & 0xFF));
                    } else {
                        string.append(static_cast<char>(
                            e));  // "(", ")", "\" and any other byte stand for themselves
                    }
            }
            // Skips the counting below, so an escaped parenthesis neither opens nor closes a
            // level.
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return true;
        string.append(static_cast<char>(c));
    }
}

bool CPDFParser::readHexString(CPDFString& string) {
    const std::uint8_t* bytes = m_files.bytes().data();
    ++m_cursor;
    // The first digit of a pair that waits for its second, or -1. It survives whitespace and line
    // ends, so a pair may be split across lines.
    int high = -1;
    for (;;) {
        if (m_cursor >= m_line_end) {
            if (!ReadLine()) return false;
            continue;
        }
        const std::uint8_t c = bytes[m_cursor++];
        if ((c >= 8 && c <= 13) || c == ' ') continue;
        if (c == '>') {
            // A missing last digit counts as 0: "<4A5>" gives the bytes 4A and 50.
            if (high >= 0) string.append(static_cast<char>(high << 4));
            return true;
        }
        const int value = hexValue(c);
        if (value < 0) return fail(PDF_STATUS_SYNTAX);
        if (high < 0) {
            high = value;
        } else {
            string.append(static_cast<char>(high << 4 | value));
            high = -1;
        }
    }
}

bool CPDFParser::ReadName(CPDFString& name) {
    return readFollowingReference([&] { return readNameHere(name); });
}

// The leading slash is kept in the result. With codes enabled, "/A#20B" becomes "/A B"; a "#"
// without two hex digits after it fails.
bool CPDFParser::readNameHere(CPDFString& name) {
    const std::string_view token = NextToken();
    if (token.empty()) return false;
    if (token[0] != '/') return fail(PDF_STATUS_SYNTAX);
    name.clear();
    // Version 1.1 files predate the "#xx" codes in names.
    const bool codes = !VersionIs(1, 1);
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (!codes || token[i] != '#') {
            name.append(token[i]);
            continue;
        }
        const int high =
            i + 1 < token.size() ? hexValue(static_cast<std::uint8_t>(token[i + 1])) : -1;
        const int low =
            i + 2 < token.size() ? hexValue(static_cast<std::uint8_t>(token[i + 2])) : -1;
        if (high < 0 || low < 0) return fail(PDF_STATUS_SYNTAX);
        name.append(static_cast<char>(high << 4 | low));
        // Passes over the two digits; the loop's own step passes over the "#".
        i += 2;
    }
    return true;
}

bool CPDFParser::ReadTokenArray(std::string_view open, std::string_view close,
                                CPDFTokenArray& tokens) {
    return readFollowingReference([&] { return readTokenArrayHere(open, close, tokens); });
}

// An empty open means that the opening token has already been consumed. Nesting is not tracked:
// inner brackets are stored like other tokens, and the first token equal to close ends the array.
bool CPDFParser::readTokenArrayHere(std::string_view open, std::string_view close,
                                    CPDFTokenArray& tokens) {
    tokens.clear();
    if (!open.empty()) {
        const std::string_view first = NextToken();
        if (first.empty()) return false;
        if (first != open) return fail(PDF_STATUS_SYNTAX);
    }
    for (;;) {
        const std::string_view token = NextToken();
        if (token.empty()) return fail(PDF_STATUS_STRUCTURE);
        if (token == close) return true;
        tokens.push_back(token);
    }
}

bool CPDFParser::ReadRect(CPDFRect& rect) {
    CPDFTokenArray tokens;
    if (!ReadTokenArray("[", "]", tokens)) return false;
    if (tokens.size() != 4) return fail(PDF_STATUS_SYNTAX);
    double left = parseReal(tokens[0]), bottom = parseReal(tokens[1]);
    double right = parseReal(tokens[2]), top = parseReal(tokens[3]);
    // The file may name any two opposite corners: [612 792 0 0] is put in order as left 0, bottom
    // 0, right 612, top 792.
    if (left > right) std::swap(left, right);
    if (bottom > top) std::swap(bottom, top);
    // The text gives the bottom before the top, while CPDFRect is filled with the top first.
    rect = {left, top, right, bottom};
    return true;
}

bool CPDFParser::VersionAtLeast(std::int32_t major, std::int32_t minor) const {
    // A higher major version wins whatever the minor one: 2.0 counts as at least 1.7.
    return m_version_major > major || (m_version_major == major && m_version_minor >= minor);
}

bool CPDFParser::VersionIs(std::int32_t major, std::int32_t minor) const {
    return m_version_major == major && m_version_minor == minor;
}

}  // namespace pdfprobe
