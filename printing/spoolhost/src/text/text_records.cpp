/*
 * Decodes single records of a text stream into plain values. Every reader first tests the record's
 * size with holds, for the end of the last field it needs, and returns nullopt if the record is
 * too short; only then does it load little-endian fields at fixed offsets. Lengths pass through
 * toDevice, while percentages, characters, colours and the grid pitch are returned unscaled. The
 * readers keep no state, so they can be called in any order.
 */
#include "text/text_records.h"

#include "platform/fontstore/fontstore.h"
#include "printing/byte_fields.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr std::size_t kPayload = 6;

// The end is one past the last byte needed: a 16-bit field at 17 needs 19.
bool holds(std::span<const BYTE> record, std::size_t end) { return record.size() >= end; }

// Reads through a raw pointer without a check, so holds must have passed first.
SHORT s16(std::span<const BYTE> record, std::size_t at) {
    return static_cast<SHORT>(loadLe16(record.data() + at));
}

}  // namespace

// The product is made in 64 bits so that it cannot overflow. Truncation is toward zero: -5 at 600
// dpi gives -2.
LONG toDevice(LONG value, LONG dpi) { return static_cast<LONG>(std::int64_t{value} * dpi / 1200); }

std::optional<ParagraphFormat> readParagraphFormat(std::span<const BYTE> record, LONG dpi) {
    if (!holds(record, 19)) return std::nullopt;
    ParagraphFormat f{};
    f.justification = record[6];
    f.firstIndent = static_cast<SHORT>(toDevice(s16(record, 7), dpi));
    // The width is read unsigned, unlike the indent, which may be negative.
    f.lineWidth = static_cast<WORD>(toDevice(loadLe16(record.data() + 11), dpi));
    f.stretch = loadLe16(record.data() + 15);
    f.shrink = loadLe16(record.data() + 17);
    return f;
}

std::optional<std::vector<WORD>> readTextRun(std::span<const BYTE> record) {
    // Only the encoding byte is required; a record that ends there gives an empty run, not
    // nullopt.
    if (!holds(record, kPayload + 1)) return std::nullopt;
    const BYTE encoding = record[kPayload];
    const std::span<const BYTE> text = record.subspan(kPayload + 1);
    std::vector<WORD> out;
    switch (encoding) {
        case 2:
            for (std::size_t i = 0; i + 4 <= text.size(); i += 4)
                out.push_back(static_cast<WORD>(loadLe32(text.data() + i) & 0xFFFF));
            break;
        case 3:
            // One character is reserved per byte, because the conversion writes straight into the
            // vector.
            out.resize(text.size());
            if (!text.empty())
                platform::fonts::UtlAnsiToSR(out.data(), static_cast<int>(text.size()),
                                             reinterpret_cast<const char*>(text.data()));
            break;
        // Any other encoding value is read as 16-bit characters; 7 bytes of text give 3.
        default:
            for (std::size_t i = 0; i + 2 <= text.size(); i += 2)
                out.push_back(loadLe16(text.data() + i));
            break;
    }
    return out;
}

std::optional<TextPoint> readTextPoint(std::span<const BYTE> record, LONG dpi) {
    if (!holds(record, 12)) return std::nullopt;
    return TextPoint{toDevice(s16(record, 6), dpi), toDevice(s16(record, 10), dpi)};
}

std::optional<LONG> readTextLength(std::span<const BYTE> record, LONG dpi) {
    if (!holds(record, 8)) return std::nullopt;
    return toDevice(s16(record, 6), dpi);
}

std::optional<LeaderTab> readLeaderTab(std::span<const BYTE> record, LONG dpi) {
    if (!holds(record, 17)) return std::nullopt;
    return LeaderTab{toDevice(s16(record, 6), dpi), toDevice(s16(record, 10), dpi),
                     loadLe16(record.data() + 14), record[16]};
}

std::optional<SHORT> readBaselineShift(std::span<const BYTE> record, LONG dpi) {
    if (!holds(record, 8)) return std::nullopt;
    return static_cast<SHORT>(toDevice(s16(record, 6), dpi));
}

std::optional<DWORD> readTextWord(std::span<const BYTE> record) {
    if (!holds(record, 10)) return std::nullopt;
    return loadLe32(record.data() + 6);
}

std::optional<TextColour> readTextColour(std::span<const BYTE> record) {
    if (!holds(record, 19)) return std::nullopt;
    return TextColour{record[6], record[10], record[14], record[18]};
}

std::optional<WORD> readCharGrid(std::span<const BYTE> record) {
    if (!holds(record, 8)) return std::nullopt;
    return loadLe16(record.data() + 6);
}

std::optional<CharSpacing> readCharSpacing(std::span<const BYTE> record, LONG dpi) {
    if (!holds(record, 18)) return std::nullopt;
    auto d = [&](std::size_t at) {
        // The cast restores the sign: 0xFFFFFFF4 is -12, which gives -6 at 600 dpi.
        return toDevice(static_cast<LONG>(loadLe32(record.data() + at)), dpi);
    };
    return CharSpacing{d(6), d(10), d(14)};
}

}  // namespace spoolhost
