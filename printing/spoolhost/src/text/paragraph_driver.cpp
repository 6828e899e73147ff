// The paragraph driver: reads a paragraph's text records into its store, measuring each
// character with the current font, until the line or paragraph ends. A bad record ends the
// building with 32841, an unknown one with 32851; what was built stays.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

#include "engine/payload_fields.h"
#include "printing/link_records.h"
#include "printing/queue_codes.h"
#include "status_reporter.h"
#include "text/font_table.h"
#include "text/justification_text.h"
#include "text/output_text.h"
#include "text/text_records.h"

namespace spoolhost {

using namespace printing;

// Turns the record stream of a text paragraph host into a paragraph store and hands the result to
// line justification. ParagraphDriver calls drive, which picks or makes the layout item and lets a
// Builder open the store, run through the records and trim the end; a nested paragraph re-enters
// drive one level deeper. Changes such as fonts, colours, tabs and links are noted as pending
// flags or side lists that belong to the next character or mark added. The host's frame context is
// shared by all levels and outlives each Builder, so formatting set in one paragraph carries into
// the next.
IMPLEMENT_DYNAMIC(CJustificationText, CPrintSettingsProvider)

namespace {

constexpr WORD kSpace = 0x0020;
constexpr WORD kFullStop = 0x002E;
// Stored in place of a character for which the font gives no width and no zero-width glyph;
// textRun then uses the font's default width for it.
constexpr WORD kZeroWidthCode = 2;
// Bounds the recursion from drive through run and nested back into drive, so that a job cannot
// nest paragraphs until the stack runs out.
constexpr int kMaxNesting = 16;
// The limit counts 16-bit units, not bytes: link records that claim more are refused, and readText
// stops there in any case.
constexpr std::size_t kMaxLinkText = 257;
constexpr std::size_t kLinkBlock = LinkTargetBlock::kSize;

// Only ParagraphEnd spares the line from justification in drive. Data means the records ran out or
// the host asked to stop, and is treated like a line end; Failed also keeps the item from becoming
// the one that a later paragraph continues.
enum class End { LineEnd, ParagraphEnd, Data, Failed };

// Records that need a current font before they are handled. run calls ensureFont for these alone,
// so font, colour and spacing changes that are replaced before any content arrives never cause a
// font to be selected. A new record whose handler measures text or reads the current font must be
// added here.
bool isContent(BYTE code) {
    switch (code) {
        case kCodeTextRun:
        case kCodeTab:
        case kCodeTextMoveTo:
        case kCodeLineStart:
        case kCodeTextAdvance:
        case kCodeGap:
        case kCodeHorizontalGap:
        case kCodeLeaderTab:
        case kCodeNestedParagraph:
        case kCodeBaselineShift:
        case kCodeParagraphFormat:
        case kCodeAnchoredObject:
        case kCodeAnchoredObject77:
        case kCodeAnchoredFrame:
            return true;
        default:
            return false;
    }
}

// Stretch is kept as the excess over 100 percent: 130 gives 30, and 100 gives 0, which stands for
// no stretch.
SHORT stretchOf(WORD value) { return static_cast<SHORT>(value == 100 ? 0 : value - 100); }
// Shrink, unlike stretch, keeps the percentage itself: 80 stays 80, and only 100 becomes 0.
SHORT shrinkOf(WORD value) { return static_cast<SHORT>(value == 100 ? 0 : value); }

// Copies up to `count` 16-bit units from byte offset `at`, stopping early where the payload ends,
// so a caller that must have the whole text has to check the length first.
std::u16string readText(const PayloadFields& p, std::size_t at, std::size_t count) {
    std::u16string out;
    count = std::min(count, kMaxLinkText);
    for (std::size_t i = 0; i < count && p.holds(at + 2 * i, 2); ++i)
        out.push_back(static_cast<char16_t>(p.u16(at + 2 * i)));
    return out;
}

}  // namespace

CJustificationText::CJustificationText(EngineState& engine, CFontTable& fonts)
    : CPrintSettingsProvider(engine), m_fonts(fonts) {}

// One paragraph being built.
class CJustificationText::Builder {
public:
    Builder(CJustificationText& text, TextParagraphHost& host, LayoutItem& item,
            ParagraphStore& store, int depth)
        : m_text(text),
          m_fonts(text.m_fonts),
          m_host(host),
          m_frame(host.Frame()),
          m_item(item),
          m_store(store),
          m_dpi(host.Resolution()),
          m_depth(depth) {}

