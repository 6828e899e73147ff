// The transfer module: every request of platform_net runs here, on libcurl.
#include "transfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::net {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// How often a waiting transfer looks at its abort flag and stop token.
constexpr int kStopPollMs = 50;

// What the requests of this process share: TLS sessions and open connections, so that a request
// to a server this process has just spoken to (the connection probe, then the exchange) resumes
// that session on that connection instead of making a new one. libcurl reuses a connection only
// for the same host, port and TLS settings, and resumes a session only under the same
// certificate checks. libcurl does not see the extra CA, which the TLS set-up callback adds, so
// only requests made under the extra CA of the share's start share anything.
class Share {
public:
    explicit Share(const char* extra_ca)
        : m_handle(curl_share_init()), m_extra_ca(extra_ca ? extra_ca : "") {
        if (m_handle == nullptr) return;
        const bool ok =
            curl_share_setopt(m_handle, CURLSHOPT_LOCKFUNC, lock) == CURLSHE_OK &&
            curl_share_setopt(m_handle, CURLSHOPT_UNLOCKFUNC, unlock) == CURLSHE_OK &&
            curl_share_setopt(m_handle, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
            curl_share_setopt(m_handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) ==
                CURLSHE_OK &&
            curl_share_setopt(m_handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK;
        if (!ok) {
            curl_share_cleanup(m_handle);
            m_handle = nullptr;
        }
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    // Never cleaned up: it lives as long as the process, like the module that holds it.
    ~Share() = default;

    // The handle for a request made under `extra_ca`; null when it may not share.
    CURLSH* handleFor(const char* extra_ca) const {
        return m_extra_ca == (extra_ca ? extra_ca : "") ? m_handle : nullptr;
    }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->m_locks[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->m_locks[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        const auto value = static_cast<std::size_t>(data);
        return value < kLocks ? value : 0;
    }

    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* m_handle;
    const std::string m_extra_ca;
    std::mutex m_locks[kLocks];
};

Share* g_share = nullptr;

struct Transfer {
    std::string body;
    std::size_t max_body = kMaxBodyBytes;
    bool too_long = false;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (bytes > transfer->max_body - transfer->body.size()) {
        transfer->too_long = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Adds the CA of $FLARION_EXTRA_CA_FILE to the certificates a connection trusts.
CURLcode addExtraCa(CURL*, void* ssl_context, void* path) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    if (!store || X509_STORE_load_file(store, static_cast<const char*>(path)) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Whether `url` may be fetched after a request for `origin`: https always; http only when the
// request allows it and did not start on https.
bool fetchable(std::string_view url, std::string_view origin, bool allow_http) {
    if (startsWith(url, "https://")) return true;
    return allow_http && startsWith(url, "http://") && startsWith(origin, "http://");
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

void perform(const HttpRequest& request, StopCheck stop, HttpResponse& response) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!curl || !multi) {
        response.error = "no transfer handle";
        return;
    }
    CURL* h = curl.get();
    Transfer transfer;
    transfer.max_body = std::min(request.max_body_bytes, kMaxDownloadBytes);

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& header : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (!grown) {
            response.error = "out of memory";
            return;
        }
        (void)headers.release();
        headers.reset(grown);
    }
    std::unique_ptr<curl_slist, SlistDeleter> connect_to;
    if (!request.connect_to.empty()) {
        const auto entry = loopbackConnectTo(request.connect_to);
        if (!entry) {
            response.error = "connect-to target is not a loopback address and port";
            return;
        }
        connect_to.reset(curl_slist_append(nullptr, entry->c_str()));
        if (!connect_to) {
            response.error = "out of memory";
            return;
        }
    }
    if (!fetchable(request.url, request.url, request.allow_http)) {
        response.error = "not an address this request may fetch";
        return;
    }
    const bool http_origin = request.allow_http && startsWith(request.url, "http://");
    const char* extra_ca = std::getenv("FLARION_EXTRA_CA_FILE");
    const int32_t redirects = std::clamp(request.follow_redirects, 0, kMaxRedirects);

    bool ok = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR,
                                request.allow_http ? "http,https" : "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                                http_origin ? "http,https" : "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, redirects > 0 ? 1L : 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(redirects)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_ms)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(request.connect_timeout_ms)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(transfer.max_body)) == CURLE_OK;
    if (request.low_speed_seconds > 0) {
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT,
                              static_cast<long>(std::max(request.low_speed_bytes, 1))) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                                    static_cast<long>(request.low_speed_seconds)) == CURLE_OK;
    }
    if (request.method == "POST") {
        ok = ok && curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
    } else if (request.method == "HEAD") {
        ok = ok && curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else if (request.method == "GET") {
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
    }
    if (request.if_modified_since) {
        ok = ok && curl_easy_setopt(h, CURLOPT_TIMECONDITION, CURL_TIMECOND_IFMODSINCE) == CURLE_OK;
        ok =
            ok && curl_easy_setopt(h, CURLOPT_TIMEVALUE_LARGE,
                                   static_cast<curl_off_t>(*request.if_modified_since)) == CURLE_OK;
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
    // Without a bundle of its own, the system's store is read through its hashed folder, which
    // loads a certificate only when a chain asks for it: the bundle file would be parsed whole
    // for every connection.
    const char* bundle = request.ca_file.empty() ? nullptr : request.ca_file.c_str();
    ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, bundle) == CURLE_OK;
    if (extra_ca && *extra_ca) {
        ok = ok && curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, addExtraCa) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, extra_ca) == CURLE_OK;
    }
    if (headers) ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (CURLSH* share = g_share ? g_share->handleFor(extra_ca) : nullptr) {
        ok = ok && curl_easy_setopt(h, CURLOPT_SHARE, share) == CURLE_OK;
    }
    if (connect_to) {
        ok = ok && curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get()) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (!ok || curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
        response.error = "transfer option refused";
        return;
    }

