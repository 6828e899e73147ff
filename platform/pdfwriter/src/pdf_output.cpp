/*
 * Rewrites cairo's bytes in a sliding window, m_pending, on their way to the file. write() appends
 * to it, splice() looks for markers, replace() exchanges the object around a marker and records
 * the shift, and pass() sends on what is settled. Positions in the window and cairo's own offsets
 * differ by m_base. After cairo's last byte, finish() uses the recorded shifts to mend the table
 * and empties the window. A failure found on the way sticks until then.
 */
#include "pdf_output.h"

#include <algorithm>
#include <charconv>

namespace platform::pdfwriter {

namespace {

// What is held back goes out once this much has gathered.
constexpr std::size_t kPassAt = std::size_t{256} << 10;
// A placeholder's object starts less than this before its marker.
constexpr std::size_t kReach = 4096;
// The frame header before a marker is shorter than this.
constexpr std::size_t kLongestFrame = 32;
constexpr std::uint64_t kLargestOffset = 9'999'999'999;  // ten digits
constexpr std::size_t kEntryBytes = 20;                  // "oooooooooo ggggg n \n"

constexpr std::string_view kDictionary = "<< /Length ";
constexpr std::string_view kStreamStart = ">>\nstream\n";
constexpr std::string_view kObjectEnd = "\nendstream\nendobj\n";

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number that is nothing but digits.
bool readNumber(std::string_view text, std::uint64_t& value) {
    // from_chars stops quietly at the first other character and would read "12x" as 12, so the
    // digits are checked first. A number too large for 64 bits fails in from_chars.
    if (!isDigits(text)) return false;
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
}

}  // namespace

void PdfOutput::write(std::string_view bytes) {
    if (m_failed) return;
    m_pending.append(bytes);
    if (!splice()) {
        m_failed = true;
        m_pending.clear();
        return;
    }
    // The last kReach scanned bytes stay behind, since the next marker's object may have begun in
    // them: with m_scanned at 300000, 295904 bytes go out.
    if (!m_holding && m_pending.size() >= kPassAt && m_scanned > kReach) pass(m_scanned - kReach);
}

bool PdfOutput::splice() {
    const std::string_view prefix = m_pictures.markerPrefix();
    for (;;) {
        const std::size_t at = m_pending.find(prefix, m_scanned);
        if (at == std::string::npos) {
            // The window may end inside a prefix, so its last bytes are searched again next time:
            // 1000 bytes and a prefix of 10 give 991.
            m_scanned =
                m_pending.size() >= prefix.size() ? m_pending.size() - prefix.size() + 1 : 0;
            return true;
        }
        // The end of the object is counted in, so that replace() sees the object whole.
        const std::size_t end =
            at + prefix.size() + PictureStore::kNumberDigits + kObjectEnd.size();
        if (end > m_pending.size()) {  // the rest is still to come
            m_scanned = at;
            return true;
        }
        // The nearest dictionary opening before the marker is taken as that of its object. The
        // byte just before it should be the newline ending the "N 0 obj" line, so the search for
        // that line's start begins two bytes back, which needs dictionary to be at least 2.
        const std::size_t dictionary = m_pending.rfind(kDictionary, at);
        if (dictionary == std::string::npos || dictionary < 2) return false;
        const std::size_t line = m_pending.rfind('\n', dictionary - 2);
        if (!replace(line == std::string::npos ? 0 : line + 1, at, end)) return false;
    }
}

// Checks the whole object and composes its new head before anything is sent, so a false return
// leaves both the window and the file untouched.
bool PdfOutput::replace(std::size_t object, std::size_t marker, std::size_t end) {
    const std::string_view pending(m_pending);
    const std::size_t dictionary = pending.find(kDictionary, object);
    const std::string_view object_line = pending.substr(object, dictionary - object);
    constexpr std::string_view kObjectLine = " 0 obj\n";
    if (!object_line.ends_with(kObjectLine) ||
        !isDigits(object_line.substr(0, object_line.size() - kObjectLine.size())))
        return false;
    const std::size_t stream = pending.find(kStreamStart, dictionary);
    if (stream == std::string::npos || stream > marker) return false;
    const std::string_view frame =
        pending.substr(stream + kStreamStart.size(), marker - stream - kStreamStart.size());
    if (frame.size() > kLongestFrame || !frame.starts_with("\xFF\xD8")) return false;
    const std::size_t number_at = marker + m_pictures.markerPrefix().size();
    const StoredPicture* picture =
        m_pictures.find(pending.substr(number_at, PictureStore::kNumberDigits));
    if (!picture ||
        pending.substr(number_at + PictureStore::kNumberDigits, kObjectEnd.size()) != kObjectEnd)
        return false;

    // cairo's entries but the stream's length and filter, one a line.
    std::string head(object_line);
    head += "<< /Length " + std::to_string(picture->stream.size()) + "\n";
    bool jpeg = false;
    std::string_view entries =
        pending.substr(dictionary + 3, stream - dictionary - 3);  // after "<< "
    while (!entries.empty()) {
        const std::size_t eol = entries.find('\n');
        if (eol == std::string_view::npos) return false;
        std::string_view entry = entries.substr(0, eol);
        entries.remove_prefix(eol + 1);
        // On a line of blanks the search gives npos, which min() turns into the whole length.
        entry.remove_prefix(std::min(entry.find_first_not_of(' '), entry.size()));
        if (entry == "/Filter /DCTDecode") {
            jpeg = true;
        } else if (!entry.starts_with("/Length ") && !entry.starts_with("/Filter ")) {
            head.append("   ").append(entry).append("\n");
        }
    }
    if (!jpeg) return false;
    // This predictor tells a reader that each row starts with its own filter byte, as the stored
    // rows do; colours, bits and columns give it the row length.
    head += "   /Filter /FlateDecode\n   /DecodeParms << /Predictor 15 /Colors " +
            std::to_string(picture->colours) + " /BitsPerComponent " +
            std::to_string(picture->bits) + " /Columns " + std::to_string(picture->width) +
            " >>\n" + std::string(kStreamStart);

    // The views into m_pending are stale after this call; head already holds copies of what is
    // needed. It also brings the object to the window's start, so m_base is its offset as cairo
    // counts.
    pass(object);
    const std::size_t old_length = end - object;
    const std::size_t new_length = head.size() + picture->stream.size() + kObjectEnd.size();
    // Shifts add up: after an earlier gain of 1000, an object going from 500 to 300 bytes records
    // 800.
    const std::int64_t before = m_moves.empty() ? 0 : m_moves.back().by;
    m_moves.push_back(Move{m_base, before + static_cast<std::int64_t>(new_length) -
                                       static_cast<std::int64_t>(old_length)});
    // The file remembers a failed write and refuses its commit.
    static_cast<void>(m_file.write(head));
    static_cast<void>(m_file.write(picture->stream));
    static_cast<void>(m_file.write(kObjectEnd));
    m_pending.erase(0, old_length);
    // m_base counts cairo's bytes, so it grows by the old length and not the new one.
    m_base += old_length;
    m_scanned = 0;
    return true;
}

void PdfOutput::pass(std::size_t count) {
    static_cast<void>(m_file.write(std::string_view(m_pending).substr(0, count)));
    m_pending.erase(0, count);
    m_base += count;
    // The scan position slides with the window and stops at 0 when more is passed than was
    // scanned.
    m_scanned -= std::min(m_scanned, count);
}

// An object's own replacement does not shift its start, hence the strict comparison. With moves of
// 50 at 100 and 30 at 400, offset 400 becomes 450 and 600 becomes 630. The binary search relies on
// m_moves being in rising order, which holds because the window only moves forward.
std::uint64_t PdfOutput::moved(std::uint64_t offset) const {
    // The last replaced object that began before the offset.
    const auto after = std::lower_bound(m_moves.begin(), m_moves.end(), offset,
                                        [](const Move& m, std::uint64_t o) { return m.from < o; });
    if (after == m_moves.begin()) return offset;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + std::prev(after)->by);
}

