/*
 * Finds, keeps, removes and inserts plain "<name>" elements in UTF-16 text by exact string search,
 * without building a tree. An opening tag is paired with the first closing tag of its name after
 * it, so nested elements of one name are not balanced. The editing functions build their result in
 * a second string and move it into `text` at the end of a pass. The functions that build strings
 * run inside `guarded`, which turns a failed allocation into a status number.
 */
#include "element_search.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/base/gcc_warnings.h"

namespace lexitool::dictionary {

namespace {

// GCC 12 sees an overlap in these string copies that cannot happen (its bug 105329).
PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
std::u16string openTag(std::u16string_view name) { return u"<" + std::u16string(name) + u">"; }
std::u16string closeTag(std::u16string_view name) { return u"</" + std::u16string(name) + u">"; }
PLATFORM_GCC_IGNORE_END

// The element of `name` whose opening tag is at or after `from`: [start, end) with tags.
bool nextElement(std::u16string_view text, std::u16string_view open, std::u16string_view close,
                 std::size_t from, std::size_t& start, std::size_t& end) {
    // `start` is overwritten even when the search fails, so callers must go by the return value.
    start = text.find(open, from);
    if (start == std::u16string_view::npos) {
        return false;
    }
    // In "<b>x<b>y</b>z</b>" the range found is "<b>x<b>y</b>"; the outer closing tag is left
    // over.
    const std::size_t closing = text.find(close, start + open.size());
    if (closing == std::u16string_view::npos) {
        return false;
    }
    end = closing + close.size();
    return true;
}

// Only std::bad_alloc becomes a status; other exceptions pass through to the caller.
template <typename Body>
int guarded(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

}  // namespace

int FindElement(std::u16string_view text, std::u16string_view name, int occurrence, bool withTags,
                std::size_t* start, std::size_t* end) {
    return guarded([&] {
        if (text.empty() || name.empty() || occurrence < 1 || start == nullptr || end == nullptr) {
            return kNotFound;
        }
        const std::u16string open = openTag(name), close = closeTag(name);
        std::size_t at = text.find(open);
        // Opening tags alone are counted, so a nested one of the same name is an occurrence of its
        // own. For "<b>x</b>" the first occurrence gives 3 to 4, or 0 to 8 with tags. The outputs
        // are written only on success.
        for (int n = 1; n < occurrence && at != std::u16string_view::npos; ++n) {
            at = text.find(open, at + open.size());
        }
        if (at == std::u16string_view::npos) {
            return kNotFound;
        }
        const std::size_t closing = text.find(close, at + open.size());
        if (closing == std::u16string_view::npos) {
            return kNotFound;
        }
        *start = withTags ? at : at + open.size();
        *end = withTags ? closing + close.size() : closing;
        return kFound;
    });
}

int ElementContent(std::u16string_view text, std::u16string_view name, int occurrence,
                   std::u16string* content) {
    return guarded([&] {
        std::size_t start = 0, end = 0;
        const int status = FindElement(text, name, occurrence, false, &start, &end);
        // A null `content` makes this a plain test for the element.
        if (status == kFound && content != nullptr) {
            *content = std::u16string(text.substr(start, end - start));
        }
        return status;
    });
}

bool IsBlank(std::u16string_view range) {
    // Holds the bracket that ends the current run, or 0 outside one. A run that is not closed
    // hides the rest of the range, which then counts as blank. A tab or line break outside a run
    // is content.
    char16_t closing = 0;
    for (const char16_t c : range) {
        if (closing != 0) {
            if (c == closing) {
                closing = 0;
            }
        } else if (c == u'<') {
            closing = u'>';
        } else if (c == kMadeOpen) {
            closing = kMadeClose;
        } else if (c != u' ') {
            return false;
        }
    }
    return true;
}

int KeepKnownElements(std::u16string& text, std::span<const std::u16string_view> names) {
    return guarded([&] {
        std::vector<std::u16string> opens, closes;
        for (const std::u16string_view name : names) {
            opens.push_back(openTag(name));
            closes.push_back(closeTag(name));
        }
        // The next element of each name, found again only once the cursor passed it.
        constexpr std::size_t none = std::u16string::npos;
        std::vector<std::size_t> starts(names.size(), 0), ends(names.size(), 0);
        std::vector<bool> known(names.size(), false);
        std::u16string kept;
        std::size_t cursor = 0;
        while (true) {
            std::size_t best = names.size();
            for (std::size_t i = 0; i < names.size(); ++i) {
                // A name whose search failed stays at `none` and is not searched again: the cursor
                // only moves forward, so a later search could find nothing either.
                if (!known[i] || (starts[i] != none && starts[i] < cursor)) {
                    if (!nextElement(text, opens[i], closes[i], cursor, starts[i], ends[i])) {
                        starts[i] = none;
                    }
                    known[i] = true;
                }
                if (starts[i] != none && (best == names.size() || starts[i] < starts[best])) {
                    best = i;
                }
            }
            if (best == names.size()) {
                break;
            }
            // Everything nested in the range is copied with it, and the cursor then jumps past it,
            // so an inner element is not copied twice. Text between the ranges is dropped:
            // "a<b>x</b>c" becomes "<b>x</b>".
            kept.append(text, starts[best], ends[best] - starts[best]);
            cursor = ends[best];
        }
        text = std::move(kept);
        return kFound;
    });
}

int RemoveElements(std::u16string& text, std::span<const std::u16string_view> names) {
    return guarded([&] {
        // Each name works on the text the previous names left. If memory runs out midway, the
        // removals already finished stay in `text`.
        for (const std::u16string_view name : names) {
            const std::u16string open = openTag(name), close = closeTag(name);
            std::u16string out;
            std::size_t cursor = 0, start = 0, end = 0;
            while (nextElement(text, open, close, cursor, start, end)) {
                out.append(text, cursor, start - cursor);
                cursor = end;
            }
            out.append(text, cursor);
            text = std::move(out);
        }
        return kFound;
    });
}

int MarkRanges(std::u16string& text, std::u16string_view name, std::int32_t count,
               const std::int32_t* positions, const std::int32_t* lengths) {
    return guarded([&] {
        if (count <= 0 || positions == nullptr || lengths == nullptr) {
            return kFound;
        }
        // (position, 0 = closing tag, 1 = opening tag): a range ending where the next starts
        // closes first.
        std::vector<std::pair<std::size_t, int>> cuts;
        for (std::int32_t i = 0; i < count; ++i) {
            // Widened to 64 bits so that the sum of two large 32-bit values cannot overflow before
            // it is compared.
            const std::int64_t position = positions[i], length = lengths[i];
            if (position < 0 || length <= 0 ||
                position + length > static_cast<std::int64_t>(text.size())) {
                continue;
            }
            cuts.emplace_back(static_cast<std::size_t>(position), 1);
            cuts.emplace_back(static_cast<std::size_t>(position + length), 0);
        }
        // Pairs sort by position, then closing before opening. Ranges (0, 2) and (2, 1) on "abc"
        // with name "b" give "<b>ab</b><b>c</b>".
        std::stable_sort(cuts.begin(), cuts.end());
        const std::u16string open = openTag(name), close = closeTag(name);
        std::u16string out;
        std::size_t cursor = 0;
        for (const auto& [position, opening] : cuts) {
            // Positions refer to the unmarked text, so the tags go into `out` and do not shift
            // later cuts. The sort keeps `position` at or past `cursor`.
            out.append(text, cursor, position - cursor);
            out += opening ? open : close;
            cursor = position;
        }
        out.append(text, cursor);
        text = std::move(out);
        return kFound;
    });
}

}  // namespace lexitool::dictionary
