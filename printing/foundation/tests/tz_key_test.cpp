/*
 * Checks how CTZKey splits full registry paths, opens, creates and deletes keys, and guards
 * protected values. Protection is a bit stored inside a value's type, and CTZKey hands it back
 * separately from the plain type. The registry tests set up keys through the fixture's helpers or
 * through CTZKey itself, then judge the returned codes and the out parameters.
 */
#include "foundation/tz_key.h"

#include <cstring>

#include "registry_test_support.h"

namespace {

using foundation::CTZKey;

class TzKey : public RegistryScope {};

TEST(TzKeySplit, RootNamesAreFoundWithoutRegardToCase) {
    // A null rest means that no root was recognised, while an empty rest means that the path was a
    // bare root name.
    struct Case {
        const char* path;
        HKEY root;
        const char* rest;
    };
    // Matching is by prefix, and one character after the root name is dropped whatever it is: in
    // "HKEY_LOCAL_MACHINEX\Software" the X goes in place of the separator, so the rest keeps its
    // backslash.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, ""},
        {"hkey_local_machine\\Software", HKEY_LOCAL_MACHINE, "Software"},
        {"HKEY_LOCAL_MACHINEX\\Software", HKEY_LOCAL_MACHINE, "\\Software"},
        {"HKEY_CURRENT_USER\\Software\\X", HKEY_CURRENT_USER, "Software\\X"},
        {"HKEY_DYN_DATA\\A", HKEY_DYN_DATA, "A"},
        {"SOFTWARE\\Foo", nullptr, nullptr},
        {"HKEY_CURRENT_USE", nullptr, nullptr},
        {"", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        // No case expects HKEY_USERS, so a call that left the root unwritten would fail, also
        // where null is expected.
        HKEY root = HKEY_USERS;
        const char* rest = CTZKey::SplitRootKey(c.path, &root);
        EXPECT_EQ(root, c.root);
        if (c.rest)
            EXPECT_STREQ(rest, c.rest);
        else
            EXPECT_EQ(rest, nullptr);
    }
}

TEST_F(TzKey, FullPathsCreateKeysAndRefusePathsWithoutARoot) {
    // A path without a root does not throw; the failure shows in lastError and the null handle.
    const CTZKey bad("SOFTWARE\\Foo", foundation::kDefaultKeyAccess);
    EXPECT_EQ(bad.lastError(), ERROR_BADKEY);
    EXPECT_EQ(bad.handle(), nullptr);

    const CTZKey first("HKEY_CURRENT_USER\\Software\\Fresh", foundation::kDefaultKeyAccess);
    EXPECT_EQ(first.lastError(), ERROR_SUCCESS);
    EXPECT_TRUE(first.createdNew());
    // The different letter case must reach the key made just above, hence createdNew is false.
    const CTZKey second("hkey_current_user\\software\\fresh", KEY_READ);
    EXPECT_FALSE(second.createdNew());
    EXPECT_EQ(second.access(), KEY_READ);
    // A copy is a handle of its own that outlives the original.
    auto original = std::make_unique<CTZKey>("HKEY_CURRENT_USER\\Software\\Fresh",
                                             foundation::kDefaultKeyAccess);
    CTZKey copy(*original);
    original.reset();
    EXPECT_EQ(CTZKey::KeyExists(copy.handle(), nullptr, KEY_READ), ERROR_SUCCESS);
}

TEST_F(TzKey, ProtectedValuesReadAsTheirTypeAndRefuseOrdinaryWriters) {
    putDword("Software\\P", "Guarded", 5, REG_DWORD | foundation::kProtectedBit);
    CTZKey key(HKEY_CURRENT_USER, "Software\\P");
    DWORD type = 0, flag = 0, value = 0, size = 4;
    ASSERT_EQ(key.QueryValue("Guarded", &type, &flag, reinterpret_cast<BYTE*>(&value), &size, TRUE),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(flag, foundation::kProtectedBit);
    EXPECT_EQ(value, 5u);

    const DWORD six = 6;
    // This call and the later successful one differ only in the last argument, which forces the
    // write past the protection.
    EXPECT_EQ(
        key.SetValue("Guarded", REG_DWORD, reinterpret_cast<const BYTE*>(&six), 4, TRUE, FALSE),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.DeleteValue("Guarded"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(
        key.SetValue("Guarded", REG_DWORD, reinterpret_cast<const BYTE*>(&six), 4, TRUE, TRUE),
        ERROR_SUCCESS);
    // A forced write with a plain type drops the protection; writing never adds it by itself.
    EXPECT_EQ(key.DeleteValue("Guarded"), ERROR_SUCCESS);

    // Enumeration reports the bit apart too.
    putDword("Software\\P", "Again", 7, REG_DWORD | foundation::kProtectedBit);
    char name[16];
    DWORD name_size = sizeof name;
    // Guarded is already deleted, so Again is the only value: index 0 finds it and index 1 ends
    // the enumeration.
    ASSERT_EQ(key.EnumValue(0, name, &name_size, &type, &flag, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Again");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(flag, foundation::kProtectedBit);
    // The size is passed by address and may have changed, so the full capacity is set again.
    name_size = sizeof name;
    EXPECT_EQ(key.EnumValue(1, name, &name_size, &type, &flag, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST_F(TzKey, ASmallBufferStillReportsTypeFlagAndSize) {
    putString("Software\\S", "Text", "twelve chars");
    CTZKey key(HKEY_CURRENT_USER, "Software\\S");
    BYTE small[4];
    // The flag starts at 1 to prove that it gets written even when the data does not fit. The size
    // goes in as 4 and comes back as 13, the 12 characters plus the terminator.
    DWORD type = 0, flag = 1, size = sizeof small;
    EXPECT_EQ(key.QueryValue("Text", &type, &flag, small, &size, TRUE), ERROR_MORE_DATA);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(size, 13u);
}

TEST_F(TzKey, OpenKeyNeverCreatesAndCreateKeyDoes) {
    CTZKey parent(HKEY_CURRENT_USER, "Software\\Parent");
    std::unique_ptr<CTZKey> out;
    // A failed open must leave the caller's pointer alone, which only an object already in place
    // can show.
    auto sentinel = std::make_unique<CTZKey>();
    CTZKey* const before = sentinel.get();
    EXPECT_EQ(parent.OpenKey("Child", sentinel), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(sentinel.get(), before);
    ASSERT_EQ(parent.CreateKey("Child", out), ERROR_SUCCESS);
    EXPECT_TRUE(out->createdNew());
    EXPECT_EQ(out->access(), foundation::kDefaultKeyAccess);
    // A child opened through a key takes that key's access, here KEY_READ instead of the default.
    CTZKey reader(HKEY_CURRENT_USER, KEY_READ, "Software\\Parent");
    ASSERT_EQ(reader.OpenKey("child", out), ERROR_SUCCESS);
    EXPECT_EQ(out->access(), KEY_READ);
}

TEST_F(TzKey, DeleteKeyRemovesTheWholeTree) {
    // Tree holds keys down to three levels, so removing only its direct children would not do;
    // Keep is the sibling that must survive.
    for (const char* path :
         {"Software\\Tree\\A\\B\\C", "Software\\Tree\\A\\D", "Software\\Tree\\E", "Software\\Keep"})
        putDword(path, "v", 1);
    CTZKey software(HKEY_CURRENT_USER, "Software");
    software.DeleteKey("Tree");
    EXPECT_EQ(CTZKey::KeyExists(HKEY_CURRENT_USER, "Software\\Tree", KEY_READ),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CTZKey::KeyExists(HKEY_CURRENT_USER, "Software\\Keep", KEY_READ), ERROR_SUCCESS);
    software.DeleteKey("Missing");  // nothing to do, nothing breaks
}

}  // namespace
