// The per-product message caches: folders, the cache number, and empty or unsafe source ids.
#include "message_storage_info.h"

#include <map>
#include <string>

#include "messaging_fixture.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;

// Checks how CMessageStorageInfo turns a product key, a source id and a language into cache
// folders. A test fills CoreTokens, wraps it in a replacer and passes that to Init before it asks
// for any path. The cache number, 1 or 2, comes from the user's registry key or else the
// machine's. In the folder calls true means the current cache and false the other one.
class CoreTokens : public WTokenValueProvider {
public:
    std::map<std::string, std::string> values;
    bool GetTokenValue(const char* name, WStringEx& value) override {
        value.Empty();
        for (const auto& [key, text] : values) {
            if (TokenNameEquals(key.c_str(), name)) {
                value = text.c_str();
                return true;
            }
        }
        return AskNext(name, value);
    }
};

class MessageStorage : public MessagingFixture {
protected:
    static constexpr const char* kProduct = "Software\\Veltrane\\Product";
    std::string data() const { return (dir() / "data").string(); }
};

TEST_F(MessageStorage, FirstInitWritesCacheNumberTwoAndSwitchesBetweenCaches) {
    CoreTokens core;
    core.values = {{"SourceID", "PRD1"}, {"LangCode", "en"}};
    const WTokenReplacer replacer(&core);
    CMessageStorageInfo info;
    ASSERT_TRUE(info.Init(kProduct, replacer));
    DWORD number = 0;
    ASSERT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, kProduct, "CacheNumber", &number));
    EXPECT_EQ(number, 2u);
    const std::string base = data() + "/Veltrane/Messages/PRD1/en/MessageCache";
    EXPECT_STREQ(info.GetCacheFolder(true).c_str(), (base + "2").c_str());
    EXPECT_STREQ(info.GetCacheFolder(false).c_str(), (base + "1").c_str());
    EXPECT_STREQ(info.GetMessagesFolder(true).c_str(), (base + "2/Messages").c_str());
    // The common folder is in MessageCache1 although the user's current cache is number 2.
    EXPECT_STREQ(info.GetCommonWorkflowFolder().c_str(),
                 (data() + "/common/Veltrane/Messages/PRD1/en/MessageCache1/Workflow").c_str());
    EXPECT_STREQ(info.GetPath(false, false, "Messages.xml").c_str(),
                 (base + "1/Messages.xml").c_str());

    // Makes the other cache current, so true now leads to number 1. The registry is compared only
    // after SaveCacheNumber.
    info.SelectCacheNumber(false);
    EXPECT_STREQ(info.GetCacheFolder(true).c_str(), (base + "1").c_str());
    EXPECT_TRUE(info.SaveCacheNumber(true));
    ASSERT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, kProduct, "CacheNumber", &number));
    EXPECT_EQ(number, 1u);

    // The workflow folder of the current cache when it exists, else the common one.
    EXPECT_STREQ(info.FindWorkflowFolder().c_str(), info.GetCommonWorkflowFolder().c_str());
    ASSERT_TRUE(CreateFolderPath(info.GetWorkflowFolder(true).c_str()));
    EXPECT_STREQ(info.FindWorkflowFolder().c_str(), info.GetWorkflowFolder(true).c_str());

    // A copy is a provider of its own, outside any chain.
    CoreTokens next;
    // The original gets a follower first; without one, the null check on the copy would prove
    // nothing.
    info.SetNext(&next);
    const CMessageStorageInfo copy(info);
    EXPECT_EQ(copy.GetNext(), nullptr);
    // The copy still knows the tokens given to Init, and LANGCODE finds LangCode because letter
    // case does not count.
    EXPECT_STREQ(copy.ExpandTemplate("<SourceID>-<LANGCODE>").c_str(), "PRD1-en");
    EXPECT_STREQ(copy.GetCacheFolder(true).c_str(), (base + "1").c_str());
}

TEST_F(MessageStorage, MachineCacheNumberIsReadWhenTheUserHasNone) {
    // A number other than the default 2, so the 1 read below can only come from here.
    RegWriteDwordValue(HKEY_LOCAL_MACHINE, kProduct, "CacheNumber", 1);
    CoreTokens core;
    core.values = {{"SourceID", "P"}, {"LangCode", "de"}};
    CMessageStorageInfo info;
    info.Init(kProduct, WTokenReplacer(&core));
    EXPECT_EQ(info.GetCacheNumber(true), 1);
    DWORD number = 0;
    // The machine's number is used but not copied to the user's key, whereas the default 2 is
    // written there.
    EXPECT_FALSE(RegReadDwordValue(HKEY_CURRENT_USER, kProduct, "CacheNumber", &number));
}

TEST_F(MessageStorage, NoFoldersWithoutAPlainSourceIdAndLanguage) {
    struct Case {
        const char* source;
        const char* lang;
    };
    // Both values become folder names, so an empty one, one made of dots or one with a slash
    // leaves the product without folders. The null source stands for a token that no provider
    // knows.
    const Case cases[] = {{"", "en"},    {"PRD", ""},  {"..", "en"},
                          {"a/b", "en"}, {"PRD", "."}, {nullptr, "en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source == nullptr ? "(unknown)" : c.source);
        CoreTokens core;
        if (c.source != nullptr) core.values["SourceID"] = c.source;
        core.values["LangCode"] = c.lang;
        CMessageStorageInfo info;
        // Init still reports success; only the empty paths show that there are no folders.
        EXPECT_TRUE(info.Init(kProduct, WTokenReplacer(&core)));
        EXPECT_TRUE(info.GetCacheFolder(true).IsEmpty());
        EXPECT_TRUE(info.GetCommonFolder().IsEmpty());
        // Paths built on an empty folder are empty too, never relative to the working folder.
        EXPECT_TRUE(info.GetCacheFile(true, "Messages.xml").IsEmpty());
        EXPECT_TRUE(info.GetCommonFile("Messages").IsEmpty());
        EXPECT_TRUE(info.FindWorkflowFolder().IsEmpty());
        // The number is settled even when there is no folder to use it for.
        EXPECT_EQ(info.GetCacheNumber(true), 2);
        WStringEx value;
        // One bad value withholds both: with PRD and an empty language the good source id is not
        // answered either.
        EXPECT_FALSE(info.GetTokenValue("SourceID", value));
    }
}

}  // namespace
