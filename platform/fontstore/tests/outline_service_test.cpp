// The outline service: the Type 1 faces fontconfig lists, their PostScript names and files
// (read back with t1disasm), and the font kind of a realised font that has one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <tuple>

#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "testing/temp_dir.h"
#include "testing/text_type1_face.h"
#include "testing/tool_run.h"

using namespace platform::fonts;
using testing_support::kTextType1Family;
using testing_support::kTextType1Name;

namespace {

// A face the system holds only as a text font file, listed before fontconfig starts.
[[maybe_unused]] ::testing::Environment* const kTextFace =
    ::testing::AddGlobalTestEnvironment(new testing_support::TextType1FaceEnvironment);

struct Style {
    int bold;
    int italic;
    const char* name;
};
constexpr Style kNimbusRoman[] = {{0, 0, "NimbusRoman-Regular"},
                                  {1, 0, "NimbusRoman-Bold"},
                                  {0, 1, "NimbusRoman-Italic"},
                                  {1, 1, "NimbusRoman-BoldItalic"}};

}  // namespace

// Each style of a Type 1 family is its own file in the segment form; the name the service
// gives is the one the file defines.
TEST(OutlineService, NamesAndFindsEachStyleOfATypeOneFamily) {
    EXPECT_NE(tztATMProperlyLoaded(), 0);
    for (const Style& s : kNimbusRoman) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(tztATMFontAvailable("Nimbus Roman", s.bold ? 700 : 400, s.italic, 1, 1), 1);
        char name[64];
        ASSERT_EQ(tztATMGetPostScriptName("Nimbus Roman", s.bold, s.italic, name, sizeof name), 0);
        EXPECT_STREQ(name, s.name);
        char metrics[kTztPathSize], outline[kTztPathSize];
        ASSERT_NE(tztATMGetFontPaths("Nimbus Roman", s.bold, s.italic, metrics, outline), 0);
        std::ifstream in(outline, std::ios::binary);
        char head[2] = {};
        ASSERT_TRUE(in.read(head, 2));
        EXPECT_EQ(static_cast<unsigned char>(head[0]), 0x80);
        EXPECT_EQ(head[1], 0x01);
        if (metrics[0] != '\0') {
            EXPECT_TRUE(std::ifstream(metrics).good()) << metrics;
        }
        const auto disassembly =
            testing_support::runTool("t1disasm '" + std::string(outline) + "'");
        ASSERT_EQ(disassembly.status, 0) << disassembly.output.substr(0, 300);
        EXPECT_NE(disassembly.output.find("/FontName /" + std::string(s.name) + " def"),
                  std::string::npos);
    }
    // A name longer than the caller's text is cut.
    char cut[8];
    EXPECT_EQ(tztATMGetPostScriptName("Nimbus Roman", 0, 0, cut, sizeof cut), 0);
    EXPECT_STREQ(cut, "NimbusR");
}

// A face the system has only as a text font file (PFA) is the service's too: the file is
// PostScript a printer is sent as it is. Its one style is all it has.
TEST(OutlineService, FindsAFaceKeptAsText) {
    EXPECT_EQ(tztATMFontAvailable(kTextType1Family, 400, 0, 0, 0), 1);
    char name[64];
    ASSERT_EQ(tztATMGetPostScriptName(kTextType1Family, 0, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, kTextType1Name);
    char metrics[kTztPathSize], outline[kTztPathSize];
    ASSERT_NE(tztATMGetFontPaths(kTextType1Family, 0, 0, metrics, outline), 0);
    EXPECT_EQ(testing_support::readWholeFile(outline).rfind(
                  std::string("%!PS-AdobeFont-1.0: ") + kTextType1Name, 0),
              0u);
    EXPECT_STREQ(metrics, "");
    EXPECT_EQ(tztATMFontAvailable(kTextType1Family, 700, 0, 0, 0), 0);
    EXPECT_EQ(tztATMFontAvailable(kTextType1Family, 400, 1, 0, 0), 0);
}

// TrueType-only faces, fontconfig's aliases and empty names have no Type 1 font.
TEST(OutlineService, OtherFacesAreNotItsOwn) {
    for (const char* face : {"Arial", "Liberation Serif", "Times", "", "No Such Face"}) {
        SCOPED_TRACE(face);
        EXPECT_EQ(tztATMFontAvailable(face, 400, 0, 0, 0), 0);
        char name[64] = "x";
        EXPECT_NE(tztATMGetPostScriptName(face, 0, 0, name, sizeof name), 0);
        EXPECT_STREQ(name, "");
        char metrics[kTztPathSize] = "x", outline[kTztPathSize] = "x";
        EXPECT_EQ(tztATMGetFontPaths(face, 0, 0, metrics, outline), 0);
        EXPECT_STREQ(outline, "");
        EXPECT_STREQ(metrics, "");
    }
    EXPECT_EQ(tztATMFontAvailable(nullptr, 400, 0, 0, 0), 0);
}

// A realised font whose face the service holds is of kind 5; others stay TrueType-kind.
TEST(OutlineService, RealisedTypeOneFacesAreOfKindFive) {
    platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
    profile.horz_res = profile.vert_res = 16;
    HDC printer = platform::gdi::createDeviceDC(profile);
    {
        UniqueTztDocument document(tztNewDocument(printer));
        ASSERT_TRUE(document);
        for (const auto& [face, weight, kind] :
             {std::tuple{"Nimbus Roman", 400, 5}, std::tuple{"Nimbus Roman", 700, 5},
              std::tuple{kTextType1Family, 400, 5}, std::tuple{"Arial", 400, 4}}) {
            SCOPED_TRACE(face);
            LOGFONTA lf{};
            lf.lfHeight = -50;
            lf.lfWeight = weight;
            std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
            CActualFont* font = document->GetActualFont(lf, 0);
            ASSERT_NE(font, nullptr);
            TZTFontMetrics work{};
            TZTConvert convert(&work);
            SRFM metrics{};
            ASSERT_NE(document->GetFontMetrics(font, &work, &metrics, 0), 0);
            EXPECT_EQ(metrics.kind(), kind);
        }
    }
    DeleteDC(printer);
}
