/*
 * Tests expressions stored in registry values that refer to other values, first through the
 * resolver alone and then through the keys that use it. The fixture fills an empty in-memory
 * registry with links, plain numbers, loops and broken expressions. An evaluation gives the bytes
 * and type that a reader sees, or in path mode the name of the value that a write goes to. Keys
 * build on both: reads fall back to the raw link when resolving fails, while writes through a link
 * report an error instead. The last test needs a registry store in a file, so it stands outside
 * the fixture.
 */
#include "foundation/link_resolver.h"

#include <cstdlib>

#include "foundation/print_reg_key.h"
#include "platform/base/text.h"
#include "registry_test_support.h"
#include "testing/temp_dir.h"

namespace {

using foundation::CTZKey;
using foundation::CTZLinkResolver;
using foundation::kLinkType;

// Joins byte pairs, low byte first, into UTF-16 and stops at the first null: 78 00 7C 00 00 00
// gives "x|". An odd last byte is ignored, and writing the bound as i + 1 keeps it right for an
// empty vector, where size() - 1 would wrap around.
std::u16string textOf(const std::vector<BYTE>& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    return text;
}

class LinkResolver : public RegistryScope {
protected:
    // The base has to run first: it switches to the empty in-memory store, and the links must go
    // there.
    void SetUp() override {
        RegistryScope::SetUp();
        // References without a root name are read under HKEY_CURRENT_USER\Software.
        putLink("Software", "XY", u"x|y");
        putLink("Software", "OneTwo", u"1|2");
        putLink("Software", "P", u"p");
        putLink("Software", "Q", u"q");
        // Self, Ping and Pong feed the cycle cases. Pong names Ping by its full path and in
        // capitals, so that loop closes through two spellings of one value.
        putLink("Software", "Self", u"a<Self>");
        putLink("Software", "Ping", u"<Pong>");
        putLink("Software", "Pong", u"<\\HKEY_CURRENT_USER\\Software\\PING>");
        putLink("Software", "Quoted", u"\"C:\\dir\"");
        putLink("Software", "Broken", u"<open");
        putDword("Software\\Values", "Count", 42);
        // The protection is a bit in the value's type, not in its data, so a reader sees it in the
        // type that comes back.
        putDword("Software\\Values", "Guarded", 7, REG_DWORD | foundation::kProtectedBit);
        putLink("Software", "ToCount", u"<Values\\Count>");
        // Reaches the number 42 in two steps, Nested to ToCount to Values\Count, with text around
        // the first reference.
        putLink("Software", "Nested", u"before<ToCount>after");
    }
};

// One resolver runs the whole table, so a failing case must not disturb the ones after it.
TEST_F(LinkResolver, ExpressionTable) {
    struct Case {
        const char16_t* expression;
        const char16_t* text;  // null: the evaluation fails
        DWORD error;
    };
    // A star between two references combines their alternatives, with the left one varying
    // slowest: x|y with 1|2 gives x1|x2|y1|y2. Elsewhere, as in "a|b*c" or "*<P>", it is plain
    // text, but after a reference it must not be followed by text. A missing value reads as empty
    // text, and combining with it leaves nothing at all. Neighbouring quoted parts merge into one.
    // Using XY twice side by side is no cycle; only a link that leads back to itself is.
    const Case cases[] = {
        {u"plain text only", u"plain text only", 0},
        {u"", u"", 0},
        {u"<XY>*<OneTwo>", u"x1|x2|y1|y2", 0},
        {u"<P>*<Q>", u"pq", 0},
        {u"<XY>*<OneTwo>*<P>", u"x1p|x2p|y1p|y2p", 0},
        {u"[<P>*<XY>]", u"[px|py]", 0},
        {u"a|b*c", u"a|b*c", 0},
        {u"*<P>", u"*p", 0},
        {u"abc<Missing>def", u"abcdef", 0},
        {u"abc<No\\Such\\Key>def", u"abcdef", 0},
        {u"<XY>*<Missing>", u"", 0},
        {u"\"C:\\dir\"\"\\file\"", u"\"C:\\dir\\file\"", 0},
        {u"<Quoted>\"\\file\"", u"\"C:\\dir\\file\"", 0},
        {u"\"a|b\"", u"\"a|b\"", 0},
        {u"<Self>", nullptr, CTZLinkResolver::kErrorStrayCloseOrCycle},
        {u"<Ping>", nullptr, CTZLinkResolver::kErrorStrayCloseOrCycle},
        {u"<XY>*<XY>", u"xx|xy|yx|yy", 0},
        {u"x<abc", nullptr, CTZLinkResolver::kErrorReferenceNotClosed},
        {u"<Broken>", nullptr, CTZLinkResolver::kErrorReferenceNotClosed},
        {u"a>b", nullptr, CTZLinkResolver::kErrorStrayCloseOrCycle},
        {u"\"abc", nullptr, CTZLinkResolver::kErrorQuoteNotClosed},
        {u"<P>*text", nullptr, ERROR_INVALID_DATA},
    };
    CTZLinkResolver resolver;
    ASSERT_TRUE(resolver.Initialise());
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::utf16ToUtf8(c.expression));
        DWORD type = 0, size = 0;
        const auto result = resolver.Evaluate(c.expression, &type, FALSE, &size);
        if (!c.text) {
            EXPECT_FALSE(result);
            // An empty result says only that evaluation failed; the reason has to be fetched from
            // the resolver.
            EXPECT_EQ(resolver.lastError(), c.error);
            continue;
        }
        ASSERT_TRUE(result) << std::hex << resolver.lastError();
        EXPECT_EQ(platform::utf16ToUtf8(textOf(*result)), platform::utf16ToUtf8(c.text));
        EXPECT_EQ(type, kLinkType);
        // The reported size is in bytes and includes the whole result, not a count of characters.
        EXPECT_EQ(size, result->size());
    }
}

