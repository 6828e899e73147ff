/*
 * Pins down how the registry calls behave at their edges: error numbers, buffer sizes, name
 * matching and order, batches, bulk reads and the depth limit. Each test runs once per store, so
 * the same expectations hold for memory and SQLite. Most tests build their own key with create()
 * and work below it, while the depth test starts directly at the root to count levels exactly. The
 * bulk readers are checked against the results of the single calls they stand for.
 */
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/key_contents.h"
#include "registry_fixture.h"

namespace {

// Prepares handles in different states (full access, read only, write only, deleted key, closed),
// then runs a table of calls that must fail. The expected results are written as numbers, so a
// wrongly defined constant could not hide a wrong result.
TEST_P(RegistryTest, ErrorNumbers) {
    HKEY full = create("Errors");
    ASSERT_EQ(setString(full, "Name", "hello"), ERROR_SUCCESS);
    HKEY sub = create("Errors\\Sub");
    HKEY read_only = nullptr, write_only = nullptr, doomed = nullptr, closed = nullptr;
    // A null or empty subkey name opens the same key again, here to get a second handle with fewer
    // rights.
    ASSERT_EQ(RegOpenKeyExA(full, nullptr, 0, KEY_READ, &read_only), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(full, "", 0, KEY_SET_VALUE, &write_only), ERROR_SUCCESS);
    // Opened before the deletion below, so this handle outlives its key.
    ASSERT_EQ(RegOpenKeyExA(full, "Sub", 0, KEY_ALL_ACCESS, &doomed), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(full, nullptr, 0, KEY_ALL_ACCESS, &closed), ERROR_SUCCESS);
    // The variable keeps the old handle value, which the closed-handle rows pass in again.
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    // Leaves "Errors" without subkeys, which the row that enumerates from index 0 depends on.
    ASSERT_EQ(RegDeleteKeyA(full, "Sub"), ERROR_SUCCESS);
    const DWORD one = 1;
    const auto* one_bytes = reinterpret_cast<const BYTE*>(&one);

    struct Case {
        const char* name;
        std::function<LONG()> call;
        LONG want;
    };
    // The rows run in order on shared keys. Since the refused calls must change nothing, "Errors"
    // still has one value and no subkeys when the enumeration rows reach it.
    const Case cases[] = {
        {"open missing subkey",
         [&] {
             HKEY k;
             return RegOpenKeyExA(full, "Nope", 0, KEY_READ, &k);
         },
         2},
        {"query missing value",
         [&] { return RegQueryValueExA(full, "Nope", nullptr, nullptr, nullptr, nullptr); }, 2},
        {"delete missing value", [&] { return RegDeleteValueA(full, "Nope"); }, 2},
        {"delete missing key", [&] { return RegDeleteKeyA(full, "Nope"); }, 2},
        {"set through read-only handle",
         [&] { return RegSetValueExA(read_only, "X", 0, REG_DWORD, one_bytes, 4); }, 5},
        {"delete value through read-only handle",
         [&] { return RegDeleteValueA(read_only, "Name"); }, 5},
        {"query through write-only handle",
         [&] { return RegQueryValueExA(write_only, "Name", nullptr, nullptr, nullptr, nullptr); },
         5},
        {"enumerate keys without the right",
         [&] {
             // The buffer is valid and the index is 0, so the missing right has to be reported
             // before the lack of subkeys: 5, not 259.
             char n[8];
             DWORD s = 8;
             return RegEnumKeyExA(write_only, 0, n, &s, nullptr, nullptr, nullptr, nullptr);
         },
         5},
        {"create subkey without the right",
         [&] {
             // Creating a new subkey needs the create right on the parent handle, whatever access
             // is asked for the child.
             HKEY k;
             return RegCreateKeyExA(read_only, "New", 0, nullptr, 0, KEY_READ, nullptr, &k,
                                    nullptr);
         },
         5},
        {"delete a root", [&] { return RegDeleteKeyA(HKEY_CURRENT_USER, ""); }, 5},
        {"delete key with subkeys",
         [&] { return RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Test"); }, 5},
        {"null handle",
         [&] { return RegQueryValueExA(nullptr, "Name", nullptr, nullptr, nullptr, nullptr); }, 6},
        {"closed handle",
         [&] { return RegQueryValueExA(closed, "Name", nullptr, nullptr, nullptr, nullptr); }, 6},
        {"close closed handle", [&] { return RegCloseKey(closed); }, 6},
        {"buffer too small",
         [&] {
             // "hello" with its NUL needs 6 bytes and 2 are offered.
             BYTE b[2];
             DWORD s = 2;
             return RegQueryValueExA(full, "Name", nullptr, nullptr, b, &s);
         },
         234},
        {"values past the end",
         [&] {
             // "Name" is the sole value, at index 0, so index 1 is the first one past the end.
             char n[8];
             DWORD s = 8;
             return RegEnumValueA(full, 1, n, &s, nullptr, nullptr, nullptr, nullptr);
         },
         259},
        {"subkeys past the end",
         [&] {
             // "Sub" was deleted above, so even index 0 is past the end.
             char n[8];
             DWORD s = 8;
             return RegEnumKeyExA(full, 0, n, &s, nullptr, nullptr, nullptr, nullptr);
         },
         259},
        {"empty path component",
         [&] {
             // The escaped literal is a, two backslashes, b: the component between the backslashes
             // is empty. The malformed path is reported as 1010 although "a" does not exist
             // either, which would give 2.
             HKEY k;
             return RegOpenKeyExA(full, "a\\\\b", 0, KEY_READ, &k);
         },
         1010},
        {"leading backslash",
         [&] {
             // A leading backslash makes the first component empty, so the path is refused as
             // malformed before "Sub" is looked up.
             HKEY k;
             return RegOpenKeyExA(full, "\\Sub", 0, KEY_READ, &k);
         },
         1010},
        {"query on deleted key",
         [&] { return RegQueryValueExA(doomed, "X", nullptr, nullptr, nullptr, nullptr); }, 1018},
        {"set on deleted key",
         [&] { return RegSetValueExA(doomed, "X", 0, REG_DWORD, one_bytes, 4); }, 1018},
        {"create under deleted key",
         [&] {
             // The handle has full access, so the error comes from the deleted parent and not from
             // its rights.
             HKEY k;
             return RegCreateKeyExA(doomed, "Y", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr);
         },
         1018},
        {"data without size",
         [&] {
             // Without a size the call cannot know how much the buffer holds, so it refuses to
             // fill it. Leaving out both data and size is allowed, as other rows do.
             BYTE b[8];
             return RegQueryValueExA(full, "Name", nullptr, nullptr, b, nullptr);
         },
         87},
        {"name longer than 255",
         [&] {
             // 256 characters, one more than a single key name may have.
             HKEY k;
             return RegCreateKeyExA(full, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_READ,
                                    nullptr, &k, nullptr);
         },
         87},
    };
    for (const auto& c : cases) {
        // Names the failing row in the output, since the rows share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.want);
    }
    // A key created again under the same name is a new key: the old handle stays dead.
    HKEY again = create("Errors\\Sub");
    EXPECT_EQ(RegQueryValueExA(doomed, "X", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    // The handle to the deleted key is still open and must close without an error.
    for (HKEY k : {full, read_only, write_only, doomed, again})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

// Follows the size argument through the calls: on entry it gives the room in the buffer, on return
// the size of the data, also when the buffer was too small.
TEST_P(RegistryTest, SizesAndBuffers) {
    HKEY key = create("Sizes");
    ASSERT_EQ(setString(key, "Name", "hello"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // With no data buffer the call succeeds and just reports type and size. The name is given in
    // lower case to show that lookup ignores case.
    EXPECT_EQ(RegQueryValueExA(key, "name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);
    BYTE small[3] = {};
    // 3 bytes offered, 6 needed: the call fails but still sets size and type, so a caller can
    // allocate and try again.
    size = sizeof small;
    type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_SZ);
    // Exactly 6 bytes, to show that a buffer with no spare room is enough.
    char text[6];
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "hello");

    // Enumeration: a name buffer too small is ERROR_MORE_DATA; a data buffer too small gives
    // the name and the size needed.
    char name[5];
    // Four characters would hold "Name" but not its NUL, so this fails; with all 5 bytes it fits
    // below.
    DWORD name_size = 4;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    name_size = sizeof name;
    // Now the name fits and the 2-byte data size is what causes the error.
    size = 2;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &name_size, nullptr, &type, small, &size),
              ERROR_MORE_DATA);
    EXPECT_STREQ(name, "Name");
    // On return the name length leaves out the NUL, while the data size of 6 includes it, as the
    // NUL is part of the stored data.
    EXPECT_EQ(name_size, 4u);
    EXPECT_EQ(size, 6u);

    // Zero-length data is a value like any other.
    ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    size = 99;
    EXPECT_EQ(RegQueryValueExA(key, "Empty", nullptr, &type, small, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, REG_BINARY);
    RegCloseKey(key);
}

// One call creates the missing parents as well, and the disposition tells whether the last key of
// the path was new.
TEST_P(RegistryTest, DispositionsAndNestedCreation) {
    DWORD disposition = 0;
    HKEY first = create("A\\B\\C", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The same path in other case must find the existing key and not create a second one.
    HKEY second = create("a\\b\\c", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY middle = create("A\\B", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // A single child, spelled as when it was first created: opening it as "c" did not rename it.
    EXPECT_EQ(subkeyNames(middle), std::vector<std::string>{"C"});
    // The same key through both handles.
    ASSERT_EQ(setString(first, "V", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(second, "v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // Opening an existing key through a handle without the create right is allowed.
    HKEY read_only = nullptr, opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(middle, nullptr, 0, KEY_READ, &read_only), ERROR_SUCCESS);
    EXPECT_EQ(
        RegCreateKeyExA(read_only, "C", 0, nullptr, 0, KEY_READ, nullptr, &opened, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    for (HKEY k : {first, second, middle, read_only, opened}) RegCloseKey(k);
}

// Subkeys are listed sorted without regard to case, values in the order they were first set. Both
// keep the spelling they were created with.
TEST_P(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
    HKEY key = create("Case");
    // The last name starts with a capital A umlaut in UTF-8. It is opened below with the small
    // letter and the rest in capitals, so case folding must reach beyond ASCII.
    for (const char* name : {"b", "A", "c", "\xC3\x84rger"})
        RegCloseKey(create((std::string("Case\\") + name).c_str()));
    HKEY same = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, "\xC3\xA4RGER", 0, KEY_READ, &same), ERROR_SUCCESS);
    RegCloseKey(same);
    // Created as b, A, c and listed as A, b, c: a plain byte order would also put A first, but
    // creation order would not. The umlaut sorts after the ASCII letters.
    EXPECT_EQ(subkeyNames(key), (std::vector<std::string>{"A", "b", "c", "\xC3\x84rger"}));

    ASSERT_EQ(setString(key, "Zeta", "1"), ERROR_SUCCESS);
    ASSERT_EQ(setString(key, "Alpha", "2"), ERROR_SUCCESS);
    ASSERT_EQ(setString(key, "Mid", "3"), ERROR_SUCCESS);
    ASSERT_EQ(setString(key, "ALPHA", "4"), ERROR_SUCCESS);  // overwrites, keeps place and spelling
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
    char text[4];
    DWORD size = sizeof text;
    ASSERT_EQ(
        RegQueryValueExA(key, "alpha", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(text, "4");
    // Deleting a value gives up its place. Set again, "Zeta" moves from first to last.
    ASSERT_EQ(RegDeleteValueA(key, "zeta"), ERROR_SUCCESS);
    ASSERT_EQ(setString(key, "Zeta", "5"), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
    RegCloseKey(key);
}

// The type is a 32-bit word that the store returns unchanged, including values outside the usual
// types, and the data is not checked against it.
TEST_P(RegistryTest, TypeWordsAndTheDefaultValueAreKeptVerbatim) {
    HKEY key = create("Types");
    const BYTE dword[] = {5, 0, 0, 0};
    // UTF-16 text with zero bytes in between, so a store that treated the data as a C string would
    // cut it after the first byte.
    const BYTE link[] = {'<', 0, 'A', 0, '>', 0, 0, 0};
    struct Case {
        const char* name;
        DWORD type;
        const BYTE* data;
        DWORD size;
    };
    // The third row stores 2 bytes and the last uses the empty name, which is the default value.
    const Case cases[] = {
        {"Protected", 0x40000004u, dword, 4},
        {"Link", 0x80000008u, link, sizeof link},
        {"AllBits", 0xFFFFFFFFu, dword, 2},
        {"", REG_DWORD, dword, 4},
    };
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, c.data, c.size), ERROR_SUCCESS);
    // Index i serves for the table and the enumeration alike, which works because values are
    // listed in the order they were set.
    for (DWORD i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        BYTE got[16] = {};
        DWORD type = 0, size = sizeof got;
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, got, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.size);
        EXPECT_EQ(std::memcmp(got, c.data, size), 0);
        char name[16];
        DWORD name_size = sizeof name;
        // Cleared so that the check below sees the type from the enumeration and not the one left
        // by the query.
        type = 0;
        ASSERT_EQ(RegEnumValueA(key, i, name, &name_size, nullptr, &type, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(type, c.type);
    }
    // A null name is the default value too.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Name lengths are reported without the NUL, data sizes with everything stored.
TEST_P(RegistryTest, QueryInfoReportsCountsAndLongestNames) {
    HKEY key = create("Info");
    RegCloseKey(create("Info\\Short"));
    RegCloseKey(create("Info\\LongerName"));
    ASSERT_EQ(setString(key, "ValueName", "twelve bytes"), ERROR_SUCCESS);
    ASSERT_EQ(setString(key, "V", "x"), ERROR_SUCCESS);
    DWORD subkeys = 0, max_subkey = 0, values = 0, max_name = 0, max_data = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr,
                               &values, &max_name, &max_data, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 2u);
    // "LongerName" has 10 characters.
    EXPECT_EQ(max_subkey, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(max_name, 9u);
    // "twelve bytes" is 12 characters, stored with its NUL as 13 bytes.
    EXPECT_EQ(max_data, 13u);
    // FILETIME counts 100 ns steps from 1601, so the high half is nonzero for times later than
    // about seven minutes into that year. This shows that a write time was filled in without
    // testing its exact value.
    EXPECT_NE(written.dwHighDateTime, 0u);
    RegCloseKey(key);
}

// Writes made while a WriteBatch is alive are kept if commit() is called and undone if the batch
// goes out of scope without it. The key was created before either batch, so its handle stays
// usable after the second is dropped.
TEST_P(RegistryTest, WriteBatchKeepsAllOrNothing) {
    HKEY key = create("Batch");
    {
        platform::registry::WriteBatch batch;
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(setString(key, (std::string("kept") += std::to_string(i)).c_str(), "v"),
                      ERROR_SUCCESS);
        EXPECT_EQ(batch.commit(), ERROR_SUCCESS);
    }
    {
        platform::registry::WriteBatch batch;
        ASSERT_EQ(setString(key, "dropped", "v"), ERROR_SUCCESS);
        // Closing the handle does not make the new key permanent: it goes with the batch, as the
        // empty subkey list below shows.
        RegCloseKey(create("Batch\\DroppedKey"));
        // Within the batch its own writes are visible.
        EXPECT_EQ(RegQueryValueExA(key, "dropped", nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
    // The 50 values of the committed batch survive the undoing of the later one.
    EXPECT_EQ(valueNames(key).size(), 50u);
    EXPECT_EQ(RegQueryValueExA(key, "dropped", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(subkeyNames(key).empty());
    RegCloseKey(key);
}

// readKeyContents() must give in one call the same names in the same order as enumerating values
// and subkeys one by one.
TEST_P(RegistryTest, KeyContentsAreWhatTheEnumerationsGive) {
    HKEY key = create("Contents");
    for (const char* name : {"b", "A", "c"}) ASSERT_EQ(setString(key, name, name), ERROR_SUCCESS);
    // Overwrites "A" in place, so the values stay b, A, c and index 1 holds the new data.
    ASSERT_EQ(setString(key, "a", "again"), ERROR_SUCCESS);
    for (const char* name : {"Zeta", "alpha", "Beta"})
        RegCloseKey(create((std::string("Contents\\") + name).c_str()));

    platform::registry::KeyContents contents;
    ASSERT_EQ(platform::registry::readKeyContents(key, contents), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (const auto& v : contents.values) names.push_back(v.name);
    EXPECT_EQ(names, valueNames(key));
    EXPECT_EQ(contents.subkeys, subkeyNames(key));
    EXPECT_EQ(contents.subkeys, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
    ASSERT_EQ(contents.values.size(), 3u);
    EXPECT_EQ(contents.values[1].type, REG_SZ);
    // The length 6 takes in the literal's own NUL, which setString stored with the text.
    EXPECT_EQ(std::string(contents.values[1].data.begin(), contents.values[1].data.end()),
              std::string("again", 6));

    HKEY write_only = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, nullptr, 0, KEY_SET_VALUE, &write_only), ERROR_SUCCESS);
    // Set access alone does not allow reading, and a null handle is told apart from a missing
    // right.
    EXPECT_EQ(platform::registry::readKeyContents(write_only, contents), ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::registry::readKeyContents(nullptr, contents), ERROR_INVALID_HANDLE);
    RegCloseKey(write_only);
    RegCloseKey(key);
}

// Every key below `key` as "path: values | subkeys", read by opening each subkey in turn.
void describeByOpening(HKEY key, const std::string& path, std::vector<std::string>& out) {
    platform::registry::KeyContents contents;
    // A failed ASSERT leaves just this call of the helper. The test goes on and then shows the
    // difference when it compares the lists.
    ASSERT_EQ(platform::registry::readKeyContents(key, contents), ERROR_SUCCESS);
    std::string line = path + ":";
    for (const auto& v : contents.values)
        line += " " + v.name + "=" + std::string(v.data.begin(), v.data.end());
    line += " |";
    for (const auto& name : contents.subkeys) line += " " + name;
    // Added before the descent, so a key comes before its subkeys, and siblings follow in listed
    // order. readKeyTree() is held to the same order.
    out.push_back(line);
    for (const auto& name : contents.subkeys) {
        HKEY child = nullptr;
        ASSERT_EQ(RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &child), ERROR_SUCCESS);
        // The top key has an empty path, so its children are "a" and not "\\a"; deeper ones are
        // joined, as in "a\\c".
        describeByOpening(child, path.empty() ? name : path + "\\" + name, out);
        RegCloseKey(child);
    }
}

// Compares readKeyTree() with the slow walk of describeByOpening(). Both build the same line per
// key, so a difference in path, order, names or data shows up as a difference in the lists.
TEST_P(RegistryTest, KeyTreeIsWhatOpeningEveryKeyGives) {
    HKEY top = create("Tree");
    // Five paths in mixed case and out of order. Their parents "a", "b" and "a\\Deep" come into
    // being on the way and hold no values.
    for (const char* path : {"b\\x", "B2", "a\\Deep\\er", "a\\c", "Zed"}) {
        HKEY key = create((std::string("Tree\\") + path).c_str());
        ASSERT_EQ(setString(key, "name", path), ERROR_SUCCESS);
        ASSERT_EQ(setString(key, "Second", "2"), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    ASSERT_EQ(setString(top, "", "top"), ERROR_SUCCESS);

    std::vector<std::string> expected;
    describeByOpening(top, "", expected);
    std::vector<std::string> walked;
    // The callback gets the path relative to the starting key and turns the contents into text at
    // once, so nothing it was passed is needed after it returns.
    const LONG rc = platform::registry::readKeyTree(
        top, [&](std::string_view path, const platform::registry::KeyContents& contents) {
            std::string line = std::string(path) + ":";
            for (const auto& v : contents.values)
                line += " " + v.name + "=" + std::string(v.data.begin(), v.data.end());
            line += " |";
            for (const auto& name : contents.subkeys) line += " " + name;
            walked.push_back(line);
        });
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(walked, expected);
    // The top key, the five created paths and the three parents make 9.
    ASSERT_EQ(walked.size(), 9u);
    // The order is top, a, a\c, because c sorts before Deep when case is ignored. The NULs are
    // added as characters because a C string literal would end at the first one.
    EXPECT_EQ(walked[2], std::string("a\\c: name=a\\c") + '\0' + " Second=2" + '\0' + " |");

    HKEY write_only = nullptr;
    ASSERT_EQ(RegOpenKeyExA(top, nullptr, 0, KEY_SET_VALUE, &write_only), ERROR_SUCCESS);
    const auto ignore = [](std::string_view, const platform::registry::KeyContents&) {};
    EXPECT_EQ(platform::registry::readKeyTree(write_only, ignore), ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::registry::readKeyTree(nullptr, ignore), ERROR_INVALID_HANDLE);
    RegCloseKey(write_only);
    RegCloseKey(top);
}

// "k\k\...\k", `levels` names long.
std::string chain(std::size_t levels) {
    std::string path = "k";
    // Starts at 1 because the first name is already there: chain(3) adds two and gives "k\\k\\k".
    for (std::size_t i = 1; i < levels; ++i) path += "\\k";
    return path;
}

// Works directly below HKEY_CURRENT_USER, since the "Software\\Test" prefix of create() would use
// up two levels.
TEST_P(RegistryTest, KeysAreAtMost512LevelsBelowTheirRoot) {
    HKEY deepest = nullptr, refused = nullptr;
    // HKEY_CURRENT_USER\k\...: the last of 512 levels may be created, in one call or several.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, chain(500).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &deepest, nullptr),
              ERROR_SUCCESS);
    // Kept apart because the next call overwrites deepest, and the handle at level 500 is needed
    // again below.
    HKEY level500 = deepest;
    // 500 + 12 = 512, the deepest level allowed. The handle's own depth must be added to the
    // length of the path.
    ASSERT_EQ(RegCreateKeyExA(level500, chain(12).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &deepest, nullptr),
              ERROR_SUCCESS);
    // One more name would be level 513.
    EXPECT_EQ(
        RegCreateKeyExA(deepest, "k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &refused, nullptr),
        ERROR_INVALID_PARAMETER);
    // 500 + 13 = 513 is refused although the first 12 of these keys already exist.
    EXPECT_EQ(RegCreateKeyExA(level500, chain(13).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &refused, nullptr),
              ERROR_INVALID_PARAMETER);
    // "x" and 512 names make 513. As "x" is new, a call that created keys before noticing the
    // limit would leave it behind.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("x\\" + chain(512)).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &refused, nullptr),
              ERROR_INVALID_PARAMETER);
    // A refused call creates nothing; a handle opened deep down counts its levels too.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "x", 0, KEY_READ, &refused), ERROR_FILE_NOT_FOUND);
    HKEY opened = nullptr;
    // Reaches level 512 by opening alone, so the depth must come from the key's place and not from
    // how the handle was made.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, chain(512).c_str(), 0, KEY_ALL_ACCESS, &opened),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegCreateKeyExA(opened, "k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &refused, nullptr),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(subkeyNames(opened).size(), 0u);
    for (HKEY key : {level500, deepest, opened}) RegCloseKey(key);
}

// Each string reaches SetUp through GetParam(), so every TEST_P above runs once per store.
INSTANTIATE_TEST_SUITE_P(Stores, RegistryTest, ::testing::Values("memory", "sqlite"));

}  // namespace
