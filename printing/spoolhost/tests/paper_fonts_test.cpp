// Faces on every output: Type 1 faces from either kind of font file, and fonts defined on a
// page of another orientation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paper_outputs.h"
#include "testing/text_type1_face.h"

namespace paper_outputs {
namespace {

// A face the system holds only as a text font file, listed before fontconfig starts.
[[maybe_unused]] ::testing::Environment* const kTextFace =
    ::testing::AddGlobalTestEnvironment(new testing_support::TextType1FaceEnvironment);
// A page in a face the system holds as a Type 1 font, in a binary font file (PFB) or only in a
// text font file (PFA). Every output shows the word on its baseline at its size; the PostScript
// document carries the font's own file as a Type 1 font and selects the font by the name that
// file gives it, and the PDF holds the face as a Type 1 font and the word as text.
TEST(PaperOutputs, TypeOneFacesPrintOnEveryOutput) {
    struct Face {
        const char* family;
        std::string name;     // the PostScript name its file gives it
        std::string pdfType;  // as pdffonts names the PDF's font
    };
    // Where a family also has an OpenType twin, fontconfig gives the PDF writer that (CFF).
    const Face faces[] = {
        {"Nimbus Roman", "NimbusRoman-Regular", "Type 1C"},
        {testing_support::kTextType1Family, testing_support::kTextType1Name, "Type 1"}};
    for (const Face& face : faces) {
        const std::vector<fx::FixturePage> pages{{fx::kA4, false, false, 0, face.family}};
        for (const int dpi : {300, 1200}) {
            spoolhost_test::PrinterFile file{printersAt(dpi)};
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                SCOPED_TRACE(std::string(face.family) + ", " + nameOf(output) + ", " +
                             std::to_string(dpi) + " dpi");
                const Printed printed = printFixture(file, "type1", output, dpi, pages);
                const Rendered& rendered = printed.rendered;
                EXPECT_EQ(rendered.problem, "");
                ASSERT_EQ(rendered.pages.size(), 1u);
                checkPage(rendered.pages[0], pages[0], true);
                if (output == fx::Output::kPostScript) {
                    const auto documents = sortedFiles(printed.out, ".ps");
                    ASSERT_EQ(documents.size(), 1u);
                    std::ifstream in(documents[0], std::ios::binary);
                    const std::string ps{std::istreambuf_iterator<char>(in), {}};
                    const std::size_t font = ps.find("%!PS-AdobeFont-1.0: " + face.name);
                    ASSERT_NE(font, std::string::npos);
                    EXPECT_NE(ps.find("/FontName /" + face.name + " def", font), std::string::npos);
                    EXPECT_NE(ps.find("/FontType 1 def", font), std::string::npos);
                    // Selected by that name at a size: "/<name> <size> ff".
                    const std::string selection = "\n/" + face.name + " ";
                    const std::size_t at = ps.rfind(selection);  // after the download
                    ASSERT_NE(at, std::string::npos);
                    const std::size_t size_end =
                        ps.find_first_not_of("0123456789", at + selection.size());
                    EXPECT_GT(size_end, at + selection.size());
                    EXPECT_EQ(ps.substr(size_end, 4), " ff\n");
                    EXPECT_EQ(ps.find("Resource-Font"), std::string::npos);  // nothing made anew
                } else if (output == fx::Output::kPdf) {
                    const ToolRun fonts = run("pdffonts " + quoted(printed.pdf));
                    const std::size_t line = fonts.output.find(face.name);
                    ASSERT_NE(line, std::string::npos) << fonts.output;
                    // The type column: after the name's spaces, up to the next two.
                    const std::size_t type =
                        fonts.output.find_first_not_of(' ', line + face.name.size());
                    EXPECT_EQ(fonts.output.substr(type, fonts.output.find("  ", type) - type),
                              face.pdfType)
                        << fonts.output;
                    const ToolRun text = run("pdftotext " + quoted(printed.pdf) + " -");
                    EXPECT_NE(text.output.find(fx::kWord), std::string::npos) << text.output;
                }
            }
        }
    }
}

// A landscape page is drawn in its own axes, so a font stands as its definition turns it on a
// page of either orientation: a font defined on a portrait page and used on the landscape page
// after it, a landscape page's own font, and that font used again on a portrait page. Both
// forms of font definitions (the word processor's LOGFONT alone, and one made from its
// description) print the word upright on every page.
TEST(PaperOutputs, FontsOfAnotherOrientationPrintUpright) {
    for (const bool log_font_only : {false, true})
        for (const int dpi : {300, 1200}) {
            const std::vector<fx::FixturePage> pages{
                {fx::kA4, true, false, 0, "Arial", 0, log_font_only},
                {fx::kA4Landscape, true, false, 0, "Arial", 1, log_font_only},
                {fx::kA4Landscape, true, false, 0, "Arial", 0, log_font_only},
                {fx::kA4, true, false, 0, "Arial", 3, log_font_only}};
            spoolhost_test::PrinterFile file{printersAt(dpi)};
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                SCOPED_TRACE(std::string(nameOf(output)) + ", " + std::to_string(dpi) + " dpi" +
                             (log_font_only ? ", LOGFONT alone" : ", from the description"));
                checkPages(printFixture(file, "turned", output, dpi, pages).rendered, pages, output,
                           dpi);
            }
        }
}

}  // namespace
}  // namespace paper_outputs
