#pragma once
// CTZLinkResolver: evaluates link expressions, which compose text from other registry values.
//
// Five syntax characters, which the user may redefine in "Trimwise Logical Syntax Characters"
// directly under HKEY_CURRENT_USER (default: quote, product, reference open, reference close,
// separator = " * < > |):
//   "text"       taken unchanged, quotes included
//   <reference>  a registry value: \ROOT\key\path\Name, \key\path\Name (under
//                HKEY_CURRENT_USER) or key\path\Name (under HKEY_CURRENT_USER\Software)
//   a|b          alternatives
//   <A>*<B>      every alternative of A followed by every alternative of B
// A reference to a link is evaluated in place; a reference to any other value ends the
// evaluation with that value as the result; a missing value contributes nothing. Adjacent
// quotation marks are removed, so that quoted parts written one after the other merge.
//
// Every evaluation is bounded: references that come round again fail, links nest at most
// kMaxNestedLinks deep, and composed text stops at kWorkLimitBytes.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/search_list.h"
#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace foundation {

class CTZLinkResolver {
public:
    static constexpr DWORD kErrorQuoteNotClosed = 0xE2D50001;
    static constexpr DWORD kErrorReferenceNotClosed = 0xE2D50002;
    // A reference-close character in plain text, or a link that comes back to itself.
    static constexpr DWORD kErrorStrayCloseOrCycle = 0xE2D50003;
    static constexpr std::size_t kWorkLimitBytes = 0x100000;
    static constexpr int kMaxNestedLinks = 256;
    static constexpr const char* kSyntaxValueName = "Trimwise Logical Syntax Characters";
    static constexpr char16_t kDefaultSyntax[] = u"\"*<>|";

    // Where a reference points: the key path is under `root`, which is a predefined root or
    // the resolver's own handle to HKEY_CURRENT_USER\Software.
    struct Reference {
        HKEY root = nullptr;
        std::string key_path;
        std::string value_name;
    };

    CTZLinkResolver() = default;
    CTZLinkResolver(const CTZLinkResolver&) = delete;
    CTZLinkResolver& operator=(const CTZLinkResolver&) = delete;

    // Opens the settings key (HKEY_CURRENT_USER, or the subkey `settingsPath` of it), reads or
    // writes back the syntax characters and opens or creates the default root. 1 on success;
    // 0 with lastError() 14 or 1011, and the resolver unusable.
    BOOL Initialise(const char* settingsPath = "");
    // Evaluates an expression. Data mode gives the composed text (UTF-16 with terminator, type
    // kLinkType) or the data of the one value it stands for (with that value's stored type,
    // protection bit included); path mode gives the reference text (UTF-16 with terminator) of
    // the value a write through the link goes to. Null on failure, with lastError().
    std::optional<std::vector<BYTE>> Evaluate(std::u16string_view expression, DWORD* type,
                                              BOOL pathMode, DWORD* size);
    // Splits a reference text (without its brackets) into root, key path and value name.
    Reference splitReference(std::string_view text) const;

    DWORD lastError() const { return m_last_error; }
    std::u16string_view syntax() const { return {m_syntax, 5}; }

private:
    enum class Kind { Text, Value };
    struct Token;

    bool evaluateInto(std::u16string_view expression, bool path_mode, int depth, Kind& kind);
    bool resolve(std::u16string_view reference, bool path_mode, int depth, Kind& kind);
    bool multiply(std::size_t a_start, std::size_t b_start);
    void mergeQuotes(std::size_t start);
    bool append(std::u16string_view text);
    bool fail(DWORD error);
    bool nextToken(std::u16string_view text, std::size_t& pos, Token& token);
    bool splitAlternatives(std::u16string_view text, std::vector<std::u16string_view>& out);
    void readSyntax();
    DWORD atom(std::u16string_view reference);

    platform::registry::UniqueKey m_settings_key;
    platform::registry::UniqueKey m_default_root;
    char16_t m_syntax[6] = {u'"', u'*', u'<', u'>', u'|', 0};
    bool m_ready = false;
    std::u16string m_work;  // the text being composed
    // The single value an evaluation stands for.
    std::vector<BYTE> m_value;
    DWORD m_value_type = 0;
    TZSEARCHLIST m_in_progress;  // atoms of the link references being evaluated
    std::map<std::string, DWORD> m_atoms;
    DWORD m_last_error = 0;
};

}  // namespace foundation
