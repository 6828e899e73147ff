// Native glyph outlines converted for the drawing object, and their cache per font.
#include "text/outline_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_io.h"

namespace spoolhost {

namespace {

constexpr std::size_t kHeaderSize = 16;  // TTPOLYGONHEADER
constexpr std::size_t kCurveHead = 4;    // TTPOLYCURVE's type and count
constexpr std::size_t kPointSize = 8;    // POINTFX

// The integer part of a 16.16 value: its high word, signed.
DKLONG integerPart(std::span<const BYTE> data, std::size_t at) {
    // The fraction is dropped, not rounded, so values go toward minus infinity: -0.5 is stored as
    // 0xFFFF8000 and its high word reads -1.
    return static_cast<std::int16_t>(platform::u16At(data, at + 2));
}

tagWTFMPOINT pointAt(std::span<const BYTE> data, std::size_t at) {
    return tagWTFMPOINT{integerPart(data, at), integerPart(data, at + 4)};
}

DWORD recordSize(const OutlineRecord& r) {
    // A two-point polyline counts 2 + 4 + 16 = 22 bytes.
    return static_cast<DWORD>(2 + 4 + kPointSize * r.points.size());
}

}  // namespace

// Empty data is a success with no records and a size of 4, so a glyph without contours can be
// cached like the others. Data that fails a check yields nothing at all, not the contours read
// before it.
std::optional<ConvertedOutline> convertNativeOutline(std::span<const BYTE> data, bool double_byte) {
    ConvertedOutline out;
    std::size_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < kHeaderSize) return std::nullopt;
        const DWORD cb = platform::u32At(data, at);
        const DWORD type = platform::u32At(data, at + 4);
        // Comparing with the bytes left avoids a sum that could overflow, and the lower bound
        // makes every pass move forward.
        if (cb < kHeaderSize || cb > data.size() - at) return std::nullopt;
        if (double_byte && type != TT_POLYGON_TYPE) return std::nullopt;
        const tagWTFMPOINT start = pointAt(data, at + 8);
        tagWTFMPOINT last = start;
        const std::size_t end = at + cb;
        const std::size_t contour_first = out.records.size();
        std::size_t curve = at + kHeaderSize;
        while (curve < end) {
            if (end - curve < kCurveHead) return std::nullopt;
            const WORD kind = platform::u16At(data, curve);
            const WORD count = platform::u16At(data, curve + 2);
            if (kind != TT_PRIM_LINE && kind != TT_PRIM_QSPLINE) return std::nullopt;
            // Dividing the room left keeps the test free of overflow: with 20 bytes left, (20 - 4)
            // / 8 allows two points, so a count of 3 is refused.
            if (count == 0 || (end - curve - kCurveHead) / kPointSize < count) return std::nullopt;
            OutlineRecord record{kind == TT_PRIM_LINE ? kOutlinePolyline : kOutlineBSpline, {}};
            record.points.reserve(std::size_t{count} + 1);
            record.points.push_back(last);
            for (WORD i = 0; i < count; ++i)
                record.points.push_back(pointAt(data, curve + kCurveHead + kPointSize * i));
            last = record.points.back();
            out.records.push_back(std::move(record));
            curve += kCurveHead + kPointSize * count;
        }
        // The contour ends where it started.
        if (last.x != start.x || last.y != start.y)
            out.records.push_back(OutlineRecord{kOutlinePolyline, {last, start}});
        // A contour that is only a header adds no record, and contour_first would then index past
        // the end.
        if (out.records.size() > contour_first) out.records[contour_first].opens_contour = true;
        at = end;
    }
    for (const OutlineRecord& r : out.records) out.size += recordSize(r);
    return out;
}

