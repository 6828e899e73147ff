#pragma once
// HTTPS requests. The server's certificate chain and name are always checked: there is no switch
// to turn that off. Only https addresses are fetched; no redirect is followed and no cookie kept.
// A request runs on the calling thread; a caller that must give up early sets the abort flag from
// another thread, and the transfer ends at its next progress report.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/net/export.h"

namespace platform::net {

// Largest response body kept; a longer one fails the request.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

struct HttpRequest {
    std::string method = "POST";
    std::string url;                   // "https://host[:port]/path"
    std::vector<std::string> headers;  // "Name: value", each sent as given
    std::string body;
    std::string user_agent;
    // Basic credentials, sent only when the user name is not empty.
    std::string user_name;
    std::string password;
    // A CA bundle trusted in place of the system's (tests make their own CA).
    std::filesystem::path ca_file;
    // "address:port" every connection goes to whatever the address's host, while the certificate
    // is still checked against that host. Only loopback addresses (127.0.0.0/8) are accepted.
    std::string connect_to;
    DWORD timeout_ms = 20000;  // the whole transfer, connect included
    bool http_1_0 = false;
};

enum class HttpOutcome {
    Ok,            // a status line came back and the whole body was read
    NoConnection,  // the host was not found, refused the connection or could not be reached
    Failed,        // anything else: TLS or certificate errors, time-out, abort, a body too long
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::Failed;
    int32_t status = 0;  // the HTTP status, 0 when none was received
    std::string body;
    std::string error;  // why it failed, for logs; holds no credential
};

// Prepares the HTTP library for this process (once); false when it cannot be used. sendRequest
// does it itself; a module that must refuse to load without it asks first.
PLATFORM_NET_EXPORT bool startup();

// Sends `request` and waits for the answer. `abort`, when given, is polled during the transfer;
// setting it ends the request as Failed.
PLATFORM_NET_EXPORT HttpResponse sendRequest(const HttpRequest& request,
                                             const std::atomic<bool>* abort = nullptr);

// Whether the machine has a network connection other than loopback. Tests replace the answer;
// $FLARION_NETWORK_CONNECTED ("1" or "0") does for programs run by tests and demos.
PLATFORM_NET_EXPORT bool isNetworkConnected();
// nullopt: ask the system again.
PLATFORM_NET_EXPORT void setNetworkConnectedForTests(std::optional<bool> connected);

}  // namespace platform::net
