#pragma once
// The boundary between platform_net and its transfer module, the only part that uses libcurl. The
// module is loaded with the first request, so a program that links platform_net but never makes a
// request does not load libcurl and the TLS, protocol and name libraries behind it.
#include "platform/net/http.h"

namespace platform::net {

// The module's file, in the folder of platform_net's own library.
inline constexpr const char* kTransferModuleFile = "libflarion_net_transfer.so";

// Polled during a transfer; true ends it as Failed.
struct StopCheck {
    bool (*stopped)(const void* context);
    const void* context;
};

// The module's entry points, exported under these names. Startup prepares libcurl once for the
// process; a transfer fills `response`.
inline constexpr const char* kStartupSymbol = "flarionNetStartup";
inline constexpr const char* kTransferSymbol = "flarionNetTransfer";
using StartupFunction = bool();
using TransferFunction = void(const HttpRequest& request, StopCheck stop, HttpResponse& response);

}  // namespace platform::net
