#pragma once
// A paragraph of a text frame as the text layout builds it: parallel arrays of characters,
// letter extras, character flags and widths, and side tables of the changes that occur in the
// text (fonts, attribute words, colours, gaps, line segments, baseline shifts, anchors, leader
// tabs and link items). A character's flags say which side tables advance at it; the flags of
// the character not yet added collect the changes that apply from it on.
//
// Counts are 16-bit: a paragraph holds at most 65535 entries of any kind, and adding past that
// fails as running out of memory does.
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace spoolhost {

struct LayoutItem;

// Character flags.
inline constexpr WORD kCharMark = 0x1;
inline constexpr WORD kCharFont = 0x2;
inline constexpr WORD kCharAttributes = 0x4;
inline constexpr WORD kCharTextColour = 0x8;
inline constexpr WORD kCharHighlightColour = 0x10;
inline constexpr WORD kCharMoveTo = 0x20;
inline constexpr WORD kCharAdvance = 0x40;
inline constexpr WORD kCharTab = 0x80;
inline constexpr WORD kCharGap = 0x100;
inline constexpr WORD kCharFrameY = 0x200;
inline constexpr WORD kCharDecorationColour = 0x400;
inline constexpr WORD kCharAnchoredFrame = 0x800;
inline constexpr WORD kCharAnchoredObject = 0x1000;
inline constexpr WORD kCharLeader = 0x2000;
inline constexpr WORD kCharLink = 0x4000;
inline constexpr WORD kCharBaselineShift = 0x8000;

// The code stored for a non-printing mark.
inline constexpr WORD kMarkCode = 1;

// Red, green, blue and shade percent.
struct TextColour {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    BYTE shade = 0;
    bool operator==(const TextColour&) const = default;
};
enum class ColourKind { Text, Highlight, Decoration };

struct SegmentStart {
    LONG x;
    LONG y;
};
struct Gap {
    LONG dx;
    LONG dy;
};

struct LeaderRecord {
    LONG tabStart = 0;
    LONG tabEnd = 0;
    WORD spaceWidth = 0;
    LONG leaderStep = 0;
    WORD leaderCharacter = 0;
    BYTE spacingFactor = 0;
    WORD leaderWidth = 0;
    WORD count = 0;
};

struct LinkItem {
    enum Kind { Start = 1, End = 2, Target = 3, TargetEnd = 4 };
    Kind kind = Start;
    std::u16string text;  // the link's string or the target's name
    BYTE flags = 0;
    std::array<BYTE, 3> colour{};
    std::vector<BYTE> block;  // 960 bytes when the flags say so
    const LinkItem* ends = nullptr;
};

// A frame or object anchored in the text: its item, and where the item stands from its anchor
// (the position pass puts it there, however often it runs).
struct AnchoredItem {
    LayoutItem* item = nullptr;
    LONG dx = 0;
    LONG dy = 0;
};

struct NestedPlacement {
    WORD start = 0;
    SegmentStart placed{};
    LONG adjustment = 0;
    LayoutItem* item = nullptr;
};

class ParagraphStore {
public:
    ParagraphStore();

    // Format.
    BYTE justification = 0;
    SHORT firstIndent = 0;
    WORD lineWidth = 0;
    SHORT stretchPercent = 0;  // the record's value less 100; 0 for 100
    SHORT shrinkPercent = 0;   // 0 for 100

    // The line being built.
    LONG lineWidthSoFar = 0;
    WORD gridPitch = 0;
    WORD firstSpace = 0;
    WORD spacesOnLine = 0;
    WORD marksOnLine = 0;
    WORD lineStart = 0;
    LONG lineIndent = 0;
    WORD adjustSegment = 0;

    // Parallel per character; entry `count()` holds the flags of the character to come. Letter
    // extras are 16-bit like the widths they are added to (read back signed); the 32-bit spacing
    // of code 167 is narrowed when it is stored.
    using LetterExtra = WORD;
    static_assert(sizeof(LetterExtra) == 2);
    std::vector<WORD> characters;
    std::vector<LetterExtra> letterExtras;
    std::vector<WORD> flags;
    std::vector<WORD> widths;

    std::vector<WORD> spaceIndexes;
    std::vector<WORD> spaceExtras;
    std::vector<SegmentStart> segments;
    std::vector<Gap> gaps;
    std::vector<SHORT> baselineShifts;
    std::vector<LONG> fonts;
    std::vector<DWORD> attributes;
    std::vector<TextColour> textColours;
    std::vector<TextColour> highlightColours;
    std::vector<TextColour> decorationColours;
    std::vector<AnchoredItem> anchoredFrames;
    std::vector<AnchoredItem> anchoredObjects;
    std::list<LeaderRecord> leaders;
    std::list<LinkItem> links;
    std::vector<NestedPlacement> nested;

    WORD count() const { return static_cast<WORD>(characters.size()); }
    // Whether the position pass has anything to place.
    bool hasPlacedItems() const {
        return !anchoredFrames.empty() || !anchoredObjects.empty() || !leaders.empty() ||
               !nested.empty();
    }
    WORD& pendingFlags() { return m_pending; }

    // Each answers false when the paragraph is full (the out-of-memory result).
    [[nodiscard]] bool addCharacter(WORD code, WORD width, WORD letter_extra = 0);
    [[nodiscard]] bool addMark();
    [[nodiscard]] bool addAttributes(DWORD word);
    [[nodiscard]] bool addColour(ColourKind kind, const TextColour& colour);
    // `flag` is kCharAdvance (a gap before the character) or kCharGap.
    [[nodiscard]] bool addGap(WORD flag, LONG dx, LONG dy);
    [[nodiscard]] bool addFont(LONG identifier);

private:
    WORD m_pending = 0;
};

}  // namespace spoolhost
