#pragma once
// Glyph outlines for text drawn through the drawing library: the native outline of a glyph
// (contours of lines and quadratic B-splines in 16.16 device units) converted to records the
// drawing object takes, and a cache of converted outlines per font that holds at most about
// 50000 bytes of them.
//
// A converted outline is a list of records, each a kind (1 polyline, 2 quadratic B-spline) and
// its points. The first point of every record is the end of the one before it (or the contour's
// start), and the last record of a contour ends at the contour's start, so that consecutive
// records join into one closed figure. The first record of each contour is marked, for writers
// that start each contour with a move (the PostScript font download).
#include <array>
#include <compare>
#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drawkit/types.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

namespace spoolhost {

inline constexpr WORD kOutlinePolyline = 1;
inline constexpr WORD kOutlineBSpline = 2;

struct OutlineRecord {
    WORD kind = kOutlinePolyline;
    std::vector<tagWTFMPOINT> points;
    bool opens_contour = false;
};

struct ConvertedOutline {
    std::vector<OutlineRecord> records;
    // The bytes of the converted form: a 32-bit total, then per record a 16-bit kind, a 32-bit
    // count and two 32-bit values per point.
    DWORD size = 4;
};

// Converts GGO_NATIVE data. Points are the integer parts of the 16.16 values. Nothing when the
// data does not hold together, or, in double-byte mode, when a contour is not of type 24.
std::optional<ConvertedOutline> convertNativeOutline(std::span<const BYTE> data, bool double_byte);

// A B-spline of more than three points that ends where it starts reads as a closed curve of
// control points alone: it is cut in two at the middle of its first two control points, and
// this is that point. Nothing for every other spline.
std::optional<tagWTFMPOINT> closedSplineCut(std::span<const tagWTFMPOINT> points);

// What identifies a glyph's outline within its font.
struct GlyphKey {
    UINT code = 0;
    LONG resolutionX = 0;
    LONG resolutionY = 0;
    std::array<LONG, 4> transform{};  // the MAT2's four 16.16 values
    BYTE outline = 0;
    auto operator<=>(const GlyphKey&) const = default;
};

// The font an entry belongs to: its description as realised, so that a font freed and made
// again at the same size finds its glyphs, and no other font ever does.
struct OutlineFontKey {
    LONG height = 0;
    LONG width = 0;
    LONG escapement = 0;
    LONG orientation = 0;
    LONG weight = 0;
    BYTE italic = 0;
    BYTE charSet = 0;
    std::string face;
    auto operator<=>(const OutlineFontKey&) const = default;
};
OutlineFontKey outlineFontKey(const LOGFONTA& font);

class OutlineCache {
public:
    static constexpr DWORD kLimit = 50000;

    // The glyph's outline, or null. Finding the font makes its entry the youngest and ages every
    // other entry that holds glyphs.
    const ConvertedOutline* find(const OutlineFontKey& font, const GlyphKey& glyph);
    // Stores an outline and answers where it lives. When the total would pass the limit, the
    // glyphs of the oldest font entries go first, however few fonts there are (a job with one
    // font in many sizes must not grow without bound); the new outline itself always stays.
    const ConvertedOutline* add(const OutlineFontKey& font, const GlyphKey& glyph,
                                ConvertedOutline outline);
    void clear();

    DWORD totalSize() const { return m_total; }
    std::size_t fontCount() const { return m_fonts.size(); }
    std::size_t glyphCount() const;
    std::size_t hits() const { return m_hits; }

private:
    struct FontEntry {
        OutlineFontKey key;
        DWORD age = 0;
        std::map<GlyphKey, ConvertedOutline> glyphs;
    };
    FontEntry& entry(const OutlineFontKey& font);
    void freeOldest();

    std::list<FontEntry> m_fonts;
    DWORD m_total = 0;
    std::size_t m_hits = 0;
};

}  // namespace spoolhost
