// The character tables of a realised font (widths, ANSI codes and zero-width glyphs of the
// product characters it shows) and the measuring questions answered from them.
#include <algorithm>
#include <numeric>

#include "platform/gdi/gdi.h"
#include "platform/iokit/strings.h"
#include "text/font_table.h"

namespace spoolhost {

namespace {

using platform::fonts::SrfmCharTable;

constexpr int kProductSets = 15;  // table sets 0 to 14 come from the font map
// Table sets 15 to 17 hold the extra Shift-JIS glyphs. Characters carry them as sets 36 to 38, so
// the lookups subtract 36 and add 15: set 37 becomes table set 16.
constexpr int kShiftJisTableSet = 15;
// For a character of this set the low byte is the Windows code itself, so the lookups go past the
// set counts to the 256 entries kept by code.
constexpr int kAnsiSet = 12;
// Start of a set the font shows no character of.
constexpr std::uint16_t kNoStart = 0xFFFF;
// In the font map this value announces a group: the next entry is a count, and that many
// characters follow for the one code.
constexpr std::uint32_t kGroup = 0xFFFE;
constexpr std::uint32_t kNoCharacter = 0xFFFF;
// Glyphs in table sets 15, 16 and 17. Each is the sum of two neighbouring kExtraRows counts (63 +
// 125, 63 + 114, 63 + 23), so the two tables must change together.
constexpr int kExtraCounts[3] = {188, 177, 86};

// Rows of the extra glyphs whose ABC widths are asked for together.
struct ExtraRow {
    std::uint8_t lead;
    std::uint8_t first_trail;
    std::uint8_t last_trail;
    // Sum of the counts of the rows before, which makes it an index into the extra widths that
    // follow the first 256.
    int offset;
    int count;
};
constexpr ExtraRow kExtraRows[6] = {
    {0x81, 0x40, 0x7E, 0, 63},    {0x81, 0x80, 0xF1, 63, 125}, {0x82, 0x40, 0x7E, 188, 63},
    {0x82, 0x80, 0xF1, 251, 114}, {0x83, 0x40, 0x7E, 365, 63}, {0x83, 0x80, 0x96, 428, 23},
};

// One pairing from the font map: a product character and a Windows code that shows it.
struct Note {
    std::uint16_t character;
    std::uint16_t code;
    bool duplicate;
};

// Index of a product character within its table set: set 0 starts at the space.
int indexOf(std::uint16_t character) {
    // Gives a negative index for set 0 below 0x20, so callers must test for it before using the
    // result as a position.
    const int set = character >> 8, low = character & 0xFF;
    return set == 0 ? low - 0x20 : low;
}

// The sets lie one after another in the arrays, so the sum of the counts before a set is the
// position where it begins. Passing kTableSets gives the position just past the last set.
int countsBelow(const SrfmCharTable& t, int set) {
    return std::accumulate(t.counts, t.counts + set, 0);
}

// Tells a glyph that has an extent but does not advance, such as A = -5, B = 5, C = 0, from one
// whose three widths are all zero.
bool anyAbc(const ABC& abc) { return abc.abcA != 0 || abc.abcB != 0 || abc.abcC != 0; }

}  // namespace

// Turns the font map into sorted notes, sizes each set from them, then fills the width and ANSI
// arrays at the same positions. Returns 0 only when `widths` is too short, and then the record
// keeps the tables it had, because the check comes before the release.
int CFontTable::BuildCharTables(FontRecord& record, std::span<const std::int32_t> widths,
                                std::span<const std::uint32_t> map) {
    if (widths.size() < static_cast<std::size_t>(platform::fonts::kFontWidthCount)) return 0;
    ReleaseCharTables(record);
    record.table(kZeroWidthTable) = SrfmCharTable{};
    SrfmCharTable& w_table = record.table(kWidthTable);
    SrfmCharTable& a_table = record.table(kAnsiTable);
    SrfmCharTable& z_table = record.table(kZeroWidthTable);
    const bool fixed = record.fixedPitch();
    // A fixed-pitch font gets no width array; CharWidth answers from the record's space and
    // default widths instead.
    if (fixed) w_table.off = 1;

    // The font map: per Windows code one entry, or a group of a count and its entries.
    std::vector<Note> notes;
    std::size_t at = 0;
    // Codes are implied by order, so `at` has to step over whole groups. With the map 5, 0xFFFE,
    // 2, 7, 9, code 0 shows character 5, code 1 shows 7 and 9, and the walk ends at entry 5.
    for (std::uint32_t code = 0; code < 256 && at < map.size(); ++code) {
        std::size_t first = at, n = 1;
        if (map[at] == kGroup) {
            if (at + 1 >= map.size()) break;
            // A count larger than what is left of the map is cut down, so the inner loop stays
            // inside it.
            n = std::min<std::size_t>(map[at + 1], map.size() - (at + 2));
            first = at + 2;
        }
        at = first + n;
        // Control codes are skipped only after `at` has moved on; skipping earlier would shift the
        // characters of the codes that follow.
        if (code < 32) continue;
        for (std::size_t k = first; k < first + n; ++k) {
            const auto character = static_cast<std::uint16_t>(map[k] & 0xFFFF);
            if (character == kNoCharacter || (character >> 8) >= kProductSets ||
                indexOf(character) < 0)
                continue;
            notes.push_back(Note{character, static_cast<std::uint16_t>(code), false});
        }
    }
    // The notes were added in code order and the sort is stable, so among equal characters the
    // lowest code comes first. That one is kept and the later ones are marked as duplicates.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.character < b.character; });
    for (std::size_t i = 1; i < notes.size(); ++i)
        notes[i].duplicate = notes[i].character == notes[i - 1].character;

    // Each set holds indexes up to its highest noted one.
    std::array<int, kProductSets> counts{};
    for (const Note& n : notes) {
        const int set = n.character >> 8;
        // Gaps count too: if set 0 has only 0x20 and 0x25, its indexes are 0 and 5 and its count
        // is 6, and the four positions between keep width 0 and code 0.
        counts[set] = std::max(counts[set], indexOf(n.character) + 1);
    }
    int total = 0;
    for (int set = 0; set < kProductSets; ++set) {
        // The three tables get the same product counts, so a position found in one is valid in the
        // others; BuildZeroWidthMap relies on this when it walks the ANSI array.
        for (SrfmCharTable* t : {&w_table, &a_table, &z_table})
            t->counts[set] = static_cast<std::uint16_t>(counts[set]);
        total += counts[set];
    }
    const int extra = record.textMetrics.tmCharSet == SHIFTJIS_CHARSET && !fixed
                          ? platform::fonts::kExtraGlyphCount
                          : 0;
    // Layout: the product sets, then the extra glyphs, then 256 widths by Windows code. The ANSI
    // array has no such tail.
    if (!fixed) record.widthArray.assign(static_cast<std::size_t>(total + extra + 256), 0);
    record.ansiArray.assign(static_cast<std::size_t>(total + extra), 0);

    int running = 0;
    std::size_t next = 0;
    for (int set = 0; set < kProductSets; ++set) {
        if (counts[set] == 0) {
            w_table.starts[set] = kNoStart;
            z_table.starts[set] = kNoStart;
            continue;
        }
        for (SrfmCharTable* t : {&w_table, &a_table, &z_table})
            t->starts[set] = static_cast<std::uint16_t>(running);
        // `next` carries on from set to set, which works because the notes are sorted by character
        // and so by set.
        for (; next < notes.size() && (notes[next].character >> 8) == set; ++next) {
            const Note& n = notes[next];
            if (n.duplicate) continue;
            const std::size_t position = static_cast<std::size_t>(running + indexOf(n.character));
            if (!fixed) record.widthArray[position] = static_cast<WORD>(widths[n.code] & 0xFFFF);
            record.ansiArray[position] = static_cast<BYTE>(n.code);
        }
        running += counts[set];
    }
    // The extra sets follow the product sets. With a total of 200 they start at 200, 388 and 565.
    // The ANSI table gets no counts for them, as ProductToAnsi does not look them up there.
    if (extra) {
        for (int k = 0; k < 3; ++k) {
            w_table.counts[kShiftJisTableSet + k] = z_table.counts[kShiftJisTableSet + k] =
                static_cast<std::uint16_t>(kExtraCounts[k]);
            w_table.starts[kShiftJisTableSet + k] = z_table.starts[kShiftJisTableSet + k] =
                static_cast<std::uint16_t>(running);
            running += kExtraCounts[k];
        }
        for (int n = 0; n < extra; ++n)
            record.widthArray[static_cast<std::size_t>(total + n)] =
                static_cast<WORD>(widths[256 + n] & 0xFFFF);
    }
    // The tables point into the record's own vectors, so anything that resizes or reassigns a
    // vector must set the pointer again.
    w_table.array = record.widthArray.empty() ? nullptr : record.widthArray.data();
    a_table.array = record.ansiArray.empty() ? nullptr : record.ansiArray.data();
    w_table.built = 1;
    if (fixed) {
        z_table.off = 1;
        return 1;
    }
    for (int code = 0; code < 256; ++code)
        record.widthArray[static_cast<std::size_t>(total + extra + code)] =
            static_cast<WORD>(widths[code] & 0xFFFF);
    // Comes last, since it reads the counts and the ANSI array filled above.
    return BuildZeroWidthMap(record, widths);
}

// Marks the characters that have no advance width but do have an extent. It first looks for zero
// widths, which cost nothing to find, and asks the document for ABC widths only from the first one
// on. The result is 1 on each path; the outcome shows in the table's `off` and array.
int CFontTable::BuildZeroWidthMap(FontRecord& record, std::span<const std::int32_t> widths) {
    SrfmCharTable& z = record.table(kZeroWidthTable);
    // Stays 1 on the early returns, which makes HasZeroWidthGlyph answer 0 without looking
    // further.
    z.off = 1;
    if (record.fixedPitch() || record.metrics.kind() != 4 || !m_document || !record.actualFont)
        return 1;
    const bool extras = record.metrics.charSet() == SHIFTJIS_CHARSET &&
                        record.table(kWidthTable).counts[kShiftJisTableSet] != 0;
    // 256 means that no code from 32 up has a zero width; the loops that start at `lowest` then do
    // nothing.
    int lowest = 256;
    for (int code = 32; code < 256; ++code)
        if (widths[code] == 0) {
            lowest = code;
            break;
        }
    int first_extra = -1;
    if (extras)
        for (int n = 0; n < platform::fonts::kExtraGlyphCount; ++n)
            if (widths[256 + n] == 0) {
                first_extra = n;
                break;
            }
    if (lowest == 256 && first_extra < 0) return 1;

    std::array<ABC, 256> abc{};
    std::vector<ABC> extra_abc(platform::fonts::kExtraGlyphCount);
    bool asked = true;
    // The results are stored from `lowest` on, so that abc is indexed by the code itself.
    if (lowest < 256)
        asked = m_document->GetFontABCWidths(record.actualFont, static_cast<std::uint32_t>(lowest),
                                             255, abc.data() + lowest) != 0;
    if (asked && first_extra >= 0) {
        int row = 0;
        // Skips the rows that end before the first zero-width glyph. For index 200: 200 - 63 =
        // 137, 137 - 125 = 12, and 12 is below 63, so asking starts at row 2, which covers 188 to
        // 250.
        for (int remaining = first_extra; row < 6 && remaining >= kExtraRows[row].count; ++row)
            remaining -= kExtraRows[row].count;
        for (; row < 6 && asked; ++row) {
            const ExtraRow& r = kExtraRows[row];
            // A double-byte code has its lead byte on top: lead 0x82 and trail 0x40 make 0x8240.
            asked = m_document->GetFontABCWidths(record.actualFont, (r.lead << 8) | r.first_trail,
                                                 (r.lead << 8) | r.last_trail,
                                                 extra_abc.data() + r.offset) != 0;
        }
    }
    if (!asked) {
        // No map: every character reads as having no glyph.
        z.off = 0;
        return 1;
    }
    const int sets = std::accumulate(z.counts, z.counts + kTableSets, 0);
    const int below_extras = countsBelow(z, kShiftJisTableSet);
    // Same layout as the width array, with 256 flags by code at the end, so both lookups work out
    // positions alike.
    record.zeroWidthArray.assign(static_cast<std::size_t>(sets + 256), 0);
    // Characters of the product sets: the codes that show them.
    for (std::size_t position = 0;
         position < record.ansiArray.size() && position < static_cast<std::size_t>(below_extras);
         ++position) {
        const BYTE code = record.ansiArray[position];
        // Positions no character was noted for hold code 0, which is below `lowest` (at least 32),
        // so gaps are never marked.
        if (code >= lowest && widths[code] == 0 && anyAbc(abc[code]))
            record.zeroWidthArray[position] = 1;
    }
    for (int code = lowest; code < 256; ++code)
        if (widths[code] == 0 && anyAbc(abc[static_cast<std::size_t>(code)]))
            record.zeroWidthArray[static_cast<std::size_t>(sets + code)] = 1;
    if (first_extra >= 0)
        for (int n = first_extra; n < platform::fonts::kExtraGlyphCount; ++n)
            if (widths[256 + n] == 0 && anyAbc(extra_abc[static_cast<std::size_t>(n)]))
                record.zeroWidthArray[static_cast<std::size_t>(below_extras + n)] = 1;
    z.array = record.zeroWidthArray.data();
    z.off = 0;
    return 1;
}

// Whether widths need converting between the two resolutions: they differ, one of the option bits
// 0x30 is set, and the text is turned. Escapement is in tenths of a degree, so 3600 is a full turn
// and counts as none; a half turn, 1800, is left out only when bit 0x20 is set.
bool CFontTable::ScaleEscapementApplies(const FontRecord& record) const {
    const CSpoolHostSettings* job = JobSettings();
    if (!job) return false;
    const DWORD b = job->deviceOptionsB;
    const LONG e = record.logFont.lfEscapement;
    return (b & 0x30) != 0 && record.resolution[0] != record.resolution[1] && e != 0 && e != 3600 &&
           !(e == 1800 && (b & 0x20));
}

// Multiplies by resolution[1] / resolution[0], dropping the fraction: a width of 100 at 600 by 300
// becomes 50. The product is formed in 64 bits and divided afterwards, and a zero divisor leaves
// the values as they are.
void CFontTable::ScaleForEscapement(const FontRecord& record,
                                    std::span<std::int16_t> values) const {
    if (!ScaleEscapementApplies(record) || record.resolution[0] == 0) return;
    for (std::int16_t& v : values)
        v = static_cast<std::int16_t>(std::int64_t{v} * record.resolution[1] /
                                      record.resolution[0]);
}

void CFontTable::ScaleForEscapement(const FontRecord& record,
                                    std::span<std::int32_t> values) const {
    if (!ScaleEscapementApplies(record) || record.resolution[0] == 0) return;
    // Unsigned 32-bit values, as the widths are.
    for (std::int32_t& v : values)
        v = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(std::uint64_t{static_cast<std::uint32_t>(v)} *
                                       record.resolution[1] / record.resolution[0]));
}

