// Windows metafiles: kept as bytes, enumerated record by record and played onto a DC. The bytes
// come from outside, so every record is checked against the metafile's end before it is handed
// on, and every parameter against its record's size before it is read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dib.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/wmf_records.h"
#include "state.h"

using namespace platform::gdi;
using namespace platform::gdi::wmf;

namespace {

// Stands in the handle table for objects this layer does not make (palettes, regions),
// so that the indexes of later objects stay where the metafile expects them.
HGDIOBJ__ g_unplayed_object;
// Only the address counts. Table and EnumMetaFile compare with it before DeleteObject, and play
// refuses to select it, because GDI did not create this object.
HGDIOBJ unplayedObject() { return &g_unplayed_object; }

// A bounded view of one record that does not own the bytes, so the METARECORD must outlive it.
// Parameter words are numbered from 0 after the record's head. A read past the end yields 0 or
// null and sets a flag that stays set, so a caller can read several values and test bad() once.
class Record {
public:
    // rdSize counts 16-bit words and includes the head. It is widened before doubling, and every
    // later bound rests on it.
    explicit Record(const METARECORD* record)
        : m_bytes(reinterpret_cast<const std::uint8_t*>(record)),
          m_size(static_cast<std::size_t>(record->rdSize) * 2) {}
    // The function number follows the four-byte size. PlayMetaFileRecord refuses records shorter
    // than a head before it builds a Record.
    std::uint16_t function() const { return platform::u16At({m_bytes, m_size}, 4); }
    // Parameter word i; 0 and marks the record bad when the record is too short.
    std::uint16_t word(std::size_t i) const {
        const std::size_t at = kRecordHeadBytes + 2 * i;
        if (at + 2 > m_size) {
            m_bad = true;
            return 0;
        }
        return platform::u16At({m_bytes, m_size}, at);
    }
    // Coordinates are signed: 0xFFFF is -1 here, where word() gives 65535.
    int coord(std::size_t i) const { return static_cast<std::int16_t>(word(i)); }
    // The low word comes first: 0x1234 then 0x0056 make 0x00561234. Both halves go through word(),
    // so a missing one marks the record bad.
    DWORD dword(std::size_t i) const {
        return static_cast<DWORD>(word(i)) | (static_cast<DWORD>(word(i + 1)) << 16);
    }
    // The test keeps the unsigned subtraction from wrapping for a record shorter than its head.
    std::size_t words() const {
        return m_size >= kRecordHeadBytes ? (m_size - kRecordHeadBytes) / 2 : 0;
    }
    // The bytes from parameter word i to the record's end.
    const std::uint8_t* tail(std::size_t i, std::size_t* length) const {
        const std::size_t at = kRecordHeadBytes + 2 * i;
        // A start exactly at the end is allowed and gives length 0; only a start beyond it marks
        // the record bad. Callers therefore check the length as well.
        if (at > m_size) {
            m_bad = true;
            *length = 0;
            return nullptr;
        }
        *length = m_size - at;
        return m_bytes + at;
    }
    std::vector<POINT> points(std::size_t first_word, std::size_t count) const {
        std::vector<POINT> out;
        // Bounds the loop and the memory by the record's own size before anything is stored. It
        // ignores first_word, so the last points can still run out: with 8 words, first_word 1 and
        // count 4, word 8 is missing, and coord marks the record bad. Callers must test bad() even
        // when points come back.
        if (count > words() / 2) {
            m_bad = true;
            return out;
        }
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(POINT{coord(first_word + 2 * i), coord(first_word + 2 * i + 1)});
        return out;
    }
    // Many cases in play pass values straight to GDI without asking this; PlayMetaFileRecord asks
    // afterwards and reports FALSE for a record that ran short.
    bool bad() const { return m_bad; }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_size;
    mutable bool m_bad = false;
};

// A bitmap that cannot be drawn is left out, and the log says why: the record is otherwise
// lost without a trace.
void leftOut(const char* record, const std::string& why) {
    std::fprintf(stderr,
                 "flarion: metafile: the bitmap of a %s record cannot be drawn (%s); left out\n",
                 record, why.c_str());
}

// The packed DIB from parameter word `dib_word` to the record's end; none, logged, when it cannot
// be drawn. A record without room there for a header's size holds no bitmap at all (the blits'
// forms that paint with the brush alone end a word after it).
std::optional<PackedDib> packedDib(const Record& r, const char* name, std::size_t dib_word,
                                   UINT usage) {
    std::size_t length = 0;
    const std::uint8_t* data = r.tail(dib_word, &length);
    // bad() also covers earlier reads. The blit cases read their coordinates before calling
    // stretchDib, so a record cut short there stops here without a log line.
    if (r.bad() || length < sizeof(DWORD)) return std::nullopt;
    auto dib = readPackedDib({data, length}, usage);
    if (!dib) {
        leftOut(name, dib.error());
        return std::nullopt;
    }
    return std::move(*dib);
}

// A view of the caller's handle table, in which a null entry is free. It does not own the array:
// objects put there last until remove() or the cleanup in EnumMetaFile. A null table counts as
// having no entries, so lookups find nothing and additions fail.
class Table {
public:
    Table(HANDLETABLE* table, UINT count)
        : m_slots(table ? table->objectHandle : nullptr), m_count(table ? count : 0) {}
    HGDIOBJ at(std::size_t index) const { return index < m_count ? m_slots[index] : nullptr; }
    // Puts a new object in the first free entry; without one, the object goes.
    bool add(HGDIOBJ object) {
        if (object == nullptr) return false;
        // The lowest free entry is taken because the metafile names objects by that index. With 0,
        // 1 and 2 in use, deleting 1 makes the next object 1 again.
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_slots[i] == nullptr) {
                m_slots[i] = object;
                return true;
            }
        }
        // No entry will hold the handle, so it would leak if it were kept.
        if (object != unplayedObject()) DeleteObject(object);
        return false;
    }
    bool remove(std::size_t index) {
        if (index >= m_count || m_slots[index] == nullptr) return false;
        // The placeholder is only cleared from its entry, as there is no GDI object behind it.
        if (m_slots[index] != unplayedObject()) DeleteObject(m_slots[index]);
        m_slots[index] = nullptr;
        return true;
    }

