// Opening the file image: the header line, the linearization dictionary, the end-of-file search
// and the cross-reference sections with their trailers.
#include <algorithm>
#include <set>

#include "numbers.h"
#include "parser.h"

namespace pdfprobe {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimmed(std::string_view text) {
    const auto white = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
    };
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return text;
}

// Splits at single spaces: "a b c" gives three fields; two spaces in a row give an empty field.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        out.push_back(text.substr(0, space));
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return out;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isLineEnd(std::uint8_t c) { return c == '\n' || c == '\r'; }

// Only the ends of a file are searched, as other readers do, so that a huge file (or gigabytes
// without a line end) is answered at once: the header in the first 1024 bytes, the end-of-file
// mark with the cross-reference offset and startxref in the last 4 KiB.
constexpr std::int64_t kHeaderReach = 1024;
constexpr std::int64_t kTrailerReach = 4096;
constexpr std::int64_t kLinearizedMinimumSize = 2048;
constexpr std::int64_t kLinearizationDictionaryReach = 1024;
constexpr std::int64_t kFirstPageXRefReach = 4096;
// Each cross-reference section with its trailer takes at least this many bytes: a longer /Prev
// chain than the file could hold is a loop.
constexpr std::int64_t kMinimumSectionBytes = 30;

}  // namespace

bool CPDFParser::openHeader(const std::uint8_t* image, std::uint64_t size) {
    if (!image || size == 0) return fail(PDF_STATUS_STRUCTURE);
    m_files = CPDFFileManager(image, size);
    m_limit = static_cast<std::int64_t>(size);
    return ReadHeader();
}

bool CPDFParser::open(const std::uint8_t* image, std::uint64_t size) {
    if (!openHeader(image, size)) return false;
    ReadLinearization();
    return LoadCrossReference();
}

bool CPDFParser::ReadHeader() {
    // The first line, cut at the reach.
    const auto bytes = m_files.bytes();
    const std::size_t reach = std::min(bytes.size(), static_cast<std::size_t>(kHeaderReach));
    std::size_t end = 0;
    while (end < reach && !isLineEnd(bytes[end])) ++end;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), end);
    if (startsWith(text, "%!PS-Adobe-")) return fail(PDF_STATUS_POSTSCRIPT);
    if (!startsWith(text, "%PDF-")) return fail(PDF_STATUS_NOT_PDF);
    const std::string_view version = text.substr(5);
    const std::size_t dot = version.find('.');
    const std::int64_t major = parseInteger(version.substr(0, dot));
    const std::int64_t minor =
        dot == std::string_view::npos ? 0 : parseInteger(version.substr(dot + 1));
    if (major <= 0 || minor < 0) return fail(PDF_STATUS_SYNTAX);
    m_version_major = clampToInt32(major);
    m_version_minor = clampToInt32(minor);
    return true;
}

