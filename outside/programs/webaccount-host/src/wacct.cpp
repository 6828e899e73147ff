// wacct: a host program of the web account library for demos and manual checks. It loads the
// library by its absolute path, calls one operation and prints the outcome as one JSON object.
//
//   wacct create COMPANY SUBDOMAIN USER FIRST LAST EMAIL   (password on stdin)
//   wacct key SUBDOMAIN USER                               (password on stdin)
//   wacct userinfo SUBDOMAIN USER                          (password on stdin)
//   wacct reset SUBDOMAIN USER EMAIL
//   wacct update SUBDOMAIN USER                            (old, then new password on stdin)
//   wacct language SUBDOMAIN USER LANGUAGE                 (password on stdin)
//   wacct setting get|delete NAME | wacct setting set NAME (value on stdin)
//   wacct signin|manage [--pages SCRIPT]
//
// With --pages, SCRIPT plays the pages' part (platform/html/page_script.h: one block of page
// calls and clicks per page expected); the JSON then lists the pages shown and any mismatch.
// Passwords are read from standard input, one a line, so that they never show in a process list.
// Nothing secret is printed except what an operation returns (a sign-in's password is not).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/base/text.h"
#include "platform/com/module_library.h"
#include "platform/html/page_script.h"
#include "platform/program/program.h"
#include "platform/registry/registry.h"
#include "webaccount/unicode_string_ptr.h"
#include "webaccount/web_account.h"

namespace {

std::u16string wide(const std::string& text) { return platform::utf8ToUtf16(text); }
std::string narrow(const std::u16string& text) { return platform::utf16ToUtf8(text); }

std::u16string readLine() {
    std::string line;
    std::getline(std::cin, line);
    return wide(line);
}

constexpr platform::ProgramText kProgram{
    "wacct",
    "wacct create COMPANY SUBDOMAIN USER FIRST LAST EMAIL\n"
    "wacct key|userinfo SUBDOMAIN USER\n"
    "wacct reset SUBDOMAIN USER EMAIL\n"
    "wacct update SUBDOMAIN USER\n"
    "wacct language SUBDOMAIN USER LANGUAGE\n"
    "wacct setting get|delete NAME\n"
    "wacct setting set NAME\n"
    "wacct signin|manage [--pages SCRIPT]\n",
    "Calls one operation of the web account library as its host program does and prints the\n"
    "outcome as one JSON object: command, result (0 for success), the service's status and\n"
    "error bits, and what the operation returns.\n"
    "\n"
    "Passwords are read from standard input, one a line (update: the old, then the new one),\n"
    "never from the command line; setting set reads the value the same way. The service's\n"
    "hosts and credentials are settings of the deployment (HKEY_LOCAL_MACHINE of the\n"
    "registry). signin and manage show the library's pages headlessly; --pages SCRIPT plays\n"
    "their part, and the JSON then lists the pages shown and any mismatch.\n"
    "\n"
    "Exit status: 0 the operation succeeded; 1 it failed (its result in the JSON and on\n"
    "standard error); 2 usage error, or a script that cannot be read.\n"};

int usage(const std::string& why) { return platform::usageError(kProgram, why); }

// Whether the deployment names the account service: without a host and the service's user
// name the library has nowhere to send a call.
bool serviceIsSetUp(bool creation) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, webaccount::kConfigurationKey, 0, KEY_READ, &opened) !=
        ERROR_SUCCESS)
        return false;
    const auto has = [opened](const char* name) {
        DWORD type = 0, size = 0;
        return RegQueryValueExA(opened, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
               type == REG_SZ && size > 1;
    };
    const bool set_up =
        has(creation ? "AccountCreationHost" : "AccountHostSuffix") && has("ServiceUserName");
    RegCloseKey(opened);
    return set_up;
}

// Why an operation failed, in words, from its result and the service's HTTP status.
std::string whyFailed(const std::string& command, int32_t result, int32_t status) {
    if (command == "setting")
        return "no such setting, or it was sealed for another user or another data folder";
    if (result == webaccount::kResultNoConnection)
        return "no connection to the account service could be made";
    if (result == webaccount::kResultRejected)
        return status == 401 ? "the service refused the user name or password"
                             : "the service refused some of the fields (see errorBits)";
    if (command == "signin" || command == "manage") return "the pages ended without success";
    if (status != 0) return "the service answered with HTTP status " + std::to_string(status);
    if (!serviceIsSetUp(command == "create"))
        return std::string("no account service is set up: HKEY_LOCAL_MACHINE\\") +
               webaccount::kConfigurationKey + " names no " +
               (command == "create" ? "AccountCreationHost" : "AccountHostSuffix") +
               " or ServiceUserName";
    return "the call was not sent: a subdomain or value the service cannot take, or no answer "
           "from the service";
}

