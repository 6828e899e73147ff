// Form records, the stored 68-byte form value, names, and the size searches of form lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/print_reg_key.h"
#include "pressroom_test_support.h"
#include "printers/form_list.h"
#include "testing/byte_builder.h"

using namespace pressroom;
using testing_support::ByteBuilder;

namespace {

// Starts from a zeroed record, so fields the helper does not set stay 0 until a test sets them.
// Mind the argument order: width comes before height here, while the stored form has the height
// first. Paper id and kind both default to 1, so a test that depends on either has to pass it.
tagFORM record(const char* name, INT width, INT height, INT paperId = 1, INT kind = 1) {
    tagFORM r{};
    SetRecordName(r, name);
    r.width = width;
    r.height = height;
    r.paperId = paperId;
    r.kind = kind;
    r.orientation = 1;
    r.layoutValue8 = 1;
    return r;
}

// Goes through the same encoder as production code, so a test can compare whole records byte by
// byte instead of field by field.
std::vector<std::uint8_t> encoded(const tagFORM& r) {
    platform::ByteWriter out;
    encodeForm(r, out);
    return out.take();
}

class FormListTest : public PressroomTest {};

}  // namespace

TEST(FormRecord, EncodesEveryFieldAtItsOffset) {
    CForm form;
    // Kind and paper id both differ from the helper's defaults. With this record the two custom
    // values survive the trip through CForm; the next test uses the defaults and gets 0 back for
    // both.
    tagFORM in = record("Custom", 9000, 12000, 256, kFormKindCustom);
    in.customValue1 = 11;
    in.customValue2 = 12;
    in.horizontalAdjustment = -5;
    in.verticalAdjustment = 6;
    in.orientation = 2;
    in.rotatedShape = 1;
    in.paperSource = 260;
    // Distinct numbers (31, 32, 33, 34) make a swapped pair of neighbouring fields visible in the
    // byte comparison below.
    for (int i = 0; i < 4; ++i) in.extraValues[i] = 31 + i;
    in.layoutValue8 = 36;
    in.printerOwn = 1;
    form.FromRecord(in);
    // The area is set separately, after FromRecord, because FromRecord does not take it from the
    // record.
    form.SetPrintableArea({10, 20, 8990, 11980});
    tagFORM out{};
    form.ToRecord(out);

    ByteBuilder want;
    // Six letters and 254 fill bytes make up a name field of 260 bytes.
    want.text("Custom").fill(254);
    // Height 12000 comes before width 9000. The 13 stands in the place of the kind, so it is the
    // stored number of kFormKindCustom; changing that constant would break records already
    // written.
    want.i32(12000).i32(9000).i32(11).i32(12).i32(-5).i32(6).i32(13).i32(2).i32(1).i32(256).i32(
        260);
    // The four edges of the printable area come first, then the four extra values, layoutValue8
    // and printerOwn.
    want.i32(10).i32(20).i32(8990).i32(11980).i32(31).i32(32).i32(33).i32(34).i32(36).i32(1);
    EXPECT_EQ(encoded(out), want.data());

    // The stored value carries the same values without the name and the printable area.
    ByteBuilder value;
    // Eleven numbers here and six below make 17 of four bytes each: 68 bytes, the size LoadAll
    // accepts at the end of this file.
    value.i32(12000).i32(9000).i32(11).i32(12).i32(-5).i32(6).i32(13).i32(2).i32(1).i32(256).i32(
        260);
    value.i32(31).i32(32).i32(33).i32(34).i32(36).i32(1);
    const auto stored = form.ToStoredValue();
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), value.data());
}

TEST(FormRecord, CustomValuesAndAreaOnlyWhereTheyApply) {
    tagFORM in = record("Plain", 100, 200);
    in.customValue1 = 5;
    in.customValue2 = 6;
    in.printableArea[0] = 9;  // not taken from a record: the form list manager fills it
    CForm form;
    form.FromRecord(in);
    tagFORM out{};
    form.ToRecord(out);
    EXPECT_EQ(out.customValue1, 0);
    EXPECT_EQ(out.customValue2, 0);
    EXPECT_EQ(out.printableArea[0], 0);
    // Starts as TRUE so that the check below proves the call cleared it.
    BOOL known = TRUE;
    // With no area set, the whole sheet from 0,0 to width and height is returned, and the flag is
    // the only way to tell this fallback from a real area.
    EXPECT_EQ(form.GetPrintableArea(&known), (FormRect{0, 0, 100, 200}));
    EXPECT_FALSE(known);
}

