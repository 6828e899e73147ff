// jobtool: stands in for the suite's applications towards the job server. It writes job files
// and submits commands through the shared submit area.
//
//   jobtool write FILE [--doc NAME] [--printer NAME] [--copies N]
//                 [--sample shapes|text|links|report] [--paper letter|a4]  (the report's paper)
//                 [--output ps|pdf] [--pdf TARGET]  (the output type; a PDF job's target path)
//   jobtool submit FILE [--doc NAME] [--copies N] [--lang LL] [--wait]
//   jobtool watch      (the server's status records as JSON lines until it goes)
//   jobtool quit
//   jobtool cancel ID [FILE]
//   jobtool pause|resume ID
//
// Exit status: 0 done (with --wait: the job finished; a cancel: the job does not print), 1 failed,
// cancelled, no such job or a cancel too late, 2 usage, time-out, or a job that may still print.
#include "jobtool.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "jobclient/job_queries.h"
#include "jobclient/submit_client.h"
#include "platform/program/program.h"
#include "printing/names.h"

namespace jobtool {
namespace {

constexpr platform::ProgramText kProgram{
    "jobtool",
    "jobtool write FILE [--doc NAME] [--printer NAME] [--copies N]\n"
    "                   [--sample shapes|text|links|report] [--paper letter|a4]\n"
    "                   [--output ps|pdf] [--pdf TARGET]\n"
    "jobtool submit FILE [--doc NAME] [--copies N] [--lang LL] [--wait]\n"
    "jobtool watch\n"
    "jobtool quit\n"
    "jobtool cancel ID [FILE]\n"
    "jobtool pause|resume ID\n",
    "Writes print job files and hands them to the job server (spoolhost), as the suite's\n"
    "applications do. The first command that needs a server starts one from this program's\n"
    "folder; its log is spoolhost.log in the runtime folder.\n"
    "\n"
    "  write FILE     a job file for the printer NAME (else the default printer): a document\n"
    "                 without a page, or one of the samples; --output ps|pdf makes PostScript\n"
    "                 or a PDF of its own (--pdf TARGET, an absolute path)\n"
    "  submit FILE    submits the job and prints its id; --wait follows it to its end (its\n"
    "                 pages on a terminal), then says where its document went or why it failed\n"
    "  watch          every status record of the server as one JSON line, its kind named,\n"
    "                 until the server goes\n"
    "  quit           asks the server to end once its queue is empty; when none runs, says\n"
    "                 so and starts none (status 0)\n"
    "  cancel ID [FILE], pause ID, resume ID\n"
    "                 a queued or running job of jobtool's; with FILE, only the job of that file;\n"
    "                 a cancel goes at once and answers once the job has ended (a queued job\n"
    "                 at once, however long the running job's page takes): 0 when it does not\n"
    "                 print, 1 when it had printed by then\n"
    "\n"
    "Exit status: 0 done (with --wait: the job printed); 1 failed, cancelled, no such job, or a\n"
    "cancel that came too late (the reason on standard error); 2 usage error, the server did\n"
    "not take the command or finish the job in time, or the job did not print but may still\n"
    "(the server's journal could not be written, so the next server prints it).\n"};

bool parse(int argc, char** argv, Arguments& out) {
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--wait") {
            out.options["wait"] = '1';
        } else if (word.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return false;
            out.options[word.substr(2)] = argv[++i];
        } else {
            out.positional.push_back(word);
        }
    }
    return true;
}

// Prints the server's records until it goes (or, with no server, at once with status 1).
int watchRecords() {
    StatusWatch watch(stdout, 0);
    if (StatusWatch::FindServerWindow() == nullptr || !watch.Connect(1)) {
        std::fputs("jobtool: no job server runs\n", stderr);
        return kFailed;
    }
    watch.SendControl(printing::kControlReport, 0);
    pumpUntil(0xFFFFFFFFu,
              [&] { return watch.serverLost() || StatusWatch::FindServerWindow() == nullptr; });
    watch.Disconnect();
    return kDone;
}

// Asks the server to end once its queue is empty. None to ask (no window, and no server holds
// the journal, not even one starting or stopped): nothing is started only to be stopped.
int quit(const Arguments& a) {
    if (!a.positional.empty()) return usage("quit takes no argument");
    if (StatusWatch::FindServerWindow() == nullptr && !journalServer()) {
        std::fputs("jobtool: no job server runs: there is none to quit\n", stderr);
        return kDone;
    }
    return send(jobclient::makeCommand("QUIT", printing::applicationCode("SR9")));
}

int run(int argc, char** argv) {
    if (argc < 2) return usage("no command");
    Arguments a;
    if (!parse(argc, argv, a)) return usage(std::string(argv[argc - 1]) + " needs a value");
    const std::string verb = argv[1];
    if (verb == "write") return writeJob(a);
    if (verb == "submit") return submitJob(a);
    if (verb == "quit") return quit(a);
    if (verb == "watch")
        return a.positional.empty() ? watchRecords() : usage("watch takes no argument");
    if (verb == "cancel") return control("CNCLJOB", a);
    if (verb == "pause") return control("PAUSEJOB", a);
    if (verb == "resume") return control("UNPASJOB", a);
    return usage("unknown command " + verb);
}

}  // namespace

int usage(const std::string& why) {
    platform::usageError(kProgram, why);
    return kUsage;
}

bool number(const std::string& text, DWORD& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string option(const Arguments& a, const char* name, const char* fallback) {
    const auto it = a.options.find(name);
    return it != a.options.end() ? it->second : fallback;
}

}  // namespace jobtool

int main(int argc, char** argv) {
    return platform::runProgram(jobtool::kProgram, argc, argv, jobtool::run);
}