void CPDFParser::ReadLinearization() {
    const PDFDocStatus before = status();
    // Nothing here fails the open: a dictionary that does not fit is simply not a linearization.
    // Nothing beyond the first-page section's reach is wanted, so the scan sees only the lines
    // that end by then (a token starting at the reach with the byte after it) and never walks a
    // long line.
    const CPDFFileManager whole = m_files;
    struct Restore {
        CPDFParser& parser;
        PDFDocStatus status;
        const CPDFFileManager& files;
        ~Restore() {
            parser.setStatus(status);
            parser.m_files = files;
        }
    } restore{*this, before, whole};

    const auto size = static_cast<std::int64_t>(whole.size());
    if (size < kLinearizedMinimumSize) return;
    const std::uint8_t* bytes = whole.bytes().data();
    std::int64_t window = size;
    if (window > kFirstPageXRefReach + 5) {
        window = kFirstPageXRefReach + 5;
        while (window > 0 && !isLineEnd(bytes[window - 1])) --window;
    }
    m_files = CPDFFileManager(bytes, static_cast<std::uint64_t>(window));
    if (!SeekTo(0)) return;
    for (;;) {
        const std::string_view token = NextToken();
        if (token.empty() || offsetOf(token) > kLinearizationDictionaryReach) return;
        if (token == "<<") break;
    }
    bool have_linearized = false, have_l = false, have_h = false, have_o = false, have_e = false,
         have_n = false, have_t = false, have_p = false;
    std::int64_t length = 0, ignored = 0;
    for (;;) {
        const std::string_view key = NextToken();
        if (key.empty()) return;
        if (key == ">>") break;
        bool read = true;
        if (key == "/Linearized" && !have_linearized) {
            double value = 0;
            // The integer part must be 1 (compared as a real: the value may be out of any integer
            // range).
            if (!ReadNumber(value) || !(value >= 1.0 && value < 2.0)) return;
            have_linearized = true;
        } else if (key == "/L" && !have_l) {
            read = have_l = readInteger(length);
        } else if (key == "/H" && !have_h) {
            CPDFTokenArray hints;
            if (!ReadTokenArray("[", "]", hints) || (hints.size() != 2 && hints.size() != 4))
                return;
            have_h = true;
        } else if (key == "/O" && !have_o) {
            read = have_o = readInteger(ignored);
        } else if (key == "/E" && !have_e) {
            read = have_e = readInteger(ignored);
        } else if (key == "/N" && !have_n) {
            read = have_n = readInteger(ignored);
        } else if (key == "/T" && !have_t) {
            read = have_t = readInteger(ignored);
        } else if (key == "/P" && !have_p) {
            read = have_p = readInteger(ignored);
        } else {
            read = SkipValue(">>");
        }
        if (!read) return;
    }
    if (!(have_linearized && have_l && have_h && have_o && have_e && have_n && have_t)) return;
    m_linearized = true;
    m_linearized_length = length;
    for (;;) {
        const std::string_view token = NextToken();
        if (token.empty() || offsetOf(token) > kFirstPageXRefReach) return;
        if (token == "xref") {
            m_first_page_xref = offsetOf(token);
            return;
        }
    }
}

bool CPDFParser::ReadLineBackward() {
    const std::uint8_t* bytes = m_files.bytes().data();
    const std::int64_t start = m_next;
    if (start <= m_base) return fail(PDF_STATUS_SYNTAX);
    std::int64_t end = start;
    if (isLineEnd(bytes[end - 1])) {
        const std::uint8_t first = bytes[--end];
        if (end > m_base && isLineEnd(bytes[end - 1]) && bytes[end - 1] != first) --end;
    }
    std::int64_t begin = end;
    while (begin > m_base && !isLineEnd(bytes[begin - 1])) --begin;
    // A line cut by the base is not read: its start lies before what may be read.
    if (begin == m_base && m_base > 0 && !isLineEnd(bytes[m_base - 1]))
        return fail(PDF_STATUS_SYNTAX);
    m_line_start = m_cursor = m_next = begin;
    m_line_end = end;
    m_have_line = true;
    return true;
}

bool CPDFParser::FindStartXRef(std::int64_t& offset) {
    const auto size = static_cast<std::int64_t>(m_files.size());
    // Lines are read backwards from the end, only as far back as the reach.
    m_base = std::max<std::int64_t>(0, size - kTrailerReach);
    m_next = size;
    do {
        if (!ReadLineBackward()) return false;
    } while (!startsWith(line(), "%%EOF"));
    m_limit = m_line_start - 1;
    if (m_limit <= 0) return fail(PDF_STATUS_SYNTAX);
    if (!ReadLineBackward()) return false;
    const std::string_view number = trimmed(line());
    const std::int64_t value = parseInteger(number);
    if (!allDigits(number) || value <= 0 || value > m_limit) return fail(PDF_STATUS_SYNTAX);
    if (!ReadLineBackward() || !startsWith(line(), "startxref")) return fail(PDF_STATUS_SYNTAX);
    if (m_table.allocated()) return fail(PDF_STATUS_STRUCTURE);
    offset = value;
    return true;
}