TEST(FormRecord, NamesAreCutAndTrimmed) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"International Business Letter Size", "International Business Le"},
        {"A4   ", "A4"},
        {"Twenty four letters 1234 5", "Twenty four letters 1234"},  // the cut leaves a blank
        // A two-byte character across byte 25 is dropped whole, never split.
        {"123456789012345678901234\xC3\xA9", "123456789012345678901234"},
        {"12345678901234567890123\xC3\xA9x", "12345678901234567890123\xC3\xA9"},
        {"123456789012345678901234\xE2\x82\xAC", "123456789012345678901234"},
    };
    // The limit is 25 bytes, not characters. The cut comes first and the trimming second: "Twenty
    // four letters 1234 5" is cut after the blank at byte 25, and that blank is then removed,
    // leaving 24 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        CForm form;
        form.SetName(c.in);
        EXPECT_EQ(form.GetName(), c.want);
        tagFORM r{};
        form.ToRecord(r);
        EXPECT_EQ(recordName(r), c.want);
        // Index 25 is the byte just after the longest possible name, so it has to hold the
        // terminator even when all 25 bytes are used.
        EXPECT_EQ(r.name[25], 0);
    }
    // Writing the name straight into a record must cut it as CForm does, or the same form would
    // carry two different names.
    tagFORM r{};
    SetRecordName(r, "International Business Letter Size");
    EXPECT_EQ(recordName(r), "International Business Le");
}

TEST(FormRecord, EqualityLooksAtNameAndValuesUpToThePaperSource) {
    const tagFORM a = record("Letter", 10200, 13200);
    tagFORM b = a;
    b.printableArea[2] = 77;  // outside the compared fields
    b.printerOwn = 1;
    EXPECT_TRUE(FormRecordsEqual(a, b));
    b.paperSource = 3;
    EXPECT_FALSE(FormRecordsEqual(a, b));
    tagFORM c = a;
    // Case counts in this comparison, unlike in the form list, where "Letter" and "letter" are one
    // form.
    SetRecordName(c, "letter");
    EXPECT_FALSE(FormRecordsEqual(a, c));

    PageDefinitionRecord p = MakePageDefinition(&a);
    PageDefinitionRecord q = p;
    EXPECT_TRUE(PageDefinitionsEqual(p, q));
    // Unlike the record comparison above, which ignores some fields, the page definition
    // comparison must notice a change in one binding entry, and further down one in the carried
    // value.
    q.binding[3] = 100;
    EXPECT_FALSE(PageDefinitionsEqual(p, q));
    q = p;
    q.carriedValue = 1;
    EXPECT_FALSE(PageDefinitionsEqual(p, q));
}

TEST(FormRecord, DecodingNeedsEveryByte) {
    const auto bytes = encoded(record("Letter", 10200, 13200));
    ASSERT_EQ(bytes.size(), kFormRecordSize);
    // Each cut is shorter than the full record, starting with no bytes at all. The step of 17 is
    // odd, so some cuts fall inside a four-byte number and others between two of them.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 17) {
        platform::ByteReader in(std::span(bytes.data(), cut));
        tagFORM r{};
        EXPECT_FALSE(decodeForm(in, r)) << cut;
    }
    platform::ByteReader in(bytes);
    tagFORM r{};
    ASSERT_TRUE(decodeForm(in, r));
    EXPECT_TRUE(FormRecordsEqual(r, record("Letter", 10200, 13200)));
}