private:
    HGDIOBJ* m_slots;
    std::size_t m_count;
};

BOOL stretchDib(HDC hdc, const Record& r, const char* name, std::size_t dib_word, UINT usage, int x,
                int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop) {
    const auto dib = packedDib(r, name, dib_word, usage);
    if (!dib) return FALSE;
    // StretchDIBits returns a count of scan lines, reduced here to success or failure.
    return StretchDIBits(hdc, x, y, w, h, sx, sy, sw, sh, dib->bits(), dib->info(), usage, rop) != 0
               ? TRUE
               : FALSE;
}

// The record holds the number of polygons, one point count for each, then the points of all
// polygons in a row. With polygons of 3 and 4 points, the counts are words 1 and 2 and the 7
// points start at word 3.
BOOL polyPolygon(HDC hdc, const Record& r) {
    const std::size_t polygons = r.word(0);
    // Each polygon needs a count word, so a larger number cannot be true; this bounds the loop
    // before it starts.
    if (polygons == 0 || polygons > r.words()) return FALSE;
    std::vector<INT> counts;
    std::size_t total = 0;
    for (std::size_t i = 0; i < polygons; ++i) {
        counts.push_back(r.word(1 + i));
        total += static_cast<std::size_t>(counts.back());
    }
    const auto points = r.points(1 + polygons, total);
    // points() returns nothing for an impossible total and may return zeros for a short record;
    // either way PolyPolygon must not run, since it trusts the counts.
    if (r.bad() || points.size() != total) return FALSE;
    return PolyPolygon(hdc, points.data(), counts.data(), static_cast<int>(polygons));
}

