// msgctl: looks into the messaging library's files.
//
//   msgctl module FILE                       prints a product data module as JSON
//   msgctl module --write CONTENTS FILE          writes a product data module from a JSON CONTENTS
//   msgctl condition --manifest F --sysinfo F COND
//                                            prints true or false for a filter condition,
//                                            against the configured registry
//   msgctl fetch --product DIR --key KEY     one forced retrieval for the product in DIR (its
//                                            *.NLR module) with the registry key KEY; prints
//                                            {"result", "detail", "ids", "cache"}
//   msgctl qmxcmd URL                        reads a page command URL as the page object does;
//                                            prints {"id", "parameters", "query"}
//   msgctl push --product DIR --key KEY [--trigger N] [--kinds K] [--pages SCRIPT]
//                                            starts the product as a host does (Init,
//                                            CreateProduct, one retrieval, OnAppLaunch) and shows
//                                            the push messages of trigger N (default 0), the pages
//                                            played by SCRIPT; prints {"result", "selected",
//                                            "pages", "problems"}
//   msgctl check-updates --product DIR --key KEY
//                                            a check for updates; prints {"result", "offline",
//                                            "dialog_result"}
//   msgctl run-jobs --product DIR --key KEY --trigger N
//                                            starts the pending download jobs; prints {"result"}
//   msgctl wizard --product DIR --key KEY --script FILE
//                                            runs the wizard; FILE plays its pages, one event a
//                                            line: "click ID", "call METHOD [TEXT...]", "wait MS"
//                                            (time passes), and "complete", which waits for the
//                                            next page; prints {"page_result", "dialog_result",
//                                            "offline", "problems"}
//
// The product's folder is its language folder too: pages under QMXUI/, the user interface's
// texts and dialogs in the "QMXRes" language bundle.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "messaging/message_data.h"
#include "messaging/messaging_system.h"
#include "messaging/msg_filter.h"
#include "messaging/product_data_module.h"
#include "messaging/qmx_command.h"
#include "platform/base/data_folders.h"
#include "platform/base/text.h"
#include "platform/html/page_script.h"
#include "platform/window/message_box.h"

namespace {

int usage() {
    std::cerr << "usage: msgctl module FILE\n"
                 "       msgctl module --write CONTENTS FILE\n"
                 "       msgctl condition --manifest FILE --sysinfo FILE CONDITION\n"
                 "       msgctl fetch --product DIR --key KEY\n"
                 "       msgctl qmxcmd URL\n"
                 "       msgctl push --product DIR --key KEY [--trigger N] [--kinds K] "
                 "[--pages SCRIPT]\n"
                 "       msgctl check-updates --product DIR --key KEY\n"
                 "       msgctl run-jobs --product DIR --key KEY --trigger N\n"
                 "       msgctl wizard --product DIR --key KEY --script FILE\n";
    return 2;
}

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::string lowerFileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return name;
}

void appendLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendPadded(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
}

void appendRecord(std::vector<std::uint8_t>& block, std::uint16_t type,
                  const std::vector<std::uint8_t>& payload) {
    appendLittle(block, payload.size(), 4);
    appendLittle(block, type, 2);
    appendPadded(block, "", 12);
    block.insert(block.end(), payload.begin(), payload.end());
}

