#pragma once
// A font the job defined (code 144): its description, the pieces of the definition, the
// realised font with its Windows metrics, decoration metrics and text origin, its kerning pairs
// and the three character tables built from its widths and font map.
//
// The character tables' counts and starts live in the metrics record; their arrays are owned
// here and the record's table pointers point into them.
#include <array>
#include <optional>
#include <vector>

#include "platform/base/types.h"
#include "platform/fontstore/fontstore.h"

namespace spoolhost {

inline constexpr BYTE kNoPiece = 0xFF;
inline constexpr int kPieceTypes = 5;
inline constexpr std::size_t kExtendedTextMetricsSize = 52;
inline constexpr std::size_t kMaxKerningPairs = 4096;

// Table sets of the character tables: 0 to 14 the product's sets, 15 to 17 its Shift-JIS sets.
inline constexpr int kTableSets = 18;
enum CharTableKind { kWidthTable = 0, kAnsiTable = 1, kZeroWidthTable = 2 };

struct FontRecord {
    LONG identifier = 0;
    platform::fonts::TZTFontDescriptor description{};
    BYTE pieceCount = 0;  // slots
    std::array<BYTE, kPieceTypes> pieceIndex{kNoPiece, kNoPiece, kNoPiece, kNoPiece, kNoPiece};
    // Slot copies: the data of type 1 and 2 pieces; others empty.
    std::vector<std::vector<BYTE>> pieces;
    // The type-3 piece, decoded.
    LOGFONTA pieceLogFont{};
    std::array<BYTE, kExtendedTextMetricsSize> extendedMetrics{};
    HFONT font = nullptr;
    platform::fonts::CActualFont* actualFont = nullptr;
    WORD size = 0;
    LOGFONTA logFont{};
    SHORT landscape = -1;
    std::array<DWORD, 2> resolution{};
    std::array<SHORT, 2> originOffset{};
    std::array<SHORT, 8> decoration{};
    WORD defaultWidth = 0;
    LONG noKerning = 0;
    WORD kerningCount = 0;
    std::vector<KERNINGPAIR> kerningPairs;  // by second character, then first
    WORD spaceWidth = 0;
    platform::fonts::SRFM metrics{};
    std::array<LONG, 2> scalingFactor{};
    TEXTMETRICA textMetrics{};

    // The character tables' arrays.
    std::vector<WORD> widthArray;
    std::vector<BYTE> ansiArray;
    std::vector<BYTE> zeroWidthArray;

    bool hasPiece(int type) const { return pieceIndex[static_cast<std::size_t>(type)] != kNoPiece; }
    bool fixedPitch() const { return (textMetrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0; }
    platform::fonts::SrfmCharTable& table(CharTableKind kind) { return metrics.tables[kind]; }
    const platform::fonts::SrfmCharTable& table(CharTableKind kind) const {
        return metrics.tables[kind];
    }
};

// The extended text metrics' size field: the record's first field, 16 bits wide (the point size
// follows it).
DWORD extendedMetricsSize(const FontRecord& record);
void setExtendedMetricsSize(FontRecord& record, DWORD size);

}  // namespace spoolhost