TEST_F(LinkResolver, AReferenceToAPlainValueIsThatValue) {
    CTZLinkResolver resolver;
    ASSERT_TRUE(resolver.Initialise());
    struct Case {
        const char16_t* expression;
        DWORD type;
        DWORD value;
    };
    // When a reference leads to a value that is not a link, the result is that value's own bytes
    // and type, and text around the reference is dropped. This holds through nested links too, and
    // the protected bit stays in the type. The third spelling names no root, yet its leading
    // \Software still leads to the same key under HKEY_CURRENT_USER.
    const Case cases[] = {
        {u"<Values\\Count>", REG_DWORD, 42},
        {u"ignored<\\HKEY_CURRENT_USER\\Software\\Values\\Count>ignored", REG_DWORD, 42},
        {u"<\\Software\\Values\\Guarded>", REG_DWORD | foundation::kProtectedBit, 7},
        {u"<Nested>", REG_DWORD, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::utf16ToUtf8(c.expression));
        DWORD type = 0;
        const auto result = resolver.Evaluate(c.expression, &type, FALSE, nullptr);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->size(), 4u);
        EXPECT_EQ(type, c.type);
        // The first byte is enough because the values are below 256 and stored low byte first: 42
        // is 2A 00 00 00.
        EXPECT_EQ((*result)[0], c.value);
    }
    // In path mode the same expressions name the value a write goes to.
    const auto path = resolver.Evaluate(u"<Nested>", nullptr, TRUE, nullptr);
    ASSERT_TRUE(path);
    // The path comes back as the innermost link spells it, without the root or Software added in
    // front.
    EXPECT_EQ(textOf(*path), u"Values\\Count");
    const auto missing =
        resolver.Evaluate(u"x<\\HKEY_LOCAL_MACHINE\\New\\Value>", nullptr, TRUE, nullptr);
    ASSERT_TRUE(missing);
    // A target that does not exist still has a path, which lets a write create it.
    EXPECT_EQ(textOf(*missing), u"\\HKEY_LOCAL_MACHINE\\New\\Value");
}