// The middle of two neighbouring control points already lies on a quadratic B-spline, so cutting
// there keeps the shape. For (0,0), (10,0), (10,10), (0,0) the cut is (10,5).
std::optional<tagWTFMPOINT> closedSplineCut(std::span<const tagWTFMPOINT> points) {
    if (points.size() <= 3) return std::nullopt;
    const tagWTFMPOINT first = points.front(), last = points.back();
    if (first.x != last.x || first.y != last.y) return std::nullopt;
    // The sum is made in 64 bits because two large coordinates could overflow DKLONG.
    return tagWTFMPOINT{static_cast<DKLONG>((std::int64_t{points[1].x} + points[2].x) / 2),
                        static_cast<DKLONG>((std::int64_t{points[1].y} + points[2].y) / 2)};
}

OutlineFontKey outlineFontKey(const LOGFONTA& font) {
    // A face name that fills the whole array has no terminator, so the search stops at the array's
    // end.
    const std::size_t face_length =
        std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), '\0') -
        std::begin(font.lfFaceName);
    return OutlineFontKey{
        font.lfHeight, font.lfWidth,  font.lfEscapement, font.lfOrientation,
        font.lfWeight, font.lfItalic, font.lfCharSet,    std::string(font.lfFaceName, face_length)};
}

OutlineCache::FontEntry& OutlineCache::entry(const OutlineFontKey& font) {
    FontEntry* found = nullptr;
    // The loop goes on after a match because the remaining fonts still have to age.
    for (FontEntry& e : m_fonts) {
        if (e.key == font) {
            found = &e;
        } else if (!e.glyphs.empty()) {
            ++e.age;
        }
    }
    // Even a lookup that will miss creates the font's entry. The list keeps references to its
    // elements valid as it grows.
    if (found == nullptr) found = &m_fonts.emplace_back(FontEntry{font, 0, {}});
    found->age = 0;
    return *found;
}

// The pointer holds until the glyph is replaced, its font's glyphs are freed or the cache is
// cleared, so use it before the next add.
const ConvertedOutline* OutlineCache::find(const OutlineFontKey& font, const GlyphKey& glyph) {
    FontEntry& e = entry(font);
    const auto it = e.glyphs.find(glyph);
    if (it == e.glyphs.end()) return nullptr;
    ++m_hits;
    return &it->second;
}

// Drops all glyphs of one font but keeps its empty entry for reuse. On equal ages the entry
// earlier in the list goes.
void OutlineCache::freeOldest() {
    FontEntry* oldest = nullptr;
    for (FontEntry& e : m_fonts)
        if (!e.glyphs.empty() && (oldest == nullptr || e.age > oldest->age)) oldest = &e;
    if (oldest == nullptr) return;
    for (const auto& [key, outline] : oldest->glyphs) m_total -= outline.size;
    oldest->glyphs.clear();
    oldest->age = 0;
}

const ConvertedOutline* OutlineCache::add(const OutlineFontKey& font, const GlyphKey& glyph,
                                          ConvertedOutline outline) {
    // At a total of 49000, an outline of 2000 would make 51000 and frees the oldest font first.
    // One of 60000 empties the cache and is stored anyway; the test for a total above zero ends
    // the loop then.
    const DWORD size = outline.size;
    while (m_total > 0 && m_total + std::uint64_t{size} > kLimit) freeOldest();
    FontEntry& e = entry(font);
    // A replaced outline leaves the total first, or its bytes would be counted twice.
    if (const auto old = e.glyphs.find(glyph); old != e.glyphs.end()) m_total -= old->second.size;
    const auto it = e.glyphs.insert_or_assign(glyph, std::move(outline)).first;
    m_total += size;
    return &it->second;
}

// The hit count is kept; outline pointers handed out earlier become invalid.
void OutlineCache::clear() {
    m_fonts.clear();
    m_total = 0;
}

std::size_t OutlineCache::glyphCount() const {
    std::size_t n = 0;
    for (const FontEntry& e : m_fonts) n += e.glyphs.size();
    return n;
}

}  // namespace spoolhost
