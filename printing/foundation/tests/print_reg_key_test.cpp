/*
 * Exercises the typed registry key against an empty in-memory registry: numbers, text and binary
 * data, enumeration, subkeys and the Truesheet check. Values are written through the key and read
 * back with the matching and the wrong getter, since a getter has to check the stored type and not
 * just the size. Failed reads must leave the caller's variable as it was, which the tests show by
 * filling it with a marker first.
 */
#include "foundation/print_reg_key.h"

#include "registry_test_support.h"

namespace {

using foundation::CPrintRegKey;

class PrintRegKey : public RegistryScope {};

TEST_F(PrintRegKey, TypedValuesCheckTheirTypes) {
    CPrintRegKey key(
        "HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\Timeouts",
        foundation::kDefaultKeyAccess);
    ASSERT_NE(key.handle(), nullptr);
    ASSERT_TRUE(key.SetDWORD("Wait", 20000));
    ASSERT_TRUE(key.SetString("Name", "Grüße"));
    const BYTE four[] = {1, 2, 3, 4};
    ASSERT_TRUE(key.SetBinary("Four", four, 4));

    // 77 is stored nowhere, so finding it afterwards proves that the failed reads did not touch
    // the variable.
    DWORD value = 77;
    EXPECT_TRUE(key.GetDWORD("Wait", &value));
    EXPECT_EQ(value, 20000u);
    value = 77;
    EXPECT_FALSE(key.GetDWORD("Name", &value));
    EXPECT_FALSE(key.GetDWORD("Four", &value));  // four bytes, but binary
    EXPECT_FALSE(key.GetDWORD("Missing", &value));
    EXPECT_EQ(value, 77u);  // a failed read leaves the caller's default alone

    std::string text;
    EXPECT_TRUE(key.GetString("Name", text));
    EXPECT_EQ(text, "Grüße");
    EXPECT_FALSE(key.GetString("Missing", text));
    // The size counts UTF-8 bytes and the terminator: G, r and e take one each, ü and ß two each,
    // which makes 7 + 1 = 8.
    EXPECT_EQ(key.GetValueSize("Name"), 8u);
    EXPECT_EQ(key.GetValueSize("Missing"), 0u);

    BYTE buffer[4] = {};
    // One byte too few. The failed call puts the needed size, 4, into the variable, so the next
    // call can use it unchanged.
    DWORD size = 3;
    EXPECT_FALSE(key.GetBinary("Four", buffer, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(key.GetBinary("Four", buffer, &size));
    EXPECT_EQ(buffer[3], 4);
    size = 4;
    // The number also has four bytes, but its type is not binary.
    EXPECT_FALSE(key.GetBinary("Wait", buffer, &size));
}

TEST_F(PrintRegKey, EnumerationAndSubkeys) {
    CPrintRegKey key("HKEY_CURRENT_USER\\Software\\List", foundation::kDefaultKeyAccess);
    ASSERT_TRUE(key.SetDWORD("First", 1));
    ASSERT_TRUE(key.SetString("A rather long value name", "x"));
    std::string name = "unchanged";
    DWORD type = 0;
    // A limit of 0 puts no bound on the name, as the 24-character name below shows. A limit of 4
    // is too short for it and gives ERROR_MORE_DATA. "First" comes first although "A rather" sorts
    // before it.
    EXPECT_EQ(key.EnumValueName(0, &type, name, 0, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, "First");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(key.EnumValueName(1, &type, name, 0, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, "A rather long value name");
    EXPECT_EQ(key.EnumValueName(1, &type, name, 4, nullptr, nullptr), ERROR_MORE_DATA);
    name = "unchanged";
    // Index 2 is one past the end, and the caller's name has to survive that.
    EXPECT_EQ(key.EnumValueName(2, &type, name, 0, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(name, "unchanged");

    std::unique_ptr<CPrintRegKey> sub;
    EXPECT_EQ(key.OpenSubKey("Job", &sub), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(sub, nullptr);
    ASSERT_EQ(key.CreateSubKey("Job", &sub), ERROR_SUCCESS);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->createdNew());
    ASSERT_TRUE(sub->SetDWORD("Copies", 2));
    // The caller may pass null when it only wants the subkey to exist.
    EXPECT_EQ(key.CreateSubKey("Other", nullptr), ERROR_SUCCESS);
    std::unique_ptr<CPrintRegKey> reopened;
    // Subkey names ignore case: "job" opens the key created as "Job".
    ASSERT_EQ(key.OpenSubKey("job", &reopened), ERROR_SUCCESS);
    DWORD copies = 0;
    EXPECT_TRUE(reopened->GetDWORD("Copies", &copies));
    EXPECT_EQ(copies, 2u);
}

TEST_F(PrintRegKey, TruesheetIsInstalledWhenItsMachineKeyOpens) {
    EXPECT_FALSE(CPrintRegKey::IsTruesheetInstalled());
    // Opening with the default access creates the key, and its existence is enough: no value is
    // written.
    const CPrintRegKey installed(
        "HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Scriptora Flarion\\Truesheet\\14",
        foundation::kDefaultKeyAccess);
    EXPECT_TRUE(CPrintRegKey::IsTruesheetInstalled());
}

}  // namespace
