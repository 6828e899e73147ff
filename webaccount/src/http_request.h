#pragma once
// One POST to the account service. The send runs on a worker thread, so the caller can give up
// after its time-out; the worker is told to stop and is always waited for.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace webaccount {

// The form encoding of one value: its UTF-8 bytes, with every byte but ASCII letters, digits and
// ! $ ' ( ) * , - . _ written as "%" and two upper-case hexadecimal digits.
std::string FormEncode(std::u16string_view value);

// A subdomain is one DNS label: 1 to 63 letters, digits and inner hyphens. Anything else could
// send the service credentials to another host.
bool isValidSubdomain(std::u16string_view subdomain);

// Where requests go besides the host name: a CA file and a loopback address, both optional.
struct TrustSettings {
    std::filesystem::path ca_file;
    std::string connect_to;
};

class VWAHttpRequest {
public:
    VWAHttpRequest(std::string user_agent, std::string host, uint16_t port,
                   std::string service_user_name, std::string service_password, std::string path,
                   TrustSettings trust);

    // Prepares the request; false when the host cannot be used.
    bool Connect();
    // Sends `body` and waits up to `timeout_ms`. True when a status came back and the whole
    // answer was read; false otherwise, and noConnection() then tells whether the service could
    // not be reached at all.
    bool Send(const char* verb, const std::string& body, int32_t* status, std::string* response,
              DWORD timeout_ms);
    void Close();

    bool noConnection() const { return m_no_connection; }

private:
    std::string m_user_agent;
    std::string m_host;
    uint16_t m_port;
    std::string m_service_user_name;
    std::string m_service_password;
    std::string m_path;
    TrustSettings m_trust;
    bool m_connected = false;
    bool m_no_connection = false;
};

}  // namespace webaccount
