// Token expansion: chains of providers, values holding tokens, the expansion limits and the
// buffer contract.
#include "stringex/WTokenReplacer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Answers from a map, ignoring case, and passes unknown names down the chain. The entries are
// scanned one by one because the map's own lookup would be case-sensitive.
class MapProvider : public WTokenValueProvider {
public:
    using Values = std::map<std::string, std::string>;
    explicit MapProvider(Values values) : m_values(std::move(values)) {}
    bool GetTokenValue(const char* name, WStringEx& value) override {
        value.Empty();
        for (const auto& [key, text] : m_values) {
            if (TokenNameEquals(key.c_str(), name)) {
                value = text.c_str();
                return true;
            }
        }
        return AskNext(name, value);
    }

private:
    std::map<std::string, std::string> m_values;
};

// Covers names answered by either provider, values that hold tokens, and texts that must stay as
// written. "<SOURCEID>" becomes "src<LangCode>" from the second provider, and the new token is
// then asked of the first one again, giving "srcen".
TEST(WTokenReplacer, ExpandsThroughTheChain) {
    MapProvider second(MapProvider::Values{{"SourceID", "src<LangCode>"}, {"Self", "<Self>"}});
    MapProvider first(MapProvider::Values{{"LangCode", "en"}});
    first.SetNext(&second);
    const WTokenReplacer replacer(&first);
    struct Case {
        const char* in;
        const char* want;
    };
    // "<Self>" yields itself and is skipped, "<>" asks for an empty name that no provider has, and
    // a token without its closing character ends the scan.
    const Case cases[] = {
        {"<LangCode>\\MessageCache", "en\\MessageCache"},
        {"<langcode>/<SOURCEID>", "en/srcen"},
        {"<Unknown>-<LangCode>", "<Unknown>-en"},
        {"<Self><LangCode>", "<Self>en"},
        {"<>x<LangCode", "<>x<LangCode"},
        {"a<<LangCode>>", "a<<LangCode>>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_STREQ(replacer.Expand(c.in).c_str(), c.want);
    }
    // Without a provider no name is answered, so the text comes back unchanged.
    const WTokenReplacer none;
    EXPECT_STREQ(none.Expand("<LangCode>\\MessageCache").c_str(), "<LangCode>\\MessageCache");
}

TEST(WTokenReplacer, SelfReferringValuesStopAtTheLimits) {
    // A server cookie that holds its own token would grow the text for ever.
    MapProvider grows(MapProvider::Values{{"SVRCKS", "x<SVRCKS>"}});
    const WTokenReplacer replacer(&grows);
    // Each pass replaces both tokens and adds one byte for each. After 128 passes the 256
    // replacements are used up and the text has grown from 17 to 273 bytes, so the replacement
    // limit stops it long before the size limit.
    const WStringEx result = replacer.Expand("<SVRCKS>|<SVRCKS>");
    EXPECT_LE(result.GetLength(), 64 * 1024);
    EXPECT_NE(result.Find("<SVRCKS>"), -1);
    EXPECT_EQ(result.Find("x"), 0);

    MapProvider big(MapProvider::Values{{"Big", std::string(40000, 'b')}});
    const WTokenReplacer big_replacer(&big);
    // Both occurrences are counted together: 2 * 40000 = 80000 bytes exceed 65536, so neither is
    // replaced. A single one fits.
    const WStringEx twice = big_replacer.Expand("<Big><Big>");
    EXPECT_STREQ(twice.c_str(), "<Big><Big>");
    EXPECT_EQ(big_replacer.Expand("<Big>").GetLength(), 40000);
}

TEST(WTokenReplacer, ExpandInBufferContract) {
    MapProvider provider(MapProvider::Values{{"LangCode", "deu"}});
    const WTokenReplacer replacer(&provider);
    const std::string want = "deu\\x";  // 5 bytes
    struct Case {
        DWORD capacity;
        bool ok;
        DWORD after;
    };
    // The result has 5 bytes, so a capacity of 5 still lacks room for the terminator. On failure
    // the capacity becomes 5, the bare length; on success it keeps its value of 6.
    const Case cases[] = {{4, false, 5}, {5, false, 5}, {6, true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // The array is larger than any capacity passed in, so the template fits whatever size the
        // call is told.
        char buffer[32] = "<LangCode>\\x";
        DWORD capacity = c.capacity;
        EXPECT_EQ(replacer.ExpandInBuffer(buffer, &capacity), c.ok);
        EXPECT_EQ(capacity, c.after);
        EXPECT_STREQ(buffer, c.ok ? want.c_str() : "<LangCode>\\x");
    }
}

}  // namespace
