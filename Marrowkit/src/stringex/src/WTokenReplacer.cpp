/*
 * Expands tokens by scanning a working copy from left to right, asking the provider chain for each
 * name and replacing all occurrences of an answered token at once. The caller's text is assigned
 * only at the end, so an exception on the way leaves it unchanged. Expand applies this to '<' and
 * '>', and ExpandInBuffer adds the copy back into a caller's buffer.
 */
#include "stringex/WTokenReplacer.h"

#include <cstring>

bool WTokenValueProvider::AskNext(const char* name, WStringEx& value) {
    if (m_next == nullptr) return false;
    return m_next->GetTokenValue(name, value);
}

void WTokenReplacer::ReplaceTokens(WStringEx& text, char opening, char closing) const {
    WStringEx work(text);
    int replacements = 0;
    int p = work.Find(opening);
    while (p >= 0) {
        const int e = work.Find(closing, p);
        if (e < 0) break;
        const WStringEx token = work.Mid(p, e - p + 1);
        const WStringEx name = work.Mid(p + 1, e - p - 1);
        WStringEx value;
        // A value equal to its own token would be replaced by itself over and over, so it counts
        // as unknown.
        if (m_provider != nullptr && m_provider->GetTokenValue(name.c_str(), value) &&
            value != token) {
            // Count what this replacement would do before doing it, so that a limit leaves the
            // text as it stood.
            int occurrences = 0;
            for (int at = work.Find(token.c_str()); at >= 0;
                 at = work.Find(token.c_str(), at + token.GetLength())) {
                ++occurrences;
            }
            const auto count = static_cast<std::size_t>(occurrences);
            const auto length = static_cast<std::size_t>(work.GetLength());
            const std::size_t new_length = length -
                                           count * static_cast<std::size_t>(token.GetLength()) +
                                           count * static_cast<std::size_t>(value.GetLength());
            // The second size test lets replacements that do not grow the text go on even when the
            // template itself is over the limit.
            if (replacements + occurrences > kMaxReplacements ||
                (new_length > kMaxExpandedBytes && new_length > length)) {
                break;
            }
            replacements += work.Replace(token.c_str(), value.c_str());
            // Searches again from the same position, so that tokens inside the inserted value are
            // expanded too.
            p = work.Find(opening, p);
        } else {
            // Skips past the closing character, so in "a<<LangCode>>" the name asked for is
            // "<LangCode" and the inner token is never tried.
            p = work.Find(opening, e + 1);
        }
    }
    text = work;
}

WStringEx WTokenReplacer::Expand(const char* text) const {
    WStringEx result(text);
    ReplaceTokens(result, '<', '>');
    return result;
}

bool WTokenReplacer::ExpandInBuffer(char* buffer, DWORD* capacity) const {
    if (buffer == nullptr || capacity == nullptr) return false;
    const WStringEx result = Expand(buffer);
    const auto length = static_cast<DWORD>(result.GetLength());
    // The strict comparison leaves room for the terminator: 5 bytes of text need a capacity of 6.
    if (*capacity > length) {
        std::memcpy(buffer, result.c_str(), static_cast<std::size_t>(length) + 1);
        return true;
    }
    *capacity = length;
    return false;
}
