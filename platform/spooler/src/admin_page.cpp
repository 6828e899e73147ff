// The printing system's page of its printers, for a person to open.
#include <cups/cups.h>

#include <string>

#include "backend.h"
#include "platform/spooler/spooler.h"

namespace platform::spooler {

std::string printerAdminPage() {
    const auto backend = currentBackend();
    if (!backend || std::string(backend->name()) != "cups") return {};
    // A local socket path means the scheduler of this machine.
    const char* server = cupsServer();
    std::string host = server && server[0] != '/' ? server : "localhost";
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(ippPort()) + "/printers/";
}

}  // namespace platform::spooler
