/*
 * Writes small qyconf.ini files into temporary folders, loads each into a ComSubst and checks what
 * the map then answers. An ini pairs an external class id on the left with an internal one on the
 * right. The lookups have to work in both directions, hand back unknown ids unchanged and survive
 * malformed or repeated pairs. The Map helper carries the shared path: it writes the ini, loads
 * it, keeps the result and releases the object at the end of the scope.
 */
#include "com_subst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/com/task_memory.h"
#include "testing/temp_dir.h"

namespace {

// The text needs the braces that IIDFromString expects. A string that does not parse is reported
// and leaves the all-zero id.
GUID id(const char16_t* text) {
    GUID guid{};
    EXPECT_EQ(IIDFromString(text, &guid), S_OK);
    return guid;
}

// The ids ascend from A to E, so a pair list can be put in or out of order simply by choosing
// letters.
const GUID A = id(u"{0A000000-0000-0000-0000-000000000001}");
const GUID B = id(u"{0B000000-0000-0000-0000-000000000002}");
const GUID C = id(u"{0C000000-0000-0000-0000-000000000003}");
const GUID D = id(u"{0D000000-0000-0000-0000-000000000004}");
const GUID E = id(u"{0E000000-0000-0000-0000-000000000005}");

// The folder is declared first, so it exists when the constructor body writes into it and is
// destroyed after the destructor body has released the map.
struct Map {
    testing_support::TempDir dir;
    Quillory::ComSubst* map = new Quillory::ComSubst;
    HRESULT result;
    explicit Map(const std::string& ini) {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // Load reads it.
        std::ofstream(dir.path() / "qyconf.ini") << ini;
        result = map->Load(dir.path());
    }
    ~Map() { map->Release(); }
};

const std::string names = "[Quillory]\nProductName=Lexi Tool\n";

TEST(ComSubst, FilesThatLoadAndFilesThatDoNot) {
    // Load accepts a file that has a product name or announces at least one pair. A path name
    // alone does not count as a product name, while a right-hand side that is no id fails the load
    // with its own code.
    struct Case {
        std::string ini;
        HRESULT result;
    } cases[] = {
        {names + "[QYGuidMap]\nCount=0\n", S_OK},
        {"[Quillory]\nProductPathName=only a path\n", E_FAIL},
        {"[QYGuidMap]\nCount=0\n", E_FAIL},
        {"", E_FAIL},
        // Pairs expected: loads even without a product name.
        {"[QYGuidMap]\nCount=1\n0=no equals sign\n", S_OK},
        {names + "[QYGuidMap]\nCount=1\n0={0A000000-0000-0000-0000-000000000001}=not an id\n",
         CO_E_CLASSSTRING},
        // Absurd counts neither size a table nor read for ever.
        {names + "[QYGuidMap]\nCount=-1\n", S_OK},
        {names + "[QYGuidMap]\nCount=100000000\n", S_OK},
        {names + "[QYGuidMap]\nCount=99999999999999999999\n", S_OK},
    };
    for (const Case& c : cases) {
        Map m(c.ini);
        EXPECT_EQ(m.result, c.result) << c.ini;
    }
    // A folder without any qyconf.ini gives the same answer as an empty file.
    testing_support::TempDir empty;
    Quillory::ComSubst* missing = new Quillory::ComSubst;
    EXPECT_EQ(missing->Load(empty.path()), E_FAIL);
    missing->Release();
}

TEST(ComSubst, TranslatesBothWaysAndSkipsLinesWithoutEquals) {
    // The usable pairs stand in descending order, C before A, so lookups cannot rely on file
    // order. Count includes the line without an equals sign: with Count=3 the pair at index 2 is
    // still read.
    Map m(names +
          "[QYGuidMap]\nCount=3\n"
          "0={0C000000-0000-0000-0000-000000000003}={0D000000-0000-0000-0000-000000000004}\n"
          "1=no pair here\n"
          "2={0A000000-0000-0000-0000-000000000001}={0B000000-0000-0000-0000-000000000002}\n");
    ASSERT_EQ(m.result, S_OK);
    EXPECT_EQ(*m.map->ToInternalId(&A), B);
    EXPECT_EQ(*m.map->ToInternalId(&C), D);
    EXPECT_EQ(*m.map->ToExternalId(&B), A);
    EXPECT_EQ(*m.map->ToExternalId(&D), C);
    // An unmapped id comes back as the caller's own pointer, so this compares addresses and not
    // values.
    EXPECT_EQ(m.map->ToInternalId(&E), &E);
    // The first argument is taken as external and translated before the comparison: A becomes B
    // and matches B, but no longer matches A. E has no pair, stays E and equals itself.
    EXPECT_EQ(m.map->IsSameClass(&A, &B), 1);
    EXPECT_EQ(m.map->IsSameClass(&A, &A), 0);
    EXPECT_EQ(m.map->IsSameClass(&E, &E), 1);
    EXPECT_EQ(m.map->ToInternalId(nullptr), nullptr);
}

// Counts references without deleting itself at zero, so that it can live on the stack. It answers
// a request for any interface with its own address.
struct Counted : IUnknown {
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

TEST(ComSubst, ClassObjectsAreAskedForUnderTheExternalId) {
    Map m(names +
          "[QYGuidMap]\nCount=1\n"
          "0={0A000000-0000-0000-0000-000000000001}={0B000000-0000-0000-0000-000000000002}\n");
    Counted object;
    DWORD cookie = 0;
    // The object is registered under A alone. The request for B below can succeed only if the map
    // turns B back into A first.
    ASSERT_EQ(CoRegisterClassObject(A, &object, 1, 0, &cookie), S_OK);
    void* found = nullptr;
    EXPECT_EQ(m.map->GetClassObject(B, 1, nullptr, IID_IUnknown, &found), S_OK);
    EXPECT_EQ(found, &object);
    // C has no pair and nothing is registered under it, so the lookup has to fail.
    EXPECT_NE(m.map->GetClassObject(C, 1, nullptr, IID_IUnknown, &found), S_OK);
    // Takes the stack object out of the process-wide class table before it goes out of scope.
    CoRevokeClassObject(cookie);
}

TEST(ComSubst, RepeatedExternalIdStopsInternalTranslationOnly) {
    // The swapped table must be sorted even then: in file order (D before B) a binary search for
    // B misses.
    Map m(names +
          "[QYGuidMap]\nCount=3\n"
          "0={0C000000-0000-0000-0000-000000000003}={0E000000-0000-0000-0000-000000000005}\n"
          "1={0A000000-0000-0000-0000-000000000001}={0D000000-0000-0000-0000-000000000004}\n"
          "2={0A000000-0000-0000-0000-000000000001}={0B000000-0000-0000-0000-000000000002}\n");
    ASSERT_EQ(m.result, S_OK);
    // A stands on the left twice, with D and with B, so its translation would be ambiguous. That
    // switches off the whole external-to-internal direction: even C, which occurs once, comes back
    // as itself.
    EXPECT_EQ(m.map->ToInternalId(&A), &A);
    EXPECT_EQ(m.map->ToInternalId(&C), &C);
    // The right-hand ids are all different, so the reverse direction keeps working, and both B and
    // D lead to A.
    EXPECT_EQ(*m.map->ToExternalId(&B), A);
    EXPECT_EQ(*m.map->ToExternalId(&D), A);
    EXPECT_EQ(*m.map->ToExternalId(&E), C);
}

TEST(ComSubst, NamesAndRegistryRoot) {
    {
        Map m(names + "[QYGuidMap]\nCount=0\n");
        EXPECT_EQ(std::u16string(m.map->ProductNameW()), u"Lexi Tool");
        EXPECT_STREQ(m.map->ProductPathNameA(), "Lexi Tool");  // empty path name: the product
    }
    {
        Map m("[Quillory]\nProductName=Lexi\nProductPathName=Lexi Path\n");
        EXPECT_STREQ(m.map->ProductPathNameA(), "Lexi Path");
        EXPECT_EQ(std::u16string(m.map->ProductPathNameW()), u"Lexi Path");
    }
    {
        // An overlong name is shortened, not refused: of 300 characters, 259 remain.
        Map m("[Quillory]\nProductName=" + std::string(300, 'n') + "\n");
        EXPECT_EQ(std::strlen(m.map->ProductNameA()), 259u);
    }
    char root[64];
    // The empty product part leaves its two separators side by side, hence the doubled backslash
    // in the expected path.
    Quillory::ComSubstRegistryRoot(root, sizeof root);  // no map: no product part
    EXPECT_STREQ(root, "Software\\Veltrane\\\\Quillory");
    // Twelve bytes hold eleven characters and the terminator, so the path is cut after
    // "Software\Ve".
    char small[12];
    Quillory::ComSubstRegistryRoot(small, sizeof small);
    EXPECT_STREQ(small, "Software\\Ve");
}

}  // namespace
