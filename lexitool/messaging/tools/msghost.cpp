// msghost: drives the messaging library as a host does, with its windows (headless). msgctl
// runs it for these commands.
//
//   msghost push --product DIR --key KEY [--trigger N] [--kinds K] [--pages SCRIPT]
//                                            starts the product as a host does (Init,
//                                            CreateProduct, one retrieval, OnAppLaunch) and shows
//                                            the push messages of trigger N (default 0), the pages
//                                            played by SCRIPT; prints {"result", "selected",
//                                            "pages", "problems"}
//   msghost check-updates --product DIR --key KEY
//                                            a check for updates; prints {"result", "offline",
//                                            "dialog_result"}
//   msghost run-jobs --product DIR --key KEY --trigger N
//                                            starts the pending download jobs; prints {"result"}
//   msghost wizard --product DIR --key KEY --script FILE
//                                            runs the wizard; FILE plays its pages, one event a
//                                            line: "click ID", "call METHOD [TEXT...]", "wait MS"
//                                            (time passes), and "complete", which waits for the
//                                            next page; prints {"page_result", "dialog_result",
//                                            "offline", "problems"}
//
// The product's folder is its language folder too: pages under QMXUI/, the user interface's
// texts and dialogs in the "QMXRes" language bundle.
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "message_data.h"
#include "messaging_system.h"
#include "platform/base/checked_io.h"
#include "platform/base/text.h"
#include "platform/html/page_script.h"
#include "platform/program/program.h"
#include "platform/window/message_box.h"
#include "product_folder.h"

namespace {

using msgtools::findModule;
using msgtools::readText;

constexpr platform::ProgramText kProgram{
    "msghost",
    "msghost push --product DIR --key KEY [--trigger N] [--kinds K] [--pages SCRIPT]\n"
    "msghost check-updates --product DIR --key KEY\n"
    "msghost run-jobs --product DIR --key KEY --trigger N\n"
    "msghost wizard --product DIR --key KEY --script FILE\n",
    "The messaging library's host commands, which msgctl runs through this program (it loads\n"
    "the windows and dialogs that msgctl leaves out). Each starts the product in DIR (its *.NLR\n"
    "module) under the registry key KEY, as a host application starts, and prints JSON.\n"
    "\n"
    "  push           the push messages for the trigger N and the kinds K, shown headlessly;\n"
    "                 --pages SCRIPT plays the pages' part\n"
    "  check-updates  the update check\n"
    "  run-jobs       the download jobs due at the trigger N\n"
    "  wizard         the wizard, driven by the events of the script FILE\n"
    "\n"
    "Exit status: 0 done; 1 the product cannot be started; 2 usage error or a script that\n"
    "cannot be read.\n"};

int usage(const std::string& why = "") { return platform::usageError(kProgram, why); }

// The host's side of a run: named options, the started system, and a sink that lets the library
// show what it selects while recording it.
struct HostOptions {
    std::string product;
    std::string key;
    std::string pages;
    std::string script;
    std::int32_t trigger = 0;
    std::int32_t kinds = 0;
    bool has_trigger = false;
};

// Empty when `args` are options the commands take, else what is wrong with them.
std::string parseHostOptions(const std::vector<std::string>& args, HostOptions& options) {
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        if (name == "--product") {
            options.product = value;
        } else if (name == "--key") {
            options.key = value;
        } else if (name == "--pages") {
            options.pages = value;
        } else if (name == "--script") {
            options.script = value;
        } else if (name == "--trigger") {
            options.trigger = std::atoi(value.c_str());
            options.has_trigger = true;
        } else if (name == "--kinds") {
            options.kinds = std::atoi(value.c_str());
        } else {
            return "unknown option " + name;
        }
    }
    if (args.size() % 2 != 0) return args.back() + " needs a value";
    if (options.product.empty()) return "no --product FOLDER";
    if (options.key.empty()) return "no --key KEY";
    return {};
}

class RecordingSink : public IMessagingSink {
public:
    std::int32_t OnPageCommand(const char*, const char*, const char*, HWND) override { return 0; }
    void OnMessageViewed(const XmlNode&) override {}
    void ShowMessageArchive() override { ++archives; }
    std::uint8_t HandleOptInOut() override { return 0; }
    std::uint8_t ShowPushMessage(const char* id, std::int32_t kind, std::int32_t width,
                                 std::int32_t height, std::uint8_t do_not_show) override {
        selected.push_back({{"id", id ? id : ""},
                            {"kind", kind},
                            {"width", width},
                            {"height", height},
                            {"do_not_show", do_not_show}});
        return 0;  // the library shows it
    }
    void Notify(const char*) override {}

    nlohmann::json selected = nlohmann::json::array();
    int archives = 0;
};

// Init, CreateProduct and one finished retrieval, as a host starts; null (with a message) when
// the product cannot be started.
CMessagingSystem* startHost(const HostOptions& options) {
    std::string folder = options.product;
    if (!folder.ends_with('/')) folder += '/';
    const std::string module = findModule(folder);
    if (module.empty()) {
        std::cerr << "msghost: no product data module (*.NLR) in " << folder << "\n";
        return nullptr;
    }
    auto* system = static_cast<CMessagingSystem*>(CreateMessagingSystem());
    if (system == nullptr || !system->Init("msgctl") ||
        system->CreateProduct(folder.c_str(), module.c_str(), folder.c_str(), "QMXRes.dll",
                              options.key.c_str(), nullptr, nullptr) == nullptr) {
        std::cerr << "msghost: the product in " << folder << " cannot be started\n";
        if (system != nullptr) system->Shutdown();
        return nullptr;
    }
    auto* data = static_cast<VTRQMX::CMessageData*>(system->GetMessageData());
    if (data->Retrieve(true, 0)) data->WaitForRetrieval(30000);
    system->OnAppLaunch(0, 0);
    data->WaitForRetrieval(30000);
    return system;
}