// Sets the widths CharWidth falls back on for the current font. For a proportional font the tables
// must be built first, since the space is read from the width array.
void CFontTable::SetDefaultWidths() {
    FontRecord* r = m_current;
    if (!r) return;
    const bool double_byte = DoubleByteMode();
    if (r->fixedPitch()) {
        std::int16_t space = static_cast<std::int16_t>(r->textMetrics.tmAveCharWidth);
        std::int16_t fallback = space;
        if (double_byte) {
            const BYTE cs = r->logFont.lfCharSet;
            // For these four character sets both widths come from the East Asian metrics, and only
            // the fallback is scaled here; for others both start as the average width and both are
            // scaled.
            if (cs == SHIFTJIS_CHARSET || cs == HANGEUL_CHARSET || cs == GB2312_CHARSET ||
                cs == CHINESEBIG5_CHARSET) {
                space = static_cast<std::int16_t>(r->metrics.eastAsianSpaceWidth());
                fallback = static_cast<std::int16_t>(r->metrics.eastAsianCharWidth());
            } else {
                ScaleForEscapement(*r, std::span<std::int16_t>(&space, 1));
            }
            ScaleForEscapement(*r, std::span<std::int16_t>(&fallback, 1));
        }
        r->spaceWidth = static_cast<WORD>(space);
        r->defaultWidth = static_cast<WORD>(fallback);
        return;
    }
    // Position 0 is the space, character 0x0020, whenever set 0 holds any character, because
    // indexes of that set start at 0x20.
    r->spaceWidth = r->widthArray.empty() ? 0 : r->widthArray[0];
    r->defaultWidth = double_byte ? r->metrics.eastAsianCharWidth() : r->spaceWidth;
}