int writeModule(const std::string& contents_path, const std::string& file) {
    std::string text;
    if (!readText(contents_path, text)) {
        std::cerr << "msgctl: cannot read " << contents_path << "\n";
        return 1;
    }
    const auto contents = nlohmann::json::parse(text, nullptr, false);
    if (contents.is_discarded() || !contents.is_object()) {
        std::cerr << "msgctl: " << contents_path << " is not a JSON object\n";
        return 1;
    }
    std::vector<std::uint8_t> block;
    const std::string code = contents.value("product_code", "");
    if (code.size() > 9) {
        std::cerr << "msgctl: product_code has more than 9 characters\n";
        return 1;
    }
    appendPadded(block, code, kModuleHeaderSize);
    std::vector<std::uint8_t> values;
    const nlohmann::json value_list = contents.value("values", nlohmann::json::object());
    for (const auto& [name, value] : value_list.items()) {
        const std::string data = value.is_string() ? value.get<std::string>() : value.dump();
        if (name.size() > kModuleValueNameSize || data.size() >= 256) {
            std::cerr << "msgctl: value " << name << " is too long\n";
            return 1;
        }
        appendPadded(values, name, kModuleValueNameSize);
        appendPadded(values, data, kModuleValueEntrySize - kModuleValueNameSize);
    }
    if (!values.empty()) appendRecord(block, 4, values);
    std::vector<std::uint8_t> modes;
    const nlohmann::json mode_list = contents.value("app_modes", nlohmann::json::object());
    for (const auto& [index, value] : mode_list.items()) {
        if (!value.is_number_unsigned() || index.size() != 1 || index[0] < '0' || index[0] > '3') {
            std::cerr << "msgctl: application mode " << index << " is not a number\n";
            return 1;
        }
        appendLittle(modes, std::stoul(index), 2);
        appendLittle(modes, value.get<std::uint32_t>(), 4);
    }
    if (!modes.empty()) appendRecord(block, 2, modes);
    const auto bytes = platform::writeRawDataFile(
        {{kModuleResourceType, kModuleResourceId, CipherModuleBlock(block, lowerFileName(file))}});
    auto written = platform::writeFileReplacing(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) {
        std::cerr << "msgctl: " << written.error().message << "\n";
        return 1;
    }
    return 0;
}

int printModule(const std::string& file) {
    VTRQMX::CQMXNLRFileHandler handler;
    if (!handler.OpenEx(std::filesystem::absolute(file).c_str(), "")) {
        std::cerr << "msgctl: " << file << " is not a resource file\n";
        return 1;
    }
    const bool loaded = handler.Load();
    nlohmann::ordered_json out;
    out["module"] = handler.GetModuleName().c_str();
    out["loaded"] = loaded;
    out["product_code"] = handler.GetProductCode().c_str();
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const auto& [name, value] : handler.GetValues()) values[name] = value.c_str();
    out["values"] = values;
    nlohmann::ordered_json modes = nlohmann::ordered_json::object();
    for (int mode = 0; mode < kAppModeCount; ++mode) {
        modes[std::to_string(mode)] = handler.GetAppModeValue(mode);
    }
    out["app_modes"] = modes;
    std::cout << out.dump(2) << "\n";
    return loaded ? 0 : 1;
}

int condition(const std::vector<std::string>& args) {
    std::string manifest_file;
    std::string sysinfo_file;
    std::string text;
    bool have_condition = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--manifest" && i + 1 < args.size()) {
            manifest_file = args[++i];
        } else if (args[i] == "--sysinfo" && i + 1 < args.size()) {
            sysinfo_file = args[++i];
        } else if (!have_condition) {
            text = args[i];
            have_condition = true;
        } else {
            return usage();
        }
    }
    if (!have_condition) return usage();
    VTRQMX::CMsgFilter filter;
    std::string content;
    if (!manifest_file.empty() &&
        (!readText(manifest_file, content) || !filter.SetProductManifest(content.c_str()))) {
        std::cerr << "msgctl: " << manifest_file << " is not an XML document\n";
        return 1;
    }
    if (!sysinfo_file.empty() &&
        (!readText(sysinfo_file, content) || !filter.SetSystemInfo(content.c_str()))) {
        std::cerr << "msgctl: " << sysinfo_file << " is not an XML document\n";
        return 1;
    }
    std::cout << (filter.EvaluateCondition(text.c_str()) ? "true" : "false") << "\n";
    return 0;
}

// The product's data module: the one "*.NLR" file of its folder (any letter case).
std::string findModule(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (lowerFileName(entry.path().string()).ends_with(".nlr")) {
            return entry.path().filename().string();
        }
    }
    return std::string();
}