int run(int argc, char** argv) {
    if (argc < 2) return usage("no command");
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto library = platform::com::ModuleLibrary::load(WEBACCOUNT_LIBRARY);
    if (!library) {
        std::fprintf(stderr, "wacct: %s\n", library.error().c_str());
        return 1;
    }
    // The library stays loaded until the process ends, as in a host's session: unloaded at the
    // end (even by a static owner's destructor), the libraries it brought in would take with
    // them the only references to their start-up allocations, which the leak checker then
    // reports. So it is never closed.
    static platform::com::ModuleLibrary* const kept = library->release();
    using Create = IWebAccount* (*)();
    const auto create = reinterpret_cast<Create>(kept->symbol("CreateWebAccount"));
    IWebAccount* account = create ? create() : nullptr;
    if (!account) {
        std::fprintf(stderr, "wacct: no web account object\n");
        return 1;
    }

    const std::string& command = args[0];
    // The page script, for the commands that show pages.
    std::shared_ptr<platform::html::PageScript> pages;
    std::size_t plain_count = args.size();
    if ((command == "signin" || command == "manage") && args.size() == 3 && args[1] == "--pages") {
        auto script = platform::html::PageScript::load(args[2]);
        if (!script) {
            std::fprintf(stderr, "wacct: %s\n", script.error().c_str());
            account->DestroyServices();
            return 2;
        }
        pages = std::make_shared<platform::html::PageScript>(std::move(*script));
        platform::html::setThreadPageDriver(pages);
        plain_count = 1;
    }
    const auto arg = [&args](std::size_t i) { return i < args.size() ? wide(args[i]) : u""; };
    int32_t result = E_FAIL;
    int32_t status = 0;
    int32_t bits = 0;
    std::u16string text;
    webaccount::UnicodeStringPtr out(&text);
    std::string extra;
    if (command == "create" && args.size() == 7) {
        const auto password = readLine();
        result =
            account->CreateAccount(arg(1).c_str(), arg(2).c_str(), arg(3).c_str(), password.c_str(),
                                   arg(4).c_str(), arg(5).c_str(), arg(6).c_str(), &status, &bits);
    } else if ((command == "key" || command == "userinfo") && args.size() == 3) {
        const auto password = readLine();
        result = command == "key" ? account->GetAuthKey(arg(1).c_str(), arg(2).c_str(),
                                                        password.c_str(), &status, &out)
                                  : account->GetUserInfo(arg(1).c_str(), arg(2).c_str(),
                                                         password.c_str(), &status, &out);
        extra = ",\"" + std::string(command == "key" ? "key" : "xml") +
                "\":" + platform::jsonString(narrow(text));
    } else if (command == "reset" && args.size() == 4) {
        result = account->ResetPassword(arg(1).c_str(), arg(2).c_str(), arg(3).c_str(), &status);
    } else if (command == "update" && args.size() == 3) {
        const auto old_password = readLine();
        const auto new_password = readLine();
        result = account->UpdatePassword(arg(1).c_str(), arg(2).c_str(), old_password.c_str(),
                                         new_password.c_str(), &status, &bits);
    } else if (command == "language" && args.size() == 4) {
        const auto password = readLine();
        result = account->SetServerLanguage(arg(1).c_str(), arg(2).c_str(), password.c_str(),
                                            arg(3).c_str(), &status, &bits);
    } else if (command == "setting" && args.size() == 3 &&
               (args[1] == "get" || args[1] == "delete")) {
        if (args[1] == "delete") {
            result = account->DeleteProtectedSetting(arg(2).c_str());
        } else {
            std::vector<char16_t> buffer(4096, 0);
            result = account->GetProtectedSetting(arg(2).c_str(), buffer.data(),
                                                  static_cast<uint32_t>(buffer.size() * 2));
            if (result == 0) extra = ",\"value\":" + platform::jsonString(narrow(buffer.data()));
        }
    } else if (command == "setting" && args.size() == 3 && args[1] == "set") {
        const auto value = readLine();
        result = account->SetProtectedSetting(arg(2).c_str(), value.c_str());
    } else if (command == "signin" && plain_count == 1) {
        std::u16string subdomain, user, password, key;
        webaccount::UnicodeStringPtr s(&subdomain), u(&user), p(&password), k(&key);
        result = account->SignIn(&s, &u, &p, &k, nullptr);
        extra = ",\"subdomain\":" + platform::jsonString(narrow(subdomain)) +
                ",\"username\":" + platform::jsonString(narrow(user)) +
                ",\"key\":" + platform::jsonString(narrow(key));
    } else if (command == "manage" && plain_count == 1) {
        result = account->ManageAccount(nullptr);
    } else {
        account->DestroyServices();
        return usage("unknown command, or not its arguments: " + command);
    }
    if (pages) {
        platform::html::setThreadPageDriver(nullptr);
        const auto list = [](const std::vector<std::string>& items) {
            std::string json = "[";
            for (const auto& item : items) {
                if (json.size() > 1) json += ',';
                json += platform::jsonString(item);
            }
            return json + "]";
        };
        extra +=
            ",\"pages\":" + list(pages->pagesShown()) + ",\"problems\":" + list(pages->problems());
    }
    std::printf("{\"command\":%s,\"result\":%d,\"status\":%d,\"errorBits\":%d%s}\n",
                platform::jsonString(command).c_str(), result, status, bits, extra.c_str());
    account->DestroyServices();
    if (result != 0)
        std::fprintf(stderr, "wacct: %s failed: %s (result 0x%08X, service status %d)\n",
                     command.c_str(), whyFailed(command, result, status).c_str(),
                     static_cast<unsigned>(result), status);
    return result == 0 ? 0 : 1;
}

// The JSON object is the answer: one that does not reach the standard output is a failure.
int callAccount(int argc, char** argv) {
    return platform::finishStandardOutput(kProgram.name, run(argc, argv));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, callAccount); }