// The high byte is the set and the low byte the index. A set without a table answers with the
// default width, while an index past the end of a set that has one answers 0.
WORD CFontTable::CharWidth(WORD character) const {
    const FontRecord* r = m_current;
    if (!r) return 0;
    const int set = character >> 8, index = character & 0xFF;
    const SrfmCharTable& t = r->table(kWidthTable);
    if (set == kAnsiSet) {
        if (r->fixedPitch()) return r->defaultWidth;
        // Past the product and extra sets: with 200 product characters and no extras, code 65 is
        // read at position 265.
        const std::size_t position = static_cast<std::size_t>(countsBelow(t, kTableSets) + index);
        return position < r->widthArray.size() ? r->widthArray[position] : 0;
    }
    if (r->fixedPitch()) return DoubleByteMode() && set < 36 ? r->spaceWidth : r->defaultWidth;
    int table_set = set;
    if (set == 36 || set == 37)
        table_set = set - 36 + kShiftJisTableSet;
    else if (set == 38 && index <= 85)
        table_set = kShiftJisTableSet + 2;
    else if (set >= kShiftJisTableSet)
        return r->defaultWidth;
    const int i = table_set == 0 ? index - 0x20 : index;
    if (i < 0 || i >= t.counts[table_set]) return 0;
    const std::size_t position = static_cast<std::size_t>(countsBelow(t, table_set) + i);
    return position < r->widthArray.size() ? r->widthArray[position] : 0;
}

