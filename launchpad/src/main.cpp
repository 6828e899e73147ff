// launchpad: the edition's launch pad panel.
//
//   launchpad [--pages SCRIPT]
//
// Pages are headless: the panel's start page is parsed, not drawn. With --pages, SCRIPT plays the
// start page's part (platform/html/page_script.h), as the page's own script would.
#include <cstdio>
#include <string>

#include "app.h"
#include "platform/base/library.h"
#include "platform/html/page_script.h"
#include "platform/program/program.h"

namespace {

constexpr platform::ProgramText kProgram{
    "launchpad", "launchpad [--pages SCRIPT]\n",
    "Shows the edition's launch pad panel: its start page (Languages/EN/LaunchPadContent beside\n"
    "the program), whose buttons start the navigator program (FlarionNavigator.EXE in the same\n"
    "folder) with document and note commands. Pages are parsed, not drawn: nothing shows on a\n"
    "screen, and the panel closes when nothing is left to do.\n"
    "\n"
    "  --pages SCRIPT  plays the start page's part, as its own script would: calls of\n"
    "                  window.external, clicks and keys\n"
    "\n"
    "Exit status: 0 the panel ran (and the script's calls were all made); 1 a call of the script\n"
    "did not go as written (each said on standard error); 2 usage error, or a script that cannot\n"
    "be read.\n"};

// The script is loaded before any app exists, so one that can't be read returns 2 without a panel
// ever starting.
int runPanel(int argc, char** argv) {
    std::shared_ptr<platform::html::PageScript> pages;
    if (argc == 3 && std::string(argv[1]) == "--pages") {
        auto script = platform::html::PageScript::load(argv[2]);
        if (!script) {
            std::fprintf(stderr, "launchpad: %s\n", script.error().c_str());
            return 2;
        }
        // The pointer is shared with the thread's driver slot, so the problems can still be read
        // here after the slot is cleared.
        pages = std::make_shared<platform::html::PageScript>(std::move(*script));
        // The driver has to be in place before InitInstance runs, because the dialog opens its
        // start page in there.
        platform::html::setThreadPageDriver(pages);
    } else if (argc != 1) {
        // Both "--pages" alone (argc 2) and "--pages a b" (argc 4) end here with the message about
        // the missing script.
        return platform::usageError(kProgram, std::string(argv[1]) == "--pages"
                                                  ? "--pages needs a script"
                                                  : "unknown argument " + std::string(argv[1]));
    }
    const auto program = platform::executablePath();
    {
        // The inner scope destroys the app before the driver is cleared below. InitInstance's
        // result is dropped, so it has no effect on the exit status.
        launchpad::CLaunchPadApp app(program.parent_path());
        (void)app.InitInstance(program);
    }
    platform::html::setThreadPageDriver(nullptr);
    if (pages) {
        for (const auto& problem : pages->problems()) {
            std::fprintf(stderr, "launchpad: %s\n", problem.c_str());
        }
        // A run without a script skips this branch and returns 0.
        return pages->problems().empty() ? 0 : 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, runPanel); }
