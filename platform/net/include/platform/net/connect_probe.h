#pragma once
// Whether a plain TCP connection to a server can be opened, for callers that tell "no network"
// from "the server does not answer HTTP" after a request failed.
#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "platform/net/export.h"

namespace platform::net {

struct ConnectProbe {
    int error = 0;             // 0 when the connection opened, else the system error number
    bool socket_made = false;  // the host's name was found and a socket made for it
};

// Opens a TCP connection to host:port within `timeout_ms` and closes it at once. A host name that
// cannot be found answers EHOSTUNREACH with no socket made.
PLATFORM_NET_EXPORT ConnectProbe probeConnection(const std::string& host, std::uint16_t port,
                                                 DWORD timeout_ms);

}  // namespace platform::net