// The font of a CreateFontIndirect record: five 16-bit values, eight bytes and the face name,
// which may stop short of its 32 bytes at the record's end.
std::optional<LOGFONTA> fontOf(const Record& r) {
    // Words 0 to 4 hold the five values and words 5 to 8 the eight bytes, so the name starts at
    // word 9.
    constexpr std::size_t kFaceWord = 9;
    LOGFONTA font{};
    font.lfHeight = r.coord(0);
    font.lfWidth = r.coord(1);
    font.lfEscapement = r.coord(2);
    font.lfOrientation = r.coord(3);
    font.lfWeight = r.coord(4);
    BYTE* const flags[] = {&font.lfItalic,  &font.lfUnderline,     &font.lfStrikeOut,
                           &font.lfCharSet, &font.lfOutPrecision,  &font.lfClipPrecision,
                           &font.lfQuality, &font.lfPitchAndFamily};
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        // Two bytes share a word, low byte first: lfItalic and lfUnderline come from word 5,
        // lfQuality and lfPitchAndFamily from word 8.
        const std::uint16_t w = r.word(5 + i / 2);
        *flags[i] = static_cast<BYTE>(i % 2 == 0 ? w & 0xFF : w >> 8);
    }
    std::size_t length = 0;
    const std::uint8_t* face = r.tail(kFaceWord, &length);
    // One test covers all the reads above, and it must come before face is used, which is null
    // when the name would start beyond the end.
    if (r.bad()) return std::nullopt;
    // At most 31 characters are copied, so the last byte keeps the zero from the initialisation
    // and ends the name.
    length = std::min(length, sizeof font.lfFaceName - 1);
    for (std::size_t i = 0; i < length && face[i] != 0; ++i)
        font.lfFaceName[i] = static_cast<CHAR>(face[i]);
    return font;
}

// The characters of a text record: `count` bytes from parameter word `first`, padded to whole
// words; null when the record does not hold them.
const char* textOf(const Record& r, std::size_t first, std::size_t count) {
    std::size_t length = 0;
    const std::uint8_t* text = r.tail(first, &length);
    if (r.bad() || count > length) return nullptr;
    // The pointer leads into the record and the text has no terminating zero, so it must be used
    // with its count and while the record lives.
    return reinterpret_cast<const char*>(text);
}

BOOL textOut(HDC hdc, const Record& r) {
    const std::size_t count = r.word(0);
    const char* text = textOf(r, 1, count);
    // Text is padded to whole words: 5 characters fill words 1 to 3, so y is word 4 and x word 5.
    const std::size_t after = 1 + (count + 1) / 2;  // the words after the text
    const int y = r.coord(after), x = r.coord(after + 1);
    // The coordinates were read before this test without harm, as a missing word reads as 0 and
    // sets the flag.
    if (text == nullptr || r.bad()) return FALSE;
    return TextOutA(hdc, x, y, text, static_cast<int>(count));
}

// ExtTextOut: the reference point, the count and options, the rectangle when the options use
// one, the text and, when the record holds them, the advance of each character.
BOOL extTextOut(HDC hdc, const Record& r) {
    const int y = r.coord(0), x = r.coord(1);
    const std::size_t count = r.word(2);
    const UINT options = r.word(3);
    std::optional<RECT> rect;
    std::size_t first = 4;
    // The rectangle takes up words 4 to 7 only with one of these options; otherwise the text
    // itself starts at word 4.
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) != 0) {
        rect = RECT{r.coord(4), r.coord(5), r.coord(6), r.coord(7)};
        first = 8;
    }
    const char* text = textOf(r, first, count);
    if (text == nullptr || r.bad()) return FALSE;
    const std::size_t advances_at = first + (count + 1) / 2;
    std::vector<INT> advances;
    // Advances are used only when the record holds one for each character; otherwise a null
    // pointer leaves the spacing to the font. For 5 characters without a rectangle, the text is
    // words 4 to 6 and the advances words 7 to 11, so 12 words are needed.
    if (count > 0 && r.words() >= advances_at + count)
        for (std::size_t i = 0; i < count; ++i) advances.push_back(r.coord(advances_at + i));
    return ExtTextOutA(hdc, x, y, options, rect ? &*rect : nullptr, text, static_cast<UINT>(count),
                       advances.empty() ? nullptr : advances.data());
}

