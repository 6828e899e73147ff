#include "transport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/base/data_folders.h"
#include "platform/base/file_image.h"
#include "platform/base/scratch_file.h"
#include "platform/net/connect_probe.h"
#include "platform/net/http.h"
#include "system_functions.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 15000;
// A transfer is abandoned when less than a byte a second arrives for this long.
constexpr int32_t kLowSpeedSeconds = 30;

struct Address {
    std::string scheme;  // "http", "https" or "file", lower case
    std::string host;
    uint16_t port = 0;
    std::string object;  // from the first "/" after the host
};

// "scheme://host[:port][/object]"; nullopt for anything else.
std::optional<Address> splitAddress(std::string_view text) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    Address address;
    for (const char c : text.substr(0, separator)) {
        address.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (address.scheme == "file") return address;
    if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
    std::string_view rest = text.substr(separator + 3);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    address.object = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    address.port = address.scheme == "https" ? 443 : 80;
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        unsigned port = 0;
        const auto digits = authority.substr(colon + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 ||
            port > 65535) {
            return std::nullopt;
        }
        address.port = static_cast<uint16_t>(port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || authority.find_first_of("@[]") != std::string_view::npos) {
        return std::nullopt;
    }
    address.host = std::string(authority);
    return address;
}

platform::net::HttpRequest baseRequest(const std::string& url, const char* user_agent) {
    platform::net::HttpRequest request;
    request.url = url;
    request.user_agent = user_agent;
    request.allow_http = true;
    request.timeout_ms = 0;
    request.connect_timeout_ms = kConnectTimeoutMs;
    request.low_speed_bytes = 1;
    request.low_speed_seconds = kLowSpeedSeconds;
    request.max_body_bytes = platform::net::kMaxDownloadBytes;
    return request;
}

std::vector<std::string> headerLines(const char* headers) {
    std::vector<std::string> lines;
    std::istringstream in(headers ? headers : "");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string GetMessageServerUrl(const char* key) {
    const WStringEx value = RegReadStringValue(HKEY_LOCAL_MACHINE, key, "MessageServerURL");
    const std::string text = value.c_str();
    return text.size() < kMaxPathBytes ? text : std::string();
}

std::string MakeResponseFileName() {
    const auto folder = platform::temporaryFolder();
    if (!folder) return std::string();
    const auto made = platform::createUniqueFile(*folder, "srv");
    return (made.empty() ? *folder / "ServerDump1.xml" : made).string();
}

bool IsCommunicationDumpEnabled(const char* product_key, std::string* folder) {
    const WStringEx value =
        RegReadStringValue(HKEY_LOCAL_MACHINE, product_key, "CommunicationDump");
    if (std::strncmp(value.c_str(), "Enabled", 7) != 0) return false;
    const auto temporary = platform::temporaryFolder();
    if (!temporary) return false;
    if (folder) *folder = temporary->string();
    return true;
}

bool WriteScratchFile(const std::string& file, std::string_view bytes) {
    // Written over and cut to length after, rather than emptied first: a dump rewritten with as
    // many bytes as the last one keeps its disk blocks instead of freeing them and taking new ones.
    return platform::overwriteFile(file, bytes);
}

bool PostXml(const char* address, const char* headers, const std::string& body,
             const char* response_file, std::stop_token stop) {
    if (!address || !response_file || !splitAddress(address)) return false;
    auto request = baseRequest(address, "QMX");
    request.method = "POST";
    request.headers = headerLines(headers);
    request.body = body;
    for (int32_t round = 0; round <= platform::net::kMaxRedirects; ++round) {
        const auto response = platform::net::sendRequest(request, stop);
        if (response.outcome != platform::net::HttpOutcome::Ok) return false;
        // The response file is the exchange's own, read at once and removed after.
        if (response.status == 200) return WriteScratchFile(response_file, response.body);
        const bool redirect =
            response.status == 301 || response.status == 302 || response.status == 307;
        // The client resolves the Location header (any letter case, relative or absolute) and
        // hands back only targets this request may fetch: never from https to http.
        if (!redirect || response.redirect_url.empty()) return false;
        request.url = response.redirect_url;
    }
    return false;
}

bool DownloadIfModified(const char* address, const char* local_file, bool force,
                        std::stop_token stop) {
    if (!address || !local_file || !splitAddress(address)) return false;
    auto request = baseRequest(address, "QMX");
    request.method = "GET";
    request.follow_redirects = platform::net::kMaxRedirects;
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(local_file, error);
    if (!force && !error) {
        request.if_modified_since = std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::file_clock::to_sys(changed).time_since_epoch())
                                        .count();
    }
    const auto response = platform::net::sendRequest(request, stop);
    if (response.outcome != platform::net::HttpOutcome::Ok) return false;
    if (response.status == 304 || (response.status == 200 && response.not_modified)) return true;
    if (response.status != 200) return false;
    // A whole body replaces the file in one rename; a broken transfer never reaches here.
    return bool(platform::writeFileReplacing(local_file, response.body));
}

bool IsInternetConnected(const char* address, int32_t* step, DWORD* error1, DWORD* error2,
                         bool /*retry*/) {
    const auto parts = address ? splitAddress(address) : std::nullopt;
    if (!parts || !step) return false;
    ++*step;
    if (parts->scheme == "file") return true;
    ++*step;
    if (!platform::net::startup()) return false;
    auto request = baseRequest(
        parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port) + "/", "ZEL");
    request.method = "HEAD";
    request.timeout_ms = kConnectTimeoutMs * 2;
    if (platform::net::sendRequest(request).outcome == platform::net::HttpOutcome::Ok) return true;
    ++*step;
    const auto probe = platform::net::probeConnection(parts->host, parts->port, kConnectTimeoutMs);
    if (probe.socket_made) ++*step;
    if (probe.error == 0) return true;
    if (probe.socket_made) ++*step;
    if (error1) *error1 = static_cast<DWORD>(probe.error);
    if (error2) *error2 = static_cast<DWORD>(probe.error);
    return false;
}

bool ProbeServer(const char* address) {
    int32_t step = 0;
    DWORD error1 = 0;
    DWORD error2 = 0;
    return IsInternetConnected(address, &step, &error1, &error2, false);
}

bool ReadFileSection(const char* path, const char* start, const char* end, char** buffer,
                     DWORD* size) {
    if (!path || !size || !buffer) return false;
    // Only a regular file is read: a FIFO or a device in the detail file's place would block
    // the reader or never end. A size query reads nothing.
    if (!*buffer) {
        const auto file = platform::ReadOnlyFile::open(path);
        if (!file) return false;
        const auto length = file->size();
        if (!length) return false;
        *size = static_cast<DWORD>(std::min<std::uint64_t>(*length, UINT32_MAX));
        return true;
    }
    if (*size == 0 || !start || !end) return false;
    // A file that has grown past the caller's buffer since its size was asked is refused
    // before a byte is copied.
    const auto text = platform::readInputFile(path, *size - 1);
    if (!text) return false;
    std::memcpy(*buffer, text->data(), text->size());
    (*buffer)[text->size()] = '\0';
    char* first = std::strstr(*buffer, start);
    char* last = std::strstr(*buffer, end);
    if (!first || !last) return false;
    last += std::strlen(end);
    *last = '\0';
    if (last < first) return false;
    *buffer = first;
    *size = static_cast<DWORD>(last - first + 1);
    return true;
}

void AppendUrlParameter(std::string* address, const char* name, const char* value) {
    if (!address) return;
    *address += address->find('?') == std::string::npos ? "?" : "&";
    *address += name ? name : "";
    *address += "=";
    *address += value ? value : "";
}
