/*
 * Percent-encodes form values, checks subdomain labels and sends one HTTPS request with a bounded
 * wait. Connect opens no socket: it checks the host and sets the flag that Send requires, so it
 * must come first. Send builds the request, hands it to a worker thread and waits on a shared
 * Exchange until the answer is in or the time runs out. A failed Send clears the flag again, so
 * another attempt needs a new Connect.
 */
#include "http_request.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/text.h"
#include "platform/net/http.h"

namespace webaccount {
namespace {

// Characters outside this set, among them space, & = + and %, get escaped, so a value cannot end
// its form pair early.
bool isUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ',':
        case '-':
        case '.':
        case '_':
            return true;
        default:
            return false;
    }
}

bool isAsciiAlnum(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// What the worker and the waiting caller share; the worker holds it alive for itself.
struct Exchange {
    // Guards done and response. abort is atomic instead, because sendRequest is given its address
    // while the worker does not hold this lock.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> abort{false};
    platform::net::HttpResponse response;
};

}  // namespace

std::string FormEncode(std::u16string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char byte : platform::utf16ToUtf8(value)) {
        const auto c = static_cast<unsigned char>(byte);
        if (isUnreserved(c)) {
            encoded += byte;
        } else {
            // The two UTF-8 bytes of é, C3 A9, become %C3%A9. The unsigned cast above keeps the
            // table index within 0 to 15.
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

bool isValidSubdomain(std::u16string_view subdomain) {
    if (subdomain.empty() || subdomain.size() > 63) return false;
    if (subdomain.front() == u'-' || subdomain.back() == u'-') return false;
    for (const char16_t c : subdomain) {
        if (!isAsciiAlnum(c) && c != u'-') return false;
    }
    return true;
}

VWAHttpRequest::VWAHttpRequest(std::string user_agent, std::string host, uint16_t port,
                               std::string service_user_name, std::string service_password,
                               std::string path, TrustSettings trust)
    : m_user_agent(std::move(user_agent)),
      m_host(std::move(host)),
      m_port(port),
      m_service_user_name(std::move(service_user_name)),
      m_service_password(std::move(service_password)),
      m_path(std::move(path)),
      m_trust(std::move(trust)) {}

bool VWAHttpRequest::Connect() {
    Close();
    // The host comes from settings and a checked subdomain; still refuse anything that would
    // make the address mean something else.
    m_connected = !m_host.empty() && m_host.find_first_of("/?#@:\\ %") == std::string::npos;
    return m_connected;
}

bool VWAHttpRequest::Send(const char* verb, const std::string& body, int32_t* status,
                          std::string* response, DWORD timeout_ms) {
    // Cleared first so that noConnection() speaks of this call and not of an earlier one.
    m_no_connection = false;
    if (!m_connected || !verb || !status || !response) {
        Close();
        return false;
    }
    platform::net::HttpRequest request;
    request.method = verb;
    request.url = "https://" + m_host + ":" + std::to_string(m_port) + m_path;
    request.headers = {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
                       "Veltrane-API-Version: 2"};
    request.body = body;
    request.user_agent = m_user_agent;
    request.user_name = m_service_user_name;
    request.password = m_service_password;
    request.ca_file = m_trust.ca_file;
    request.connect_to = m_trust.connect_to;
    request.timeout_ms = timeout_ms;
    request.http_1_0 = true;

    auto exchange = std::make_shared<Exchange>();
    std::thread worker([exchange, request = std::move(request)] {
        // The lock is taken after the send, so the caller can time out while the network call is
        // still running.
        auto answer = platform::net::sendRequest(request, &exchange->abort);
        const std::lock_guard lock(exchange->mutex);
        exchange->response = std::move(answer);
        exchange->done = true;
        exchange->finished.notify_all();
    });
    bool timed_out = false;
    {
        std::unique_lock lock(exchange->mutex);
        if (!exchange->finished.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                         [&] { return exchange->done; })) {
            timed_out = true;
            exchange->abort = true;
            // There is no time limit here: Send waits until the worker has finished, so the call
            // can last longer than timeout_ms.
            exchange->finished.wait(lock, [&] { return exchange->done; });
        }
    }
    worker.join();

    // The worker has been joined, so the response can be read without the lock.
    const auto& answer = exchange->response;
    *status = answer.status;
    if (timed_out || answer.outcome != platform::net::HttpOutcome::Ok) {
        // A time-out counts as a plain failure, even if the aborted send reports NoConnection.
        m_no_connection = !timed_out && answer.outcome == platform::net::HttpOutcome::NoConnection;
        Close();
        return false;
    }
    *response = answer.body;
    return true;
}

void VWAHttpRequest::Close() { m_connected = false; }

}  // namespace webaccount