// Carries out one record and returns whether its call succeeded. Most coordinates are stored in
// the reverse order of the GDI call's arguments, so the indexes run downwards. Creation cases put
// their object in the table, and those that cannot make a brush, font, palette or region from the
// record put the placeholder there.
BOOL play(HDC hdc, Table& table, const Record& r) {
    using Figure = BOOL (*)(HDC, int, int, int, int, int, int, int, int);
    // Arc, Chord and Pie take the same eight coordinates, from the left side in word 7 down to the
    // last y in word 0.
    const auto arc = [&](Figure figure) {
        return figure(hdc, r.coord(7), r.coord(6), r.coord(5), r.coord(4), r.coord(3), r.coord(2),
                      r.coord(1), r.coord(0));
    };
    // Word 0 is the count and the points follow in x, y order, not reversed. Fewer than two points
    // are refused.
    const auto poly = [&](auto call) -> BOOL {
        const auto points = r.points(1, r.word(0));
        if (r.bad() || points.size() < 2) return FALSE;
        return call(hdc, points.data(), static_cast<int>(points.size()));
    };
    switch (r.function()) {
        case META_EOF:
            return TRUE;
        case META_SAVEDC:
            return SaveDC(hdc) != 0;
        case META_RESTOREDC:
            // The level is read as signed because negative values are relative: -1 restores the
            // latest saved state.
            return RestoreDC(hdc, r.coord(0));
        case META_SETBKMODE:
            return SetBkMode(hdc, r.word(0)) != 0;
        case META_SETMAPMODE:
            return SetMapMode(hdc, r.word(0)) != 0;
        case META_SETROP2:
            return SetROP2(hdc, r.word(0)) != 0;
        case META_SETPOLYFILLMODE:
            return SetPolyFillMode(hdc, r.word(0)) != 0;
        case META_SETSTRETCHBLTMODE:
            return SetStretchBltMode(hdc, r.word(0)) != 0;
        case META_SETBKCOLOR:
            // These setters return the previous value, which may well be 0, as for black or the
            // default alignment. Failure is therefore told by the call's own error value, not by
            // zero.
            return SetBkColor(hdc, r.dword(0)) != CLR_INVALID;
        case META_SETTEXTCOLOR:
            return SetTextColor(hdc, r.dword(0)) != CLR_INVALID;
        case META_SETTEXTALIGN:
            return SetTextAlign(hdc, r.word(0)) != GDI_ERROR;
        case META_SETTEXTCHAREXTRA:
            return SetTextCharacterExtra(hdc, r.coord(0)) != static_cast<int>(0x80000000u);
        case META_SETTEXTJUSTIFICATION:
            return SetTextJustification(hdc, r.coord(1), r.coord(0));
        case META_TEXTOUT:
            return textOut(hdc, r);
        case META_EXTTEXTOUT:
            return extTextOut(hdc, r);
        case META_SETWINDOWORG:
            return SetWindowOrgEx(hdc, r.coord(1), r.coord(0), nullptr);
        case META_SETWINDOWEXT:
            return SetWindowExtEx(hdc, r.coord(1), r.coord(0), nullptr);
        case META_SETVIEWPORTORG:
            return SetViewportOrgEx(hdc, r.coord(1), r.coord(0), nullptr);
        case META_SETVIEWPORTEXT:
            return SetViewportExtEx(hdc, r.coord(1), r.coord(0), nullptr);
        case META_MOVETO:
            return MoveToEx(hdc, r.coord(1), r.coord(0), nullptr);
        case META_LINETO:
            return LineTo(hdc, r.coord(1), r.coord(0));
        case META_EXCLUDECLIPRECT:
            // The result is a kind of region, so a clip that becomes empty still counts as played.
            return ExcludeClipRect(hdc, r.coord(3), r.coord(2), r.coord(1), r.coord(0)) !=
                   RGN_ERROR;
        case META_INTERSECTCLIPRECT:
            return IntersectClipRect(hdc, r.coord(3), r.coord(2), r.coord(1), r.coord(0)) !=
                   RGN_ERROR;
        case META_RECTANGLE:
            return Rectangle(hdc, r.coord(3), r.coord(2), r.coord(1), r.coord(0));
        case META_ELLIPSE:
            return Ellipse(hdc, r.coord(3), r.coord(2), r.coord(1), r.coord(0));
        case META_ROUNDRECT:
            return RoundRect(hdc, r.coord(5), r.coord(4), r.coord(3), r.coord(2), r.coord(1),
                             r.coord(0));
        case META_ARC:
            return arc(Arc);
        case META_CHORD:
            return arc(Chord);
        case META_PIE:
            return arc(Pie);
        case META_SETPIXEL:
            return SetPixelV(hdc, r.coord(3), r.coord(2), r.dword(0));
        case META_PATBLT:
            return PatBlt(hdc, r.coord(5), r.coord(4), r.coord(3), r.coord(2), r.dword(0));
        case META_POLYGON:
            return poly(Polygon);
        case META_POLYLINE:
            return poly(Polyline);
        case META_POLYPOLYGON:
            return polyPolygon(hdc, r);
        case META_DIBBITBLT:
            // Width and height, words 5 and 4, serve both source and destination, so nothing is
            // scaled.
            return stretchDib(hdc, r, "DIBBitBlt", 8, DIB_RGB_COLORS, r.coord(7), r.coord(6),
                              r.coord(5), r.coord(4), r.coord(3), r.coord(2), r.coord(5),
                              r.coord(4), r.dword(0));
        case META_DIBSTRETCHBLT:
            // The source has its own extent in words 3 and 2, which moves its origin to words 5
            // and 4 and the bitmap to word 10.
            return stretchDib(hdc, r, "DIBStretchBlt", 10, DIB_RGB_COLORS, r.coord(9), r.coord(8),
                              r.coord(7), r.coord(6), r.coord(5), r.coord(4), r.coord(3),
                              r.coord(2), r.dword(0));
        case META_STRETCHDIB:
            // Word 2 says how to read the colour table, so the coordinates and the bitmap lie one
            // word later than in DIBStretchBlt.
            return stretchDib(hdc, r, "StretchDIB", 11, r.word(2), r.coord(10), r.coord(9),
                              r.coord(8), r.coord(7), r.coord(6), r.coord(5), r.coord(4),
                              r.coord(3), r.dword(0));
        case META_SELECTOBJECT: {
            const HGDIOBJ object = table.at(r.word(0));
            // An index out of range, a free entry and the placeholder all leave the DC's current
            // object selected.
            if (object == nullptr || object == unplayedObject()) return FALSE;
            return SelectObject(hdc, object) != nullptr;
        }
        case META_DELETEOBJECT:
            return table.remove(r.word(0));
        case META_CREATEPENINDIRECT: {
            const int style = r.word(0), width = r.coord(1);
            // The width is stored as a point whose second word is not read, so the colour starts
            // at word 3.
            const COLORREF colour = r.dword(3);
            if (r.bad()) return FALSE;
            return table.add(CreatePen(style, width, colour));
        }
        case META_CREATEBRUSHINDIRECT: {
            const LOGBRUSH brush{r.word(0), r.dword(1), r.word(3)};
            // For the other styles lbHatch would be a bitmap handle or a pointer, which a word
            // from a metafile cannot supply.
            if (r.bad() || (brush.lbStyle != BS_SOLID && brush.lbStyle != BS_NULL &&
                            brush.lbStyle != BS_HATCHED)) {
                table.add(unplayedObject());
                return FALSE;
            }
            return table.add(CreateBrushIndirect(&brush));
        }
        case META_DIBCREATEPATTERNBRUSH: {
            const UINT usage = r.word(1);
            const auto dib = packedDib(r, "DIBCreatePatternBrush", 2, usage);
            if (!dib) {
                // Holding the entry keeps the numbering: if this brush was to be object 2, the
                // next one still becomes 3.
                table.add(unplayedObject());
                return FALSE;
            }
            return table.add(CreateDIBPatternBrushPt(dib->packed().data(), usage));
        }
        case META_CREATEFONTINDIRECT: {
            const auto font = fontOf(r);
            if (!font) {
                table.add(unplayedObject());
                return FALSE;
            }
            return table.add(CreateFontIndirectA(&*font));
        }
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_CREATEREGION:
            // Made by other parts of the layer, or not at all: the entry is held so that the
            // objects after it keep their indexes.
            table.add(unplayedObject());
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// Checks the header and stores a copy, so the caller may free its bytes. The records are not
// looked at until EnumMetaFile walks them. The size test comes first because the header fields are
// read straight after it.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* bytes) {
    if (bytes == nullptr || size < kHeaderBytes) return nullptr;
    const std::span<const std::uint8_t> header(bytes, kHeaderBytes);
    const std::uint16_t type = platform::u16At(header, 0),
                        header_words = platform::u16At(header, 2);
    if ((type != 1 && type != 2) || header_words != kHeaderWords) return nullptr;
    Lock lock(registry().mutex);
    const std::uint64_t id = registry().newId();
    registry().windows_metafiles[id].assign(bytes, bytes + size);
    return handleOf<HMETAFILE>(id);
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    Lock lock(registry().mutex);
    // An unknown handle, or one already deleted, erases nothing and gives FALSE.
    return registry().windows_metafiles.erase(idOf(metafile)) != 0 ? TRUE : FALSE;
}

// Passes the records in order to the callback, which plays them or not. It owns the handle table
// for the length of the call, then restores the DC and deletes the objects left in the table.
BOOL EnumMetaFile(HDC hdc, HMETAFILE metafile, MFENUMPROC callback, LPARAM data) {
    std::vector<std::uint8_t> bytes;
    {
        // The lock ends with this block, so it is not held while the callback runs.
        Lock lock(registry().mutex);
        const auto it = registry().windows_metafiles.find(idOf(metafile));
        if (it == registry().windows_metafiles.end() || callback == nullptr) return FALSE;
        bytes = it->second;  // the callback may delete the metafile
    }
    // The header's count fixes the table's size; Table::add cannot grow it and deletes an object
    // that finds no free entry.
    const UINT objects = platform::u16At(bytes, 10);
    // The table has at least one entry so that its address is always valid.
    std::vector<HGDIOBJ> slots(std::max<UINT>(objects, 1), nullptr);
    // HANDLETABLE is in essence an array of handles, so the vector's storage can serve as one.
    auto* table = reinterpret_cast<HANDLETABLE*>(slots.data());
    const int saved = SaveDC(hdc);
    BOOL result = TRUE;
    std::vector<std::uint32_t> copy;
    for (std::size_t at = kHeaderBytes; at < bytes.size();) {
        // Subtracting from the total cannot wrap, as the loop condition keeps `at` below it.
        if (bytes.size() - at < kRecordHeadBytes) {
            result = FALSE;
            break;
        }
        // 64 bits are needed because doubling a 32-bit word count can overflow 32 bits.
        const std::uint64_t size = std::uint64_t{platform::u32At(bytes, at)} * 2;
        // A size below the head is refused as well; a size of 0 would keep the loop on the same
        // record for ever.
        if (size < kRecordHeadBytes || size > bytes.size() - at) {
            result = FALSE;
            break;
        }
        // Records lie at 2-byte offsets; the callback gets an aligned copy.
        copy.assign((size + 3) / 4, 0);
        // The buffer is rounded up to whole 32-bit units: a record of 10 bytes gets three, with
        // the last two bytes zero. Changes the callback makes to it do not reach the stored bytes.
        std::memcpy(copy.data(), bytes.data() + at, size);
        auto* record = reinterpret_cast<METARECORD*>(copy.data());
        // Zero from the callback ends the walk with FALSE, so one that returns
        // PlayMetaFileRecord's result stops at the first record that fails.
        if (callback(hdc, table, record, static_cast<int>(objects), data) == 0) {
            result = FALSE;
            break;
        }
        if (record->rdFunction == META_EOF) break;
        at += size;
    }
    // Restoring first takes the metafile's objects out of the DC so that they can be deleted, and
    // also undoes saves the metafile left open.
    if (saved != 0) RestoreDC(hdc, saved);
    for (HGDIOBJ object : slots)
        if (object != nullptr && object != unplayedObject()) DeleteObject(object);
    return result;
}

// `record` must point to at least rdSize words and `table` to `objects` entries, as the checks
// here rest on those two numbers. The minimum size makes sure that the function number can be
// read.
BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* record, UINT objects) {
    if (record == nullptr || record->rdSize < kRecordHeadBytes / 2) return FALSE;
    Table handles(table, objects);
    const Record r(record);
    const BOOL played = play(hdc, handles, r);
    // bad() is asked after play because the reads that set it happen there.
    return played && !r.bad() ? TRUE : FALSE;
}
