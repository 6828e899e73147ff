// uiscript [--script FILE|-] [--json] [--png FILE] [--printers FILE.json] [--registry FILE.reg]
//          DIALOG [ARGUMENT...]
//
// Opens one of the dialogs of its table modally, runs the script on it (one line whenever the
// dialog waits for input), and prints what the dialog last looked like: plainly, or as JSON with
// --json; --png writes its picture. --printers takes the printers from a printer file;
// --registry runs on a registry in memory holding only the file's keys. Exit status: 0 the script
// ran; 1 the dialog or a file cannot be opened; 2 the command line is wrong (an unknown dialog,
// or words the dialog does not take); 3 a script line is wrong or cannot be carried out (its
// number and the reason on standard error).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "dialogs.h"
#include "engine/module_state.h"
#include "platform/base/checked_io.h"
#include "platform/base/file_image.h"
#include "platform/base/text.h"
#include "platform/program/program.h"
#include "platform/registry/store_control.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"
#include "platform/window/message_box.h"
#include "regfile.h"
#include "runner.h"
#include "script.h"

namespace {

constexpr std::size_t kMaxScriptBytes = 16u << 20;

constexpr int kScriptFailed = 3;

// The usage and help, with the dialogs of the table.
const platform::ProgramText& program() {
    static const std::string help = [] {
        std::string text =
            "Opens one of the suite's dialogs headlessly, runs a script of a person's actions on\n"
            "it (one line whenever the dialog waits for input: click ID, type ID \"TEXT\", ok,\n"
            "cancel, ...) and prints what the dialog last looked like.\n"
            "\n"
            "  --script FILE|-     the script, from a file or the standard input (none: the\n"
            "                      dialog is cancelled at once)\n"
            "  --json              the dialog's caption, result, controls, pages and the\n"
            "                      questions it asked, as JSON\n"
            "  --png FILE          its last picture, as PNG\n"
            "  --printers FILE     the printers of a printer file instead of the system's\n"
            "  --registry FILE     a registry in memory holding only the keys of a regtool file\n"
            "\n"
            "Dialogs:";
        for (const auto& entry : uiscript::dialogs()) text += std::string(" ") + entry.name;
        return text +
               "\n\nExit status: 0 the script ran; 1 the dialog or a file cannot be opened;\n"
               "2 usage error (an unknown dialog, or words it does not take); 3 a script line is\n"
               "wrong or cannot be carried out (its number and the reason on standard error).\n";
    }();
    static const platform::ProgramText text{
        "uiscript",
        "uiscript [--script FILE|-] [--json] [--png FILE] [--printers FILE.json]\n"
        "         [--registry FILE.reg] DIALOG [ARGUMENT...]\n",
        help.c_str()};
    return text;
}

int usage(const std::string& why) { return platform::usageError(program(), why); }

// The whole stream; none past the size a script or fixture may have.
std::optional<std::string> readAll(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    std::string whole = text.str();
    if (whole.size() > kMaxScriptBytes) return std::nullopt;
    return whole;
}

// A regular file only: a FIFO would block and a device might never end.
std::optional<std::string> readFile(const std::string& name) {
    auto text = platform::readInputFile(name, kMaxScriptBytes);
    if (!text) {
        std::cerr << "uiscript: " << text.error() << '\n';
        return std::nullopt;
    }
    return std::move(*text);
}

// Says why when the script cannot be read.
std::optional<std::string> readScript(const std::string& name) {
    if (name != "-") return readFile(name);
    auto text = readAll(std::cin);
    if (!text) std::cerr << "uiscript: the script on standard input is too large\n";
    return text;
}

// The printers of a printer file instead of the system's.
bool usePrinters(const std::string& file) {
    if (!platform::ReadOnlyFile::open(file)) {
        std::cerr << "uiscript: " << platform::whyNotRegularFile(file) << '\n';
        return false;
    }
    ::setenv("FLARION_SPOOLER", "file", 1);
    ::setenv("FLARION_PRINTERS", file.c_str(), 1);
    return true;
}

// A registry in memory with the keys of a regtool file: the run neither sees nor changes the
// user's own. Says why when the file cannot be used.
bool useRegistry(const std::string& file) {
    const auto text = readFile(file);
    if (!text) return false;
    platform::registry::useMemoryStore();
    const auto done = regfile::importText(*text);
    if (!done) {
        std::cerr << "uiscript: " << file << ": " << done.error().message << '\n';
        return false;
    }
    return true;
}

std::string questionsJson(const platform::AutoAnswerPolicy& policy) {
    std::string out = "[";
    bool first = true;
    for (const auto& entry : policy.log()) {
        out += std::string(first ? "" : ", ") +
               "{\"caption\": " + platform::jsonString(entry.question.caption) +
               ", \"text\": " + platform::jsonString(entry.question.text) +
               ", \"answer\": " + std::to_string(entry.answer) + "}";
        first = false;
    }
    return out + "]";
}

std::string pagesJson(const std::vector<uiscript::PageInfo>& pages) {
    std::string out = "[";
    for (std::size_t i = 0; i < pages.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"index\": " + std::to_string(i) +
               ", \"caption\": " + platform::jsonString(pages[i].caption) +
               ", \"created\": " + (pages[i].created ? "true" : "false") +
               ", \"active\": " + (pages[i].active ? "true" : "false") + "}";
    return out + "]";
}

int run(int argc, char** argv) {
    std::optional<std::string> script_name;
    std::optional<std::string> png;
    std::optional<std::string> printers;
    std::optional<std::string> registry;
    bool json = false;
    std::string dialog_name;
    uiscript::DialogArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!dialog_name.empty())
            arguments.push_back(arg);
        else if (arg == "--script" && i + 1 < argc)
            script_name = argv[++i];
        else if (arg == "--png" && i + 1 < argc)
            png = argv[++i];
        else if (arg == "--printers" && i + 1 < argc)
            printers = argv[++i];
        else if (arg == "--registry" && i + 1 < argc)
            registry = argv[++i];
        else if (arg == "--json")
            json = true;
        else if (!arg.empty() && arg[0] != '-')
            dialog_name = arg;
        else
            return usage("unknown option, or one without its value: " + arg);
    }
    if (dialog_name.empty()) return usage("no dialog");
    // Each reader has said why it refused its file.
    if (printers && !usePrinters(*printers)) return 1;
    if (registry && !useRegistry(*registry)) return 1;

