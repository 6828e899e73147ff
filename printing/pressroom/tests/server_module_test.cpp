// pressroom.so as clients load it: by absolute path, through its two exports only.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/com/class_table.h"
#include "printer_test_support.h"
#include "printers/printer_info_update.h"
#include "printing/print_interface.h"

using namespace pressroom;

namespace {

// Returns what the command writes to standard output. An empty string can also mean that the pipe
// could not be opened, and the command's exit status is dropped.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) return out;
    // Lines longer than 255 characters arrive in several pieces, which the loop joins again.
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr) out += chunk;
    return out;
}

TEST(ServerModule, ExportsOnlyTheTwoEntryPoints) {
    // nm prints address, type and name; awk keeps the names of type T, the global code symbols,
    // and sort makes the order fixed. The whole output is compared, so one more exported function
    // fails the test just as a missing one does.
    const std::string defined =
        run("nm -D --defined-only '" PRESSROOM_MODULE "' | awk '$2 == \"T\" {print $3}' | sort");
    EXPECT_EQ(defined, "DllCanUnloadNow\nDllGetClassObject\n");
}

class ServerModuleTest : public printer_test::PrinterTest {};

TEST_F(ServerModuleTest, StaysLoadedWhileAnObjectOrALockIsAlive) {
    auto server = platform::com::InProcessServer::load(PRESSROOM_MODULE);
    ASSERT_TRUE(server) << server.error();
    EXPECT_EQ((*server)->canUnloadNow(), S_OK);

    void* out = nullptr;
    ASSERT_EQ((*server)->createInstance(CLSID_PressRoom, IID_IAppPrint, &out), S_OK);
    auto* app = static_cast<IAppPrint*>(out);
    // The first object alone holds the module, even before Initialize has been called on it.
    EXPECT_EQ((*server)->canUnloadNow(), S_FALSE);
    ASSERT_EQ(app->Initialize(kAppCodeSR9, "Tests", "EN", 0), S_OK);
    DWORD length = 0;
    EXPECT_EQ(app->GetTextLength(518, &length), S_OK) << "the module found its own bundle";
    app->Release();
    EXPECT_EQ((*server)->canUnloadNow(), S_OK);

    // A lock of either class object keeps the module; the class object itself does not.
    ASSERT_EQ((*server)->getClassObject(CLSID_PrintSpooler, IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // The pointer goes but its lock stays, so what holds the module from here on is the lock count
    // alone.
    factory->Release();
    EXPECT_EQ((*server)->canUnloadNow(), S_FALSE);
    ASSERT_EQ((*server)->getClassObject(CLSID_PressRoom, IID_IClassFactory, &out), S_OK);
    factory = static_cast<IClassFactory*>(out);
    // A balanced pair on the other class takes the count from 1 to 2 and back to 1, so the module
    // must still refuse to unload.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ((*server)->canUnloadNow(), S_FALSE) << "the spooler class object's lock is held";
    factory->Release();
    // The lock is undone through a newly fetched class object, which works because locks are
    // counted for the module and not for the pointer that took them.
    ASSERT_EQ((*server)->getClassObject(CLSID_PrintSpooler, IID_IClassFactory, &out), S_OK);
    factory = static_cast<IClassFactory*>(out);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    EXPECT_EQ((*server)->canUnloadNow(), S_OK);
}

}  // namespace
