// Justification of a paragraph's line and the position pass that places its leaders.
//
// Units are handed out round-robin from a point that depends on the item's position, so that
// lines of a page do not all widen their first spaces.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

#include "text/justification_text.h"

namespace spoolhost {

namespace {

constexpr WORD kSpace = 0x0020;

SHORT signedWord(WORD v) { return static_cast<SHORT>(v); }
WORD addTo(WORD v, std::int64_t delta) { return static_cast<WORD>(signedWord(v) + delta); }

// Widths of a line are summed and compared in 64 bits: a job's widths and indents are 32-bit
// values whose differences need not fit in 32 bits.
using Wide = std::int64_t;

LONG clampToLong(Wide v) {
    return static_cast<LONG>(
        std::clamp<Wide>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

struct Line {
    WORD start;
    WORD end;                   // one past the last character that takes part
    std::vector<WORD> spaces;   // positions in the store's space tables
    std::vector<WORD> letters;  // character indexes
};

Line lineOf(const ParagraphStore& store, WORD end) {
    Line line{store.lineStart, end, {}, {}};
    for (WORD k = 0; k < store.spaceIndexes.size(); ++k)
        if (store.spaceIndexes[k] >= line.start && store.spaceIndexes[k] < end)
            line.spaces.push_back(k);
    for (WORD i = line.start; i < end; ++i)
        if ((store.flags[i] & kCharMark) == 0 && store.characters[i] != kSpace)
            line.letters.push_back(i);
    return line;
}

// Gives (or takes, with a negative unit) one unit to `count` entries of `entries` round-robin
// from `from`.
template <typename Apply>
void roundRobin(std::size_t size, std::size_t from, LONG count, Apply apply) {
    if (size == 0) return;
    for (LONG k = 0; k < count; ++k) apply((from + static_cast<std::size_t>(k)) % size);
}

// Where among the line's letters a round-robin starts: the first letter at or after character
// s + (r mod (n - s)).
std::size_t letterStart(const Line& line, LONG r) {
    const LONG span = line.end - line.start;
    if (span <= 0 || line.letters.empty()) return 0;
    const WORD from = static_cast<WORD>(line.start + ((r % span) + span) % span);
    const auto at = std::lower_bound(line.letters.begin(), line.letters.end(), from);
    return at == line.letters.end() ? 0 : static_cast<std::size_t>(at - line.letters.begin());
}

LONG averageSpace(const ParagraphStore& store, const Line& line) {
    if (line.spaces.empty()) return 0;
    LONG sum = 0;
    for (WORD k : line.spaces) sum += store.widths[store.spaceIndexes[k]];
    return sum / static_cast<LONG>(line.spaces.size());
}

}  // namespace

void CJustificationText::JustifyLine(LayoutItem& item, ParagraphStore& store, bool nested) {
    WORD end = store.count();
    Wide w = store.lineWidthSoFar;
    if ((item.flags & kParagraphHangs) && end > store.lineStart) {
        --end;
        w -= store.widths[end];
    }
    const Line line = lineOf(store, end);
    const LONG r = item.x + item.y;
    const Wide a = Wide{store.lineWidth} - store.lineIndent;
    const std::size_t spaces = line.spaces.size();
    const std::size_t space_from =
        spaces != 0 ? static_cast<std::size_t>(
                          ((r % static_cast<LONG>(spaces)) + static_cast<LONG>(spaces)) %
                          static_cast<LONG>(spaces))
                    : 0;
    const LONG average = averageSpace(store, line);
    const auto space_extra = [&](std::size_t k) -> WORD& {
        return store.spaceExtras[line.spaces[k]];
    };
    const auto letter_extra = [&](std::size_t k) -> WORD& {
        return store.letterExtras[line.letters[k]];
    };
    // What an even share of `each` units per space leaves (fewer units than spaces) goes one
    // unit (`unit`, +1 or -1) to that many spaces round-robin, while one more unit stays within
    // the space's limit: the letters would otherwise take it and spread or squeeze a few
    // words, a whole device unit each, which a coarse resolution shows. Answers the units given.
    const auto restOnSpaces = [&](Wide each, Wide limit, Wide rest, int unit) -> Wide {
        if (rest <= 0 || rest >= static_cast<Wide>(spaces) || each + 1 > limit) return 0;
        roundRobin(spaces, space_from, static_cast<LONG>(rest),
                   [&](std::size_t k) { space_extra(k) = addTo(space_extra(k), unit); });
        return rest;
    };

    // Shrink a line that is too long.
    if (line.spaces.size() + line.letters.size() >= 2 && w > a &&
        store.lineWidth != store.firstIndent && !nested) {
        if (spaces != 0 && store.shrinkPercent != 0) {
            const Wide excess = w - a;
            if (excess <= static_cast<Wide>(spaces)) {
                roundRobin(spaces, space_from, static_cast<LONG>(excess),
                           [&](std::size_t k) { space_extra(k) = addTo(space_extra(k), -1); });
                w = a;
            } else {
                const Wide limit = average - Wide{store.shrinkPercent} * average / 100;
                const Wide each = std::clamp<Wide>(excess / static_cast<Wide>(spaces), 0, limit);
                for (std::size_t k = 0; k < spaces; ++k)
                    space_extra(k) = addTo(space_extra(k), -each);
                w -= each * static_cast<Wide>(spaces);
                w -= restOnSpaces(each, limit, w - a, -1);
            }
        }
        if (w > a && !line.letters.empty()) {
            // One unit at a time round-robin: whole rounds take the same from every letter.
            const Wide letters = static_cast<Wide>(line.letters.size());
            const Wide excess = w - a;
            for (std::size_t k = 0; k < line.letters.size(); ++k)
                letter_extra(k) = addTo(letter_extra(k), -(excess / letters));
            roundRobin(line.letters.size(), letterStart(line, r),
                       static_cast<LONG>(excess % letters),
                       [&](std::size_t k) { letter_extra(k) = addTo(letter_extra(k), -1); });
            w = a;
        }
    }

    WORD segment = store.adjustSegment;
    switch (store.justification) {
        case 2: {
            Wide available = a;
            if (store.lineWidth != store.firstIndent) available /= 2;
            if (segment < store.segments.size())
                store.segments[segment].x =
                    clampToLong(store.segments[segment].x + available - w / 2);
            break;
        }
        case 3:
            if (segment < store.segments.size())
                store.segments[segment].x = clampToLong(store.segments[segment].x + a - w);
            break;
        case 1:
        case 4:
            if (w >= a) break;
            if (spaces != 0 && store.stretchPercent > 0) {
                const Wide shortfall = a - w;
                if (shortfall <= static_cast<Wide>(spaces)) {
                    roundRobin(spaces, space_from, static_cast<LONG>(shortfall),
                               [&](std::size_t k) { space_extra(k) = addTo(space_extra(k), 1); });
                    w = a;
                } else {
                    const Wide limit = Wide{store.stretchPercent} * average / 100;
                    const Wide each =
                        std::clamp<Wide>(shortfall / static_cast<Wide>(spaces), 0, limit);
                    for (std::size_t k = 0; k < spaces; ++k)
                        space_extra(k) = addTo(space_extra(k), each);
                    w += each * static_cast<Wide>(spaces);
                    w += restOnSpaces(each, limit, a - w, 1);
                }
            }
            while (w < a && line.letters.size() >= 2) {
                const Wide gaps = static_cast<Wide>(line.letters.size()) - 1;
                const Wide shortfall = a - w;
                if (shortfall < gaps) {
                    std::size_t k = letterStart(line, r);
                    for (Wide given = 0; given < shortfall; ++given) {
                        // The last letter's extra would only move what follows the line.
                        if (k >= line.letters.size() - 1) k = 0;
                        letter_extra(k) = addTo(letter_extra(k), 1);
                        ++k;
                    }
                    w = a;
                } else {
                    const Wide each = shortfall / gaps;
                    for (Wide k = 0; k < gaps; ++k)
                        letter_extra(static_cast<std::size_t>(k)) =
                            addTo(letter_extra(static_cast<std::size_t>(k)), each);
                    w += each * gaps;
                }
            }
            break;
        default:
            break;
    }
    store.lineWidthSoFar = clampToLong(w);
    if (store.hasPlacedItems()) PositionPass(item, store);
}

void CJustificationText::PositionPass(LayoutItem& item, ParagraphStore& store) {
    std::vector<LONG> space_extras(store.count(), 0);
    for (std::size_t k = 0; k < store.spaceIndexes.size(); ++k)
        if (store.spaceIndexes[k] < space_extras.size())
            space_extras[store.spaceIndexes[k]] = signedWord(store.spaceExtras[k]);
    std::size_t segment = 0, gap = 0;
    auto leader = store.leaders.begin();
    auto nested = store.nested.begin();
    std::size_t frame = 0, object = 0;
    LONG pen = 0;
    // An anchored item stands where it was laid out from its anchor, moved to the anchor's pen
    // position along the paragraph.
    const auto anchor = [&](const std::vector<AnchoredItem>& items, std::size_t& next) {
        if (next >= items.size()) return;
        const AnchoredItem& a = items[next++];
        if (a.item == nullptr) return;
        const bool across = item.rotation == 90 || item.rotation == 270;
        const LONG along = (item.rotation == 180 || item.rotation == 90) ? -pen : pen;
        a.item->x = item.x + (across ? 0 : along) + a.dx;
        a.item->y = item.y + (across ? along : 0) + a.dy;
    };
    for (WORD i = 0; i < store.count(); ++i) {
        const WORD f = store.flags[i];
        while (nested != store.nested.end() && nested->start <= i) {
            // The nested paragraph stands where its first character falls in this one.
            nested->placed = SegmentStart{pen, 0};
            if (LayoutItem* inner = nested->item) {
                if (item.rotation == 90 || item.rotation == 270)
                    inner->y = item.y + (item.rotation == 90 ? -pen : pen);
                else
                    inner->x = item.x + (item.rotation == 180 ? -pen : pen);
            }
            ++nested;
        }
        if (f & kCharLeader) {
            if (leader != store.leaders.end()) {
                LeaderRecord& l = *leader++;
                const LONG step = l.leaderStep;
                l.count = 0;
                // A leader that does not advance draws nothing (it would never end).
                if (step > 0 && l.tabEnd > pen) {
                    // The first point of the step grid at or past the text's end.
                    LONG first = (pen + step - 1) / step * step;
                    if (pen < 0) first = pen;
                    l.tabStart = first;
                    const LONG room = l.tabEnd - first;
                    const LONG count = room >= step ? room / step : 0;
                    l.count = static_cast<WORD>(std::min<LONG>(count, 0xFFFF));
                }
            }
        }
        for (WORD flag : {kCharAdvance, kCharGap})
            if ((f & flag) && gap < store.gaps.size()) pen += store.gaps[gap++].dx;
        if (f & (kCharMoveTo | kCharTab)) {
            if (segment < store.segments.size()) pen = store.segments[segment++].x;
        }
        if (f & kCharAnchoredFrame) anchor(store.anchoredFrames, frame);
        if (f & kCharAnchoredObject) anchor(store.anchoredObjects, object);
        pen += store.widths[i] + signedWord(store.letterExtras[i]) + space_extras[i];
    }
}

}  // namespace spoolhost
