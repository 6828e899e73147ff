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

int main(int argc, char** argv) {
    std::shared_ptr<platform::html::PageScript> pages;
    if (argc == 3 && std::string(argv[1]) == "--pages") {
        auto script = platform::html::PageScript::load(argv[2]);
        if (!script) {
            std::fprintf(stderr, "launchpad: %s\n", script.error().c_str());
            return 2;
        }
        pages = std::make_shared<platform::html::PageScript>(std::move(*script));
        platform::html::setThreadPageDriver(pages);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: launchpad [--pages SCRIPT]\n");
        return 2;
    }
    const auto program = platform::executablePath();
    {
        launchpad::CLaunchPadApp app(program.parent_path());
        (void)app.InitInstance(program);
    }
    platform::html::setThreadPageDriver(nullptr);
    if (pages) {
        for (const auto& problem : pages->problems()) {
            std::fprintf(stderr, "launchpad: %s\n", problem.c_str());
        }
        return pages->problems().empty() ? 0 : 1;
    }
    return 0;
}
