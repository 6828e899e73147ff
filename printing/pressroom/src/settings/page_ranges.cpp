/*
 * Turns typed page ranges into a sorted list of separate ranges. The text is split at commas, each
 * piece becomes one range whose sides are classified first and then parsed as decimal or roman
 * numbers, and a copy of the range checks that its bounds are in order. One bad piece rejects the
 * whole text. Only after all pieces are in does the list sort and merge itself, so the order in
 * which the user typed them does not matter.
 */
#include "settings/page_ranges.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pressroom {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Zero means that the character is no roman letter; the callers use it as their test. Both cases
// of a letter count alike.
std::uint32_t romanValue(char c) {
    switch (upper(c)) {
        case 'I':
            return 1;
        case 'V':
            return 5;
        case 'X':
            return 10;
        case 'L':
            return 50;
        case 'C':
            return 100;
        case 'D':
            return 500;
        case 'M':
            return 1000;
        default:
            return 0;
    }
}

// Parses one side of a range by its kind into `value`; false when it does not parse.
bool parseByKind(INT kind, std::string_view text, DWORD& value) {
    if (kind == kTokenDecimal) return ParseDecimal(text, &value);
    if (kind == kTokenRoman) return ParseRoman(text, &value);
    return false;
}

}  // namespace

INT ClassifyToken(std::string_view text) {
    text = trim(text);
    if (text.empty()) return kTokenEmpty;
    INT kind = kTokenInvalid;
    // The first character settles the kind and the rest must agree with it, so 12a and x1 are
    // invalid, as is 1 2 with its inner blank. Roman text is checked only for its letters here,
    // not for their order.
    if (isDigit(text.front()))
        kind = kTokenDecimal;
    else if (romanValue(text.front()) != 0)
        kind = kTokenRoman;
    else
        return kTokenInvalid;
    for (const char c : text.substr(1)) {
        const bool fits = kind == kTokenDecimal ? isDigit(c) : romanValue(c) != 0;
        if (!fits) return kTokenInvalid;
    }
    return kind;
}

BOOL ParseDecimal(std::string_view text, DWORD* out) {
    *out = 0;
    if (ClassifyToken(text) != kTokenDecimal) return FALSE;
    std::uint64_t value = 0;
    for (const char c : trim(text)) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps the value small enough that the next multiplication by
        // ten cannot overflow 64 bits, however long the text is.
        if (value > kLastPage) return FALSE;
    }
    *out = static_cast<DWORD>(value);
    return TRUE;
}

BOOL ParseRoman(std::string_view text, DWORD* out) {
    *out = 0;
    text = trim(text);
    // Each entry is a letter's value less the smaller letters written before it.
    std::vector<std::uint32_t> stack;
    for (const char c : text) {
        const std::uint32_t v = romanValue(c);
        if (v == 0) return FALSE;
        std::uint32_t w = v;
        // Takes smaller entries off the stack and subtracts them from the new letter. XIV holds 10
        // and 1 when V arrives, which becomes 5 - 1 = 4, and the sum is 14. VVX fails: the first V
        // reduces X to 5, and the second is no longer smaller than that. Repeats such as IIII are
        // accepted as 4.
        while (!stack.empty() && stack.back() < v) {
            if (stack.back() >= w) return FALSE;
            w -= stack.back();
            stack.pop_back();
        }
        stack.push_back(w);
    }
    // Blank text leaves no entries and is not a number.
    if (stack.empty()) return FALSE;
    std::uint64_t sum = 0;
    for (const std::uint32_t value : stack) {
        sum += value;
        if (sum > kLastPage) return FALSE;
    }
    *out = static_cast<DWORD>(sum);
    return TRUE;
}

CDiapason::CDiapason(std::string_view text) {
    if (text.empty()) return;
    // Only the first dash splits the text. In 1-2-3 the right side is 2-3, which classifies as
    // invalid.
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        const INT kind = ClassifyToken(text);
        m_valid = parseByKind(kind, text, m_from) ? TRUE : FALSE;
        if (m_valid) m_to = m_from;
        return;
    }
    const std::string_view left = text.substr(0, dash);
    const std::string_view right = text.substr(dash + 1);
    const INT left_kind = ClassifyToken(left);
    if (left_kind == kTokenEmpty) {
        m_from = 1;
    } else if (left_kind == kTokenInvalid || !parseByKind(left_kind, left, m_from)) {
        return;
    }
    const INT right_kind = ClassifyToken(right);
    // Both sides must be of one kind, or exactly one may be empty: 1-v and a lone dash are
    // refused.
    const bool same_kind =
        right_kind == left_kind && (left_kind == kTokenDecimal || left_kind == kTokenRoman);
    const bool one_empty = (left_kind == kTokenEmpty) != (right_kind == kTokenEmpty);
    if (!same_kind && !one_empty) return;
    if (right_kind == kTokenEmpty) {
        m_to = kLastPage;
        m_valid = TRUE;
    } else {
        // The bounds are not compared here, so 3-1 counts as valid until it is copied.
        m_valid = parseByKind(right_kind, right, m_to) ? TRUE : FALSE;
    }
}

void CDiapasonList::Normalize() {
    sort([](const CDiapason& a, const CDiapason& b) {
        return a.from() != b.from() ? a.from() < b.from() : a.to() < b.to();
    });
    // The range at a absorbs its successors and advances only at a gap: 1-3 and 4-6 become 1-6,
    // while 1-3 and 5 stay apart.
    auto a = begin();
    while (a != end()) {
        auto b = std::next(a);
        if (b == end()) break;
        // 64-bit so that a range ending at the top of the 32-bit range cannot wrap.
        if (std::uint64_t{a->to()} + 1 < b->from()) {
            a = b;
            continue;
        }
        // The larger end is needed because a later range may lie inside an earlier one, as 2-3
        // does in 1-10.
        const CDiapason merged(a->from(), std::max(a->to(), b->to()));
        *a = merged;
        erase(b);
    }
}

BOOL ParsePageRanges(std::string_view text, CDiapasonList* list) {
    list->clear();
    std::string_view rest = trim(text);
    bool valid = true;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Catches a leading comma and also a doubled one, since the rest of 1,,2 then starts with
        // a comma. Empty text never enters the loop and gives TRUE with an empty list.
        if (comma == 0) {
            valid = false;
            break;
        }
        const std::string_view piece = rest.substr(0, comma);
        const CDiapason range(piece);
        // The list keeps a copy, which also refuses a reversed range.
        const CDiapason copy(range);
        if (!range.IsValid() || !copy.IsValid()) {
            valid = false;
            break;
        }
        list->push_back(copy);
        // Without this exit npos + 1 would wrap to 0, the rest would stay the same and the loop
        // would not end.
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    if (!valid) list->clear();
    list->Normalize();
    return valid ? TRUE : FALSE;
}

}  // namespace pressroom
