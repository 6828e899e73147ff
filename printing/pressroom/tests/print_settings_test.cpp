// Print settings records: construction, merging, comparing, the printer's values, and the
// stored form against an independent encoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/print_reg_key.h"
#include "pressroom_test_support.h"
#include "printers/records.h"
#include "settings/persistent_print_settings.h"
#include "testing/byte_builder.h"

using namespace pressroom;

namespace {

// Builds settings records in memory, changes them by setter or through the field table, and checks
// what construction, merging, comparison, printer snapshots and the stored byte form make of them.
// Several tests start from fillDistinct, whose differing values make a swapped or dropped field
// show up as a wrong number. The stored form is compared with bytes printed by a separate script,
// then read back whole, cut short and lengthened. The last tests send the same bytes through the
// registry with Save and Load, including values that must not load or cannot be written.
tagFORM form(INT width, INT height) {
    tagFORM r{};
    SetRecordName(r, "Form");
    r.width = width;
    r.height = height;
    r.kind = 1;
    r.orientation = 2;
    return r;
}

// Every stored field differs: DWORD n holds 1000 + n, string n "text<n>", and the page
// definition the values that encode_settings.py writes.
void fillDistinct(CPrintSettings& settings) {
    PrintSettingsValues& v = settings.values();
    for (const StoredField& field : kStoredOrder) {
        // Kinds other than Dword and String pass both tests untouched; the page definition is
        // filled by hand below.
        if (field.kind == StoredKind::Dword) setDwordField(v, field.number, 1000 + field.number);
        if (field.kind == StoredKind::String)
            *stringField(v, field.number) = "text" + std::to_string(field.number);
    }
    PageDefinitionRecord& p = v.PageDefinition;
    // The reset comes first, so that members not assigned below, such as binding[0], do not keep
    // what the constructor gave them.
    p = PageDefinitionRecord{};
    p.carriedValue = 7;
    p.margins[0] = 101, p.margins[1] = 102, p.margins[2] = 103, p.margins[3] = 104;
    p.columns = 2, p.rows = 3, p.binding[2] = 105;
    SetRecordName(p.form, "Test form");
    const INT head[] = {201, 202, 203, 204, 205, 206, 13, 2, 1, 256, 7};
    // The copy runs on past height into the members that follow it: 201 lands in height, 202 in
    // the next one, 44 bytes in all. It relies on eleven adjacent INTs in this order, so moving or
    // inserting a member in the record shifts the values without a compile error.
    std::memcpy(&p.form.height, head, sizeof head);
    for (int i = 0; i < 4; ++i) p.form.printableArea[i] = 301 + i, p.form.extraValues[i] = 401 + i;
    p.form.layoutValue8 = 501, p.form.printerOwn = 1;
}

std::vector<std::uint8_t> pythonEncoding() {
    // PRESSROOM_FIXTURES has to be a string literal, because it is joined to its neighbours by
    // adjacency.
    const std::string command =
        std::string(PYTHON3) + " " PRESSROOM_FIXTURES "/../encode_settings.py";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string hex;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) hex += buffer;
    // pclose waits for the script and gives its exit status, so a failing script is reported even
    // if it printed something. EXPECT is used because ASSERT cannot return from a function that
    // gives back a vector.
    EXPECT_EQ(::pclose(pipe), 0);
    std::vector<std::uint8_t> bytes;
    // Two digits make one byte, and a lone last character such as the newline is left out:
    // "0a1f\n" has 5 characters, i = 0 and 2 give two bytes, and at i = 4 the test 5 < 5 ends the
    // loop.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The value name is a separate constructor argument. The registry texts imported below spell out
// the same key, so they must change together with this path.
constexpr const char* kPath = "HKEY_CURRENT_USER\\Software\\Test\\NamedSettings\\";

// Only the tests that call Save or Load take this fixture; the StoredSettings tests work on byte
// vectors.
class PersistentSettingsTest : public PressroomTest {};

}  // namespace

TEST(PrintSettings, FieldNumbersFollowTheDeclaration) {
    CPrintSettings s(nullptr, "", 0, 0, 0);
    fillDistinct(s);
    // Copies is field 3, hence 1000 + 3. A getter tied to a neighbouring member would give 1002 or
    // 1004.
    EXPECT_EQ(s.GetCopies(), 1003);
    EXPECT_EQ(s.GetLayoutKind(), 1013);
    EXPECT_EQ(s.GetFileInfoText(), "text27");
    EXPECT_EQ(s.GetDuplex(), 1031);
    EXPECT_EQ(s.GetLayoutOption800(), 1032);
    EXPECT_EQ(s.GetOutputText1(), "text33");
    EXPECT_EQ(s.GetColor(), 1037);
    EXPECT_EQ(s.GetOutputText5(), "text46");
    EXPECT_EQ(s.GetOutputOption80000(), 1053);
    EXPECT_EQ(s.GetOutputOption40000(), 1054);
    DWORD g = 0, l = 0, o = 0;
    s.GetMasks(g, l, o);
    EXPECT_EQ(g, 1056u);
    EXPECT_EQ(o, 1058u);
    EXPECT_EQ(s.GetDeviceValueMode(), 1059);
}

