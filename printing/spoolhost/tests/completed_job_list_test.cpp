// The completed-job list in an in-memory registry.
#include "completed_job_list.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "printing/queue_records.h"

namespace {

using spoolhost::CompletedListTexts;
using spoolhost::CPrintStatusComletedJobList;

// The first text must begin with the name of a root key. The last test replaces it with a path
// that has none, and the list then stays closed.
const CompletedListTexts kTexts{"HKEY_CURRENT_USER\\Software\\Test\\PrintStatus",
                                "Completed",
                                "App",
                                "Client",
                                "Document",
                                "Submitted",
                                "Started",
                                "Copies"};
// The key that the first two texts of kTexts name together, without the root, which the registry
// calls here take separately. Change both together, or the helpers below look at a different key
// from the list's.
constexpr char kListPath[] = "Software\\Test\\PrintStatus\\Completed";

class CompletedJobList : public ::testing::Test {
protected:
    void SetUp() override { platform::registry::useMemoryStore(); }
    void TearDown() override { platform::registry::resetStore(); }

    // Reads the store directly, so a test sees what was written and not what a list holds in
    // memory. A key that cannot be opened gives an empty set, the same as a key without subkeys.
    static std::set<std::string> subkeys() {
        std::set<std::string> names;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kListPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // The call overwrites the length with that of the name it found, so it is set again
            // each round; otherwise a longer name after a short one would fail and end the loop
            // early.
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.insert(name);
        }
        RegCloseKey(key);
        return names;
    }
    // Creates the entry's subkey or opens the one already there, so repeated calls with one entry
    // name add values to the same entry. A failed ASSERT leaves only this helper, and the calling
    // test runs on.
    static void put(const std::string& entry, const char* name, DWORD type, const void* data,
                    DWORD size) {
        HKEY key = nullptr;
        const std::string path = std::string(kListPath) + "\\" + entry;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(CompletedJobList, AFreshProfileGetsTheKeyAndAnAddIsReadBack) {
    {
        // The inner block destroys this list before the second one is built, so the values checked
        // below must have come through the registry.
        CPrintStatusComletedJobList list(kTexts);
        EXPECT_TRUE(list.keyOpen());
        EXPECT_TRUE(list.entries().empty());
        list.Add(true, "Letter", printing::applicationCode("KV9"), "first text", 45000.25, 45000.5,
                 3);
    }
    ASSERT_EQ(subkeys().size(), 1u);
    const std::string name = *subkeys().begin();
    // 32 hexadecimal digits and 4 hyphens make 36, the length of a GUID written without braces.
    EXPECT_EQ(name.size(), 36u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef-"), std::string::npos);

    CPrintStatusComletedJobList again(kTexts);
    ASSERT_EQ(again.entries().size(), 1u);
    const auto& entry = again.entries()[0];
    EXPECT_EQ(entry.subkey, name);
    EXPECT_EQ(entry.document_name, "Letter");
    EXPECT_EQ(entry.client_text, "first text");
    EXPECT_EQ(entry.app_code, printing::applicationCode("KV9"));
    EXPECT_EQ(entry.submit_time, 45000.25);
    EXPECT_EQ(entry.start_time, 45000.5);
    EXPECT_EQ(entry.copies, 3u);
}

TEST_F(CompletedJobList, KeepsTheTwentyNewestAndTheFirstOfEqualTimesGoesFirst) {
    struct Case {
        const char* name;
        std::vector<double> submit_times;  // in order of adding
        std::vector<std::string> gone;     // documents trimmed away
    };
    const Case cases[] = {
        {"21 adds keep 20", {}, {"job 0"}},
        {"the oldest, wherever it is", {}, {"job 7"}},
        {"equal times: first in list order", {}, {"job 3"}},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        // SetUp runs once for the whole test, so each case needs its own new store; otherwise the
        // second would start with the 20 entries the first left.
        platform::registry::useMemoryStore();
        CPrintStatusComletedJobList list(kTexts);
        for (int i = 0; i < 21; ++i) {
            // Times run from 100 to 120, which makes job 0 the oldest unless a case gives a later
            // job the time 1.
            double time = 100 + i;
            if (n == 1 && i == 7) time = 1;
            if (n == 2 && (i == 3 || i == 5)) time = 1;
            list.Add(true, "job " + std::to_string(i), 0, "", time, time, 1);
        }
        // With 21 added, 20 left and the named job absent, no other job was dropped: in the third
        // case job 5 survives although its time equals job 3's.
        ASSERT_EQ(list.entries().size(), 20u);
        EXPECT_EQ(subkeys().size(), 20u);
        for (const auto& entry : list.entries())
            for (const auto& gone : cases[n].gone) EXPECT_NE(entry.document_name, gone);
    }
}

TEST_F(CompletedJobList, HistoryOffAddsNothingButStillTrims) {
    for (int i = 0; i < 22; ++i) {
        const std::string entry = "entry-" + std::to_string(i);
        // Times fall from 200 to 179, so the entries created last are the oldest, and trimming by
        // order of creation would remove the wrong ones.
        const double time = 200 - i;
        BYTE bytes[8];
        printing::storeLeDouble(bytes, time);
        put(entry, "Submitted", REG_BINARY, bytes, 8);
    }
    CPrintStatusComletedJobList list(kTexts);  // loading trims too
    EXPECT_EQ(list.entries().size(), 20u);
    list.Add(false, "not listed", 0, "", 1000, 1000, 1);
    EXPECT_EQ(list.entries().size(), 20u);
    EXPECT_EQ(subkeys().count("entry-21"), 0u);  // the oldest two
    EXPECT_EQ(subkeys().count("entry-20"), 0u);
    EXPECT_EQ(subkeys().size(), 20u);
}

TEST_F(CompletedJobList, ValuesOfTheWrongTypeOrSizeKeepTheDefaults) {
    const DWORD word = 77;
    const BYTE short_date[4] = {1, 2, 3, 4};
    put("odd", "Document", REG_DWORD, &word, 4);
    // Five bytes count the terminating null. This one valid value shows that bad neighbours do not
    // spoil the rest of the entry.
    put("odd", "Client", REG_SZ, "fine", 5);
    put("odd", "App", REG_BINARY, &word, 4);
    put("odd", "Submitted", REG_BINARY, short_date, 4);
    put("odd", "Started", REG_DWORD, &word, 4);
    // The type is right but two bytes are too few for a DWORD, so copies stays 0 instead of
    // becoming 77.
    put("odd", "Copies", REG_DWORD, &word, 2);
    CPrintStatusComletedJobList list(kTexts);
    ASSERT_EQ(list.entries().size(), 1u);
    const auto& entry = list.entries()[0];
    EXPECT_EQ(entry.document_name, "");
    EXPECT_EQ(entry.client_text, "fine");
    EXPECT_EQ(entry.app_code, printing::applicationCode("SR9"));
    // The moment of loading is not known exactly, so only a lower bound is checked.
    EXPECT_GT(entry.submit_time, 40000.0);  // now
    EXPECT_GT(entry.start_time, 40000.0);
    EXPECT_EQ(entry.copies, 0u);
}

TEST_F(CompletedJobList, AKeyPathWithoutARootLeavesTheListClosed) {
    CompletedListTexts texts = kTexts;
    texts.key_path = "Software\\Test";
    CPrintStatusComletedJobList list(texts);
    EXPECT_FALSE(list.keyOpen());
    list.Add(true, "x", 0, "", 1, 1, 1);
    EXPECT_TRUE(list.entries().empty());
}

}  // namespace