    // The multi interface waits in short slices, so an abort or a stop ends a stalled transfer
    // promptly rather than at libcurl's next progress report.
    CURLcode code = CURLE_OK;
    for (int running = 1; running;) {
        if (stop.stopped(stop.context)) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK ||
            (running &&
             curl_multi_poll(multi.get(), nullptr, 0, kStopPollMs, nullptr) != CURLM_OK)) {
            code = CURLE_RECV_ERROR;
            break;
        }
        if (!running) {
            int left = 0;
            const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
            code =
                (message && message->msg == CURLMSG_DONE) ? message->data.result : CURLE_RECV_ERROR;
        }
    }
    curl_multi_remove_handle(multi.get(), h);
    if (code != CURLE_OK) {
        response.outcome = outcomeOf(code);
        response.error = (transfer.too_long || code == CURLE_FILESIZE_EXCEEDED)
                             ? "response body too long"
                             : curl_easy_strerror(code);
        return;
    }
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) {
        response.error = "no status";
        return;
    }
    response.outcome = HttpOutcome::Ok;
    response.status = static_cast<int32_t>(status);
    long unmet = 0;
    if (request.if_modified_since &&
        curl_easy_getinfo(h, CURLINFO_CONDITION_UNMET, &unmet) == CURLE_OK && unmet) {
        response.not_modified = true;
        return;
    }
    const char* target = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target &&
        fetchable(target, request.url, request.allow_http)) {
        response.redirect_url = target;
    }
    response.body = std::move(transfer.body);
}

}  // namespace
}  // namespace platform::net

extern "C" [[gnu::visibility("default")]] bool flarionNetStartup() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    platform::net::g_share = new platform::net::Share(std::getenv("FLARION_EXTRA_CA_FILE"));
    return true;
}

extern "C" [[gnu::visibility("default")]] void flarionNetTransfer(
    const platform::net::HttpRequest& request, platform::net::StopCheck stop,
    platform::net::HttpResponse& response) {
    platform::net::perform(request, stop, response);
}