    // The calls go in this order: open gives the store its first segment, mark and formatting, run
    // adds the content, and trimTrailingSpace finishes the line. After a failed open, run must not
    // be called.
    bool open(const ParagraphFormat& format, bool fresh);
    End run();
    void trimTrailingSpace();

private:
    // Reports the message and gives false, so that a handler can report and leave in one return
    // statement.
    bool fail(DWORD message) {
        m_text.ReportError(message);
        return false;
    }
    // Turns a failed addition to the store into a reported error; the same path serves the 0xFFFF
    // limits on segments and spaces.
    bool memory(bool ok) { return ok || fail(kMessageNoMemory); }
    // The line's width so far grows by `by`, staying inside 32 bits whatever the job's
    // spacings add up to.
    void widen(std::int64_t by) {
        m_store.lineWidthSoFar = clampPosition(std::int64_t{m_store.lineWidthSoFar} + by);
    }
    bool ensureFont();
    bool textRun(std::span<const BYTE> record);
    bool segment(BYTE code, std::span<const BYTE> record);
    bool leader(std::span<const BYTE> record);
    bool link(BYTE code, std::span<const BYTE> record);
    bool format(std::span<const BYTE> record);
    bool nested();
    bool skipFrame();
    bool anchorFrame(const AnchoredFrame& frame);
    bool anchorObject();
    bool collect(BYTE code, std::span<const BYTE> record);
    void takeFormat(const ParagraphFormat& f);
    void restartLine(LONG indent);
    // The attribute word in force at the end of the store, or 0 when none was recorded. textRun
    // derives the word with or without underline from it.
    DWORD lastAttributes() const {
        return m_store.attributes.empty() ? 0 : m_store.attributes.back();
    }

