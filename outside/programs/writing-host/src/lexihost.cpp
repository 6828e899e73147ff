// lexihost: the writing-tools host stand-in. Loads lexitool.so from a tool folder, creates its
// dictionary pane in a window of its own, hands it a text to look up or a condition to search,
// pumps until the pane is idle and prints what the pane shows as JSON.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_site.h"
#include "lxd_index.h"
#include "lxd_view.h"
#include "pane_template.h"
#include "platform/base/checked_io.h"
#include "platform/base/expected.h"
#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/com/apartment.h"
#include "platform/com/class_table.h"
#include "platform/com/module_library.h"
#include "platform/com/task_memory.h"
#include "platform/program/program.h"
#include "platform/ui/controls.h"
#include "platform/window/combo_box.h"
#include "platform/window/input.h"

namespace {

using namespace lexitool::dictionary;

// The JSON holds at most this many rows, counted from the list's top row.
constexpr int kRowsReported = 10;
constexpr platform::ProgramText kProgram{
    "lexihost",
    "lexihost [--tool DIR] [--dialect US|UK] [--request-mode N] [--incremental] lookup TEXT\n"
    "         [--html FILE]\n"
    "lexihost [--tool DIR] [--dialect US|UK] search CONDITION [--html FILE]\n",
    "Stands in for the writing-tools host of the dictionary tool: loads lexitool.so from the\n"
    "tool folder DIR (its qyconf.ini, DAVOV.DLL and books; else this program's folder), shows\n"
    "the dictionary pane in a window of its own, hands it TEXT to look up or a CONDITION to\n"
    "search (headwords with * and ?, or operators), and prints what the pane shows as JSON:\n"
    "the rows of its list and the entry shown.\n"
    "\n"
    "  --dialect US|UK    the book to use (US)\n"
    "  --request-mode N   the request mode the host passes with the text\n"
    "  --incremental      an incremental look-up, as typing does\n"
    "  --html FILE        the entry's page written to FILE as well\n"
    "\n"
    "Exit status: 0 done; 1 the tool or its book cannot be loaded, or an output cannot be\n"
    "written; 2 usage error.\n"};

// What the command line asks for. Without html no page is written, and text is either the text to
// look up or, with search set, the condition.
struct Options {
    std::filesystem::path tool;
    bool uk = false;
    std::uint32_t requestMode = 0;
    bool incremental = false;
    bool search = false;
    std::string text;
    std::optional<std::filesystem::path> html;
};

// The options, or why the command line is not one.
platform::Expected<Options, std::string> parse(int argc, char** argv) {
    using Wrong = platform::Unexpected<std::string>;
    Options options;
    // The address of a function in this program leads to the program's own file, whose folder is
    // the default. It is set before the loop so that --tool can replace it.
    options.tool = platform::modulePath(reinterpret_cast<const void*>(&parse)).parent_path();
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // False at the last argument: a trailing "--tool" then misses its own branch and ends in
        // the "--" branch below, which reports the missing value.
        const bool hasValue = i + 1 < argc;
        if (arg == "--tool" && hasValue) {
            options.tool = argv[++i];
        } else if (arg == "--dialect" && hasValue) {
            const std::string dialect = argv[++i];
            // The comparison is exact, so "us" is refused.
            if (dialect != "US" && dialect != "UK") return Wrong{"--dialect is US or UK"};
            options.uk = dialect == "UK";
        } else if (arg == "--request-mode" && hasValue) {
            options.requestMode = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--incremental") {
            options.incremental = true;
        } else if (arg == "--html" && hasValue) {
            options.html = argv[++i];
        } else if (arg.starts_with("--")) {
            const bool valued =
                arg == "--tool" || arg == "--dialect" || arg == "--request-mode" || arg == "--html";
            return Wrong{valued ? arg + " needs a value" : "unknown option " + arg};
        } else {
            words.push_back(arg);
        }
    }
    // The empty test comes first because words[0] does not exist without a word.
    if (words.empty() || (words[0] != "lookup" && words[0] != "search"))
        return Wrong{words.empty() ? "no command" : "unknown command " + words[0]};
    // The text has to be a single argument: lookup "ice cream" gives two words and passes, while
    // the same without quotes gives three and is refused.
    if (words.size() != 2) return Wrong{words[0] + " takes one text"};
    options.search = words[0] == "search";
    options.text = words[1];
    return options;
}