// Finds its position as CharWidth does, but in the zero-width table, and answers 0 for whatever
// that table does not cover.
int CFontTable::HasZeroWidthGlyph(WORD character) const {
    const FontRecord* r = m_current;
    if (!r) return 0;
    const SrfmCharTable& t = r->table(kZeroWidthTable);
    if (t.off) return 0;
    const int set = character >> 8, index = character & 0xFF;
    std::size_t position = 0;
    if (set == kAnsiSet) {
        position = static_cast<std::size_t>(countsBelow(t, kTableSets) + index);
    } else {
        int table_set = set >= 36 && set <= 38 ? set - 36 + kShiftJisTableSet : set;
        // Sets 18 to 35 and those above 38 have no table; this must be settled before `table_set`
        // indexes the counts.
        if (table_set >= kTableSets || (set > 17 && set < 36) || set > 38) return 0;
        const int i = table_set == 0 ? index - 0x20 : index;
        if (i < 0 || i >= t.counts[table_set]) return 0;
        position = static_cast<std::size_t>(countsBelow(t, table_set) + i);
    }
    return position < r->zeroWidthArray.size() && r->zeroWidthArray[position] != 0 ? 1 : 0;
}

// Works for fixed-pitch fonts too, whose ANSI array is filled although their width array is not.
// Where several codes show the character, the lowest is returned; 0 means that none is known.
WORD CFontTable::ProductToAnsi(WORD character, const FontRecord* record) const {
    if (!record) return 0;
    const int set = character >> 8, index = character & 0xFF;
    if (set >= kShiftJisTableSet) return set >= 36 ? TpiGetAnsi(character) : 0;
    if (set == kAnsiSet) return static_cast<WORD>(index);
    const SrfmCharTable& t = record->table(kAnsiTable);
    const int i = set == 0 ? index - 0x20 : index;
    if (i < 0 || i >= t.counts[set]) return 0;
    const std::size_t position = static_cast<std::size_t>(countsBelow(t, set) + i);
    return position < record->ansiArray.size() ? record->ansiArray[position] : 0;
}

