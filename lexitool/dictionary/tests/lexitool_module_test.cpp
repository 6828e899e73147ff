// lexitool.so as the host meets it: copied into a tool folder with its qyconf.ini, loaded by
// path, signing in at the host's registrar, handing out tools by class id.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "lexitool/dictionary/tool_interface.h"
#include "platform/com/class_table.h"
#include "platform/com/module_library.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "tool_folder.h"

namespace {

using namespace lexitool::dictionary;
using dictionary_test::kExternalRegistrar;
using dictionary_test::kExternalTool;
using dictionary_test::Registrar;
using dictionary_test::ToolFolder;

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT (*)();

// Runs the module against a registry held in memory, so settings are neither read from nor written
// to the real one. The store is reset after each test.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { platform::registry::useMemoryStore(); }
    void TearDown() override { platform::registry::resetStore(); }
};

TEST_F(ModuleTest, StartsOnlyWhenTheRegistrarAccepts) {
    struct Case {
        const char* name;
        std::int32_t answer;
        bool loads;
    };
    // Two answers let the module load: 0, and 36 for a tool that is already registered. Another
    // code, here 5, makes the load itself fail.
    const Case cases[] = {
        {"accepted", 0, true}, {"already registered", 36, true}, {"refused", 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the folder and the module, so it outlives both.
        Registrar registrar;
        registrar.answer = c.answer;
        ToolFolder folder(registrar);
        {
            // The inner scope unloads the module before the references are counted below, so one
            // it had kept would show.
            auto module = platform::com::ModuleLibrary::load(folder.module());
            EXPECT_EQ(module.has_value(), c.loads);
            // The module signs in exactly once, even when it is refused.
            EXPECT_EQ(registrar.registered, 1);
            EXPECT_EQ(registrar.one, 1u);
            EXPECT_TRUE(registrar.zeros);
        }
        EXPECT_EQ(registrar.references, 2u);  // the process's registration only
    }
    // Without a map there is no registrar to sign in at.
    Registrar registrar;
    // This ini has neither a product name nor id pairs, so the load fails before the registrar is
    // asked.
    ToolFolder folder(registrar, "[Other]\nKey=1\n");
    EXPECT_FALSE(platform::com::ModuleLibrary::load(folder.module()).has_value());
    EXPECT_EQ(registrar.registered, 0);
}

TEST_F(ModuleTest, HandsOutToolsByClassId) {
    Registrar registrar;
    ToolFolder folder(registrar);
    auto module = platform::com::ModuleLibrary::load(folder.module());
    ASSERT_TRUE(module.has_value());
    // Both pointers lead into the loaded library and are valid only while the module object lives.
    const auto get = reinterpret_cast<GetClassObject>((*module)->symbol("DllGetClassObject"));
    const auto canUnload = reinterpret_cast<CanUnloadNow>((*module)->symbol("DllCanUnloadNow"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(canUnload, nullptr);

    // Starts out non-null, so the check below proves that a failed request clears it.
    void* out = &registrar;
    EXPECT_EQ(get(kExternalRegistrar, IID_qyTool, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // The class is known but the interface is not, which gives a different error from an unknown
    // class. The unload check that follows shows that the failed request left no object behind.
    EXPECT_EQ(get(kExternalTool, IID_qyToolRegistrar, &out), E_NOINTERFACE);
    EXPECT_EQ(canUnload(), S_OK);

    // The request returns the tool itself, not a class factory that would have to create it.
    ASSERT_EQ(get(kExternalTool, IID_qyTool, &out), S_OK);
    auto* tool = static_cast<qyTool*>(out);
    EXPECT_EQ(canUnload(), S_FALSE);
    void* again = nullptr;
    // Adds a second reference, so the two releases below return 1 and then 0. COM identity also
    // requires IUnknown to come back as the same pointer.
    EXPECT_EQ(tool->QueryInterface(IID_IUnknown, &again), S_OK);
    EXPECT_EQ(again, out);
    EXPECT_EQ(tool->Release(), 1u);
    EXPECT_EQ(tool->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);
}

// Settings live under the product's root key; the host family's region decides the dialect.
TEST_F(ModuleTest, SettingsAreLoadedByInitAndSavedByTerminate) {
    const std::string root = "Software\\Veltrane\\Lexi Test\\Quillory";
    const std::string settings = root + "\\LXD";
    // Returns an empty string if the key or value is missing, is not binary, or is longer than the
    // eight-byte buffer.
    const auto readBinary = [&](const char* name) {
        HKEY key = nullptr;
        std::string value;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, settings.c_str(), 0, KEY_READ, &key) != 0)
            return value;
        BYTE bytes[8] = {};
        DWORD type = 0, size = sizeof bytes;
        if (RegQueryValueExA(key, name, nullptr, &type, bytes, &size) == 0 && type == REG_BINARY)
            value.assign(reinterpret_cast<char*>(bytes), size);
        RegCloseKey(key);
        return value;
    };
    // Creates the key if needed. The assertion leaves only this lambda, so the calling test
    // continues after a failure.
    const auto write = [](const std::string& path, const char* name, std::string bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  0);
        RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    };

    Registrar registrar;
    ToolFolder folder(registrar);
    auto module = platform::com::ModuleLibrary::load(folder.module());
    ASSERT_TRUE(module.has_value());
    const auto get = reinterpret_cast<GetClassObject>((*module)->symbol("DllGetClassObject"));
    // The caller owns the one reference and has to release it.
    const auto makeTool = [&] {
        void* out = nullptr;
        EXPECT_EQ(get(kExternalTool, IID_qyTool, &out), S_OK);
        return static_cast<qyTool*>(out);
    };

    // Terminate before Init writes nothing.
    qyTool* early = makeTool();
    EXPECT_EQ(early->Terminate(), kToolOk);
    EXPECT_EQ(readBinary("AutoLook"), "");
    early->Release();

    struct Case {
        const char* name;
        std::string region;
        std::string stored;
        std::string want;
    };
    // The region is stored as four bytes, so the strings carry an explicit length to keep their
    // trailing zeros. The third case shows that a region without a rule leaves the stored dialect
    // alone.
    const Case cases[] = {
        {"OZ forces UK", std::string("OZ\0\0", 4), "ENUS", "ENUK"},
        {"CE forces US", std::string("CE\0\0", 4), "ENUK", "ENUS"},
        {"another region keeps the stored one", std::string("FR\0\0", 4), "ENUK", "ENUK"},
    };
    const qyToolVersion version{1, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The region lies under the product's root key, while the tool's own values lie in the LXD
        // key below it.
        write(root, "DefaultTextDialect", c.region);
        write(settings, "Dialect", c.stored);
        // These bytes are -3 as a little-endian 32-bit number. A negative size has to come back
        // from Terminate unchanged.
        write(settings, "FontSize", std::string("\xFD\xFF\xFF\xFF", 4));
        // A new tool for each case, so that Init reads the values just written.
        qyTool* tool = makeTool();
        std::uint32_t kind = 1;
        ASSERT_EQ(tool->Init(&kind, &version, 1, nullptr), kToolOk);
        EXPECT_EQ(tool->Terminate(), kToolOk);
        tool->Release();
        EXPECT_EQ(readBinary("Dialect"), c.want);
        // AutoLook and HWD are not written by the test, so these are defaults that Terminate
        // saved: 1 and 0x10000, low byte first.
        EXPECT_EQ(readBinary("AutoLook"), std::string("\1\0\0\0", 4));
        EXPECT_EQ(readBinary("FontSize"), std::string("\xFD\xFF\xFF\xFF", 4));
        EXPECT_EQ(readBinary("HWD"), std::string("\0\0\1\0", 4));
    }
}

}  // namespace