// The class id the folder's map gives for one of the tool's own ids.
std::optional<CLSID> externalId(const std::filesystem::path& map, const CLSID& internal) {
    // A missing count reads as 0 entries, which ends in nullopt. The loop is capped at 1000
    // entries whatever the count says, and the first entry that matches wins.
    const auto count = platform::ini::readString(map, "QYGuidMap", "Count");
    const int entries = count ? std::atoi(count->c_str()) : 0;
    for (int i = 0; i < entries && i < 1000; ++i) {
        const auto pair = platform::ini::readString(map, "QYGuidMap", std::to_string(i));
        // An entry reads {external}={internal}. For "{L}={R}" cut is 2, so the first three
        // characters "{L}" are the left id and those from index 4, "{R}", the right one. Missing
        // or malformed entries are skipped.
        const auto cut = pair ? pair->find("}={") : std::string::npos;
        if (cut == std::string::npos) continue;
        CLSID left{}, right{};
        const std::u16string first = platform::utf8ToUtf16(pair->substr(0, cut + 1));
        const std::u16string second = platform::utf8ToUtf16(pair->substr(cut + 2));
        if (CLSIDFromString(first.c_str(), &left) == S_OK &&
            CLSIDFromString(second.c_str(), &right) == S_OK && right == internal)
            return left;
    }
    return std::nullopt;
}

LRESULT hostProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The host's own drop-down button class: it opens the menu it is given (nobody chooses here).
LRESULT dropDownProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Both messages end here with 0, so no menu opens and nothing waits for a choice.
    if (message == kFetchHostTextMessage) return 0;
    if (message == kOpenOptionsMenuMessage) return 0;
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Handles messages until three peeks in a row find the queue empty; each message found starts the
// count again, since handling it may have posted more. PeekMessageA does not wait, so work that
// posts its message later is not waited for.
void pumpUntilIdle() {
    MSG message{};
    for (int idle = 0; idle < 3;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            idle = 0;
        } else {
            ++idle;
        }
    }
}