bool PdfOutput::mendTable() {
    constexpr std::string_view kStartXref = "startxref\n";
    const std::size_t start = m_pending.rfind(kStartXref);
    if (start == std::string::npos) return false;
    const std::size_t digits = start + kStartXref.size();
    const std::size_t eol = m_pending.find('\n', digits);
    std::uint64_t table = 0;
    // The table must still lie in the window: an offset below m_base has already gone out and
    // cannot be mended.
    if (eol == std::string::npos ||
        !readNumber(std::string_view(m_pending).substr(digits, eol - digits), table) ||
        table < m_base || table - m_base > m_pending.size())
        return false;
    std::size_t at = static_cast<std::size_t>(table - m_base);
    if (std::string_view(m_pending).substr(at, 5) != "xref\n") return false;
    at += 5;
    // Subsections, each "first count" and its entries, until the trailer.
    while (!std::string_view(m_pending).substr(at).starts_with("trailer")) {
        const std::size_t line_end = m_pending.find('\n', at);
        if (line_end == std::string::npos) return false;
        const std::string_view line = std::string_view(m_pending).substr(at, line_end - at);
        const std::size_t space = line.find(' ');
        std::uint64_t first = 0, count = 0;
        // The count is limited to the entries the window can hold, so the fixed positions read
        // below stay inside it.
        if (space == std::string_view::npos || !readNumber(line.substr(0, space), first) ||
            !readNumber(line.substr(space + 1), count) ||
            count > (m_pending.size() - line_end - 1) / kEntryBytes)
            return false;
        at = line_end + 1;
        for (std::uint64_t i = 0; i < count; ++i, at += kEntryBytes) {
            char* entry = m_pending.data() + at;
            if (entry[10] != ' ' || entry[16] != ' ' || entry[19] != '\n') return false;
            // Free entries hold an object number in place of an offset and stay as they are.
            if (entry[17] != 'n') continue;
            std::uint64_t offset = 0;
            if (!readNumber(std::string_view(entry, 10), offset)) return false;
            const std::uint64_t now = moved(offset);
            if (now > kLargestOffset) return false;
            std::uint64_t rest = now;
            // Filled from the right with leading zeros, so 1234 becomes 0000001234 and the entry
            // keeps its width.
            for (int d = 9; d >= 0; --d, rest /= 10) entry[d] = static_cast<char>('0' + rest % 10);
        }
    }
    // This number has no fixed width and may change length; the table lies before it, so its
    // entries stay where they are.
    m_pending.replace(digits, eol - digits, std::to_string(moved(table)));
    return true;
}

// With no object replaced, cairo's table already fits and is left alone. A failed file write does
// not show in the result; it shows at the file's commit.
bool PdfOutput::finish() {
    // A marker still waiting for the rest of its object would go out as a picture of nothing.
    if (m_failed || !splice() ||
        m_pending.find(m_pictures.markerPrefix(), m_scanned) != std::string::npos ||
        (!m_moves.empty() && !mendTable())) {
        m_failed = true;
        return false;
    }
    pass(m_pending.size());
    return true;
}

}  // namespace platform::pdfwriter
