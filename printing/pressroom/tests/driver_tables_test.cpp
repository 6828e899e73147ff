// The built-in tables that users may extend in the registry: driver quirk words ("Driver Data")
// and paper feed codes ("Paper Feed"). Each is checked against the registry text tool's export,
// and a store that refuses a write part way leaves a state that the next call completes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/registry/registry.h"
#include "pressroom_test_support.h"
#include "printers/printer_driver_data.h"
#include "printers/printer_paper_feed.h"

using namespace pressroom;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DriverTablesTest : public PressroomTest {
protected:
    static std::string driverKey() { return std::string(kBase) + kDriverDataKey; }
    static std::string feedKey() { return std::string(kBase) + "Paper Feed"; }
    static std::string keyText(const std::string& path) { return "REGEDIT4\n\n[" + path + "]\n"; }
    // Stands for a store that refuses writes from some value on: a protected value is never
    // written over by the settings code.
    static void protect(const std::string& path, const char* name, const char* data) {
        importReg(keyText(path) + "\"" + name + "\"=" + data + "\n");
    }
    static void unprotect(const std::string& path, const char* name) {
        HKEY key = nullptr;
        const std::string sub = path.substr(std::string("HKEY_CURRENT_USER\\").size());
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_ALL_ACCESS, &key), 0);
        EXPECT_EQ(RegDeleteValueA(key, name), 0);
        RegCloseKey(key);
    }
    static bool hasValue(const std::string& path, const std::string& name) {
        return exportReg(path).find("\n\"" + name + "\"=") != std::string::npos;
    }
};

}  // namespace

TEST_F(DriverTablesTest, DriverDataSeedsTheTableAndFallsBackToTheDriverName) {
    CPrinterDriverData data;
    // PSCRIPT5::XYZ is absent, so the driver's own row (seeded as 0, 0) answers.
    EXPECT_TRUE(data.Load("PSCRIPT5.DLL", "XYZ"));
    EXPECT_EQ(data.GetDriverName(), "PSCRIPT5");
    EXPECT_EQ(data.GetDataFileName(), "");
    EXPECT_EQ(data.GetFlags(1), 0u);
    EXPECT_EQ(data.GetFlags(2), 0u);
    EXPECT_EQ(exportReg(driverKey()), readFile(PRESSROOM_FIXTURES "/driver_data_seeded.reg"));
}

// Every printer's load seeds the table; one that finds it whole writes nothing, so a print
// does not end by flushing the store. A row the user changed is still seeded again.
TEST_F(DriverTablesTest, DriverDataSeedsOnlyTheRowsThatDiffer) {
    CPrinterDriverData first;
    ASSERT_TRUE(first.Load("PSCRIPT5.DLL", ""));
    const std::uint64_t seeded = lastWrite(driverKey());
    CPrinterDriverData again;
    ASSERT_TRUE(again.Load("PSCRIPT5.DLL", ""));
    EXPECT_EQ(lastWrite(driverKey()), seeded);

    importReg(keyText(driverKey()) + "\"WINFAX\"=hex:ff,ff,ff,ff,ff,ff,ff,ff\n");
    const std::uint64_t changed = lastWrite(driverKey());
    CPrinterDriverData fax;
    ASSERT_TRUE(fax.Load("WINFAX.DRV", ""));
    EXPECT_EQ(fax.GetFlags(1), 0x00481000u);
    EXPECT_GT(lastWrite(driverKey()), changed);
    EXPECT_EQ(exportReg(driverKey()), readFile(PRESSROOM_FIXTURES "/driver_data_seeded.reg"));
}

