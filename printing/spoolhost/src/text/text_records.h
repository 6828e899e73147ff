#pragma once
// The records of a text stream, read field by field from a whole record (head and payload) with
// every field checked against the record's length: a record too short for its fields reads as
// nothing, and the text layout reports it (32841). Lengths are 1/1200 inch in the record and
// device units here, at the page's horizontal resolution, truncated.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "printing/queue_codes.h"
#include "text/paragraph_store.h"

namespace spoolhost {

// Message of a record that does not belong in a paragraph.
inline constexpr DWORD kMessageNotInParagraph = 32851;

// Length in 1/1200 inch to device units: value × dpi / 1200, truncated.
LONG toDevice(LONG value, LONG dpi);

struct ParagraphFormat {
    BYTE justification;  // 0 left, 1 and 4 justified, 2 centred, 3 right
    SHORT firstIndent;
    WORD lineWidth;
    WORD stretch;  // percent
    WORD shrink;
};
std::optional<ParagraphFormat> readParagraphFormat(std::span<const BYTE> record, LONG dpi);

// The run's characters as 16-bit product characters: 16-bit and 32-bit characters as they are
// (the low 16 bits), ANSI bytes through the font library's conversion. A partial character at
// the end of the run is left out.
std::optional<std::vector<WORD>> readTextRun(std::span<const BYTE> record);

struct TextPoint {
    LONG x;
    LONG y;
};
// 78, 173 (x and y), 79 and 153 (dx and dy): two 16-bit values at +6 and +10.
std::optional<TextPoint> readTextPoint(std::span<const BYTE> record, LONG dpi);
// 170, 171: one 16-bit value at +6.
std::optional<LONG> readTextLength(std::span<const BYTE> record, LONG dpi);

struct LeaderTab {
    LONG tabPosition;
    LONG secondPosition;
    WORD leaderCharacter;
    BYTE spacingFactor;
};
std::optional<LeaderTab> readLeaderTab(std::span<const BYTE> record, LONG dpi);

std::optional<SHORT> readBaselineShift(std::span<const BYTE> record, LONG dpi);
// 87: the attribute word; 146: the font identifier.
std::optional<DWORD> readTextWord(std::span<const BYTE> record);
// 88, 97, 101.
std::optional<TextColour> readTextColour(std::span<const BYTE> record);
// 166: the grid pitch in 1/1200 inch (0: off).
std::optional<WORD> readCharGrid(std::span<const BYTE> record);

struct CharSpacing {
    LONG spaceExtra;
    LONG letterExtra;
    LONG doubleByteExtra;
};
std::optional<CharSpacing> readCharSpacing(std::span<const BYTE> record, LONG dpi);

}  // namespace spoolhost
