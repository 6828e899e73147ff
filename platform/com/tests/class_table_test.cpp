/*
 * Exercises the class table with a counting factory on the stack, and InProcessServer with a real
 * test library. The table test follows reference counts through registering, creating and
 * revoking. The server tests look at the process's memory map to see whether the library's code
 * stays or goes once the server object is destroyed.
 */
#include "platform/com/class_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr CLSID kCounterClass = {
    0x0C0FFEE0, 0x1234, 0x4321, {0x80, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
// Differs from kCounterClass in the first field alone, so a lookup that ignored that field would
// wrongly find it.
constexpr CLSID kOtherClass = {
    0x0C0FFEE1, 0x1234, 0x4321, {0x80, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

// A class object of this process that counts its references and the objects it made.
class LocalFactory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    // Nothing is deleted at zero: the factory lives on the test's stack and its count is read
    // later.
    ULONG Release() override { return --references; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        ++made;
        return QueryInterface(riid, out);  // itself stands in for the new object
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    // Starts at one for the test's own hold on the factory.
    ULONG references = 1;
    int made = 0;
};

// Searches the Linux memory map of this process for the path as a substring; if the map cannot be
// opened the answer is false.
bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(path) != std::string::npos) return true;
    return false;
}

TEST(ClassTable, RegisteredClassesAreMadeUntilRevoked) {
    LocalFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kCounterClass, &factory, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // One reference belongs to the test and one to the table.
    EXPECT_EQ(factory.references, 2u);

    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_EQ(factory.made, 1);
    // The factory stands in for the created object, so this lowers the same counter that the
    // table's reference uses.
    object->Release();
    EXPECT_EQ(factory.references, 2u);  // the class object went back after use

    // Starts non-null, so the later null check proves that the failed call cleared it.
    void* none = &factory;
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &none),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none, nullptr);
    // The class is registered, but a context without an in-process bit must not find it.
    EXPECT_EQ(
        CoGetClassObject(kCounterClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &none),
        REGDB_E_CLASSNOTREG);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.references, 1u);
    // The first revocation removed the entry, so its cookie no longer matches anything.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &none),
              REGDB_E_CLASSNOTREG);
}

TEST(InProcessServer, RefusesWhatIsNotAServer) {
    const auto relative = platform::com::InProcessServer::load("com_test_server.so");
    ASSERT_FALSE(relative);
    EXPECT_NE(relative.error().find("not an absolute path"), std::string::npos);
    // A library without the class-object entry.
    const auto plain = platform::com::InProcessServer::load(PLATFORM_COM_LIBRARY);
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error().find("DllGetClassObject"), std::string::npos);
}

TEST(InProcessServer, StaysLoadedWhileItsObjectsLive) {
    const std::string path = COM_TEST_SERVER;
    IUnknown* survivor = nullptr;
    {
        auto server = platform::com::InProcessServer::load(path);
        ASSERT_TRUE(server) << server.error();
        EXPECT_EQ((*server)->canUnloadNow(), S_OK);
        void* none = nullptr;
        // The server's own error code comes back unchanged.
        EXPECT_EQ((*server)->createInstance(kOtherClass, IID_IUnknown, &none),
                  CLASS_E_CLASSNOTAVAILABLE);
        ASSERT_EQ((*server)->createInstance(kCounterClass, IID_IUnknown,
                                            reinterpret_cast<void**>(&survivor)),
                  S_OK);
        // The live object makes the server busy, and its destructor acts on this same answer.
        EXPECT_EQ((*server)->canUnloadNow(), S_FALSE);
    }
    // The server object is gone but its object is not: the code must still be there.
    EXPECT_TRUE(mapped(path));
    // Release runs code inside the library, so it depends on the mapping just checked; zero shows
    // this was the last reference.
    EXPECT_EQ(survivor->Release(), 0u);

    {
        auto server = platform::com::InProcessServer::load(path);
        ASSERT_TRUE(server);
        // With the survivor released, the server reports itself idle again.
        EXPECT_EQ((*server)->canUnloadNow(), S_OK);
    }
}

TEST(InProcessServer, UnloadsWhenNothingOfItIsLeft) {
    // A copy of its own, so no earlier test's kept mapping counts.
    const std::string path = std::string(COM_TEST_SERVER) + ".unload.so";
    std::filesystem::copy_file(COM_TEST_SERVER, path,
                               std::filesystem::copy_options::overwrite_existing);
    {
        auto server = platform::com::InProcessServer::load(path);
        ASSERT_TRUE(server) << server.error();
        // Confirms that the map search finds this path, which gives the negative check below its
        // meaning.
        EXPECT_TRUE(mapped(path));
    }
    // No object was made, so the destructor got S_OK and let the library go.
    EXPECT_FALSE(mapped(path));
    std::filesystem::remove(path);
}

}  // namespace
