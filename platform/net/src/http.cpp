#include "platform/net/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <charconv>
#include <cstdlib>
#include <memory>

namespace platform::net {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    std::string body;
    bool too_long = false;
    const std::atomic<bool>* abort = nullptr;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > kMaxBodyBytes) {
        transfer->too_long = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return (transfer->abort && transfer->abort->load()) ? 1 : 0;
}

// "address:port" with a loopback address, as libcurl's connect-to entry "::address:port".
std::optional<std::string> loopbackConnectTo(const std::string& target) {
    const auto colon = target.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string address = target.substr(0, colon);
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
    if ((ntohl(parsed.s_addr) >> 24) != 127) return std::nullopt;
    unsigned port = 0;
    const char* first = target.data() + colon + 1;
    const char* last = target.data() + target.size();
    const auto [end, ec] = std::from_chars(first, last, port);
    if (ec != std::errc() || end != last || first == last || port == 0 || port > 65535) {
        return std::nullopt;
    }
    return "::" + address + ":" + std::to_string(port);
}

HttpOutcome outcomeOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpOutcome::NoConnection;
        default:
            return HttpOutcome::Failed;
    }
}

std::atomic<int> g_connected_override{-1};

}  // namespace

bool startup() {
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return started;
}

HttpResponse sendRequest(const HttpRequest& request, const std::atomic<bool>* abort) {
    HttpResponse response;
    if (!startup()) {
        response.error = "the HTTP library did not start";
        return response;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = "no transfer handle";
        return response;
    }
    CURL* h = curl.get();
    Transfer transfer;
    transfer.abort = abort;

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& header : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (!grown) {
            response.error = "out of memory";
            return response;
        }
        (void)headers.release();
        headers.reset(grown);
    }
    std::unique_ptr<curl_slist, SlistDeleter> connect_to;
    if (!request.connect_to.empty()) {
        const auto entry = loopbackConnectTo(request.connect_to);
        if (!entry) {
            response.error = "connect-to target is not a loopback address and port";
            return response;
        }
        connect_to.reset(curl_slist_append(nullptr, entry->c_str()));
        if (!connect_to) {
            response.error = "out of memory";
            return response;
        }
    }

    bool ok = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_ms)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
    if (request.method == "POST") {
        ok = ok && curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
    }
    if (request.http_1_0) {
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK;
    }
    if (!request.user_agent.empty()) {
        ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str()) == CURLE_OK;
    }
    if (!request.user_name.empty()) {
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_USERNAME, request.user_name.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) == CURLE_OK;
    }
    if (!request.ca_file.empty()) {
        ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str()) == CURLE_OK;
    }
    if (headers) ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (connect_to) {
        ok = ok && curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get()) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok) {
        response.error = "transfer option refused";
        return response;
    }

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        response.outcome = outcomeOf(code);
        response.error = transfer.too_long ? "response body too long" : curl_easy_strerror(code);
        return response;
    }
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) {
        response.error = "no status";
        return response;
    }
    response.outcome = HttpOutcome::Ok;
    response.status = static_cast<int32_t>(status);
    response.body = std::move(transfer.body);
    return response;
}

bool isNetworkConnected() {
    const int forced = g_connected_override.load();
    if (forced >= 0) return forced != 0;
    if (const char* given = std::getenv("FLARION_NETWORK_CONNECTED"); given && *given) {
        return given[0] == '1';
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        const unsigned flags = entry->ifa_flags;
        connected = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) &&
                    (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

void setNetworkConnectedForTests(std::optional<bool> connected) {
    g_connected_override.store(connected ? (*connected ? 1 : 0) : -1);
}

}  // namespace platform::net
