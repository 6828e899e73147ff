#pragma once
// Page commands that need no window: opening an address in the user's browser (FullBrowse) and
// starting the download program with the parameters held in the issuing page's file (JOV).
#include <string>
#include <string_view>

#include "messaging/core.h"
#include "page_trust.h"
#include "qmx_command.h"

namespace VTRQMX {

// An address for the log: without its query and fragment (a query may carry cookies).
std::string UrlForLog(std::string_view url);

// The tokens of "url" expanded (1024-byte buffer), then the address handed to the user's browser:
// http and https only, started as one argument, never through a shell. True when it was started.
bool RunFullBrowse(const QMXCommand& command, IQMX_UIService* service);

// The issuing document's file (the source address, else the page's own) must lie beneath the
// language or cache folders; its "<jov_params".."</jov_params>" section goes to LaunchJOVEXE.
// True when the download program was asked to start.
bool ProcessJOVCommand(const QMXCommand& command, std::string_view page_url,
                       const CPageTrust& trust, IQMX_UIService* service);

}  // namespace VTRQMX
