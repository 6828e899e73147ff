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
//   msgctl push | check-updates | run-jobs | wizard ...
//                                            the host's commands: msghost, from this program's
//                                            folder, runs them in place of this program
//
// The host's commands live in a program of their own so that this one, which reads files and runs
// the exchange, does not load the windows and the dialog and drawing libraries behind them.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "message_data.h"
#include "msg_filter.h"
#include "platform/base/checked_io.h"
#include "platform/base/file_image.h"
#include "platform/base/global_memory.h"
#include "platform/base/library.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/process.h"
#include "platform/program/program.h"
#include "platform/protect/protect.h"
#include "product_data_module.h"
#include "product_folder.h"
#include "qmx_command.h"

namespace {

using msgtools::findModule;
using msgtools::lowerFileName;
using msgtools::readText;

constexpr platform::ProgramText kProgram{
    "msgctl",
    "msgctl module FILE\n"
    "msgctl module --write CONTENTS FILE\n"
    "msgctl condition [--manifest FILE] [--sysinfo FILE] CONDITION\n"
    "msgctl fetch --product DIR --key KEY\n"
    "msgctl qmxcmd URL\n"
    "msgctl push --product DIR --key KEY [--trigger N] [--kinds K] [--pages SCRIPT]\n"
    "msgctl check-updates --product DIR --key KEY\n"
    "msgctl run-jobs --product DIR --key KEY --trigger N\n"
    "msgctl wizard --product DIR --key KEY --script FILE\n",
    "Looks into the product messaging library's files and runs its exchanges.\n"
    "\n"
    "  module FILE             a product data module (*.NLR) as JSON\n"
    "  module --write C FILE   writes a product data module from the JSON contents C\n"
    "  condition ... COND      true or false for a message filter condition, against the\n"
    "                          product manifest, the system information and the registry\n"
    "  fetch                   one retrieval from the message server for the product in DIR\n"
    "                          (its *.NLR module) under the registry key KEY\n"
    "  qmxcmd URL              a page command URL as the page object reads it\n"
    "  push, check-updates, run-jobs, wizard\n"
    "                          the host's commands, run by msghost from this program's folder\n"
    "\n"
    "Exit status: 0 done; 1 a file, the product or the exchange failed (the reason on\n"
    "standard error); 2 usage error.\n"};

int usage(const std::string& why = "") { return platform::usageError(kProgram, why); }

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
    const auto text = readText(contents_path);
    if (!text) {
        std::cerr << "msgctl: " << text.error() << "\n";
        return 1;
    }
    const auto contents = nlohmann::json::parse(*text, nullptr, false);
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
    if (bytes.empty()) {
        std::cerr << "msgctl: the module is too large\n";
        return 1;
    }
    const auto written = platform::writeOutputFile(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) {
        std::cerr << "msgctl: " << written.error() << "\n";
        return 1;
    }
    return 0;
}

int printModule(const std::string& file) {
    // A file that does not open is not judged as a resource file: the system says why.
    if (!platform::ReadOnlyFile::open(file)) {
        std::cerr << "msgctl: " << platform::whyNotRegularFile(file) << "\n";
        return 1;
    }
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
    for (const auto& [file, set] :
         {std::pair{&manifest_file, &VTRQMX::CMsgFilter::SetProductManifest},
          std::pair{&sysinfo_file, &VTRQMX::CMsgFilter::SetSystemInfo}}) {
        if (file->empty()) continue;
        const auto content = readText(*file);
        if (!content) {
            std::cerr << "msgctl: " << content.error() << "\n";
            return 1;
        }
        if (!(filter.*set)(content->c_str())) {
            std::cerr << "msgctl: " << *file << " is not an XML document\n";
            return 1;
        }
    }
    std::cout << (filter.EvaluateCondition(text.c_str()) ? "true" : "false") << "\n";
    return 0;
}

int fetch(const std::vector<std::string>& args) {
    if (args.size() != 4 || args[0] != "--product" || args[2] != "--key") return usage();
    const std::string folder = args[1];
    const std::string module = findModule(folder);
    if (module.empty()) {
        std::cerr << "msgctl: no product data module (*.NLR) in " << folder << "\n";
        return 1;
    }
    const auto data =
        platform::com::ComPtr<VTRQMX::CMessageData>::adopt(VTRQMX::CMessageData::Create());
    if (!data) return 1;
    CoreStartValues values;
    values.product_folder = folder.c_str();
    values.data_module_file = module.c_str();
    values.base_key = args[3].c_str();
    nlohmann::json out;
    if (data->CreateCore(values) == nullptr) {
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
        for (const auto& message : document.elements({"message"}, {{"messages"}})) {
            out["ids"].push_back(GetMessageId(message).c_str());
        }
    }
    WStringEx cache;
    data->GetMessagesFolder(cache, true);
    out["cache"] = cache.c_str();
    std::cout << out.dump() << "\n";
    return result.Succeeded() ? 0 : 1;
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

int run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "module") return printModule(args[1]);
    if (args.size() == 4 && args[0] == "module" && args[1] == "--write") {
        return writeModule(args[2], args[3]);
    }
    if (args.size() == 2 && args[0] == "qmxcmd") return qmxcmd(args[1]);
    if (!args.empty() && args[0] == "fetch") {
        return fetch(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (!args.empty() && (args[0] == "push" || args[0] == "check-updates" ||
                          args[0] == "run-jobs" || args[0] == "wizard")) {
        const DWORD error =
            platform::replaceProgram(platform::executablePath().parent_path() / "msghost", args);
        std::cerr << "msgctl: msghost cannot be run (error " << error << ")\n";
        return 1;
    }
    if (!args.empty() && args[0] == "condition") {
        return condition(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return usage(args.empty() ? "no command" : "unknown command or arguments: " + args[0]);
}

}  // namespace

int main(int argc, char** argv) {
    // The process ends right after its work, and the exit hands every page back: OpenSSL's own
    // clean-up at exit would only free them one by one first, and could pull its state from
    // under a probe thread still running (which is left to its time-outs).
    platform::protect::leaveCryptoStateToExit();
    // A fetch parses and writes documents of some hundred kilobytes several times over in a
    // process that lives a fraction of a second: the allocator keeps such blocks for reuse
    // rather than handing them back to the system and faulting fresh pages in for the next one.
    platform::keepFreedBlocksForReuse(32 * 1024 * 1024, 64 * 1024 * 1024);
    return platform::runProgram(kProgram, argc, argv, [](int count, char** words) {
        return platform::finishStandardOutput(kProgram.name, run({words + 1, words + count}));
    });
}
