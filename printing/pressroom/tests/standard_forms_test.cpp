// The standard forms: seeding an empty key, a key that holds forms, the default form, and the
// built-in table against libcups's paper sizes.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/texts.h"
#include "platform/base/locale_info.h"
#include "platform/base/os_version.h"
#include "platform/gdi/device.h"
#include "pressroom_test_support.h"
#include "printers/standard_form_list.h"

using namespace pressroom;

namespace {

class StandardFormsTest : public PressroomTest {
protected:
    void TearDown() override {
        platform::setLocaleSource(nullptr);
        platform::gdi::resetSystem();
        PressroomTest::TearDown();
    }
    static std::string keyPath() { return std::string(kBase) + kStandardFormsKey; }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(StandardFormsTest, AnEmptyKeyIsSeededWithTheBuiltInForms) {
    CStandardFormList list;
    list.Load();
    EXPECT_EQ(list.GetCount(), kStandardFormCount);
    EXPECT_EQ(list.CountByKind(kFormKindEnvelope), 43);
    const CForm* ledger = list.FindByName(loadText(30503));
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->GetRotatedShape(), 1);
    EXPECT_EQ(ledger->GetPaperId(), 4);
    // The key as the registry's text tool writes it, value for value.
    EXPECT_EQ(exportReg(keyPath()), readFile(PRESSROOM_FIXTURES "/standard_forms_seeded.reg"));

    // A second start reads the key and seeds nothing.
    CStandardFormList again;
    EXPECT_TRUE(again.LoadFromRegistry());
    EXPECT_EQ(again.GetCount(), kStandardFormCount);
}

TEST_F(StandardFormsTest, AKeyWithFormsIsTheOnlySource) {
    importReg(R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Veltrane\Scriptora Flarion\PressRoom\14\Standard Page Definitions]
"Only"=hex:10,27,00,00,e8,03,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\
  01,00,00,00,01,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,00,\
  00,00,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00
"Broken"=hex:01,02
"Guarded"=hex(40000003):10,27,00,00,e8,03,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\
  01,00,00,00,01,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,00,\
  00,00,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00
"Text"=hex(2):10,27,00,00,e8,03,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\
  01,00,00,00,01,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,00,\
  00,00,00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00
)");
    // A protected form counts; a value of another type is not a form, whatever its size.
    CStandardFormList list;
    list.Load();
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_NE(list.FindByName("ONLY"), nullptr);
    EXPECT_NE(list.FindByName("GUARDED"), nullptr);
    EXPECT_EQ(list.FindByName("TEXT"), nullptr);
    EXPECT_NE(exportReg(keyPath()).find("\"Broken\""), std::string::npos);  // nothing rewritten

    // Restoring puts every built-in form back and keeps the user's own.
    list.UpdateFromSource();
    EXPECT_EQ(list.GetCount(), kStandardFormCount + 2);
    CStandardFormList reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.GetCount(), kStandardFormCount + 2);
}

TEST_F(StandardFormsTest, TheDefaultFormFollowsTheLocale) {
    struct Case {
        const char* what;
        platform::LocaleSource locale;
        platform::PlatformVersion system;
        std::uint32_t want;
    } cases[] = {
        {"A4",
         [] {
             return platform::LocaleFacts{210, 297, true, "49"};
         },
         {2, 5, 1, 0},
         30508},
        {"Letter",
         [] {
             return platform::LocaleFacts{216, 279, false, "1"};
         },
         {2, 6, 1, 0},
         30500},
        {"Legal",
         [] {
             return platform::LocaleFacts{216, 356, false, "1"};
         },
         {2, 10, 0, 0},
         30504},
        {"A3",
         [] {
             return platform::LocaleFacts{297, 420, true, "49"};
         },
         {2, 5, 0, 0},
         30507},
        {"older systems go by the country",
         [] {
             return platform::LocaleFacts{216, 279, false, "49"};
         },
         {2, 4, 0, 0},
         30508},
        {"country 1 on an older system",
         [] {
             return platform::LocaleFacts{210, 297, true, "1"};
         },
         {1, 4, 10, 0},
         30500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::setLocaleSource(c.locale);
        platform::setPlatformVersion(c.system);
        CStandardFormList list;
        list.Load();
        EXPECT_EQ(list.GetDefaultFormName(), loadText(c.want));
        tagFORM out{};
        list.GetDefaultForm(&out);
        EXPECT_EQ(recordName(out), loadText(c.want));
        EXPECT_EQ(out.paperId,
                  static_cast<INT>(kStandardForms[c.want - kTextFirstPaperName].paperId));
    }
}

TEST_F(StandardFormsTest, TheDefaultFormComesBackWhenDeleted) {
    CStandardFormList list;
    list.Load();
    const std::string name = list.GetDefaultFormName();
    list.RemoveAndForget(name);
    EXPECT_EQ(list.FindByName(name), nullptr);
    tagFORM out{};
    list.GetDefaultForm(&out);
    EXPECT_EQ(recordName(out), name);
    EXPECT_NE(list.FindByName(name), nullptr);
    CStandardFormList reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.FindByName(name), nullptr);  // the registry is not written by this
}

TEST_F(StandardFormsTest, NamesAreDistinctAndShort) {
    std::set<std::string> names;
    for (const StandardFormRow& row : kStandardForms) {
        const std::string name = loadText(row.textId);
        EXPECT_FALSE(name.empty()) << row.textId;
        EXPECT_LE(name.size(), kFormNameMax) << name;
        names.insert(platform::registry::foldName(name));
    }
    EXPECT_EQ(names.size(), kStandardFormCount);
}

// libcups names each paper that it knows by its size; every such row must agree with it within
// one 1/1200 inch.
TEST(StandardFormTable, AgreesWithCupsPaperSizes) {
    int named = 0;
    for (const StandardFormRow& row : kStandardForms) {
        // PWG sizes are in hundredths of a millimetre.
        const int width = static_cast<int>(std::lround(row.width * 2540.0 / 1200.0));
        const int length = static_cast<int>(std::lround(row.height * 2540.0 / 1200.0));
        const pwg_media_t* media = pwgMediaForSize(width, length);
        if (!media || !media->pwg || std::string(media->pwg).rfind("custom_", 0) == 0) continue;
        ++named;
        SCOPED_TRACE(std::string(media->pwg) + " for text " + std::to_string(row.textId));
        // A4 extra, Super A and Super B are published in millimetres on one side and in inches
        // on the other; the two definitions differ by less than half a millimetre.
        const bool two_definitions = row.paperId == 53 || row.paperId == 57 || row.paperId == 58;
        const double tolerance = two_definitions ? 24.0 : 1.0;
        EXPECT_LE(std::abs(media->width * 1200.0 / 2540.0 - row.width), tolerance);
        EXPECT_LE(std::abs(media->length * 1200.0 / 2540.0 - row.height), tolerance);
    }
    EXPECT_GT(named, 40);
}