bool CPDFParser::LoadCrossReference() {
    const auto size = static_cast<std::int64_t>(m_files.size());
    std::int64_t offset = 0;
    if (m_linearized && m_first_page_xref >= 0 && size <= m_linearized_length) {
        offset = m_first_page_xref;
    } else if (!FindStartXRef(offset)) {
        return false;
    }
    std::uint8_t keyword[4];
    if (!m_files.read(offset, 4, keyword) ||
        std::string_view(reinterpret_cast<char*>(keyword), 4) != "xref") {
        // A cross-reference stream: its dictionary stands in for the trailer; its entries are not
        // read.
        if (!VersionAtLeast(1, 5)) return fail(PDF_STATUS_SYNTAX);
        m_trailer_offset = offset;
        m_xref_stream = true;
        return true;
    }
    const std::int64_t most_sections = (size + 1) / kMinimumSectionBytes;
    std::int64_t sections = 0;
    // A /Prev that leads back to a section already read is a loop, stopped at once rather than
    // after reading the same section as often as the file size allows.
    std::set<std::int64_t> visited;
    for (bool first = true;; first = false) {
        if (++sections > most_sections || !visited.insert(offset).second)
            return fail(PDF_STATUS_SYNTAX);
        std::int64_t previous = 0;
        if (!ReadTrailerAt(first, offset, previous) || !ReadXRefSection(offset)) return false;
        if (previous == 0) break;
        offset = previous;
    }
    m_xref_loaded = true;
    return true;
}

bool CPDFParser::ReadTrailerAt(bool first, std::int64_t offset, std::int64_t& previous) {
    if (!SeekTo(offset)) return false;
    for (;;) {
        if (!ReadLine()) return false;
        const std::string_view text = line();
        std::size_t at = 0;
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\0' || text[at] == '\f'))
            ++at;
        if (startsWith(text.substr(at), "trailer")) {
            if (first) m_trailer_offset = m_line_start;
            m_cursor = m_line_start + static_cast<std::int64_t>(at) + 7;
            break;
        }
    }
    const std::string_view open = NextToken();
    if (open.empty()) return false;
    if (open != "<<") return fail(PDF_STATUS_SYNTAX);
    bool have_size = false, have_prev = false;
    for (;;) {
        const std::string_view key = NextToken();
        if (key.empty()) return false;
        if (key == ">>") break;
        if (key == "/Size" && !have_size) {
            std::int64_t count = 0;
            if (!readInteger(count)) return false;
            // Every object takes bytes of the file: a larger count is not a table this file holds.
            if (count <= 0 || count > static_cast<std::int64_t>(m_files.size()))
                return fail(PDF_STATUS_SYNTAX);
            if (first) {
                const PDFDocStatus allocated = m_table.allocate(count);
                if (allocated != PDF_STATUS_OK) return fail(allocated);
            }
            have_size = true;
        } else if (key == "/Prev" && !have_prev) {
            if (!readInteger(previous)) return false;
            have_prev = true;
        } else if (!SkipValue(">>")) {
            return false;
        }
    }
    if (!have_size) return fail(PDF_STATUS_SYNTAX);
    return true;
}

bool CPDFParser::ReadXRefSection(std::int64_t offset) {
    if (!SeekTo(offset) || !ReadLine()) return false;
    if (!startsWith(line(), "xref")) return fail(PDF_STATUS_SYNTAX);
    for (;;) {
        if (!ReadLine()) return false;
        const std::string_view header = trimmed(line());
        if (startsWith(header, "trailer")) return true;
        if (header.empty()) continue;
        const auto numbers = fields(header);
        if (numbers.size() < 2 || !allDigits(numbers[0]) || !allDigits(numbers[1]))
            return fail(PDF_STATUS_SYNTAX);
        const std::int64_t first = parseInteger(numbers[0]);
        const std::int64_t count = parseInteger(numbers[1]);
        if (first > m_table.size() || count > m_table.size() - first)
            return fail(PDF_STATUS_SYNTAX);
        for (std::int64_t i = 0; i < count; ++i) {
            if (!ReadLine()) return false;
            const auto entry = fields(trimmed(line()));
            if (entry.size() < 3 || entry[0].empty() || entry[1].empty() || entry[2].empty())
                return fail(PDF_STATUS_SYNTAX);
            const std::int64_t position = parseInteger(entry[0]);
            if (position < 0 || position > m_limit) return fail(PDF_STATUS_SYNTAX);
            CPDFXRefEntry& slot = m_table.at(first + i);
            if (slot.filled) continue;  // a newer section already named this object
            slot.type = (entry[2][0] == 'n' && position == 0) ? 'f' : entry[2][0];
            slot.offset = position;
            slot.generation = clampToInt32(parseInteger(entry[1]));
            slot.filled = true;
        }
    }
}

}  // namespace pdfprobe