TEST_F(DriverTablesTest, DriverDataLookups) {
    importReg(keyText(driverKey()) +
              "\"A\"=hex:01,00,00,00,02,00,00,00\n"
              "\"PSCRIPT::PRINTER7\"=hex:11,00,00,00,00,00,08,00\n"
              "\"SHORT\"=hex:01,02,03,04\n"
              "\"SHORTFILE::X\"=hex:01,02,03,04\n"
              "\"SHORTFILE\"=hex:03,00,00,00,00,00,00,00\n"
              "\"WINFAX\"=hex:ff,ff,ff,ff,ff,ff,ff,ff\n");
    struct Case {
        const char* driver;
        const char* data;
        BOOL result;
        DWORD first;
        DWORD second;
        const char* driver_name;
        const char* data_name;
    };
    const Case cases[] = {
        {"A.B.DLL", "", TRUE, 1, 2, "A", ""},
        {"PSCRIPT.DLL", "PRINTER7", TRUE, 0x11, kDriverFlagFax, "PSCRIPT", "PRINTER7"},
        {"PSCRIPT.DLL", "OTHER", TRUE, 0x01200000, 5, "PSCRIPT", ""},
        {"SHORT.DLL", "", TRUE, 0, 0, "SHORT", ""},
        // A data-file value of the wrong size is not taken; the driver's own value is.
        {"SHORTFILE.DLL", "X", TRUE, 3, 0, "SHORTFILE", ""},
        {"UNKNOWN.DLL", "", FALSE, 0, 0, "UNKNOWN", ""},
        {"NODOT", "", FALSE, 0, 0, "NODOT", ""},
        // A user's change to a built-in row is overwritten by the next load.
        {"winfax.drv", "", TRUE, 0x00481000, 0, "winfax", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        CPrinterDriverData data;
        EXPECT_EQ(data.Load(c.driver, c.data), c.result);
        EXPECT_EQ(data.GetFlags(1), c.first);
        EXPECT_EQ(data.GetFlags(2), c.second);
        EXPECT_EQ(data.GetFlags(3), 0u);
        EXPECT_EQ(data.GetDriverName(), c.driver_name);
        EXPECT_EQ(data.GetDataFileName(), c.data_name);
    }
    // Values under other names survive the seeding.
    EXPECT_TRUE(hasValue(driverKey(), "PSCRIPT::PRINTER7"));
}

TEST_F(DriverTablesTest, DriverDataRefusedWriteStopsTheSeedAndTheLoad) {
    // Row 28 refuses; rows 1 to 27 are written, none after it, and nothing is read.
    protect(driverKey(), "HPSPR_A", "hex(40000003):00,00,00,00,00,00,00,00");
    CPrinterDriverData data;
    EXPECT_FALSE(data.Load("ADOBEPS.DLL", ""));
    EXPECT_EQ(data.GetFlags(1), 0u);
    EXPECT_TRUE(hasValue(driverKey(), "HPRDJC03"));
    EXPECT_FALSE(hasValue(driverKey(), "IBM4029"));

    unprotect(driverKey(), "HPSPR_A");
    EXPECT_TRUE(data.Load("ADOBEPS.DLL", ""));
    EXPECT_EQ(data.GetFlags(1), 0x01200040u);
    EXPECT_EQ(exportReg(driverKey()), readFile(PRESSROOM_FIXTURES "/driver_data_seeded.reg"));
}

TEST_F(DriverTablesTest, PaperFeedSeedsOnceAndKeepsChanges) {
    CPrinterPaperFeed feed;
    DWORD code = 77;
    EXPECT_FALSE(feed.GetFeed("Nobody's Model 1", &code));
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(exportReg(feedKey()), readFile(PRESSROOM_FIXTURES "/paper_feed_seeded.reg"));

    EXPECT_TRUE(feed.GetFeed("HP LaserJet IIP", &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(feed.GetFeed("hp laserjet 2000", &code));
    EXPECT_EQ(code, 2u);
    // A job that names no model has none: the key's unnamed value is the marker, not a code
    // (read as one it centred every unmatched page of such a job).
    code = 77;
    EXPECT_FALSE(feed.GetFeed("", &code));
    EXPECT_EQ(code, 77u);
    EXPECT_FALSE(feed.SetFeed("", 2));
    EXPECT_NE(exportReg(feedKey()).find("\n@=dword:00000001"), std::string::npos);

    // Changes stay while the marker is set ...
    EXPECT_TRUE(feed.SetFeed("HP LaserJet IIP", 2));
    EXPECT_TRUE(feed.SetFeed("Nobody's Model 1", 1));
    EXPECT_TRUE(feed.GetFeed("HP LaserJet IIP", &code));
    EXPECT_EQ(code, 2u);
    // ... and the built-in rows come back over them once it is 0.
    importReg(keyText(feedKey()) + "@=dword:00000000\n");
    EXPECT_TRUE(feed.GetFeed("HP LaserJet IIP", &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(feed.GetFeed("Nobody's Model 1", &code));
    EXPECT_EQ(code, 1u);
}

TEST_F(DriverTablesTest, PaperFeedRefusedWriteLeavesNoMarkerAndIsDoneAgain) {
    // The 100th row refuses: the calls fail, and no marker claims a finished table.
    protect(feedKey(), kPaperFeedRows[99].model, "hex(40000004):01,00,00,00");
    CPrinterPaperFeed feed;
    DWORD code = 9;
    EXPECT_FALSE(feed.GetFeed("HP LaserJet", &code));
    EXPECT_FALSE(feed.SetFeed("Nobody's Model 2", 1));
    EXPECT_EQ(code, 9u);
    EXPECT_TRUE(hasValue(feedKey(), kPaperFeedRows[98].model));
    EXPECT_FALSE(hasValue(feedKey(), kPaperFeedRows[100].model));
    EXPECT_EQ(exportReg(feedKey()).find("\n@="), std::string::npos);

    // Once the store takes writes again, the next call finishes the table and marks it.
    unprotect(feedKey(), kPaperFeedRows[99].model);
    EXPECT_TRUE(feed.GetFeed("HP LaserJet", &code));
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(exportReg(feedKey()), readFile(PRESSROOM_FIXTURES "/paper_feed_seeded.reg"));
}