TEST_F(LinkResolver, EveryEvaluationIsBounded) {
    // Alternatives that multiply past the work limit.
    std::u16string many;
    // About 200 alternatives. Three such factors make around 200 * 200 * 200 = 8 million
    // combinations, far too many to build before noticing the limit.
    for (int i = 0; i < 200; ++i) many += u"alternative|";
    putLink("Software", "Many", many);
    // A chain of links deeper than the nesting limit, each a new reference.
    for (int i = 0; i <= CTZLinkResolver::kMaxNestedLinks + 1; ++i)
        putLink("Software\\Chain", (std::string("L") += std::to_string(i)).c_str(),
                platform::utf8ToUtf16((std::string("<Chain\\L") += std::to_string(i + 1)) += ">"));
    // The last link of the chain names a value that is not stored. That alone would read as empty
    // text, so the failure below can come only from the depth.
    CTZLinkResolver resolver;
    ASSERT_TRUE(resolver.Initialise());
    EXPECT_FALSE(resolver.Evaluate(u"<Many>*<Many>*<Many>", nullptr, FALSE, nullptr));
    EXPECT_EQ(resolver.lastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
    EXPECT_FALSE(resolver.Evaluate(u"<Chain\\L0>", nullptr, FALSE, nullptr));
    EXPECT_EQ(resolver.lastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
    // A link's stored expression is read whole only within the work limit, whatever part of it
    // the evaluation would use.
    putLink("Software", "Padded",
            u"<P>" + std::u16string(CTZLinkResolver::kWorkLimitBytes / 2, u'\0'));
    // The padding alone takes up the work limit at two bytes per character, and "<P>" with the
    // terminator adds 8 more. The text before the first null is just "<P>", which would resolve
    // easily if the length were not checked.
    EXPECT_FALSE(resolver.Evaluate(u"<Padded>", nullptr, FALSE, nullptr));
    EXPECT_EQ(resolver.lastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
    // A key reads such a link raw and refuses to write through it, without reading it whole.
    CTZKey key(HKEY_CURRENT_USER, "Software");
    DWORD type = 0, size = 0;
    // Without a buffer the call reports type and size. It succeeds although resolving was asked
    // for and cannot be done, because a read falls back to the raw link.
    EXPECT_EQ(key.QueryValue("Padded", &type, nullptr, nullptr, &size, TRUE), ERROR_SUCCESS);
    EXPECT_EQ(type, kLinkType);
    // Eight bytes would just hold "<P>" and a null, but the whole stored value counts, so the
    // answer is that there is more data.
    BYTE small[8] = {};
    size = sizeof small;
    EXPECT_EQ(key.QueryValue("Padded", &type, nullptr, small, &size, TRUE), ERROR_MORE_DATA);
    EXPECT_EQ(type, kLinkType);
    // The first TRUE asks to write through the link. A write cannot fall back to the raw value as
    // a read does, since that would replace the link itself.
    EXPECT_EQ(key.SetValue("Padded", REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4, TRUE,
                           FALSE),
              static_cast<DWORD>(ERROR_OUTOFMEMORY));
    // Failures leave nothing behind: the next evaluation starts clean.
    const auto after = resolver.Evaluate(u"<P>", nullptr, FALSE, nullptr);
    ASSERT_TRUE(after);
    EXPECT_EQ(textOf(*after), u"p");
}

TEST_F(LinkResolver, SyntaxCharactersComeFromTheUserSetting) {
    {
        CTZLinkResolver resolver;
        ASSERT_TRUE(resolver.Initialise());
        // The positions carry the meaning: quote, combine, open, close, separator.
        EXPECT_EQ(resolver.syntax(), u"\"*<>|");
    }
    // The default was written back.
    HKEY root = HKEY_CURRENT_USER;
    // Room for the five characters and their terminator.
    char stored[8];
    DWORD size = sizeof stored;
    ASSERT_EQ(RegQueryValueExA(root, CTZLinkResolver::kSyntaxValueName, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(stored, "\"*<>|");

    // Gives each role another character. A new resolver is needed below, as the setting is taken
    // up when one is initialised.
    putString("", CTZLinkResolver::kSyntaxValueName, "'+[]/");
    putLink("Software", "AB", u"a/b");
    CTZLinkResolver resolver;
    ASSERT_TRUE(resolver.Initialise());
    // With the new set, AB holds the alternatives a and b, so [AB]+[AB] gives aa/ab/ba/bb. The
    // slash inside the quotes does not separate, and <P> has become ordinary text.
    const auto result = resolver.Evaluate(u"[AB]+[AB]/'x/y'<P>", nullptr, FALSE, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(textOf(*result), u"aa/ab/ba/bb/'x/y'<P>");
}

TEST_F(LinkResolver, KeysReadLinksResolvedOrRawAndSayWhenTheBufferIsShort) {
    putLink("Software\\App", "Product", u"<XY>*<XY>*<OneTwo>");
    putLink("Software\\App", "Cycle", u"<Self>");
    CTZKey key(HKEY_CURRENT_USER, "Software\\App");

    // The resolved text is longer than the stored expression: a buffer that would hold the
    // expression is too small, and the caller learns the size needed.
    const std::u16string resolved = u"xx1|xx2|xy1|xy2|yx1|yx2|yy1|yy2";
    BYTE buffer[64] = {};
    // The stored expression is 18 characters and a terminator, 38 bytes, so 40 would hold it. The
    // resolved text has 8 combinations of 3 characters, 7 separators and a terminator: 32
    // characters or 64 bytes.
    DWORD type = 0, size = 40;
    EXPECT_EQ(key.QueryValue("Product", &type, nullptr, buffer, &size, TRUE), ERROR_MORE_DATA);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(type, kLinkType);
    // The size is both input and output, so it is set again before each read.
    size = sizeof buffer;
    ASSERT_EQ(key.QueryValue("Product", &type, nullptr, buffer, &size, TRUE), ERROR_SUCCESS);
    EXPECT_EQ(type, kLinkType);
    EXPECT_EQ(textOf({buffer, buffer + size}), resolved);
    // Unresolved, and when the expression fails, the raw link is read.
    size = sizeof buffer;
    ASSERT_EQ(key.QueryValue("Product", &type, nullptr, buffer, &size, FALSE), ERROR_SUCCESS);
    EXPECT_EQ(textOf({buffer, buffer + size}), u"<XY>*<XY>*<OneTwo>");
    size = sizeof buffer;
    // A cycle is no error for the reader: the call succeeds and hands over the link as stored.
    ASSERT_EQ(key.QueryValue("Cycle", &type, nullptr, buffer, &size, TRUE), ERROR_SUCCESS);
    EXPECT_EQ(type, kLinkType);
    EXPECT_EQ(textOf({buffer, buffer + size}), u"<Self>");

    // The typed wrapper over the same key resolves links as well and returns the text as UTF-8.
    foundation::CPrintRegKey typed(&key);
    std::string text;
    ASSERT_TRUE(typed.GetString("Product", text));
    EXPECT_EQ(text, platform::utf16ToUtf8(resolved));
}

TEST_F(LinkResolver, WritesGoThroughLinksToTheValueTheyStandFor) {
    putLink("Software\\App", "Timeout", u"<Settings\\Timeout>");
    putLink("Software\\App", "Elsewhere", u"<\\HKEY_LOCAL_MACHINE\\Software\\Shared\\Value>");
    putDword("Software\\Settings", "Locked", 1, REG_DWORD | foundation::kProtectedBit);
    putLink("Software\\App", "ToLocked", u"<Settings\\Locked>");
    foundation::CPrintRegKey key("HKEY_CURRENT_USER\\Software\\App", foundation::kDefaultKeyAccess);

    // The target does not exist yet: the write creates it where the link will read it.
    ASSERT_TRUE(key.SetDWORD("Timeout", 500));
    DWORD value = 0;
    ASSERT_TRUE(key.GetDWORD("Timeout", &value));
    EXPECT_EQ(value, 500u);
    // Looks at the target directly, without resolving, to show that the number landed there under
    // its own type.
    CTZKey settings(HKEY_CURRENT_USER, "Software\\Settings");
    DWORD type = 0;
    EXPECT_EQ(settings.QueryValue("Timeout", &type, nullptr, nullptr, nullptr, FALSE),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);

    // The link leads out of the key's own root, and nothing here has made Software\Shared before,
    // so the write has to create the key along with the value.
    ASSERT_TRUE(key.SetString("Elsewhere", "shared"));
    foundation::CPrintRegKey machine("HKEY_LOCAL_MACHINE\\Software\\Shared", KEY_READ);
    std::string text;
    ASSERT_TRUE(machine.GetString("Value", text));
    EXPECT_EQ(text, "shared");

    // The protection of the target holds through the link.
    EXPECT_FALSE(key.SetDWORD("ToLocked", 2));
    // The refused write must leave the old number readable through the same link.
    ASSERT_TRUE(key.GetDWORD("ToLocked", &value));
    EXPECT_EQ(value, 1u);
}

// A store that refuses to create HKEY_CURRENT_USER\Software makes the resolver fail to start.
TEST(LinkResolverStore, AWriteThroughALinkWithoutAResolverIsAnError) {
    // The store is a real file because the sqlite3 command has to open it from outside to add the
    // trigger.
    testing_support::TempDir dir;
    const auto file = dir.path() / "registry.db";
    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    {
        // The key lies directly under HKEY_CURRENT_USER, so it can be made without creating
        // Software. The inner block closes it before the store is reset.
        foundation::CPrintRegKey key("HKEY_CURRENT_USER\\App", foundation::kDefaultKeyAccess);
        const char16_t expression[] = u"<Target>";
        // Written without following links, so the link itself is stored; sizeof takes in the
        // terminator, 9 characters or 18 bytes.
        ASSERT_EQ(key.SetValue("Link", kLinkType, reinterpret_cast<const BYTE*>(expression),
                               sizeof expression, FALSE, FALSE),
                  ERROR_SUCCESS);
        const std::string trigger =
            "sqlite3 '" + file.string() +
            "' \"CREATE TRIGGER refuse BEFORE INSERT ON keys WHEN NEW.fold = 'SOFTWARE' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;\"";
        // Installed only after the link is stored. From here on, inserting a key whose folded name
        // is SOFTWARE aborts; other inserts still work.
        ASSERT_EQ(std::system(trigger.c_str()), 0);
        const DWORD result = key.SetValue(
            "Link", REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4, TRUE, FALSE);
        EXPECT_EQ(result, static_cast<DWORD>(ERROR_CANTOPEN));
        EXPECT_FALSE(key.GetLinkResolver());
        // Nothing was written: the link is still there, unresolved.
        DWORD type = 0;
        // Reading with resolving switched on still succeeds without a resolver and reports the raw
        // link.
        EXPECT_EQ(key.QueryValue("Link", &type, nullptr, nullptr, nullptr, TRUE), ERROR_SUCCESS);
        EXPECT_EQ(type, kLinkType);
    }
    platform::registry::resetStore();
}

}  // namespace