// Sends what the pane would get from the control itself: id in the low word, notification code in
// the high word, control handle in lparam. SendMessageA returns only after the pane has handled
// it, so commands take effect in the order they are written.
void command(HWND pane, int id, WORD code = 0) {
    SendMessageA(pane, WM_COMMAND, MAKELONG(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(GetDlgItem(pane, id)));
}

// Types `text` into a control as a person would, character by character.
void type(HWND control, std::string_view text) {
    SetFocus(control);
    // One message goes out for each UTF-16 unit, so a character outside the basic plane arrives as
    // two.
    for (const char16_t c : platform::utf8ToUtf16(text)) SendMessageA(control, WM_CHAR, c, 0);
}

std::string headwordJson(const std::optional<EntryHeadword>& headword) {
    // A row without a headword still takes its place in the array, as null.
    if (!headword) return "null";
    return "{\"headword\":" + platform::jsonString(platform::utf16ToUtf8(headword->headword)) +
           ",\"homograph\":" + std::to_string(headword->homograph) + "}";
}

// Loads the tool, builds its pane in a hidden window, drives it with messages and reports what it
// shows. The order matters: registrar before module, window classes before the pane, book and
// look-up commands before Show, and reading only after the queue has run dry.
int run(const Options& options) {
    // A tool that cannot be made to run is a failure (1); 2 is for a command line it cannot use.
    if (CoInitialize(nullptr) < 0) return 1;
    // A tool folder that is not there is told as such, not as a map without entries.
    std::error_code ec;
    // Errors come back in ec instead of as an exception. A path that names a plain file sets no
    // error, hence the separate "not a folder" text.
    const auto folder = std::filesystem::status(options.tool, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "lexihost: the tool folder %s: %s\n", options.tool.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return 1;
    }
    const auto map = options.tool / "qyconf.ini";
    if (!std::filesystem::exists(map, ec)) {
        std::fprintf(stderr, "lexihost: the tool folder %s has no qyconf.ini\n",
                     options.tool.c_str());
        return 1;
    }
    // The registrar is published and the tool requested under the ids from the folder's map, not
    // under the built-in ones, so both must be known before the module is loaded.
    const auto toolId = externalId(map, DictionaryToolClassId);
    const auto registrarId = externalId(map, RegistrarClassId);
    if (!toolId || !registrarId) {
        std::fprintf(stderr, "lexihost: %s maps no tool or registrar\n", map.c_str());
        return 1;
    }
    lexihost::HostRegistrar registrar;
    DWORD cookie = 0;
    // Published before the module is loaded, so that it can be found as soon as the module looks
    // for it.
    CoRegisterClassObject(*registrarId, &registrar, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &cookie);
    auto module = platform::com::ModuleLibrary::load(options.tool / "lexitool.so");
    if (!module) {
        std::fprintf(stderr, "lexihost: %s\n", module.error().c_str());
        return 1;
    }
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    // The tool's own interface is requested straight from DllGetClassObject, with no class factory
    // in between. That is also why the returned pointer can be cast to qyTool.
    const auto get = reinterpret_cast<GetClassObject>((*module)->symbol("DllGetClassObject"));
    void* object = nullptr;
    if (get == nullptr || get(*toolId, IID_qyTool, &object) != S_OK) {
        std::fprintf(stderr, "lexihost: %s gives no dictionary tool\n",
                     (options.tool / "lexitool.so").c_str());
        return 1;
    }
    auto* tool = static_cast<qyTool*>(object);

    WNDCLASSA host_class{};
    host_class.lpfnWndProc = hostProcedure;
    host_class.lpszClassName = "LexiHostWindow";
    RegisterClassA(&host_class);
    // Registered before the tool builds its pane, because a window can only be created from a
    // class that already exists.
    WNDCLASSA button_class{};
    button_class.lpfnWndProc = dropDownProcedure;
    button_class.lpszClassName = kOptionsButtonClass;
    RegisterClassA(&button_class);
    // Made without WS_VISIBLE and not shown later, so the pane works in a window nobody sees.
    const HWND host = CreateWindowExA(0, "LexiHostWindow", "lexihost", WS_POPUP, 0, 0, 1000, 600,
                                      nullptr, nullptr, nullptr, nullptr);

    const std::uint16_t country = options.uk ? kCountryUK : kCountryUS;
    // For a search the site holds no text: GetText then refuses the fetch that Show sets off, and
    // the condition is typed into the pane afterwards.
    lexihost::HostSite site(options.search ? std::u16string() : platform::utf8ToUtf16(options.text),
                            country);
    std::uint32_t kind = 1;
    const qyToolVersion version{1, 10};
    std::int32_t sizes[8] = {};
    const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(host), 0};
    // The request mode travels in the last slot and counts only with the kCreateMode flag, which
    // is set when it is not 0: mode 3 gives {0, 0, 0, 0, 0, 3}.
    const std::uintptr_t modes[6] = {0, 0, 0, 0, 0, options.requestMode};
    // Create runs only when Init succeeded.
    if (tool->Init(&kind, &version, 1, &site) != kToolOk ||
        tool->Create(kCreateWindow | (options.requestMode != 0 ? kCreateMode : 0), window, nullptr,
                     modes, sizes) != kToolOk) {
        std::fprintf(stderr, "lexihost: the tool made no pane\n");
        tool->Release();
        return 1;
    }
    // Create has filled in sizes, which are used only where they exceed the minimum: 640 by 700
    // becomes 900 by 700.
    const RECT place{0, 0, std::max(sizes[0], 900), std::max(sizes[1], 500)};
    const std::uintptr_t placing[2] = {0, reinterpret_cast<std::uintptr_t>(&place)};
    // This second call to Create only places the pane; the rectangle's address goes in the second
    // slot of the window argument.
    tool->Create(kCreatePlace, placing, nullptr, nullptr, nullptr);
    // No call here returns the pane's handle, so it is taken as the host window's first child.
    const HWND pane = GetWindow(host, GW_CHILD);
    // Dialect and kind of look-up are set before Show, so that the text fetched then is looked up
    // in the right book and manner.
    command(pane, options.uk ? kCommandEnglishUK : kCommandEnglishUS);
    command(pane, options.incremental ? kCommandIncremental : kCommandAlphabetical);
    // Showing signs the pane in with the host, which then fetches the host's text.
    tool->Show();
    pumpUntilIdle();
    if (options.search) {
        // CB_SETCURSEL sends the parent no notification, so the pane learns of the new mode only
        // through the CBN_SELENDOK sent next.
        SendDlgItemMessageA(pane, kModeComboId, CB_SETCURSEL, 1, 0);
        command(pane, kModeComboId, CBN_SELENDOK);
        type(GetDlgItem(pane, kSearchInputId), options.text);
        SendMessageA(GetDlgItem(pane, kGoButtonId), BM_CLICK, 0, 0);
        pumpUntilIdle();
    }

    // Asked of the pane rather than taken from the options, so the JSON tells the mode the pane is
    // really in. The answer also decides which list is read; anything but 1 counts as look-up.
    const int mode = static_cast<int>(SendDlgItemMessageA(pane, kModeComboId, CB_GETCURSEL, 0, 0));
    int status = 0;
    // The pane's objects live in this process: read the list and the view as they are.
    auto* list = static_cast<CLXDIndex*>(
        CWnd::FromHandlePermanent(GetDlgItem(pane, mode == 1 ? kSearchListId : kLookupListId)));
    // FromHandlePermanent gives null for a window without an attached object, hence the null tests
    // below. The casts are unchecked and rely on the control ids belonging to these classes.
    auto* view = static_cast<CLXDIview*>(CWnd::FromHandlePermanent(GetDlgItem(pane, kViewId)));
    std::string json = "{\"mode\":" + std::string(mode == 1 ? "\"search\"" : "\"lookup\"");
    if (list != nullptr) {
        const std::int32_t selection = list->GetSelection();
        // Without a selection the headword is null and selectedRow keeps the negative number.
        json +=
            ",\"selected\":" + (selection >= 0 ? headwordJson(list->ItemText(selection)) : "null");
        json += ",\"selectedRow\":" + std::to_string(selection);
        json += ",\"count\":" + std::to_string(list->GetCount()) + ",\"rows\":[";
        // Rows are reported from the first one in view: with top 40 and 45 entries, rows 40 to 44;
        // with 100 entries, rows 40 to 49.
        const std::int32_t top = list->GetTop();
        for (std::int32_t row = top; row < list->GetCount() && row < top + kRowsReported; ++row) {
            if (row != top) json += ",";
            json += headwordJson(list->ItemText(row));
        }
        json += "]";
        // Only the search list is a CLXDSHIndex, so the cast depends on the mode; a look-up
        // reports message 0.
        const auto* search = mode == 1 ? static_cast<CLXDSHIndex*>(list) : nullptr;
        json += ",\"message\":" + std::to_string(search != nullptr ? search->MessageId() : 0);
    }
    json += ",\"span\":{\"start\":" + std::to_string(site.spanStart()) +
            ",\"length\":" + std::to_string(site.spanLength()) + "}";
    // A missing view, browser, document or body gives an empty "view" text instead of a failure.
    const auto* document =
        view != nullptr && view->Browser() != nullptr ? view->Browser()->document() : nullptr;
    const auto bodies = document != nullptr ? document->elementsByTagName("body")
                                            : std::vector<platform::html::Element>{};
    json += ",\"view\":" + platform::jsonString(bodies.empty() ? "" : bodies.front().innerText());
    json += "}";
    if (list != nullptr && list->BookStatus() != LXP_OK) {
        // An empty list from a book that cannot be used is no answer about the word.
        std::fprintf(stderr, "lexihost: the dictionary book cannot be opened (engine status %d)\n",
                     list->BookStatus());
        status = 1;
    } else {
        std::printf("%s\n", json.c_str());
    }
    // The JSON is already printed at this point, so a page that cannot be written changes only the
    // exit status and adds a line on stderr.
    if (status == 0 && options.html && view != nullptr) {
        const auto written = platform::writeOutputFile(*options.html, view->LastPage());
        if (!written) {
            std::fprintf(stderr, "lexihost: %s\n", written.error().c_str());
            status = 1;
        }
    }

    // The tool is ended and released first, while its parent window, the site and the registrar
    // still exist.
    tool->Terminate();
    tool->Release();
    DestroyWindow(host);
    CoRevokeClassObject(cookie);
    return status;
}

int host(int argc, char** argv) {
    const auto options = parse(argc, argv);
    // A command line that parse refuses ends here, before any tool is loaded.
    if (!options) return platform::usageError(kProgram, options.error());
    return platform::finishStandardOutput(kProgram.name, run(*options));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, host); }