int fetch(const std::vector<std::string>& args) {
    if (args.size() != 4 || args[0] != "--product" || args[2] != "--key") return usage();
    const std::string folder = args[1];
    const std::string module = findModule(folder);
    if (module.empty()) {
        std::cerr << "msgctl: no product data module (*.NLR) in " << folder << "\n";
        return 1;
    }
    VTRQMX::CMessageData* data = VTRQMX::CMessageData::Create();
    if (data == nullptr) return 1;
    CoreStartValues values;
    values.product_folder = folder.c_str();
    values.data_module_file = module.c_str();
    values.base_key = args[3].c_str();
    nlohmann::json out;
    if (data->CreateCore(values) == nullptr) {
        data->Release();
        std::cerr << "msgctl: the product in " << folder << " cannot be started\n";
        return 1;
    }
    VTRQMX::ExchangeOptions options;
    const ExchangeResult result = VTRQMX::RunRetrieval(data->GetEngine(), options, {});
    out["result"] = result.GetCode();
    out["detail"] = result.GetText().c_str();
    XmlDocument document;
    out["ids"] = nlohmann::json::array();
    if (data->OpenStore(document)) {
        for (const auto& message : document.select("//messages/message")) {
            out["ids"].push_back(GetMessageId(message).c_str());
        }
    }
    WStringEx cache;
    data->GetMessagesFolder(cache, true);
    out["cache"] = cache.c_str();
    data->Release();
    std::cout << out.dump() << "\n";
    return result.Succeeded() ? 0 : 1;
}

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

bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options) {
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
            return false;
        }
    }
    return args.size() % 2 == 0 && !options.product.empty() && !options.key.empty();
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
        std::cerr << "msgctl: no product data module (*.NLR) in " << folder << "\n";
        return nullptr;
    }
    auto* system = static_cast<CMessagingSystem*>(CreateMessagingSystem());
    if (system == nullptr || !system->Init("msgctl") ||
        system->CreateProduct(folder.c_str(), module.c_str(), folder.c_str(), "QMXRes.dll",
                              options.key.c_str(), nullptr, nullptr) == nullptr) {
        std::cerr << "msgctl: the product in " << folder << " cannot be started\n";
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
    if (!parseHostOptions(args, options)) return usage();
    std::shared_ptr<platform::html::PageScript> script;
    if (!options.pages.empty()) {
        auto pages = platform::html::PageScript::load(options.pages);
        if (!pages) {
            std::cerr << "msgctl: " << options.pages << ": " << pages.error() << "\n";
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
    if (!parseHostOptions(args, options)) return usage();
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
    if (!parseHostOptions(args, options) || !options.has_trigger) return usage();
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
    if (!parseHostOptions(args, options) || options.script.empty()) return usage();
    std::string text;
    if (!readText(options.script, text)) {
        std::cerr << "msgctl: cannot read " << options.script << "\n";
        return 2;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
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

int qmxcmd(const std::string& url) {
    const VTRQMX::QMXCommand command = VTRQMX::BuildQMXCommand(url, "");
    nlohmann::json out;
    out["id"] = command.id;
    out["parameters"] = nlohmann::json::object();
    for (const auto& [name, value] : command.parameters) out["parameters"][name] = value;
    out["query"] = command.query;
    // Parameters are page input: bytes that are not UTF-8 are replaced rather than refused.
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "module") return printModule(args[1]);
    if (args.size() == 4 && args[0] == "module" && args[1] == "--write") {
        return writeModule(args[2], args[3]);
    }
    if (args.size() == 2 && args[0] == "qmxcmd") return qmxcmd(args[1]);
    if (!args.empty() && args[0] == "fetch") {
        return fetch(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    if (!args.empty() && args[0] == "push") return push(rest);
    if (!args.empty() && args[0] == "check-updates") return checkUpdates(rest);
    if (!args.empty() && args[0] == "run-jobs") return runJobs(rest);
    if (!args.empty() && args[0] == "wizard") return wizard(rest);
    if (!args.empty() && args[0] == "condition") {
        return condition(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return usage();
}
