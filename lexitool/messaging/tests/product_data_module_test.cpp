// Product data modules built byte by byte: the record scan, values, application modes and the
// buffer contract.
#include "product_data_module.h"

#include <fstream>

#include "messaging_fixture.h"
#include "system_functions.h"
#include "testing/byte_builder.h"

namespace {

using messaging_test::MessagingFixture;
using testing_support::ByteBuilder;
using VTRQMX::CQMXNLRFileHandler;

// Starts a block with its 44-byte header: the product code, then filler. The code must not exceed
// 44 characters, or the unsigned subtraction wraps round.
ByteBuilder header(const char* code) {
    ByteBuilder block;
    block.text(code).fill(44 - std::string(code).size());
    return block;
}

// Appends one record: a 4-byte length, a 2-byte type and 12 further bytes, 18 in all, then the
// payload. The length is passed apart from the payload so that a case can claim more bytes than it
// supplies. Returns the same block.
ByteBuilder& record(ByteBuilder& block, std::uint16_t type,
                    const std::vector<std::uint8_t>& payload, std::uint32_t length) {
    return block.u32(length).u16(type).text("ABCDEFGHIJKL").bytes(payload);
}

// Builds one 384-byte entry, 128 for the name and 256 for the value. Neither may be longer than
// its field, since the fill counts are unsigned; a name of exactly 128 gets no filler and so no
// terminator.
std::vector<std::uint8_t> valueEntry(const std::string& name, const std::string& value) {
    ByteBuilder entry;
    entry.text(name).fill(128 - name.size()).text(value).fill(256 - value.size());
    return entry.data();
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ProductDataModule : public MessagingFixture {
protected:
    // Writes the block as the module "Writer.NLR" and opens it.
    bool open(CQMXNLRFileHandler& handler, const std::vector<std::uint8_t>& block) {
        // The file name has capitals while the block is enciphered under "writer.nlr": the handler
        // works with the lower-case name, as GetModuleName shows below.
        const auto file = dir() / "Writer.NLR";
        const auto bytes = platform::writeRawDataFile(
            {{"M", 104, CipherModuleBlock(block, "writer.nlr")}, {"M", 105, {1}}});
        // The stream is a temporary, so the file is complete and closed before OpenEx reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return handler.OpenEx(file.c_str(), "Software\\Veltrane\\Writer");
    }
};

TEST_F(ProductDataModule, RecordScanTable) {
    // Two entries of 384 bytes, which is the 768 that the first values record states.
    const auto two_values =
        join({valueEntry("RetrievalOverride", "7"), valueEntry("Url", "http://x")});
    const std::string long_name(128, 'n');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
        bool loads;
        std::map<std::string, std::string> values;
    };
    // Puts the case's records behind a valid header, so that rows differ only in what follows it.
    auto block = [](const std::function<void(ByteBuilder&)>& add) {
        ByteBuilder b = header("WRT");
        add(b);
        return b.data();
    };
    // A failed load doesn't discard what it had read, so rows that expect false may still list
    // values. A bare 44-byte header is a valid module with no values, while 43 bytes is one too
    // few.
    const std::vector<Case> cases = {
        {"header only", header("WRT").data(), true, {}},
        {"short header", ByteBuilder().fill(43).data(), false, {}},
        {"768-byte values",
         block([&](ByteBuilder& b) { record(b, 4, two_values, 768); }),
         true,
         {{"RetrievalOverride", "7"}, {"Url", "http://x"}}},
        {"trailing part ignored",
         block([&](ByteBuilder& b) {
             // 500 bytes hold one entry of 384 and 116 left over, too few for a second, and the
             // load still succeeds.
             auto payload = valueEntry("A", "1");
             payload.resize(500, 'z');
             record(b, 4, payload, 500);
         }),
         true,
         {{"A", "1"}}},
        {"name without NUL",
         block([&](ByteBuilder& b) { record(b, 4, valueEntry(long_name, "v"), 384); }),
         true,
         {{long_name, "v"}}},
        {"truncated keeps earlier",
         block([&](ByteBuilder& b) {
             record(b, 4, valueEntry("A", "1"), 384);
             // Claims 9999 bytes with 384 behind it: the load fails and B is not taken, although
             // its bytes are there.
             record(b, 4, valueEntry("B", "2"), 9999);
         }),
         false,
         {{"A", "1"}}},
        {"type 6 ends the scan",
         block([&](ByteBuilder& b) {
             record(b, 4, valueEntry("A", "1"), 384);
             // Type 6 stops the scan and makes Load return false, so B after it is never reached.
             record(b, 6, {}, 0);
             record(b, 4, valueEntry("B", "2"), 384);
         }),
         false,
         {{"A", "1"}}},
        {"skipped types",
         block([&](ByteBuilder& b) {
             // Types 0 and 5 are stepped over by their length. A wrong step over the two payload
             // bytes would misplace the values record that follows.
             record(b, 0, {1, 2}, 2);
             record(b, 5, {}, 0);
             record(b, 4, valueEntry("A", "1"), 384);
         }),
         true,
         {{"A", "1"}}},
        {"empty values record fails",
         block([&](ByteBuilder& b) { record(b, 4, {}, 0); }),
         false,
         {}},
        {"later entry replaces",
         block([&](ByteBuilder& b) {
             record(b, 4, join({valueEntry("A", "1"), valueEntry("A", "2")}), 768);
         }),
         true,
         {{"A", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQMXNLRFileHandler handler;
        ASSERT_TRUE(open(handler, c.block));
        EXPECT_EQ(handler.Load(), c.loads);
        std::map<std::string, std::string> got;
        // Going through c_str gives plain strings that compare with the expected map.
        for (const auto& [name, value] : handler.GetValues()) got[name] = value.c_str();
        EXPECT_EQ(got, c.values);
    }
}

TEST_F(ProductDataModule, HeaderModesAndBuffers) {
    ByteBuilder b = header("PRODUCT12345");  // more than nine characters: nine are kept
    ByteBuilder modes;
    // Four pairs of a 2-byte mode and a 4-byte value make the 24 bytes stated below. Modes 4 and 7
    // are there to be out of range: 4 carries 99 but reads back as 0, the same answer as for mode
    // 1, which was never set.
    modes.u16(0).u32(11).u16(3).u32(0xFFFFFFFFu).u16(4).u32(99).u16(7).u32(5);
    record(b, 2, modes.data(), 24);
    record(b, 4, valueEntry("Name", "Value"), 384);
    CQMXNLRFileHandler handler;
    ASSERT_TRUE(open(handler, b.data()));
    EXPECT_STREQ(handler.GetModuleName().c_str(), "writer.nlr");
    ASSERT_TRUE(handler.Load());
    EXPECT_STREQ(handler.GetProductCode().c_str(), "PRODUCT12");
    EXPECT_EQ(handler.GetAppModeValue(0), 11u);
    EXPECT_EQ(handler.GetAppModeValue(1), 0u);
    EXPECT_EQ(handler.GetAppModeValue(3), 0xFFFFFFFFu);
    EXPECT_EQ(handler.GetAppModeValue(4), 0u);
    EXPECT_EQ(handler.GetAppModeValue(-1), 0u);
    EXPECT_TRUE(handler.GetValue("Missing").IsEmpty());
    EXPECT_TRUE(handler.GetValue("name").IsEmpty());  // names are case-sensitive

    struct Case {
        DWORD size;
        bool with_buffer;
        bool ok;
        DWORD after;
    };
    // "Value" has five characters and needs six bytes with its terminator. Sizes 4 and 5 fail,
    // leave the buffer alone and report 5, the length without the terminator. Size 6 succeeds and
    // stays 6. A null buffer asks for the length alone and succeeds with 5, so a caller must add
    // one before allocating.
    const Case cases[] = {
        {4, true, false, 5}, {5, true, false, 5}, {6, true, true, 6}, {0, false, true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[16] = "untouched";
        DWORD size = c.size;
        EXPECT_EQ(handler.GetValueToBuffer("Name", c.with_buffer ? buffer : nullptr, &size), c.ok);
        EXPECT_EQ(size, c.after);
        EXPECT_STREQ(buffer, c.ok && c.with_buffer ? "Value" : "untouched");
    }
    DWORD size = 9;
    // An unknown name leaves the size as it was, so a caller can't read a length from it.
    EXPECT_FALSE(handler.GetValueToBuffer("Missing", nullptr, &size));
    EXPECT_EQ(size, 9u);
}

TEST_F(ProductDataModule, MissingOrForeignModulesLoadNothing) {
    CQMXNLRFileHandler missing;
    // After a failed open the handler stays usable: Load returns false and lookups come back
    // empty.
    EXPECT_FALSE(missing.OpenEx((dir() / "none.nlr").c_str(), "Software\\X"));
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(missing.GetValue("A").IsEmpty());

    // A block enciphered for another module name reads as garbage, never past its end.
    const auto file = dir() / "Other.NLR";
    ByteBuilder b = header("WRT");
    record(b, 4, valueEntry("A", "1"), 384);
    const auto bytes =
        platform::writeRawDataFile({{"M", 104, CipherModuleBlock(b.data(), "writer.nlr")}});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    CQMXNLRFileHandler other;
    // Opening succeeds because the file itself is well formed; the mismatch lies inside the
    // enciphered block. What Load returns on such bytes is left open, and the case asks only that
    // no A turns up.
    ASSERT_TRUE(other.OpenEx(file.c_str(), "Software\\X"));
    (void)other.Load();
    EXPECT_TRUE(other.GetValue("A").IsEmpty());
}

TEST_F(ProductDataModule, CipherTextIsASetting) {
    ByteBuilder b = header("WRT");
    record(b, 4, valueEntry("A", "1"), 384);
    const auto enciphered = CipherModuleBlock(b.data(), "writer.nlr");
    EXPECT_NE(enciphered, b.data());
    // The cipher is its own inverse: applying it again under the same module name restores the
    // block, so one function serves for writing and reading.
    EXPECT_EQ(CipherModuleBlock(enciphered, "writer.nlr"), b.data());
    SetModuleCipherText("site-specific");
    EXPECT_NE(CipherModuleBlock(b.data(), "writer.nlr"), enciphered);
    // Null brings back the built-in text. The setting belongs to no handler, so it would otherwise
    // outlast this case.
    SetModuleCipherText(nullptr);
    EXPECT_EQ(CipherModuleBlock(b.data(), "writer.nlr"), enciphered);
}

TEST_F(ProductDataModule, ResourceCenterScheduleShowsOnce) {
    CQMXNLRFileHandler handler;
    ASSERT_TRUE(open(handler, header("WRT").data()));
    // An empty key makes the schedule fall back on the base key given to OpenEx; a key of its own,
    // as further down, replaces that base. The module needn't be loaded first.
    ASSERT_TRUE(handler.InitResourceCenterSchedule(""));
    auto& schedule = handler.GetResourceCenterSchedule();
    EXPECT_STREQ(schedule.GetScheduleKey().c_str(),
                 "Software\\Veltrane\\Writer\\ResourceCenter\\writ");
    // The first call records the showing, so the same question asked again is answered with false.
    EXPECT_TRUE(schedule.EvaluateScheduleTrigger(1, 0));
    EXPECT_FALSE(schedule.EvaluateScheduleTrigger(1, 0));
    CQMXNLRFileHandler elsewhere;
    ASSERT_TRUE(open(elsewhere, header("WRT").data()));
    elsewhere.InitResourceCenterSchedule("Software\\Custom");
    EXPECT_STREQ(elsewhere.GetResourceCenterSchedule().GetScheduleKey().c_str(),
                 "Software\\Custom\\ResourceCenter\\writ");
}

}  // namespace