TEST_F(FormListTest, OneFormPerNameWithoutRegardToCase) {
    CFormList list;
    ASSERT_NE(list.AddRecord(record("Letter", 10200, 13200)), nullptr);
    // Same name apart from case, but a new size and paper id 2: the new record takes the place of
    // the old one and the count stays at 1.
    ASSERT_NE(list.AddRecord(record("letter", 10000, 13000, 2)), nullptr);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.FindByName("LETTER")->GetWidth(), 10000);
    EXPECT_EQ(list.FindById(1), nullptr);  // the replaced form left the id index too
    EXPECT_EQ(list.FindById(2)->GetName(), "letter");
    // An empty name is refused, and replacing a name the list does not hold gives null instead of
    // adding the form. The count of 0 at the end also proves that neither call left a form behind.
    EXPECT_EQ(list.AddRecord(record("", 1, 1)), nullptr);
    EXPECT_EQ(list.ReplaceForm("missing", record("X", 1, 1)), nullptr);
    list.Remove("LeTtEr");
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(FormListTest, SizeSearches) {
    struct Form {
        const char* name;
        INT width, height, paperId, kind;
    };
    const Form letter{"Letter", 10200, 13200, 1, 1};
    const Form user{"Mine", 10210, 13210, 256, 1};
    const Form envelope{"Envelope", 13200, 10200, 20, 5};
    // Exactly 99 units larger than Letter in both directions, the largest difference that still
    // counts as a match.
    const Form near{"Near", 10299, 13299, 3, 1};
    // In "100 off does not" the width alone is out of tolerance (10299 - 10199 = 100) while the
    // height is 99 off, so one side is enough to reject a form. In "nearest of two" Letter is 90
    // off and Near 9 off on both sides; both are within tolerance, and the smaller difference
    // decides.
    struct Case {
        const char* what;
        std::vector<Form> forms;
        INT width, height;
        const char* want;  // null: none
        BOOL want_rotated;
    } cases[] = {
        {"exact beats a user form", {letter, user}, 10200, 13200, "Letter", 0},
        {"a user form when alone", {user}, 10200, 13200, "Mine", 0},
        {"99 off still matches", {near}, 10200, 13200, "Near", 0},
        {"100 off does not", {near}, 10199, 13200, nullptr, 0},
        {"turned", {letter}, 13200, 10200, "Letter", 1},
        {"an envelope is never turned", {envelope}, 10200, 13200, nullptr, 0},
        {"regular before turned", {letter, envelope}, 13200, 10200, "Envelope", 0},
        {"nearest of two", {letter, near}, 10290, 13290, "Near", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFormList list;
        for (const Form& f : c.forms)
            list.AddRecord(record(f.name, f.width, f.height, f.paperId, f.kind));
        // The 7 is neither TRUE nor FALSE, so the check below fails if the search leaves the flag
        // unwritten, also when it finds nothing.
        BOOL rotated = 7;
        const CForm* found = list.FindBySizeRotated(c.width, c.height, FALSE, &rotated);
        EXPECT_EQ(found ? found->GetName() : std::string("none"), c.want ? c.want : "none");
        EXPECT_EQ(rotated, c.want_rotated);
    }

    CFormList list;
    list.AddRecord(record("Letter", 10200, 13200));
    list.AddRecord(record("Legal", 10200, 16800, 5));
    INT deviation = 0;
    // Both forms are 10200 wide and the wanted one is 11000, so neither can hold it; the deviation
    // then reads -1 and not a size.
    EXPECT_EQ(list.FindSmallestFit(record("Q", 11000, 11000), &deviation, FALSE), nullptr);
    EXPECT_EQ(deviation, -1);
    const CForm* fit = list.FindSmallestFit(record("Q", 10150, 12000), &deviation, FALSE);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->GetName(), "Letter");
    // The deviation is the mean of the spare height (13200 - 12000 = 1200) and the spare width
    // (10200 - 10150 = 50), which gives 625. Legal would have 4800 and 50, thus 2425, and loses.
    EXPECT_EQ(deviation, (1200 + 50) / 2);
    // The 5 given to Legal above is its paper id; its kind is still 1. No form of kind 5 is in the
    // list, so the search by kind finds nothing.
    EXPECT_EQ(list.FindSmallestFitOfKind(record("Q", 10150, 12000, 1, 5), &deviation, FALSE),
              nullptr);
    // Equal deviations: the later form in name order wins.
    list.AddRecord(record("Same", 10200, 13200, 9));
    EXPECT_EQ(list.FindSmallestFit(record("Q", 10200, 13200), &deviation, FALSE)->GetName(),
              "Same");
    // Unless the earlier one bears the wanted form's own name: it is the wanted form itself.
    EXPECT_EQ(list.FindSmallestFit(record("letter", 10200, 13200), &deviation, FALSE)->GetName(),
              "Letter");
    EXPECT_EQ(
        list.FindSmallestFitOfKind(record("Letter", 10200, 13200), &deviation, FALSE)->GetName(),
        "Letter");
    // Letter and Same both match exactly, yet this search gives Letter, whereas FindSmallestFit
    // above preferred the later name.
    EXPECT_EQ(list.FindBySize(10200, 13200, FALSE)->GetName(), "Letter");
}

TEST_F(FormListTest, LoadsOnlyBinaryValuesOfSixtyEightBytes) {
    // The bytes of "Good" are 17 little-endian numbers: 10,27 is 0x2710 = 10000 for the height and
    // e8,03 is 0x03e8 = 1000 for the width. The dword 0x44 equals 68, the required size, but it
    // must be skipped because its type is not binary.
    importReg(R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Forms]
"Good"=hex:10,27,00,00,e8,03,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\
  01,00,00,00,02,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,00,\
  00,00,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00
"Short"=hex:10,27,00,00
"Text"="not a form"
"Dword"=dword:00000044
)");
    foundation::CPrintRegKey key("HKEY_CURRENT_USER\\Software\\Forms", KEY_READ);
    CFormList list;
    // Values that are not forms are skipped and do not make the load fail.
    EXPECT_TRUE(list.LoadAll(key));
    ASSERT_EQ(list.GetCount(), 1u);
    // The value name becomes the form's name, and the lookup ignores case here too.
    const CForm* good = list.FindByName("good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->GetHeight(), 10000);
    EXPECT_EQ(good->GetWidth(), 1000);
    EXPECT_EQ(good->GetOrientation(), 2);
    EXPECT_EQ(good->GetPaperId(), 256);
}
