/*
 * Queries the engine by look-up or search hit and turns the answers into entry numbers or entry
 * text. A look-up comes first and its hits are then read by index; both text searches end in
 * FetchEntryText, which does the copying. Failures come back as nullopt with the engine's status,
 * except in BrowseTarget, which falls back to the best entry so far.
 */
#include "index_queries.h"

#include <algorithm>
#include <vector>

#include "element_search.h"

namespace lexitool::dictionary {

namespace {

void report(LXP_STATUS* status, LXP_STATUS value) {
    if (status != nullptr) {
        *status = value;
    }
}

}  // namespace

std::optional<std::u16string> FetchEntryText(CLxpEng& engine, std::int32_t entry,
                                             LXP_STATUS* status) {
    std::int32_t length = 0;
    LXP_STATUS result = engine.GetEntryText(entry, nullptr, &length);
    // A negative length with LXP_OK would make a huge buffer size, so it is reported as
    // LXP_BAD_ARGUMENT.
    if (result != LXP_OK || length < 0) {
        report(status, result == LXP_OK ? LXP_BAD_ARGUMENT : result);
        return std::nullopt;
    }
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    // One less than the buffer holds, which leaves space for a terminator.
    std::int32_t room = length;
    result = engine.GetEntryText(entry, text.data(), &room);
    if (result != LXP_OK) {
        report(status, result);
        return std::nullopt;
    }
    // However much the engine claims to have written, only the buffer holds the text.
    text.resize(static_cast<std::size_t>(std::clamp(room, 0, length)));
    // Cuts at the first NUL; when there is none, find gives npos and min keeps the full size.
    text.resize(std::min(text.find(u'\0'), text.size()));
    report(status, LXP_OK);
    return text;
}

std::int32_t BrowseTarget(CLxpEng& engine, std::u16string_view text) {
    std::int32_t target = 0;
    for (std::size_t n = 1; n <= text.size(); ++n) {
        const std::u16string pattern = std::u16string(text.substr(0, n)) + u"*";
        std::int32_t count = 0, entry = -1;
        if (engine.LookupText(LXP_DIALECT_DEFAULT, LXP_MODE_PREFIX, u"", pattern.c_str(), &count) !=
            LXP_OK) {
            break;
        }
        // A prefix without a hit keeps the earlier target and the loop goes on. For "caz", if "c*"
        // finds 100, "ca*" finds 140 and "caz*" nothing, the answer is 140.
        if (engine.GetLookupHit(0, &entry) == LXP_OK && entry >= 0) {
            target = entry;
        }
    }
    return target;
}

std::optional<std::u16string> HomographEntry(CLxpEng& engine, std::u16string_view headword,
                                             std::int32_t homograph, LXP_STATUS* status) {
    const std::u16string word(headword);
    std::int32_t count = 0, entry = -1;
    LXP_STATUS result =
        engine.LookupText(LXP_DIALECT_DEFAULT, LXP_MODE_EXACT, u"", word.c_str(), &count);
    // Too few hits give nullopt with status LXP_OK, which tells a missing homograph from a failed
    // look-up.
    if (result != LXP_OK || count < homograph) {
        report(status, result);
        return std::nullopt;
    }
    result = engine.GetLookupHit(std::max(homograph, 1) - 1, &entry);
    if (result != LXP_OK) {
        report(status, result);
        return std::nullopt;
    }
    return FetchEntryText(engine, entry, status);
}

std::optional<std::u16string> MarkedSearchEntry(CLxpEng& engine, std::int32_t hit,
                                                LXP_STATUS* status) {
    std::int32_t entry = -1, count = 0;
    LXP_STATUS result = engine.GetSearchHit(hit, &entry, nullptr, nullptr, &count);
    // With no arrays passed, LXP_MORE_DATA is the answer that lets the work go on; any other
    // status, LXP_OK included, ends it.
    if (result != LXP_MORE_DATA) {
        report(status, result);
        return std::nullopt;
    }
    std::vector<std::int32_t> positions(kMarkCapacity), lengths(kMarkCapacity);
    // Now the capacity of both arrays going in, so the first call's count is replaced.
    count = kMarkCapacity;
    result = engine.GetSearchHit(hit, &entry, positions.data(), lengths.data(), &count);
    if (result != LXP_OK) {
        report(status, result);
        return std::nullopt;
    }
    auto text = FetchEntryText(engine, entry, status);
    if (text && MarkRanges(*text, u"sel", std::clamp(count, 0, kMarkCapacity), positions.data(),
                           lengths.data()) != kFound) {
        report(status, LXP_OUT_OF_MEMORY);
        return std::nullopt;
    }
    return text;
}

std::optional<std::int32_t> LinkTarget(std::u16string_view target, std::int32_t entries) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the loop cannot overflow. A
    // sign or space is refused, leading zeros are accepted: "042" is 42, valid if the book has at
    // least 43 entries.
    if (target.empty() || target.size() > 9) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    for (const char16_t c : target) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
    }
    if (value >= entries) {
        return std::nullopt;
    }
    return value;
}

}  // namespace lexitool::dictionary
