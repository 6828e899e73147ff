// The draw pass of a paragraph item: runs of characters that the output draws together, and
// between them the changes the store records (segments, gaps, fonts, colours, attributes,
// baseline shifts, leaders, links), applied through the code table.
#include <algorithm>

#include "engine/page_layout.h"
#include "engine/translator.h"
#include "text/font_table.h"
#include "text/justification_text.h"
#include "text/output_text.h"

namespace spoolhost {

namespace {

constexpr DWORD kRevisionRed = 0x640000FF;  // (255, 0, 0), shade 100

// Red goes in the lowest byte and the shade in the highest, so (255, 0, 0) at shade 100 packs to
// 0x640000FF.
DWORD packed(const TextColour& c) {
    return DWORD{c.red} | (DWORD{c.green} << 8) | (DWORD{c.blue} << 16) | (DWORD{c.shade} << 24);
}

}  // namespace

// Fills a temporary store with count copies of leaderCharacter and sends it out as one run whose
// cells are leaderStep wide. With a step of 50 and a width of 30, the printer gets characters of
// width 50 and no extra; other outputs get width 30 and a letter extra of 20. Nothing is drawn
// without a job or when the store refuses a character.
void CJustificationText::drawLeader(CQueueCodeTranslator& translator, const LayoutItem& item,
                                    const LeaderRecord& leader) {
    if (leader.count == 0) return;
    const QueueCodeTable& table = translator.GetCodeTable();
    CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    ParagraphStore run;
    const LONG extra = leader.leaderStep - leader.leaderWidth;
    const bool printer = translator.Kind() == OutputKind::Printer;
    for (WORD k = 0; k < leader.count; ++k)
        if (!run.addCharacter(leader.leaderCharacter,
                              static_cast<WORD>(leader.leaderWidth + (printer ? extra : 0)),
                              static_cast<WORD>(printer ? 0 : extra)))
            return;
    // The leader goes out without the kAttrRuns attributes unless kAttrKeepUnderline is set. The
    // job's own word is put back after the run, so the text behind the leader keeps its
    // decoration.
    const DWORD attributes = job->textDecoration;
    const DWORD kept = (attributes & kAttrKeepUnderline) ? attributes : attributes & ~kAttrRuns;
    if (kept != attributes && table.textDecoration) table.textDecoration(translator, kept);
    if (table.textMoveTo) {
        const LONG oy = translator.DrawingState().physicalOffsetY;
        table.textMoveTo(translator, item.x + leader.tabStart, job->textY + oy, 1);
    }
    translator.OutputTextRun(0, run.count(), run, 0, printer ? 0 : extra,
                             printer ? kRunWidthsHoldExtras : 0, 0);
    if (kept != attributes && table.textDecoration) table.textDecoration(translator, attributes);
}

// Walks the characters once and gathers them into runs. A character with a flag, or one whose
// extras do not fit the run, ends it: the run is output, the changes recorded at that character
// are applied, and a new run begins there. Flags say which lists hold a record for a character and
// records are taken in list order, so flags and lists must agree.
void CJustificationText::DrawParagraph(CQueueCodeTranslator& translator, LayoutItem& item,
                                       const std::function<void(LayoutItem&)>& draw_anchored) {
    if (item.type == kItemTextFrame) {
        ParagraphStore none;
        translator.OutputTextRun(0xFFFF, 0, none, 0, 0, 0, 0);
        return;
    }
    if (!item.paragraph || JobSettings() == nullptr) return;
    ParagraphStore& store = *item.paragraph;
    CSpoolHostSettings& job = *JobSettings();
    const QueueCodeTable& table = translator.GetCodeTable();
    const bool printer = translator.Kind() == OutputKind::Printer;
    const LONG ox = translator.DrawingState().physicalOffsetX;
    const LONG oy = translator.DrawingState().physicalOffsetY;

    // Spreads the space extras, stored as index and amount, over one entry per character for the
    // loop to look up. Indexes beyond the text are dropped. The amounts are signed 16-bit values:
    // 0xFFFE means -2.
    std::vector<LONG> space_extra(store.count(), 0);
    std::vector<bool> is_space(store.count(), false);
    for (std::size_t k = 0; k < store.spaceIndexes.size(); ++k)
        if (store.spaceIndexes[k] < store.count()) {
            space_extra[store.spaceIndexes[k]] = static_cast<SHORT>(store.spaceExtras[k]);
            is_space[store.spaceIndexes[k]] = true;
        }
    const auto letter_extra = [&](WORD i) {
        return LONG{static_cast<SHORT>(store.letterExtras[i])};
    };
    const auto has_extras = [&](WORD i) { return letter_extra(i) != 0 || space_extra[i] != 0; };

    // The printer's widths take the extras for the pass; the store keeps its own for the next.
    const std::vector<WORD> widths = store.widths;
    // Nothing between here and the restore at the end may return early, or the next pass would add
    // the extras a second time. A width of 40 with a letter extra of -3 and a space extra of 5
    // becomes 42.
    if (printer)
        for (WORD i = 0; i < store.count(); ++i)
            store.widths[i] = static_cast<WORD>(store.widths[i] + letter_extra(i) + space_extra[i]);

    // Cursors into the record lists. gap serves both kCharAdvance and kCharGap, and segment both
    // kCharMoveTo and kCharTab; a character with both flags of a pair takes two records, in that
    // order.
    std::size_t font = 0, attribute = 0, text = 0, highlight = 0, decoration = 0, gap = 0,
                segment = 0, shift = 0, frame = 0, object = 0;
    const auto anchored = [&](const std::vector<AnchoredItem>& items, std::size_t& next) {
        if (next >= items.size()) return;
        LayoutItem* a = items[next++].item;
        if (a == nullptr || !draw_anchored) return;
        // The item's own records may move the text position: the text goes on where it was.
        const LONG x = job.textX, y = job.textY;
        draw_anchored(*a);
        job.textX = x;
        job.textY = y;
    };
    auto leader = store.leaders.begin();
    auto link = store.links.begin();
    SHORT baseline = 0;
    // While this is set, new text colours are remembered but not sent, so the revision red holds
    // until the attribute ends.
    bool revision_red = false;
    DWORD last_text_colour = 0x64000000;
    WORD run_start = 0;
    bool run_extras = false;
    LONG run_space = 0, run_letter = 0;

    const auto output = [&](WORD end) {
        if (end > run_start)
            translator.OutputTextRun(run_start, end, store, run_space, run_letter,
                                     run_extras ? kRunWidthsHoldExtras : 0, 0);
        run_start = end;
    };
    const auto hand_link = [&](const LinkItem& l) {
        switch (l.kind) {
            case LinkItem::Start:
                if (table.itemHook93) table.itemHook93(translator, 0, l);
                break;
            case LinkItem::End:
                if (table.linkItem) table.linkItem(translator, 0, l);
                break;
            case LinkItem::Target:
                if (table.itemHook95) table.itemHook95(translator, 0, l);
                break;
            case LinkItem::TargetEnd:
                if (table.targetItem) table.targetItem(translator, 1, l);
                break;
        }
        if (CPageLayout* layout = translator.Engine().layout) layout->PendLink(l);
    };
    // Moves to the next segment. Flag 0 takes both coordinates from it; flag 1 takes the one along
    // the line and keeps the current text position for the other, unless frame_y asks for the
    // segment's. At rotation 90 or 270 the line runs along y: rotation 90 with s.x 120, s.y 10 and
    // flag 0 goes to item.x + 10, item.y - 120 when not mirrored.
    const auto segment_move = [&](int flag, bool frame_y) {
        if (segment >= store.segments.size() || !table.textMoveTo) return;
        const SegmentStart& s = store.segments[segment++];
        LONG sx = s.x;
        if (job.jobFlags & kJobFlagMirrored) sx = -sx;
        LONG x = 0, y = 0;
        const bool across = item.rotation == 90 || item.rotation == 270;
        const LONG along = (item.rotation == 180 || item.rotation == 90) ? -sx : sx;
        if (flag == 1) {
            x = across ? job.textX + ox : item.x + along;
            y = across ? item.y + along : job.textY + oy;
            if (frame_y) (across ? x : y) = (across ? item.x : item.y) + s.y;
        } else {
            x = item.x + (across ? s.y : along);
            y = item.y + (across ? along : s.y);
        }
        table.textMoveTo(translator, x, y, flag);
    };

    // Runs one step past the last character so that the final run is output too; that step applies
    // no changes.
    for (WORD i = 0; i <= store.count(); ++i) {
        const bool last = i == store.count();
        const WORD f = last ? 0 : store.flags[i];
        if (!last) {
            bool cut = f != 0;
            if (printer) {
                // The printer's widths already hold the extras, so one run may mix amounts. It is
                // cut where characters with extras meet characters without, because
                // kRunWidthsHoldExtras covers a whole run.
                cut = cut || (i > run_start && has_extras(i) != run_extras);
            } else {
                // Here a run carries a single letter extra and a single space extra. For "a b c d"
                // with space extras 5, 5 and 7 the runs are "a", " b c" and " d".
                cut = cut || (i > run_start && letter_extra(i) != run_letter) ||
                      (i > run_start && is_space[i] && space_extra[i] != run_space);
            }
            if (!cut) {
                // Reached for an unflagged first character and for one after a mark; a run begun
                // at a cut gets its extras at the end of the loop body.
                if (i == run_start) {
                    run_extras = has_extras(i);
                    run_letter = letter_extra(i);
                    run_space = is_space[i] ? space_extra[i] : 0;
                } else if (is_space[i] && run_space == 0) {
                    run_space = space_extra[i];
                }
                continue;
            }
        }
        // The text before this character must go out before the changes below, which belong to
        // what follows.
        output(i);
        if (last) break;

        if (f & kCharAnchoredFrame) anchored(store.anchoredFrames, frame);
        // The leader comes before the font, colour and attribute changes, so it is drawn in the
        // look of the text before it. The tab's move further down then places the text that
        // follows.
        if ((f & kCharLeader) && leader != store.leaders.end())
            drawLeader(translator, item, *leader++);
        if ((f & kCharBaselineShift) && shift < store.baselineShifts.size()) {
            const SHORT to = store.baselineShifts[shift++];
            // An underline across a shift stays on the unshifted baseline: its run goes on
            // (as across a kerning gap) instead of restarting at the shifted position.
            const bool underlined =
                (job.textDecoration & (kAttrUnderline | kAttrDoubleUnderline)) != 0;
            // Shifts are recorded as absolute values but applied as differences: records of 30 and
            // then 0 move by 30 and by -30.
            if (table.textAdvance)
                table.textAdvance(translator, 0, to - baseline, underlined ? -1 : 2);
            baseline = to;
        }
        if ((f & kCharFont) && font < store.fonts.size()) {
            m_fonts.SelectOutputFont(store.fonts[font++], 0);
            if (Engine().textOutput) Engine().textOutput->ExtendRuns();
        }
        if ((f & kCharTextColour) && text < store.textColours.size()) {
            last_text_colour = packed(store.textColours[text++]);
            if (!revision_red && table.textColor) table.textColor(translator, last_text_colour);
        }
        if ((f & kCharHighlightColour) && highlight < store.highlightColours.size() &&
            table.highlightColor)
            table.highlightColor(translator, packed(store.highlightColours[highlight++]));
        if ((f & kCharDecorationColour) && decoration < store.decorationColours.size() &&
            table.decorationColor)
            table.decorationColor(translator, packed(store.decorationColours[decoration++]));
        if ((f & kCharAdvance) && gap < store.gaps.size()) {
            const Gap g = store.gaps[gap++];
            translator.TextBreak();
            if (table.textAdvance) table.textAdvance(translator, g.dx, g.dy, g.dy != 0 ? 2 : 0);
        }
        if (f & kCharMoveTo) {
            translator.TextBreak();
            segment_move(0, false);
        }
        if ((f & kCharAttributes) && attribute < store.attributes.size()) {
            const DWORD word = store.attributes[attribute++];
            const bool colour =
                EngineSettings().PrintSettings().value(PrintSettingsBlock::kColourMode) != 0;
            // Red needs a colour mode to start, but its end depends on revision_red alone. A text
            // colour recorded at this same character is already in last_text_colour, so ending the
            // red brings in the new colour.
            if (colour && (word & kAttrRevision) && !revision_red) {
                revision_red = true;
                if (table.textColor) table.textColor(translator, kRevisionRed);
            } else if (revision_red && !(word & kAttrRevision)) {
                revision_red = false;
                if (table.textColor) table.textColor(translator, last_text_colour);
            }
            if (table.textDecoration) table.textDecoration(translator, word);
        }
        if ((f & kCharGap) && gap < store.gaps.size()) {
            const Gap g = store.gaps[gap++];
            // There is no TextBreak here, unlike for kCharAdvance, so the text is not broken at
            // this gap.
            if (table.textAdvance) table.textAdvance(translator, g.dx, g.dy, -1);
        }
        if (f & kCharTab) segment_move(1, (f & kCharFrameY) != 0);
        if (f & kCharAnchoredObject) anchored(store.anchoredObjects, object);
        if ((f & kCharLink) && link != store.links.end()) hand_link(*link++);
        if (f & kCharMark) {
            // A mark is not drawn; its width still moves the position.
            if (widths[i] != 0 && table.textAdvance) table.textAdvance(translator, widths[i], 0, 1);
            run_start = static_cast<WORD>(i + 1);
        } else {
            run_start = i;
            run_extras = has_extras(i);
            run_letter = letter_extra(i);
            run_space = is_space[i] ? space_extra[i] : 0;
        }
    }
    // Link items after the last character (a link that ends with the paragraph) stand where
    // its text ends.
    while (link != store.links.end()) hand_link(*link++);
    if (table.textDecoration) table.textDecoration(translator, 0);
    store.widths = widths;
}

}  // namespace spoolhost