    CJustificationText& m_text;
    CFontTable& m_fonts;
    TextParagraphHost& m_host;
    // The host's own context, held by reference: what a record changes here is seen by enclosing,
    // nested and later paragraphs.
    TextFrameContext& m_frame;
    LayoutItem& m_item;
    ParagraphStore& m_store;
    LONG m_dpi;
    int m_depth;
    // A flag of its own, so that no font number has to stand for "none yet". A new Builder starts
    // with it unset and therefore records a font even when it continues an item.
    bool m_font_recorded = false;
    LONG m_recorded_font = 0;
    // What must be added to the font's measured space character to reach its spaceWidth; set by
    // ensureFont whenever the font changes.
    LONG m_default_space_extra = 0;
    // Underline bits taken off at a space and waiting for the next character that is not a space;
    // 0 when nothing is held.
    DWORD m_held_underline = 0;
    // Cleared by restartLine, so that a character is not kerned against one that stands before a
    // tab or a move.
    bool m_has_previous = false;
    WORD m_previous = 0;
    // The character index noted by a sub-paragraph record, used as the start of the next nested
    // paragraph that yields an item; 0 means none is noted.
    WORD m_sub_paragraph = 0;
    // Between codes 63 and 68: text runs and tabs are collected, not laid out; into this item
    // when the host made one.
    bool m_in_text_frame = false;
    LayoutItem* m_text_frame = nullptr;
};

void CJustificationText::Builder::takeFormat(const ParagraphFormat& f) {
    m_store.justification = f.justification;
    m_store.firstIndent = f.firstIndent;
    m_store.lineWidth = f.lineWidth;
    m_store.stretchPercent = stretchOf(f.stretch);
    m_store.shrinkPercent = shrinkOf(f.shrink);
}

// Starts the count of spaces, marks and width afresh from the current end of the store. Callers
// push the new segment and its mark first: lineStart then lies after the mark, and adjustSegment
// names the segment that centring or right alignment will move.
void CJustificationText::Builder::restartLine(LONG indent) {
    m_store.lineStart = m_store.count();
    m_store.spacesOnLine = 0;
    m_store.marksOnLine = 0;
    m_store.lineWidthSoFar = 0;
    m_store.lineIndent = indent;
    m_store.adjustSegment =
        static_cast<WORD>(m_store.segments.empty() ? 0 : m_store.segments.size() - 1);
    m_has_previous = false;
}

bool CJustificationText::Builder::open(const ParagraphFormat& f, bool fresh) {
    takeFormat(f);
    // Every line starts with a segment of its own, so that centred and right lines have one
    // to move and tabs stay relative to the item.
    const LONG x = fresh ? 0 : m_frame.x - m_item.x;
    const LONG y = fresh ? 0 : m_frame.y - m_item.y;
    // Segment positions are relative to the item. A paragraph that continues at frame x 500 on an
    // item at x 200 starts its segment at 300; a new item took its position from the frame, so its
    // first segment is at 0.
    m_store.segments.push_back(SegmentStart{x, y});
    m_store.pendingFlags() |= kCharMoveTo;
    if (!memory(m_store.addMark())) return false;
    // Only a positive first indent moves the line's indent. With a first indent of -40 the indent
    // stays at x, and a gap of -40 pulls the text back and leaves the width so far at -40.
    restartLine(x + std::max<LONG>(f.firstIndent, 0));
    if (f.firstIndent < 0) {
        if (!memory(m_store.addGap(kCharAdvance, f.firstIndent, 0))) return false;
        widen(f.firstIndent);
    }
    // Attributes and colours may have been set by an earlier paragraph, so the store gets the
    // frame's present values as its starting state.
    if (!memory(m_store.addAttributes(m_frame.attributes))) return false;
    if (m_frame.flags & kFrameKerning) m_item.flags |= kParagraphKerned;
    if (!memory(m_store.addColour(ColourKind::Text, m_frame.text) &&
                m_store.addColour(ColourKind::Highlight, m_frame.highlight) &&
                m_store.addColour(ColourKind::Decoration, m_frame.decoration)))
        return false;
    if (m_frame.baselineShift != 0) {
        m_store.baselineShifts.push_back(m_frame.baselineShift);
        m_store.pendingFlags() |= kCharBaselineShift;
    }
    // A link opened earlier and still open is started again here; when several are open, only the
    // last one is.
    if (!m_frame.openLinks.empty()) {
        m_store.links.push_back(m_frame.openLinks.back());
        m_store.pendingFlags() |= kCharLink;
        m_item.flags |= kParagraphLinks;
    }
    return true;
}

// Records and selects the frame's font when it differs from the last one this Builder recorded.
// Font select records only store a number, so two of them in a row leave one font in the store.
bool CJustificationText::Builder::ensureFont() {
    if (m_font_recorded && m_recorded_font == m_frame.font) return true;
    if (!memory(m_store.addFont(m_frame.font))) return false;
    m_font_recorded = true;
    m_recorded_font = m_frame.font;
    // textRun and leader use the current font without testing it, so a selection that leaves no
    // current font has to end the building here.
    if (!m_fonts.SelectLayoutFont(m_frame.font) || m_fonts.CurrentFont() == nullptr)
        return fail(kMessageFontNotSelected);
    if (m_item.flags & kParagraphKerned) m_fonts.LoadKerningPairs();
    // For example, a spaceWidth of 25 and a measured space of 22 give 3, which textRun adds at
    // each space.
    m_default_space_extra =
        LONG{m_fonts.CurrentFont()->spaceWidth} - LONG{m_fonts.CharWidth(kSpace)};
    return true;
}

// Measures each character and adds it with its width and extra. Whatever belongs in front of the
// character, such as an attribute change, a grid lead or a kerning gap, is added to the store
// before addCharacter. An error midway leaves the characters already added in place.
bool CJustificationText::Builder::textRun(std::span<const BYTE> record) {
    const auto characters = readTextRun(record);
    if (!characters) return fail(kMessageShortRecord);
    const FontRecord& font = *m_fonts.CurrentFont();
    const bool justified = m_store.justification == 1 || m_store.justification == 4;
    const bool double_byte = m_fonts.DoubleByteMode();
    for (WORD c : *characters) {
        WORD width = m_fonts.CharWidth(c);
        // Zero width alone does not show that a glyph is missing, since some glyphs really have
        // none. The replacement is flagged as a mark, so drive does not count it as text when it
        // decides whether the paragraph is empty.
        if (width == 0 && !m_fonts.HasZeroWidthGlyph(c)) {
            c = kZeroWidthCode;
            width = font.defaultWidth;
            m_store.pendingFlags() |= kCharMark;
            ++m_store.marksOnLine;
        }
        LONG extra = 0;
        if (c == kSpace) {
            // On justified lines the job's own space extra is left out; only the font's correction
            // applies.
            const LONG space_extra =
                justified ? m_default_space_extra : m_frame.spaceExtra + m_default_space_extra;
            if (m_store.spacesOnLine == 0) m_store.firstSpace = m_store.count();
            // Keeps the number of spaces within what a WORD can count.
            if (!memory(m_store.spaceIndexes.size() < 0xFFFF)) return false;
            m_store.spaceIndexes.push_back(m_store.count());
            // The extra may be negative and is stored by its low 16 bits: -3 becomes 0xFFFD, and
            // trimTrailingSpace reads it back through SHORT.
            m_store.spaceExtras.push_back(static_cast<WORD>(space_extra));
            ++m_store.spacesOnLine;
            widen(space_extra);
            const DWORD last = lastAttributes();
            // When spaces are not to be underlined, the first space after underlined text switches
            // the bits off and holds them. Further spaces find no underline in the last word and
            // change nothing, so a run of spaces costs one attribute change.
            if (!(m_frame.flags & kFrameUnderlineSpaces) &&
                (last & (kAttrUnderline | kAttrDoubleUnderline))) {
                m_held_underline = last & (kAttrUnderline | kAttrDoubleUnderline);
                if (!memory(m_store.addAttributes(last & ~m_held_underline))) return false;
            }
        } else {
            // The first character after the spaces puts the held underline back, before it is
            // added itself.
            if (m_held_underline != 0) {
                if (!memory(m_store.addAttributes(lastAttributes() | m_held_underline)))
                    return false;
                m_held_underline = 0;
            }
            extra = m_frame.letterExtra;
            if (double_byte && (c >> 8) != 0) extra += m_frame.doubleByteExtra;
        }
        if (m_frame.gridPitch != 0) {
            // A cell ends on the device unit nearest below the exact grid: what each cell loses
            // to whole device units is made up by one unit every few cells, so that the grid
            // does not drift from the pitch over a line.
            const DWORD pitches = (c >> 8) >= 0x24 ? 2 : 1;
            const std::int64_t exact = std::int64_t{m_frame.gridPitch} * m_dpi;
            const std::int64_t laid = m_frame.gridCells;
            // The cell is the difference of two truncated positions, not a truncated pitch. With a
            // pitch of 105 at 600 dpi a cell is exactly 52.5 units, so from gridCells 0 the cells
            // come out as 52, 53, 52, 53 and two of them fill exactly 105.
            const auto cell =
                static_cast<LONG>((laid + pitches) * exact / 1200 - laid * exact / 1200);
            m_frame.gridCells += pitches;
            // Centres the character in its cell: a width of 30 in a cell of 53 gives a lead of 11
            // and an extra of 12 behind it, 53 in all. A character wider than its cell gets a
            // negative lead and extra, so the advance still equals the cell.
            const LONG lead = (cell - width) / 2;
            if (lead != 0 && !memory(m_store.addGap(kCharAdvance, lead, 0))) return false;
            extra = cell - width - lead;
            widen(cell);
        } else {
            widen(std::int64_t{width} + extra);
            // Kerning is applied only without a grid, where it would upset the fixed cells. The
            // pair's amount goes in as a gap ahead of the second character.
            if ((m_item.flags & kParagraphKerned) && m_has_previous) {
                if (const SHORT k = m_fonts.KerningAmount(m_previous, c); k != 0) {
                    if (!memory(m_store.addGap(kCharGap, k, 0))) return false;
                    widen(k);
                }
            }
        }
        if (!memory(m_store.addCharacter(c, width, static_cast<WORD>(extra)))) return false;
        m_previous = c;
        m_has_previous = true;
    }
    return true;
}

// Handles tab, line start and move. A tab record holds one length and keeps y at 0; the other two
// hold a point.
bool CJustificationText::Builder::segment(BYTE code, std::span<const BYTE> record) {
    const auto point = code == kCodeTab ? std::optional<TextPoint>{} : readTextPoint(record, m_dpi);
    const auto length = code == kCodeTab ? readTextLength(record, m_dpi) : std::optional<LONG>{};
    if (!point && !length) return fail(kMessageShortRecord);
    const LONG x = point ? point->x : *length;
    const LONG y = point ? point->y : 0;
    // While this flag is set the record moves the frame's position, from which a later paragraph
    // is placed, and leaves the current store as it is. A tab changes x only.
    if (m_frame.positionPushed) {
        m_frame.x = m_item.x + x;
        if (code != kCodeTab) m_frame.y = m_item.y + y;
        return true;
    }
    WORD flag = kCharTab;
    if (code == kCodeLineStart) flag = kCharTab | kCharFrameY;
    if (code == kCodeTextMoveTo) flag = kCharMoveTo;
    if (!memory(m_store.segments.size() < 0xFFFF)) return false;
    m_store.segments.push_back(SegmentStart{x, code == kCodeTab ? 0 : y});
    m_store.pendingFlags() |= flag;
    // The mark takes the pending flags, so the move is kept even when no character follows it.
    if (!memory(m_store.addMark())) return false;
    restartLine(x);
    return true;
}

bool CJustificationText::Builder::leader(std::span<const BYTE> record) {
    const auto tab = readLeaderTab(record, m_dpi);
    if (!tab) return fail(kMessageShortRecord);
    const FontRecord& font = *m_fonts.CurrentFont();
    WORD character = tab->leaderCharacter;
    WORD width = m_fonts.CharWidth(character);
    // A leader character without width is replaced by a full stop; if that has no width either,
    // the test below drops the leader.
    if (width == 0) {
        character = kFullStop;
        width = m_fonts.CharWidth(character);
    }
    LONG space = font.spaceWidth != 0 ? font.spaceWidth : font.defaultWidth + m_frame.spaceExtra;
    if (m_fonts.DoubleByteMode()) space /= 2;
    // The distance from one leader character to the next: a space of 20, a factor of 2 and a
    // character 10 wide give 50.
    const LONG step = space * tab->spacingFactor + width;
    // A leader that would not move on (no width, no step) is left out; the tab still moves.
    if (width != 0 && step > 0) {
        // When the last stored character carries a leader with the same character and factor,
        // nothing stands between the two, so the earlier record is extended to the new tab instead
        // of a second one being added.
        LeaderRecord* previous = m_store.leaders.empty() ? nullptr : &m_store.leaders.back();
        if (previous != nullptr && previous->leaderCharacter == character &&
            previous->spacingFactor == tab->spacingFactor && m_store.flags.size() > 0 &&
            (m_store.flags.back() & kCharLeader)) {
            previous->tabEnd = tab->tabPosition;
        } else {
            LeaderRecord r;
            r.tabEnd = tab->tabPosition;
            r.spaceWidth = static_cast<WORD>(space);
            r.leaderStep = step;
            r.leaderCharacter = character;
            r.spacingFactor = tab->spacingFactor;
            r.leaderWidth = width;
            m_store.leaders.push_back(r);
            m_store.pendingFlags() |= kCharLeader;
            m_item.flags |= kParagraphLeaders;
        }
    }
    m_store.segments.push_back(SegmentStart{tab->tabPosition, 0});
    m_store.pendingFlags() |= kCharTab;
    if (!memory(m_store.addMark())) return false;
    restartLine(tab->tabPosition);
    return true;
}

// Reads the four link records. The counts are checked before any text is copied, so a record cut
// short is reported rather than kept with part of its text.
bool CJustificationText::Builder::link(BYTE code, std::span<const BYTE> record) {
    const PayloadFields p(record.size() > kRecordHeadSize ? record.subspan(kRecordHeadSize)
                                                          : std::span<const BYTE>{});
    LinkItem item;
    switch (code) {
        case kCodeLinkStart: {
            if (!p.holds(0, 7)) return fail(kMessageShortRecord);
            item.kind = LinkItem::Start;
            item.flags = p.u8(0);
            if (item.flags & 1) item.colour = {p.u8(2), p.u8(3), p.u8(4)};
            const std::size_t count = p.u16(5);
            if (count > kMaxLinkText || !p.holds(7, 2 * count)) return fail(kMessageShortRecord);
            item.text = readText(p, 7, count);
            // The block lies directly behind the text: with 3 characters the text takes bytes 7 to
            // 12 and the block starts at 13.
            if (item.flags & 0x80) {
                const auto block = p.bytes(7 + 2 * count, kLinkBlock);
                if (block.empty()) return fail(kMessageShortRecord);
                item.block.assign(block.begin(), block.end());
            }
            break;
        }
        case kCodeLinkEnd:
            item.kind = LinkItem::End;
            break;
        case kCodeLinkTarget: {
            if (!p.holds(0, 8)) return fail(kMessageShortRecord);
            item.kind = LinkItem::Target;
            item.flags = p.u8(0);
            const std::size_t count = p.u16(6);
            if (count > kMaxLinkText || !p.holds(8, 2 * count)) return fail(kMessageShortRecord);
            item.text = readText(p, 8, count);
            break;
        }
        default: {
            if (!p.holds(0, 2)) return fail(kMessageShortRecord);
            item.kind = LinkItem::TargetEnd;
            // This record has no count; its text runs to the end of the payload. A zero first word
            // makes the record count for nothing.
            item.text = readText(p, 2, (p.size() - 2) / 2);
            if (p.u16(0) == 0) return true;
            break;
        }
    }
    // Tested only after parsing, so that a malformed link record ends the building for every kind
    // of output, while good ones are kept for PDF alone.
    if (!m_text.EngineSettings().IsPdfOutput()) return true;
    // Several link items at one character each take a mark of their own.
    if ((m_store.pendingFlags() & kCharLink) && !memory(m_store.addMark())) return false;
    m_store.links.push_back(std::move(item));
    m_store.pendingFlags() |= kCharLink;
    m_item.flags |= kParagraphLinks;
    return true;
}

// Changes the format within a line. The text so far is aligned by the old format first, because
// takeFormat overwrites the justification and line width that this needs.
bool CJustificationText::Builder::format(std::span<const BYTE> record) {
    const auto f = readParagraphFormat(record, m_dpi);
    if (!f) return fail(kMessageShortRecord);
    if (m_store.justification == 2 || m_store.justification == 3) {
        const std::int64_t available = std::int64_t{m_store.lineWidth} - m_store.lineIndent;
        const std::int64_t unused = available - m_store.lineWidthSoFar;
        if (m_store.adjustSegment < m_store.segments.size()) {
            LONG& x = m_store.segments[m_store.adjustSegment].x;
            // With a line width of 1000, an indent of 100 and 300 already laid, 600 is unused: a
            // centred segment moves by 300, a right-aligned one by 600. Text wider than the line
            // gives a negative value and moves left.
            x = clampPosition(x + (m_store.justification == 2 ? unused / 2 : unused));
        }
    }
    takeFormat(*f);
    if (f->justification == 2 || f->justification == 3) {
        // Text that is to be centred or right-aligned needs a segment of its own, beginning where
        // the old text ended; otherwise the later shift would move the old text too.
        const LONG x = clampPosition(std::int64_t{m_store.lineIndent} + m_store.lineWidthSoFar);
        m_store.segments.push_back(SegmentStart{x, 0});
        m_store.pendingFlags() |= kCharTab;
        if (!memory(m_store.addMark())) return false;
        restartLine(x);
    }
    return true;
}

// The inner paragraph takes its records from the same host, so when drive returns the outer one
// goes on with the record after it. An inner paragraph that yields no item is passed over, not
// treated as an error.
bool CJustificationText::Builder::nested() {
    if (m_depth >= kMaxNesting) return fail(kMessageShortRecord);
    const WORD start = m_store.count();
    // The nested paragraph reads its own record in the opening layout; nothing is written back.
    LayoutItem* inner = m_text.drive(m_host, m_depth + 1);
    if (inner == nullptr) return true;
    NestedPlacement placement;
    placement.start = m_sub_paragraph != 0 ? m_sub_paragraph : start;
    placement.item = inner;
    m_store.nested.push_back(placement);
    m_sub_paragraph = 0;
    return true;
}

bool CJustificationText::Builder::skipFrame() {
    // An anchored frame's records are laid out by the page reader; here they are passed over to
    // the frame's end so that none of them is taken for text.
    int depth = 1;
    // Frames inside the frame raise the depth, so the loop stops at the end that matches the outer
    // one. Running out of records is no failure here.
    while (depth > 0) {
        if (!m_host.Next()) return true;
        const auto r = m_host.Current();
        if (r.empty()) return true;
        if (r[0] == kCodeAnchoredFrame) ++depth;
        if (r[0] == kCodeFrameEnd) --depth;
    }
    return true;
}

bool CJustificationText::Builder::anchorFrame(const AnchoredFrame& frame) {
    if (frame.item == nullptr) return true;
    // The frame's anchor is a mark as wide as the frame says its character is.
    const auto width = static_cast<WORD>(std::clamp<LONG>(frame.width, 0, 0xFFFF));
    // The flag must be set before addMark so that this mark carries it; the mark is then the last
    // character, and its width can be replaced.
    m_store.pendingFlags() |= kCharAnchoredFrame;
    if (!memory(m_store.addMark())) return false;
    m_store.widths.back() = width;
    widen(width);
    m_store.anchoredFrames.push_back(AnchoredItem{frame.item, frame.item->x, frame.item->y});
    return true;
}

// The object is attached to the next character and takes no width of its own here.
bool CJustificationText::Builder::anchorObject() {
    LayoutItem* object = m_host.AnchoredObject();
    if (object == nullptr) return true;
    // One object a character: a second before the next character stands on a mark.
    if ((m_store.pendingFlags() & kCharAnchoredObject) && !memory(m_store.addMark())) return false;
    m_store.pendingFlags() |= kCharAnchoredObject;
    m_store.anchoredObjects.push_back(AnchoredItem{object, object->x, object->y});
    return true;
}

// Keeps the characters with width 0, since they are not laid out. Without a store to collect into,
// text runs are still checked and then dropped.
bool CJustificationText::Builder::collect(BYTE code, std::span<const BYTE> record) {
    ParagraphStore* text = m_text_frame != nullptr ? m_text_frame->paragraph.get() : nullptr;
    if (code == kCodeTab) {
        // A tab is kept as the two characters backslash and t.
        return text == nullptr ||
               memory(text->addCharacter(u'\\', 0) && text->addCharacter(u't', 0));
    }
    const auto characters = readTextRun(record);
    if (!characters) return fail(kMessageShortRecord);
    if (text == nullptr) return true;
    for (const WORD c : *characters)
        if (!memory(text->addCharacter(c, 0))) return false;
    // A space closes each text run, so that words of successive runs do not join.
    return memory(text->addCharacter(kSpace, 0));
}

End CJustificationText::Builder::run() {
    while (m_host.Next()) {
        if (m_text.IsCancelled()) return End::Failed;
        const auto record = m_host.Current();
        if (record.empty()) return End::Data;
        const BYTE code = record[0];
        // This test comes before ensureFont because collected text is not measured and needs no
        // font.
        if (m_in_text_frame && (code == kCodeTextRun || code == kCodeTab)) {
            if (!collect(code, record)) return End::Failed;
            continue;
        }
        if (isContent(code) && !ensureFont()) return End::Failed;
        bool ok = true;
        switch (code) {
            case kCodeLineEnd:
                return End::LineEnd;
            case kCodeParagraphEnd:
                return End::ParagraphEnd;
            case kCodeTextRun:
                ok = textRun(record);
                break;
            case kCodeTab:
            case kCodeTextMoveTo:
            case kCodeLineStart:
                ok = segment(code, record);
                break;
            case kCodeTextAdvance:
            case kCodeGap: {
                const auto gap = readTextPoint(record, m_dpi);
                // A gap may be negative; it moves the text and changes the width so far by the
                // same amount.
                ok = gap ? memory(m_store.addGap(kCharAdvance, gap->x, gap->y))
                         : fail(kMessageShortRecord);
                if (gap) widen(gap->x);
                break;
            }
            case kCodeHorizontalGap: {
                const auto gap = readTextLength(record, m_dpi);
                ok = gap ? memory(m_store.addGap(kCharGap, *gap, 0)) : fail(kMessageShortRecord);
                if (gap) widen(*gap);
                break;
            }
            case kCodeLeaderTab:
                ok = leader(record);
                break;
            case kCodeBaselineShift: {
                const auto shift = readBaselineShift(record, m_dpi);
                if (!shift) {
                    ok = fail(kMessageShortRecord);
                } else if ((m_store.pendingFlags() & kCharBaselineShift) && *shift == 0 &&
                           !m_store.baselineShifts.empty()) {
                    // Back to the baseline at the character that left it: no shift at all.
                    m_store.baselineShifts.pop_back();
                    m_store.pendingFlags() &= static_cast<WORD>(~kCharBaselineShift);
                } else if (*shift != m_frame.baselineShift) {
                    // A shift equal to the one in force adds nothing to the store.
                    m_store.baselineShifts.push_back(*shift);
                    m_store.pendingFlags() |= kCharBaselineShift;
                }
                if (shift) m_frame.baselineShift = *shift;
                break;
            }
            case kCodeTextDecoration:
                if (const auto word = readTextWord(record)) {
                    ok = memory(m_store.addAttributes(*word));
                    m_frame.attributes = *word;
                    // The new word replaces the old one entirely. A held underline from before it
                    // would otherwise come back at the next letter.
                    m_held_underline = 0;
                } else {
                    ok = fail(kMessageShortRecord);
                }
                break;
            case kCodeTextColor:
            case kCodeHighlightColor:
            case kCodeDecorationColor:
                if (const auto colour = readTextColour(record)) {
                    const ColourKind kind = code == kCodeTextColor        ? ColourKind::Text
                                            : code == kCodeHighlightColor ? ColourKind::Highlight
                                                                          : ColourKind::Decoration;
                    (kind == ColourKind::Text        ? m_frame.text
                     : kind == ColourKind::Highlight ? m_frame.highlight
                                                     : m_frame.decoration) = *colour;
                    ok = memory(m_store.addColour(kind, *colour));
                    if (ok && (m_store.pendingFlags() & kCharBaselineShift))
                        ok = memory(m_store.addMark());
                } else {
                    ok = fail(kMessageShortRecord);
                }
                break;
            case kCodeFontSelect:
                // Only the number is kept; ensureFont records and selects the font when content
                // follows.
                if (const auto id = readTextWord(record))
                    m_frame.font = static_cast<LONG>(*id);
                else
                    ok = fail(kMessageShortRecord);
                break;
            case kCodePositionPush:
                m_frame.positions.emplace_back(m_frame.x, m_frame.y);
                m_frame.positionPushed = true;
                break;
            case kCodePositionPop:
                // A pop with nothing pushed leaves the position as it is.
                if (!m_frame.positions.empty()) {
                    std::tie(m_frame.x, m_frame.y) = m_frame.positions.back();
                    m_frame.positions.pop_back();
                }
                m_frame.positionPushed = true;
                break;
            case kCodeCharSpacing:
                if (const auto spacing = readCharSpacing(record, m_dpi)) {
                    m_frame.spaceExtra = spacing->spaceExtra;
                    m_frame.letterExtra = spacing->letterExtra;
                    m_frame.doubleByteExtra = spacing->doubleByteExtra;
                } else {
                    ok = fail(kMessageShortRecord);
                }
                break;
            case kCodeCharGrid:
                if (const auto pitch = readCharGrid(record)) {
                    m_frame.gridPitch = *pitch;
                    // Counting cells from 0 again restarts the rounding, which a count made with
                    // the old pitch would put out of step.
                    m_frame.gridCells = 0;
                } else
                    ok = fail(kMessageShortRecord);
                break;
            case kCodeCharsetMode:
                if (record.size() > kRecordHeadSize && m_text.JobSettings() != nullptr) {
                    CSpoolHostSettings& job = *m_text.JobSettings();
                    job.charsetMode = record[kRecordHeadSize];
                    // The mode is stored in the job's settings and so holds beyond this paragraph.
                    // Modes 1 to 4 switch double-byte text on; other values leave that setting
                    // alone.
                    if (job.charsetMode >= 1 && job.charsetMode <= 4) {
                        job.doubleByte = 1;
                        job.deviceState |= kDeviceStateDoubleByte;
                    }
                } else {
                    ok = fail(kMessageShortRecord);
                }
                break;
            case kCodeHangLastChar:
                m_item.flags |= kParagraphHangs;
                break;
            case kCodeParagraph165:
                if (record.size() > kRecordHeadSize && record[kRecordHeadSize] != 0 &&
                    m_fonts.DoubleByteMode())
                    m_item.flags |= kParagraphNotContinued;
                break;
            case kCodeFontDefine:
                m_host.DefineFont(record);
                break;
            case kCodePageItem:
                m_host.PageItem(record);
                break;
            case kCodeSubParagraph:
                m_sub_paragraph = m_store.count();
                break;
            case kCodeParagraphFormat:
                ok = format(record);
                break;
            case kCodeNestedParagraph:
                ok = nested();
                break;
            case kCodeLinkStart:
            case kCodeLinkEnd:
            case kCodeLinkTarget:
            case kCodeLinkTargetEnd:
                ok = link(code, record);
                break;
            case kCodeAnchoredFrame: {
                // Three outcomes: a frame with `stop` ends the building as if the data had ended,
                // another frame becomes an anchor, and no frame at all means that its records have
                // to be skipped.
                const std::optional<AnchoredFrame> frame = m_host.ReadFrame();
                if (frame && frame->stop) return End::Data;
                ok = frame ? anchorFrame(*frame) : skipFrame();
                break;
            }
            case kCodeAnchoredObject:
            case kCodeAnchoredObject77:
                ok = anchorObject();
                break;
            case kCodeText63:
                m_in_text_frame = true;
                m_text_frame = m_host.NewTextFrameItem();
                break;
            case kCodeText68:
                m_in_text_frame = false;
                m_text_frame = nullptr;
                break;
            default:
                m_text.ReportError(kMessageNotInParagraph);
                return End::Failed;
        }
        if (!ok) return End::Failed;
    }
    return End::Data;
}

// Takes one trailing space off a justified line, where it would otherwise count towards the width
// and the spaces to be stretched.
void CJustificationText::Builder::trimTrailingSpace() {
    if (m_store.justification != 1 && m_store.justification != 4) return;
    if (m_store.count() == 0 || m_store.characters.back() != kSpace) return;
    if (m_store.flags.back() != 0) return;  // it carries changes: keep it
    const WORD at = static_cast<WORD>(m_store.count() - 1);
    // For a space laid without a grid this undoes what textRun added: a width of 20 with an extra
    // of -3 takes 17 off the line.
    m_store.lineWidthSoFar -= m_store.widths.back();
    if (!m_store.spaceIndexes.empty() && m_store.spaceIndexes.back() == at) {
        m_store.lineWidthSoFar -= static_cast<SHORT>(m_store.spaceExtras.back());
        m_store.spaceIndexes.pop_back();
        m_store.spaceExtras.pop_back();
        if (m_store.spacesOnLine > 0) --m_store.spacesOnLine;
    }
    // These four lists run in parallel, one entry a character, and must shrink together.
    m_store.characters.pop_back();
    m_store.letterExtras.pop_back();
    m_store.flags.pop_back();
    m_store.widths.pop_back();
}

// Starts at depth 0, the only depth at which a paragraph may continue the last one. The result is
// null when nothing new was kept, including a continuation that was undone.
LayoutItem* CJustificationText::ParagraphDriver(TextParagraphHost& host) { return drive(host, 0); }

LayoutItem* CJustificationText::drive(TextParagraphHost& host, int depth) {
    const auto record = host.Current();
    if (record.empty()) return nullptr;
    const BYTE code = record[0];
    const auto f = readParagraphFormat(record, host.Resolution());
    if (!f) {
        ReportError(kMessageShortRecord);
        return nullptr;
    }
    TextFrameContext& frame = host.Frame();
    LayoutItem* last = depth == 0 ? host.LastParagraph() : nullptr;
    // The last item is continued only if it has the same rotation and lies on the same baseline:
    // equal y normally, equal x when turned by 90 or 270 degrees. Items with leaders or links, or
    // marked as not to be continued, are left closed.
    const bool continuing =
        last != nullptr && code != kCodeNestedParagraph && (last->flags & kParagraphValid) &&
        last->type == kItemParagraph && last->paragraph && last->rotation == frame.angle &&
        (last->flags & (kParagraphLeaders | kParagraphNotContinued | kParagraphLinks)) == 0 &&
        ((frame.angle == 90 || frame.angle == 270) ? last->x == frame.x : last->y == frame.y);
    LayoutItem* item = continuing ? last : host.NewParagraphItem();
    if (item == nullptr) {
        ReportError(kMessageNoMemory);
        return nullptr;
    }
    if (!continuing) {
        item->type = kItemParagraph;
        item->flags = kParagraphValid;
        item->x = frame.x;
        item->y = frame.y;
        item->rotation = frame.angle;
        item->paragraph = std::make_unique<ParagraphStore>();
    }
    ParagraphStore& store = *item->paragraph;
    // Taken before the builder adds anything, so that the test for text below looks only at what
    // this call added.
    const WORD count_before = store.count();
    // A continuation that adds no character is undone whole.
    std::optional<ParagraphStore> before;
    if (continuing) before = store;
    Builder builder(*this, host, *item, store, depth);
    End end = End::Failed;
    if (builder.open(*f, !continuing)) end = builder.run();
    // Runs after a failure too, because what was built is still justified and returned.
    builder.trimTrailingSpace();

    // Nothing but marks: a new item goes, a continuation is undone.
    const bool has_text = std::any_of(store.flags.begin() + count_before, store.flags.end(),
                                      [](WORD flag) { return (flag & kCharMark) == 0; });
    if (!has_text) {
        if (continuing) {
            store = std::move(*before);
            return nullptr;
        }
        item->paragraph.reset();
        // Clears kParagraphValid along with the rest, so that the emptied item cannot be taken for
        // a paragraph to continue.
        item->flags = 0;
        return nullptr;
    }
    if (depth == 0 && end != End::Failed) host.LastParagraph() = item;
    // A line cut off by a line end, the end of data or a failure is justified, and its nested
    // paragraphs with it. The last line of a paragraph is not stretched.
    if (end != End::ParagraphEnd) {
        JustifyLine(*item, store, depth > 0);
        for (NestedPlacement& n : store.nested)
            if (n.item != nullptr && n.item->paragraph)
                JustifyLine(*n.item, *n.item->paragraph, true);
    } else if (store.hasPlacedItems()) {
        // An unjustified last line still needs its leaders and nested paragraphs placed.
        PositionPass(*item, store);
    }
    Services().ReportStatus(kKindLayout, 0);
    return item;
}

}  // namespace spoolhost