TEST(PrintSettings, ConstructionFromAForm) {
    const tagFORM small = form(1000, 2000);
    CPrintSettings s(&small, "Printer", 1, 2, 3);
    const PageDefinitionRecord page = s.GetPageDefinition();
    // The two margins add up to 990, 10 less than the form's width of 1000, whereas margins 1 and
    // 3 are 1200.
    EXPECT_EQ(page.margins[0], 495);
    EXPECT_EQ(page.margins[2], 495);
    EXPECT_EQ(page.margins[1], 1200);
    EXPECT_EQ(page.margins[3], 1200);
    EXPECT_EQ(page.columns, 1);
    EXPECT_EQ(page.rows, 1);
    // The helper's form has orientation 2, so 1 shows that the constructor sets this member
    // itself, while the name is copied from the form.
    EXPECT_EQ(page.form.orientation, 1);
    EXPECT_EQ(recordName(page.form), "Form");
    EXPECT_EQ(s.GetPrinterName(), "Printer");
    // A negative count is stored as 0, not refused and not kept.
    s.SetCopies(-3);
    EXPECT_EQ(s.GetCopies(), 0);
    s.SetNupAcross(-1);
    EXPECT_EQ(s.GetNupAcross(), 0);
}

TEST(PrintSettings, MergeTakesWhatTheSourceMasksSelect) {
    CPrintSettings source(nullptr, "Source", 0, 0, 0);
    fillDistinct(source);
    struct Case {
        const char* what;
        DWORD general, layout, output;
        bool copies, printer, duplex, colour, text1, page;
    } cases[] = {
        {"no masks", 0, 0, 0, false, false, false, false, false, false},
        {"copies", 0x4, 0, 0, true, false, false, false, false, false},
        {"printer", 0x1, 0, 0, false, true, false, false, false, false},
        {"duplex and page", 0, 0x101, 0, false, false, true, false, false, true},
        {"text by the general mask", 0x40, 0, 0, false, false, false, false, true, false},
        {"colour and text", 0, 0, 0x11, false, false, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This replaces the masks that fillDistinct left in the source, so only the row's bits
        // select. Output text 1 has two ways in: general bit 0x40 alone brings it, and so does the
        // output mask 0x11.
        source.SetMasks(c.general, c.layout, c.output);
        // Each row needs a new target, or values merged by an earlier row would make a "false"
        // column fail.
        CPrintSettings target(nullptr, "Target", 0, 0, 0);
        const CPrintSettings before = target;
        target.MergeFrom(source);
        EXPECT_EQ(target.GetCopies() == source.GetCopies(), c.copies);
        EXPECT_EQ(target.GetPrinterName() == source.GetPrinterName(), c.printer);
        EXPECT_EQ(target.GetDuplex() == source.GetDuplex(), c.duplex);
        EXPECT_EQ(target.GetColor() == source.GetColor(), c.colour);
        EXPECT_EQ(target.GetOutputText1() == source.GetOutputText1(), c.text1);
        EXPECT_EQ(PageDefinitionsEqual(target.GetPageDefinition(), source.GetPageDefinition()),
                  c.page);
        // Always taken: layout kind, the output value and text 5, the masks, the mode.
        EXPECT_EQ(target.GetLayoutKind(), source.GetLayoutKind());
        EXPECT_EQ(target.GetOutputValue(), source.GetOutputValue());
        EXPECT_EQ(target.GetOutputText5(), source.GetOutputText5());
        EXPECT_EQ(target.GetDeviceValueMode(), source.GetDeviceValueMode());
        // No row selects the range kind, so the target must still have the value it was
        // constructed with.
        EXPECT_EQ(target.GetRangeKind(), before.GetRangeKind());
    }
}

TEST(PrintSettings, ComparisonUnderTheOtherMasks) {
    const tagFORM letter = form(10200, 13200);
    const tagFORM a4 = form(9921, 14031);
    CPrintSettings base(&letter, "P", 0x7F, 0xFFF, 0x100FFF);
    // The mode is compared when sameMasks is TRUE, so records that should be equal need the same
    // one.
    base.SetDeviceValueMode(0);
    struct Case {
        const char* what;
        // The lambdas capture nothing, which lets them convert to a plain function pointer.
        void (*change)(CPrintSettings&);
        BOOL equal;
    } cases[] = {
        {"same", [](CPrintSettings&) {}, 1},
        {"copies", [](CPrintSettings& s) { s.SetCopies(4); }, 0},
        {"printer name case", [](CPrintSettings& s) { s.SetPrinterName("p"); }, 0},
        {"file info text is not compared", [](CPrintSettings& s) { s.SetFileInfoText("x"); }, 1},
        {"output value is not compared", [](CPrintSettings& s) { s.SetOutputValue(9); }, 1},
        {"output option", [](CPrintSettings& s) { s.SetOutputOption100000(1); }, 0},
        {"duplex", [](CPrintSettings& s) { s.SetDuplex(4); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a copy leaves the row's change as the only difference.
        CPrintSettings other = base;
        c.change(other);
        EXPECT_EQ(base.IsEqual(other, TRUE, FALSE), c.equal);
    }
    // Page definitions count only when the other's layout kind is not 0.
    CPrintSettings other(&a4, "P", 0x7F, 0xFFF, 0x100FFF);
    other.SetDeviceValueMode(0);
    // This record was built separately, so mode and date are made equal by hand; the forms remain
    // as the intended difference.
    other.SetRangeDate(base.GetRangeDate());
    EXPECT_TRUE(base.IsEqual(other, TRUE, FALSE));
    // Both kinds change together, so the inequality below comes from the forms, 10200 by 13200
    // against 9921 by 14031, and not from the kinds.
    base.SetLayoutKind(1);
    other.SetLayoutKind(1);
    EXPECT_FALSE(base.IsEqual(other, TRUE, FALSE));
    // Masks and mode only with sameMasks.
    CPrintSettings masked = base;
    // The copy agrees with base in its other values, so the zeroed masks alone decide the next two
    // results.
    masked.SetMasks(0, 0, 0);
    EXPECT_FALSE(base.IsEqual(masked, TRUE, FALSE));
    EXPECT_TRUE(base.IsEqual(masked, FALSE, FALSE));
}

TEST(PrintSettings, PrinterValuesFollowTheSnapshot) {
    CPrintSettings all(nullptr, "P", kGeneralCopies | kGeneralCollate, kLayoutDuplex,
                       kOutputColour);
    DeviceValuesRecord device{};
    device.Color = 0;
    device.Collate = 0;
    device.Copies = 3;
    device.Duplex = 5;
    std::strcpy(device.PrinterName, "P");
    // With their mask bits set, the device's copies, collate, duplex and colour replace the
    // record's own values.
    all.SetDeviceValues(device);
    EXPECT_EQ(all.GetCopies(), 3);
    EXPECT_EQ(all.GetCollate(), 0);
    EXPECT_EQ(all.GetDuplex(), 5);
    EXPECT_EQ(all.GetColor(), 0);
    EXPECT_TRUE(all.GetDeviceValuesValid());
    CPrintSettings none(nullptr, "P", 0, 0, 0);
    none.SetDeviceValues(device);
    // Without the copies bit the device's 3 is not taken and the constructed 1 stays.
    EXPECT_EQ(none.GetCopies(), 1);

    // A record that follows the printer (mode 1) is compared through its snapshot, when asked.
    CPrintSettings follows(nullptr, "P", kGeneralCopies, 0, 0);
    follows.SetDeviceValues(device);
    // The record's own count is now 8 while its snapshot says 3, so the results below tell which
    // of the two was compared.
    follows.SetCopies(8);
    CPrintSettings document(nullptr, "P", kGeneralCopies, 0, 0);
    document.SetRangeDate(follows.GetRangeDate());
    document.SetCopies(7);
    // 7 against 8 still counts as equal: without the third argument, the copies of a record that
    // follows the printer are not compared.
    EXPECT_TRUE(document.IsEqual(follows, FALSE, FALSE));
    EXPECT_FALSE(document.IsEqual(follows, FALSE, TRUE));
    document.SetCopies(3);
    EXPECT_TRUE(document.IsEqual(follows, FALSE, TRUE));
    // In mode 0 the snapshot no longer stands in, so the document's 3 meets the record's own 8.
    follows.SetDeviceValueMode(0);
    EXPECT_FALSE(document.IsEqual(follows, FALSE, TRUE));
}

TEST(StoredSettings, MatchTheIndependentEncoder) {
    CPersistentPrintSettings s(kPath, "All", nullptr, "", 0, 0, 0);
    fillDistinct(s);
    const std::vector<std::uint8_t> want = pythonEncoding();
    // A script that printed nothing would give an empty vector, so this stops the test before the
    // comparisons.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(s.ToStoredValue(), want);

    CPersistentPrintSettings back(kPath, "All", nullptr, "", 0, 0, 0);
    // Reading the script's bytes, not the record's own output, exposes a mistake that writing and
    // reading might share.
    ASSERT_TRUE(back.FromStoredValue(want));
    EXPECT_EQ(back.ToStoredValue(), want);
}

TEST(StoredSettings, EveryCutFailsAndKeepsWhatWasRead) {
    CPersistentPrintSettings s(kPath, "All", nullptr, "", 0, 0, 0);
    fillDistinct(s);
    const std::vector<std::uint8_t> bytes = s.ToStoredValue();
    // The lengths run from 0 to size - 1, as the full length loads. Each gets a new record because
    // a failed read leaves behind the fields it reached.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CPersistentPrintSettings partial(kPath, "All", nullptr, "", 0, 0, 0);
        ASSERT_FALSE(partial.FromStoredValue(std::span(bytes.data(), cut))) << cut;
    }
    // Cut right after the page definition: fields 1 to 14 are read, the rest as constructed.
    const std::size_t after_page =
        s.GetPrinterName().size() + 1 + 5 * 4 + 6 + 6 + 4 * 4 + kPageDefinitionSize;
    // The cut lies after the printer name with its zero byte, five DWORDs (20 bytes), two strings
    // of five characters plus a zero (12), four DWORDs (16) and the page definition. A stored
    // field added before that point changes the sum.
    CPersistentPrintSettings partial(kPath, "All", nullptr, "", 0, 0, 0);
    EXPECT_FALSE(partial.FromStoredValue(std::span(bytes.data(), after_page)));
    EXPECT_EQ(partial.GetLayoutKind(), 1013);
    EXPECT_TRUE(PageDefinitionsEqual(partial.GetPageDefinition(), s.GetPageDefinition()));
    // This field is stored behind the page definition, so it still has its constructed value.
    EXPECT_EQ(partial.GetLayoutExtra1(), 0);

    // Bytes after the last item are ignored.
    std::vector<std::uint8_t> longer = bytes;
    longer.insert(longer.end(), {1, 2, 3});
    CPersistentPrintSettings more(kPath, "All", nullptr, "", 0, 0, 0);
    EXPECT_TRUE(more.FromStoredValue(longer));
    // Encoding again gives the original bytes, so the three extra ones left no trace in the
    // record.
    EXPECT_EQ(more.ToStoredValue(), bytes);
}

TEST_F(PersistentSettingsTest, SaveAndLoadThroughTheRegistry) {
    CPersistentPrintSettings s(kPath, "Mine", nullptr, "", 0, 0, 0);
    fillDistinct(s);
    ASSERT_TRUE(s.Save());
    // Registry value names ignore case, so "MINE" has to find what was saved as "Mine".
    CPersistentPrintSettings loaded(kPath, "MINE", nullptr, "", 0, 0, 0);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.ToStoredValue(), s.ToStoredValue());

    // Empty strings are one zero byte each.
    CPersistentPrintSettings empty(kPath, "Empty", nullptr, "", 0, 0, 0);
    // Nine strings take 9 bytes and 48 DWORDs take 192, so 201 bytes come on top of the page
    // definition. Adding a stored field changes this count.
    EXPECT_EQ(empty.ToStoredValue().size(), 9u + 48 * 4 + kPageDefinitionSize);

    CPersistentPrintSettings missing(kPath, "Nothing", nullptr, "", 0, 0, 0);
    EXPECT_FALSE(missing.Load());
}

TEST_F(PersistentSettingsTest, WrongTypesDoNotLoad) {
    importReg(R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Test\NamedSettings]
"Text"="hello"
"Empty"=hex:
"Short"=hex:00,01,00,00,00
)");
    // The three values are a string instead of binary data, binary data of no bytes, and five
    // bytes, far fewer than even a record with empty strings needs.
    for (const char* name : {"Text", "Empty", "Short"}) {
        CPersistentPrintSettings s(kPath, name, nullptr, "", 0, 0, 0);
        EXPECT_FALSE(s.Load()) << name;
    }
}

TEST_F(PersistentSettingsTest, AFailedWriteIsAFailedSave) {
    // A protected value refuses ordinary writes.
    importReg(R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Test\NamedSettings]
"Locked"=hex(40000003):00
)");
    CPersistentPrintSettings s(kPath, "Locked", nullptr, "", 0, 0, 0);
    EXPECT_FALSE(s.Save());
    // The constructor accepts a path with an unknown root; the failure only appears when Save uses
    // it.
    CPersistentPrintSettings bad_path("NOT_A_ROOT\\Test", "X", nullptr, "", 0, 0, 0);
    EXPECT_FALSE(bad_path.Save());
}
