// The dialog facade's own values: its start, the wait it reads, and the switches.
#include "ui/print_ui_interface.h"

#include <gtest/gtest.h>

#include "foundation/print_reg_key.h"
#include "platform/registry/registry.h"
#include "pressroom_test_support.h"
#include "printers/printer_manager.h"
#include "settings/utilities.h"

using namespace pressroom;

namespace {

class PrintUIInterfaceTest : public PressroomTest {
protected:
    static std::string timeoutsPath() { return GetPressRoomRegistryPath() + kTimeoutsKey; }
    // Reads the stored value through a key of its own, so the tests check the registry and not
    // what the facade remembers. False means the value could not be read.
    static bool readWait(DWORD* value) {
        foundation::CPrintRegKey key(timeoutsPath().c_str(), KEY_READ);
        return key.GetDWORD(kNamedSettingWaitValue, value);
    }
};

}  // namespace

TEST_F(PrintUIInterfaceTest, InitWritesTheMissingWaitAndKeepsAStoredOne) {
    {
        CPrintUIInterface ui(nullptr);
        EXPECT_TRUE(ui.Init());
        EXPECT_NE(ui.GetControlLibrary(), nullptr);
        DWORD stored = 0;
        ASSERT_TRUE(readWait(&stored));
        EXPECT_EQ(stored, kDefaultNamedSettingWait);
    }
    {
        // Zero is a stored value like any other: the second facade must keep it and not take it
        // for a missing one.
        foundation::CPrintRegKey key(timeoutsPath().c_str(), KEY_ALL_ACCESS);
        ASSERT_TRUE(key.SetDWORD(kNamedSettingWaitValue, 0));
    }
    CPrintUIInterface ui(nullptr);
    ui.Init();
    EXPECT_EQ(ui.GetNamedSettingWait(), 0u);
    // Starts at 9 so that the 0 expected below can only come from the registry.
    DWORD stored = 9;
    ASSERT_TRUE(readWait(&stored));
    EXPECT_EQ(stored, 0u);
}

TEST_F(PrintUIInterfaceTest, ValuesTheApplicationSets) {
    CPrintUIInterface ui(nullptr);
    // Starts zeroed, and is filled by the facade after all four codes have been given.
    INT switches[3] = {};
    for (INT code : {1, 4, 7, -1}) ui.SetOptionSwitch(code);
    ui.GetOptionSwitches(switches);
    EXPECT_EQ(switches[0], 0);
    EXPECT_EQ(switches[1], 1);
    EXPECT_EQ(switches[2], 1);
    EXPECT_EQ(ui.GetMaxPageHeight(), kNoPageSizeLimit);
    // The unit follows the locale: 3 where it is metric, otherwise 0.
    EXPECT_EQ(ui.GetUnit(), IsMetricLocale() ? 3 : 0);
    BOOL restore = 1;
    PropertyPageArray pages;
    EXPECT_EQ(ui.RunPrintDialog(&pages, nullptr, &restore), kDialogNotShown);
    EXPECT_EQ(ui.ApplyPrinterDefaults(nullptr), 0);
}
