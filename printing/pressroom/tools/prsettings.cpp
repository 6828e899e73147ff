// prsettings: pressroom's settings as JSON, for people and for outside checks.
//   prsettings named KEY     the named settings stored under the registry key KEY (a full path)
//   prsettings forms         the standard forms, as pressroom loads them (an empty key is seeded)
//   prsettings ranges TEXT   the page ranges of TEXT, normalised; exit 1 when TEXT is not valid
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/print_reg_key.h"
#include "platform/base/checked_io.h"
#include "platform/base/text.h"
#include "platform/program/program.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "platform/resources/resources.h"
#include "printers/standard_form_list.h"
#include "settings/page_ranges.h"
#include "settings/persistent_print_settings.h"

namespace {

// Turns stored settings, forms or page ranges into one JSON array per run. main passes control
// through platform::runProgram to showSettings, and run checks the command and its argument count
// before it calls the matching print function. Those functions collect the answer in a string and
// print it at the end, while complaints go to standard error, so the output stays parseable. The
// forms and named commands need the language bundle as the resource source while they work; ranges
// is answered before it is loaded.
constexpr platform::ProgramText kProgram{
    "prsettings",
    "prsettings named KEY\n"
    "prsettings forms\n"
    "prsettings ranges TEXT\n",
    "Shows the printing services' settings as JSON.\n"
    "\n"
    "  named KEY    the named print settings stored under the registry key KEY, a full path:\n"
    "               HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\\n"
    "               Scriptora\\NamedSettings, for one (HKCU, HKLM... stand for the roots)\n"
    "  forms        the standard forms as the printing services load them (an empty key is\n"
    "               seeded with the built-in ones)\n"
    "  ranges TEXT  the page ranges of TEXT (\"1-3, 5\"), normalised\n"
    "\n"
    "Exit status: 0 done; 1 the key cannot be opened, TEXT is not valid page ranges, or the\n"
    "answer cannot be written; 2 usage error.\n"};

// On text that does not parse, nothing goes to standard output and the status is 1.
int printRanges(const char* text) {
    pressroom::CDiapasonList list;
    if (!pressroom::ParsePageRanges(text, &list)) {
        std::fprintf(stderr,
                     "prsettings: \"%s\" is not valid page ranges (pages and ranges of pages "
                     "from 1, such as \"1-3, 5\")\n",
                     text);
        return 1;
    }
    std::string out = "[";
    for (const auto& range : list) {
        // More than the opening bracket means that an entry is already there and a separator is
        // due. An empty list comes out as [].
        if (out.size() > 1) out += ", ";
        out += std::string("{\"from\": ") + std::to_string(range.from()) +
               ", \"to\": " + std::to_string(range.to()) + "}";
    }
    std::printf("%s]\n", out.c_str());
    return 0;
}

int printForms() {
    pressroom::CStandardFormList list;
    // Loading goes through the same list class as the printing services, so this command can write
    // to the registry when it seeds an empty key.
    list.Load();
    std::string out = "[";
    list.forEach([&](const pressroom::CForm& form) {
        if (out.size() > 1) out += ",\n ";
        out += std::string("{\"name\": ") + platform::jsonString(form.GetName()) +
               ", \"paperId\": " + std::to_string(form.GetPaperId()) +
               ", \"width\": " + std::to_string(form.GetWidth()) +
               ", \"height\": " + std::to_string(form.GetHeight()) +
               ", \"kind\": " + std::to_string(form.GetKind()) + "}";
    });
    std::printf("%s]\n", out.c_str());
    return 0;
}

// Writes one setting as an object with its name and a "fields" object keyed by field number. A
// number is tried as a DWORD field, then as a string field, then as the page definition, and the
// first that fits supplies the value.
std::string settingsJson(const pressroom::CPersistentPrintSettings& settings) {
    pressroom::PrintSettingsValues values = settings.values();
    std::string out =
        std::string("{\"name\": ") + platform::jsonString(settings.GetName()) + ", \"fields\": {";
    // Field numbers run from 1 to 59; a field added above that would not be shown until this bound
    // is raised.
    for (int number = 1; number <= 59; ++number) {
        std::string value;
        DWORD dword = 0;
        if (pressroom::getDwordField(values, number, dword)) {
            value = std::to_string(dword);
        } else if (const std::string* text = pressroom::stringField(values, number)) {
            // jsonString supplies the quotes as well as the text, so none are added here.
            value = platform::jsonString(*text);
        } else if (number == 14) {
            // Field 14 is a compound value, written as a nested object with the form's name and
            // size and the four margins in their stored order.
            const auto& page = values.PageDefinition;
            value = std::string("{\"form\": ") +
                    platform::jsonString(pressroom::recordName(page.form)) +
                    ", \"width\": " + std::to_string(page.form.width) +
                    ", \"height\": " + std::to_string(page.form.height) + ", \"margins\": [" +
                    std::to_string(page.margins[0]) + ", " + std::to_string(page.margins[1]) +
                    ", " + std::to_string(page.margins[2]) + ", " +
                    std::to_string(page.margins[3]) + "]}";
        } else {
            continue;  // the date is not stored
        }
        // The text ends in an opening brace just before the first field. A value ends in a digit,
        // a quote or a closing brace, so later fields get their comma even when earlier numbers
        // were skipped.
        if (out.back() != '{') out += ", ";
        out += '"';
        out += std::to_string(number);
        out += "\": ";
        out += value;
    }
    return out + "}}";
}

// The key's path with its root spelled in full, as the printing services' key objects read it;
// the short root names (HKCU...) that the registry tool takes are taken here too.
std::string fullKeyPath(const std::string& path) {
    // Without a backslash cut is npos, and the substr below then takes the whole path as the root
    // name.
    const auto cut = path.find('\\');
    const char* full = nullptr;
    // An unknown root is handed back unchanged, which leaves the error message to printNamed.
    if (!platform::registry::rootKeyByName(path.substr(0, cut), &full)) return path;
    // The tail keeps its leading backslash: HKCU\Software is cut at 4 and becomes
    // HKEY_CURRENT_USER\Software.
    return cut == std::string::npos ? std::string(full) : full + path.substr(cut);
}

int printNamed(const std::string& given) {
    const std::string full_path = fullKeyPath(given);
    // Points into full_path, which therefore has to stay unchanged for the rest of the function.
    const char* path = full_path.c_str();
    // The printing services' key object makes a key that is not there: a look must not.
    HKEY root = nullptr;
    const char* below = foundation::CTZKey::SplitRootKey(path, &root);
    HKEY existing = nullptr;
    // A null from SplitRootKey means that the path has no root name, and becomes ERROR_BADKEY so
    // that the message below can tell it from a missing key.
    const LONG opened = below != nullptr ? RegOpenKeyExA(root, below, 0, KEY_READ, &existing)
                                         : static_cast<LONG>(ERROR_BADKEY);
    if (opened != ERROR_SUCCESS) {
        // The string built for other error codes is a temporary that lives until the end of this
        // call, so its c_str() is still good while the message is printed.
        std::fprintf(stderr, "prsettings: cannot open %s: %s\n", path,
                     opened == ERROR_FILE_NOT_FOUND ? "no such key"
                     : opened == ERROR_BADKEY
                         ? "no root key name"
                         : ("registry error " + std::to_string(opened)).c_str());
        return 1;
    }
    // The first handle only proved that the key exists; the values are read through the key object
    // below, whose own handle is checked again.
    RegCloseKey(existing);
    foundation::CPrintRegKey key(path, KEY_READ);
    if (!key.handle()) {
        std::fprintf(stderr, "prsettings: cannot open %s\n", path);
        return 1;
    }
    std::string out = "[";
    // The key's value names are the setting names. The walk stops at the first index that does not
    // return ERROR_SUCCESS.
    for (DWORD index = 0;; ++index) {
        std::string name;
        DWORD type = 0;
        if (key.EnumValueName(index, &type, name, 0, nullptr, nullptr) != ERROR_SUCCESS) break;
        pressroom::CPersistentPrintSettings settings(path, name.c_str(), nullptr, "", 0, 0, 0);
        if (!settings.Load()) {
            std::fprintf(stderr, "prsettings: %s is not a valid setting\n", name.c_str());
            // One bad setting does not stop the others or change the exit status.
            continue;
        }
        // Placed after the load check, so a skipped setting leaves no stray comma.
        if (out.size() > 1) out += ",\n ";
        out += settingsJson(settings);
    }
    std::printf("%s]\n", out.c_str());
    return 0;
}

int run(int argc, char** argv) {
    if (argc < 2) return platform::usageError(kProgram, "no command");
    const std::string command = argv[1];
    // Checked before the argument count, so that a mistyped command is reported as unknown and not
    // as having the wrong number of arguments.
    if (command != "ranges" && command != "forms" && command != "named")
        return platform::usageError(kProgram, "unknown command " + command);
    // argc counts the program name and the command too: 2 for forms, 3 for the commands with an
    // argument.
    if (argc != (command == "forms" ? 2 : 3))
        return platform::usageError(
            kProgram,
            command + (command == "forms" ? " takes no argument" : " takes one argument"));
    if (command == "ranges") return printRanges(argv[2]);
    // Paper names and the built-in setting names come from pressroom's language bundle.
    const platform::UniqueBundle bundle(platform::loadBundle("pressroomIntl"));
    platform::setResourceSource(bundle.get());
    const int result = command == "forms" ? printForms() : printNamed(argv[2]);
    // The bundle is freed when this function returns, so the resource source is cleared first. An
    // early return added between the two calls would skip that.
    platform::setResourceSource(nullptr);
    return result;
}

// Each command's answer is its output: one that does not reach the standard output is a failure.
int showSettings(int argc, char** argv) {
    return platform::finishStandardOutput(kProgram.name, run(argc, argv));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, showSettings); }