void printJson(const nlohmann::json& out) {
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

int push(const std::vector<std::string>& args) {
    HostOptions options;
    if (const std::string wrong = parseHostOptions(args, options); !wrong.empty())
        return usage(wrong);
    std::shared_ptr<platform::html::PageScript> script;
    if (!options.pages.empty()) {
        auto pages = platform::html::PageScript::load(options.pages);
        if (!pages) {
            std::cerr << "msghost: " << pages.error() << "\n";
            return 2;
        }
        script = std::make_shared<platform::html::PageScript>(std::move(*pages));
        platform::html::setThreadPageDriver(script);
    }
    CMessagingSystem* system = startHost(options);
    if (system == nullptr) return 1;
    RecordingSink sink;
    system->SetSink(&sink);
    nlohmann::json out;
    out["candidates"] = nlohmann::json::array();
    for (const XmlNode& message : system->GetPushMessages(kDisplayPopup, 1)) {
        out["candidates"].push_back(GetMessageId(message).c_str());
    }
    out["result"] = system->ShowPushMessages(options.trigger, options.kinds);
    out["selected"] = sink.selected;
    out["pages"] = nlohmann::json::array();
    out["problems"] = nlohmann::json::array();
    if (script) {
        for (const auto& page : script->pagesShown()) out["pages"].push_back(page);
        for (const auto& problem : script->problems()) out["problems"].push_back(problem);
        platform::html::setThreadPageDriver(nullptr);
    }
    system->Shutdown();
    printJson(out);
    return 0;
}

int checkUpdates(const std::vector<std::string>& args) {
    HostOptions options;
    if (const std::string wrong = parseHostOptions(args, options); !wrong.empty())
        return usage(wrong);
    auto answers = std::make_shared<platform::AutoAnswerPolicy>();
    const auto previous = platform::setQuestionPolicy(answers);
    CMessagingSystem* system = startHost(options);
    if (system == nullptr) return 1;
    RecordingSink sink;
    system->SetSink(&sink);
    nlohmann::json out;
    out["result"] = system->CheckForUpdates();
    out["offline"] = !answers->log().empty();
    out["archive_shown"] = sink.archives > 0;
    system->Shutdown();
    platform::setQuestionPolicy(previous);
    printJson(out);
    return 0;
}

int runJobs(const std::vector<std::string>& args) {
    HostOptions options;
    if (const std::string wrong = parseHostOptions(args, options); !wrong.empty())
        return usage(wrong);
    if (!options.has_trigger) return usage("no --trigger N");
    CMessagingSystem* system = startHost(options);
    if (system == nullptr) return 1;
    nlohmann::json out;
    out["result"] = system->RunPendingJobs(options.trigger);
    system->Shutdown();
    printJson(out);
    return 0;
}

// Plays the wizard's pages from a list of events; "complete" waits for the next page.
class EventScript : public platform::html::PageDriver {
public:
    explicit EventScript(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    void documentComplete(platform::html::HtmlBrowser& browser) override {
        while (m_next < m_lines.size()) {
            std::istringstream line(m_lines[m_next++]);
            std::string verb;
            line >> verb;
            if (verb.empty() || verb[0] == '#') continue;
            if (verb == "complete") return;
            std::string argument;
            line >> argument;
            if (verb == "click") {
                if (!platform::html::click(browser, argument)) problems.push_back("no " + argument);
            } else if (verb == "call") {
                std::vector<platform::html::ScriptValue> values;
                for (std::string word; line >> word;)
                    values.emplace_back(platform::utf8ToUtf16(word));
                if (FAILED(platform::html::callExternal(browser, argument, values))) {
                    problems.push_back("call " + argument + " refused");
                }
            } else if (verb == "wait") {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argument.c_str())));
            } else {
                problems.push_back("unknown event " + verb);
            }
        }
    }
    std::vector<std::string> problems;

private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

int wizard(const std::vector<std::string>& args) {
    HostOptions options;
    if (const std::string wrong = parseHostOptions(args, options); !wrong.empty())
        return usage(wrong);
    if (options.script.empty()) return usage("no --script FILE");
    const auto text = readText(options.script);
    if (!text) {
        std::cerr << "msghost: " << text.error() << "\n";
        return 2;
    }
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto script = std::make_shared<EventScript>(std::move(lines));
    platform::html::setThreadPageDriver(script);
    CMessagingSystem* system = startHost(options);
    if (system == nullptr) return 1;
    std::int32_t dialog_result = 0;
    nlohmann::json out;
    IQMX_UIBase* ui = system->GetUI();
    out["page_result"] =
        ui != nullptr ? ui->RunWizard(1, &dialog_result, system->GetProductCore()) : -1;
    out["dialog_result"] = dialog_result;
    out["offline"] = !system->GetMessageData()->IsOnline();
    out["problems"] = script->problems;
    platform::html::setThreadPageDriver(nullptr);
    system->Shutdown();
    printJson(out);
    return 0;
}

int run(const std::vector<std::string>& args) {
    const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    if (!args.empty() && args[0] == "push") return push(rest);
    if (!args.empty() && args[0] == "check-updates") return checkUpdates(rest);
    if (!args.empty() && args[0] == "run-jobs") return runJobs(rest);
    if (!args.empty() && args[0] == "wizard") return wizard(rest);
    return usage(args.empty() ? "no command" : "unknown command " + args[0]);
}

}  // namespace

int main(int argc, char** argv) {
    return platform::runProgram(kProgram, argc, argv, [](int count, char** words) {
        return platform::finishStandardOutput("msghost", run({words + 1, words + count}));
    });
}