    std::string text;
    if (script_name) {
        auto read = readScript(*script_name);
        if (!read) return 1;
        text = std::move(*read);
    }
    uiscript::Parsed parsed = uiscript::parseScript(text);
    if (parsed.error) {
        std::cerr << "uiscript: line " << parsed.error->line << ": " << parsed.error->message
                  << '\n';
        return kScriptFailed;
    }

    InitCommonControlsEx(nullptr);
    // pressroom's code is linked in: its module is named as the server's file, whose language
    // bundle is "pressroomIntl".
    pressroom::resetPressRoomModuleForTests("pressroom.so");
    auto dialog = uiscript::openDialog(dialog_name, arguments);
    if (!dialog) {
        bool known = false;
        for (const auto& entry : uiscript::dialogs()) known = known || dialog_name == entry.name;
        return usage((known ? "wrong words for the dialog \"" : "no dialog \"") + dialog_name +
                     "\" (see uiscript --help)");
    }
    auto answers = std::make_shared<platform::AutoAnswerPolicy>();
    platform::setQuestionPolicy(answers);
    auto runner = std::make_shared<uiscript::ScriptRunner>(
        std::move(parsed.actions), answers,
        png ? std::optional<std::filesystem::path>(*png) : std::nullopt);

    // The dialog's window exists from its first message on; the runner watches it from its
    // first idle moment.
    struct Watch : platform::ui::ModalScript {
        std::shared_ptr<uiscript::ScriptRunner> inner;
        uiscript::Openable* opened;
        bool step(HWND modal) override {
            inner->watch(opened->watched(modal));
            return inner->step(modal);
        }
        void endedOpen(HWND modal) override { inner->endedOpen(modal); }
    };
    auto watch = std::make_shared<Watch>();
    watch->inner = runner;
    watch->opened = dialog.get();
    platform::ui::setThreadScript(watch);

    const INT_PTR result = dialog->run();
    const auto pages = dialog->pages();
    platform::ui::setThreadScript(nullptr);
    platform::setQuestionPolicy(nullptr);
    if (result == -1) {
        std::cerr << "uiscript: the dialog \"" << dialog_name << "\" cannot be opened\n";
        return 1;
    }
    if (runner->leftOpen())
        std::cerr << "uiscript: the script ended with \"" << runner->caption()
                  << "\" open; it was cancelled\n";
    if (png && !runner->pictureWritten()) {
        std::cerr << "uiscript: cannot write " << *png << '\n';
        return 1;
    }
    if (json) {
        std::cout << "{\n  \"dialog\": " << platform::jsonString(dialog_name)
                  << ",\n  \"caption\": " << platform::jsonString(runner->caption())
                  << ",\n  \"result\": " << result
                  << ",\n  \"left_open\": " << (runner->leftOpen() ? "true" : "false")
                  << ",\n  \"controls\": " << runner->controls()
                  << ",\n  \"pages\": " << pagesJson(pages)
                  << ",\n  \"questions\": " << questionsJson(*answers) << "\n}\n";
    } else {
        std::cout << runner->caption() << ": result " << result << '\n';
    }
    if (const auto& error = runner->error()) {
        std::cerr << "uiscript: line " << error->line << ": " << error->message << '\n';
        return kScriptFailed;
    }
    return 0;
}

// What the dialog did is the answer: one that does not reach the standard output is a failure.
int runDialog(int argc, char** argv) {
    return platform::finishStandardOutput("uiscript", run(argc, argv));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(program(), argc, argv, runDialog); }
