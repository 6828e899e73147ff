/*
 * Builds a text-form Type 1 font under a name of its own from an installed Nimbus Roman.
 * makeTextType1Face converts a binary file with t1ascii, renames the font in its clear text, and
 * writes a fontconfig configuration that adds it. It returns an empty string on success and the
 * reason otherwise.
 */
#include "testing/text_type1_face.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/tool_run.h"

namespace testing_support {
namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text
// isn't replaced again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The first Nimbus Roman regular file fontconfig lists in the binary segment form.
std::optional<std::filesystem::path> binaryNimbusRoman() {
    const ToolRun list =
        runTool("fc-list -f '%{file}\\n' ':family=Nimbus Roman:style=Regular:fontformat=Type 1'");
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
        std::ifstream in(line, std::ios::binary);
        // Each segment of the binary form starts with the byte 0x80, while the text form starts
        // with "%!". A file that can't be opened yields end of file and is passed over.
        if (in.get() == 0x80) return line;
    }
    return std::nullopt;
}

}  // namespace

std::string makeTextType1Face(const std::filesystem::path& folder) {
    const auto source = binaryNimbusRoman();
    if (!source) return "fontconfig lists no Nimbus Roman file in the binary segment form";
    const auto fonts = folder / "fonts";
    std::filesystem::create_directories(fonts);
    const auto converted = folder / "converted.pfa";
    const ToolRun ascii = runTool("t1ascii " + shellQuoted(*source) + " " + shellQuoted(converted));
    if (ascii.status != 0) return "t1ascii: " + ascii.output;
    std::string font = readWholeFile(converted);
    // The names are in the clear text before the encrypted part.
    const std::size_t eexec = font.find("currentfile eexec");
    if (font.rfind("%!PS-AdobeFont", 0) != 0 || eexec == std::string::npos)
        return "t1ascii wrote no text font";
    // Only this part is edited; everything from eexec on is appended unchanged, as the encrypted
    // data must stay intact.
    std::string clear = font.substr(0, eexec);
    replaceAll(clear, "NimbusRoman-Regular", kTextType1Name);
    // The parentheses tie a match to a whole PostScript string, so the full name and the family
    // name are replaced separately.
    replaceAll(clear, "(Nimbus Roman Regular)", std::string("(") + kTextType1Family + " Regular)");
    replaceAll(clear, "(Nimbus Roman)", std::string("(") + kTextType1Family + ")");
    const auto face = fonts / (std::string(kTextType1Name) + ".pfa");
    std::ofstream(face, std::ios::binary) << clear << font.substr(eexec);

    // The test's cache comes first, so that the system's caches never learn of the folder.
    const char* system = std::getenv("FONTCONFIG_FILE");
    // Including the system's configuration keeps the installed fonts available beside the new one.
    // An empty FONTCONFIG_FILE is treated like an unset one.
    std::ofstream(folder / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        << "  <cachedir>" << (folder / "cache").string() << "</cachedir>\n"
        << "  <include ignore_missing=\"no\">"
        << (system != nullptr && *system != '\0' ? system : "/etc/fonts/fonts.conf")
        << "</include>\n"
        << "  <dir>" << fonts.string() << "</dir>\n</fontconfig>\n";
    const ToolRun listed =
        runTool("FONTCONFIG_FILE=" + shellQuoted(folder / "fonts.conf") +
                " fc-list -f '%{file}|%{fontformat}\\n' '" + kTextType1Family + "'");
    // The comparison is exact: a second file of this family fails it, and so does a warning, since
    // runTool mixes standard error into the output.
    if (listed.output != face.string() + "|Type 1\n")
        return "fontconfig does not list the text face alone: " + listed.output;
    return {};
}

}  // namespace testing_support
