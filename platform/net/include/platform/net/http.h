#pragma once
// HTTP and HTTPS requests. The server's certificate chain and name are always checked: there is
// no switch to turn that off. By default only https addresses are fetched, no redirect is followed
// and no cookie kept; a request may allow http and a few redirects, but a redirect never leaves
// https. Certificates are checked against the system's store, plus the CA of the PEM file named by
// $FLARION_EXTRA_CA_FILE when that is set (tests and demos run their own CA). Proxies come from
// the environment. A request runs on the calling thread; a caller that must give up early sets the
// abort flag or requests a stop from another thread, and the transfer ends at its next progress
// report. The requests of a process share TLS sessions and keep their connections open, so a
// request to a server already spoken to, with the same certificate settings, goes over the same
// connection.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/net/export.h"

namespace platform::net {

// Largest response body kept by default; a longer one fails the request.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Largest body a request may allow itself (downloads of message content and update files).
inline constexpr std::size_t kMaxDownloadBytes = 32 * 1024 * 1024;
// Most redirects a request may ask to be followed.
inline constexpr int32_t kMaxRedirects = 5;

struct HttpRequest {
    std::string method = "POST";       // "POST", "GET" or "HEAD" (no body read)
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
    DWORD timeout_ms = 20000;  // the whole transfer, connect included; 0: no limit
    bool http_1_0 = false;
    // Whether plain http addresses may be fetched too.
    bool allow_http = false;
    // Redirects followed by the library (0 to kMaxRedirects); 0 hands a redirect status back with
    // its resolved target in HttpResponse::redirect_url. An https request is never redirected to
    // http, whatever this allows.
    int32_t follow_redirects = 0;
    // A longer body fails the request; at most kMaxDownloadBytes. An announced Content-Length
    // above it fails the request before anything is read.
    std::size_t max_body_bytes = kMaxBodyBytes;
    DWORD connect_timeout_ms = 0;  // 0: only the whole transfer's limit
    // The transfer is abandoned when fewer than low_speed_bytes per second arrive for
    // low_speed_seconds in a row; 0 seconds: never.
    int32_t low_speed_bytes = 0;
    int32_t low_speed_seconds = 0;
    // Seconds since 1970: the body is sent only when the resource changed after that time;
    // otherwise the status is 304 (or not_modified is set).
    std::optional<int64_t> if_modified_since;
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
    // For a redirect status that was not followed: the target, resolved against the request's
    // address (empty when the answer named none or it is not a fetchable address).
    std::string redirect_url;
    // The server ignored If-Modified-Since but its copy is not newer; the body was dropped.
    bool not_modified = false;
};

// Prepares the HTTP library for this process (once); false when it cannot be used. sendRequest
// does it itself; a module that must refuse to load without it asks first.
PLATFORM_NET_EXPORT bool startup();

// Sends `request` and waits for the answer. `abort`, when given, is polled during the transfer;
// setting it ends the request as Failed.
PLATFORM_NET_EXPORT HttpResponse sendRequest(const HttpRequest& request,
                                             const std::atomic<bool>* abort = nullptr);
// The same, ended as Failed when a stop is requested on `stop`.
PLATFORM_NET_EXPORT HttpResponse sendRequest(const HttpRequest& request, std::stop_token stop);

// Whether the machine has a network connection other than loopback. Tests replace the answer;
// $FLARION_NETWORK_CONNECTED ("1" or "0") does for programs run by tests and demos.
PLATFORM_NET_EXPORT bool isNetworkConnected();
// nullopt: ask the system again.
PLATFORM_NET_EXPORT void setNetworkConnectedForTests(std::optional<bool> connected);

}  // namespace platform::net