// Either output pointer may be null. A range given in reverse is swapped, so the first code is
// never above the last, and a result of 0 means that there was no record.
DWORD CFontTable::GetCharRange(const FontRecord* record, BYTE* first, BYTE* last) const {
    if (!record) return 0;
    const BYTE f = record->textMetrics.tmFirstChar, l = record->textMetrics.tmLastChar;
    BYTE out_first = f, out_last = l;
    DWORD count = 0;
    if (f == 0 && l == 0) {
        out_first = 0;
        out_last = 255;
        count = 255;
    } else if (l < f) {
        out_first = l;
        out_last = f;
        count = 256u - l;
    } else if (l > f) {
        count = 256u - f;
    } else {
        count = f;  // equal and not 0: the code itself
    }
    if (first) *first = out_first;
    if (last) *last = out_last;
    return count;
}

// Loads the current font's pairs at most once: a later call stops at the loaded pairs, or at
// `noKerning` when there were none.
void CFontTable::LoadKerningPairs() {
    FontRecord* r = m_current;
    HDC printer = PrinterDC();
    if (!r || !printer || !r->kerningPairs.empty() || r->noKerning) return;
    HDC dc = printer;
    HDC display = nullptr;
    int old_mode = 0;
    HGDIOBJ old_font = nullptr;
    // For these kinds the pairs are asked of a memory DC in the printer's mapping mode with the
    // record's font selected; if that DC cannot be made, the printer's own is used.
    if (r->metrics.kind() != 3) {
        display = CreateCompatibleDC(nullptr);
        if (display) {
            dc = display;
            old_mode = SetMapMode(display, GetMapMode(printer));
            old_font = SelectObject(display, r->font);
        }
    }
    // A call without a buffer returns the number of pairs, which is capped before memory is set
    // aside for them.
    const DWORD count = std::min<DWORD>(GetKerningPairsA(dc, 0, nullptr), kMaxKerningPairs);
    if (count > 0) {
        std::vector<KERNINGPAIR> pairs(count);
        const DWORD got = GetKerningPairsA(dc, count, pairs.data());
        pairs.resize(std::min(got, count));
        // By second character, then first. KerningAmount searches with a key built in that order,
        // so the two must change together.
        std::sort(pairs.begin(), pairs.end(), [](const KERNINGPAIR& a, const KERNINGPAIR& b) {
            return a.wSecond != b.wSecond ? a.wSecond < b.wSecond : a.wFirst < b.wFirst;
        });
        r->kerningPairs = std::move(pairs);
    }
    r->kerningCount = static_cast<WORD>(r->kerningPairs.size());
    if (display) {
        // The record's font is taken out of the DC before the DC is deleted, since the record goes
        // on using it.
        if (old_font) SelectObject(display, old_font);
        if (old_mode) SetMapMode(display, old_mode);
        DeleteDC(display);
    }
    r->noKerning = r->kerningPairs.empty() ? 1 : 0;
}

SHORT CFontTable::KerningAmount(WORD first, WORD second) const {
    const FontRecord* r = m_current;
    if (!r || r->kerningPairs.empty() || first > 0xFF || second > 0xFF) return 0;
    // The second character goes in the upper half to match the sort: first 65 and second 86 give
    // 86 * 65536 + 65 = 5636161.
    const std::uint32_t key = (std::uint32_t{second} << 16) | first;
    const auto it = std::lower_bound(r->kerningPairs.begin(), r->kerningPairs.end(), key,
                                     [](const KERNINGPAIR& p, std::uint32_t k) {
                                         return ((std::uint32_t{p.wSecond} << 16) | p.wFirst) < k;
                                     });
    // The search stops at the first pair not below the key, which may be a different pair, so
    // equality is checked before its amount is used.
    if (it == r->kerningPairs.end() || ((std::uint32_t{it->wSecond} << 16) | it->wFirst) != key)
        return 0;
    return static_cast<SHORT>(it->iKernAmount & 0xFFFF);
}

}  // namespace spoolhost
