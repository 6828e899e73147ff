#pragma once
// Token substitution in templates such as "<SourceID>\<LangCode>\MessageCache".
//
// A replacer asks one provider; a provider answers the names it knows and hands the others down
// its chain. Values are expanded again (a value may hold further tokens), but one expansion makes
// at most kMaxReplacements replacements and grows the text to at most kMaxExpandedBytes: a value
// that holds its own token would otherwise grow the text for ever. Past either limit the rest of
// the text is left as written.
#include <cstddef>

#include "platform/base/types.h"
#include "stringex/WStringEx.h"

class WTokenValueProvider {
public:
    WTokenValueProvider() = default;
    WTokenValueProvider(const WTokenValueProvider&) = default;
    WTokenValueProvider& operator=(const WTokenValueProvider&) = default;
    virtual ~WTokenValueProvider() = default;

    // Clears `value`, answers the names this provider knows and hands the rest to AskNext.
    virtual bool GetTokenValue(const char* name, WStringEx& value) = 0;

    void SetNext(WTokenValueProvider* next) noexcept { m_next = next; }
    WTokenValueProvider* GetNext() const noexcept { return m_next; }
    bool AskNext(const char* name, WStringEx& value);

protected:
    WTokenValueProvider* m_next = nullptr;  // not owned
};

class WTokenReplacer {
public:
    static constexpr int kMaxReplacements = 256;
    static constexpr std::size_t kMaxExpandedBytes = 64 * 1024;

    WTokenReplacer() = default;
    explicit WTokenReplacer(WTokenValueProvider* provider) : m_provider(provider) {}
    virtual ~WTokenReplacer() = default;

    void SetProvider(WTokenValueProvider* provider) noexcept { m_provider = provider; }
    WTokenValueProvider* GetProvider() const noexcept { return m_provider; }

    void ReplaceTokens(WStringEx& text, char opening, char closing) const;
    WStringEx Expand(const char* text) const;
    // `buffer` holds the template on entry. When `*capacity` exceeds the result's length the
    // result replaces it and the answer is true; else the buffer is untouched, `*capacity` is set
    // to the result's length (terminator not counted) and the answer is false.
    bool ExpandInBuffer(char* buffer, DWORD* capacity) const;

private:
    WTokenValueProvider* m_provider = nullptr;  // not owned
};
