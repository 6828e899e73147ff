#pragma once
// The messaging library's HTTP transport: the server address setting, the response file, the
// communication dump switch, the POST of a request document, conditional downloads, the
// connectivity probe, and small helpers the windows use. No function keeps state between calls;
// the HTTP layer below may carry one call's connection to the same server over to the next (the
// probe's, then the exchange's). Addresses are http or https; every certificate is checked.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"

// "MessageServerURL" under HKEY_LOCAL_MACHINE `key`, trimmed, when it is set and shorter than 260
// bytes. There is no built-in address: empty when the setting is missing.
std::string GetMessageServerUrl(const char* key);

// Path of a new empty file "srvXXXXXX" in the private temporary folder, made only for the
// calling user; when it cannot be made, "ServerDump1.xml" in that folder.
std::string MakeResponseFileName();

// True when the product's "CommunicationDump" value begins with "Enabled"; then `folder` is the
// private temporary folder. Otherwise `folder` is left as it was.
bool IsCommunicationDumpEnabled(const char* product_key, std::string* folder);

// Writes `bytes` to `file`, readable by the calling user alone and never through a symbolic
// link, without waiting for the disk: for files nobody needs after a crash, such as the response
// file and the communication dumps. False when the file could not be written whole.
bool WriteScratchFile(const std::string& file, std::string_view bytes);

// POSTs `body` with `headers` ("Name: value" lines separated by "\r\n") and writes the answer's
// body to `response_file`. Follows 301, 302 and 307 (a Location, relative or absolute, in any
// letter case) up to platform::net::kMaxRedirects times, never from https to http. True only for a
// 200.
bool PostXml(const char* address, const char* headers, const std::string& body,
             const char* response_file, std::stop_token stop = {});

// GETs `address` into `local_file` when the server's copy is newer than the file (or always, when
// `force` is set or the file is missing). The file is replaced only by a whole body. True for a
// new copy and for "not modified".
bool DownloadIfModified(const char* address, const char* local_file, bool force,
                        std::stop_token stop = {});

// Whether the server of `address` can be reached: a HEAD request for its root, then a plain
// connection to its host and port with a time-out. `step` counts how far the test came (1 address
// parsed, 2 HTTP request made, 3 connection attempted, 4 socket created, 5 connection refused);
// the error outputs get the system error when the socket could not be made or connected. A file
// address is reachable without any network access; an address that cannot be parsed is not.
// There is no dial-up here: `retry` changes nothing.
bool IsInternetConnected(const char* address, int32_t* step, DWORD* error1, DWORD* error2,
                         bool retry);
// IsInternetConnected with fresh counters and no retry.
bool ProbeServer(const char* address);

// Reads the text file `path`. With a null `*buffer`, `*size` becomes the file length. Else, when
// the file is shorter than `*size` and holds `start` and then `end`, `*buffer` moves to `start`,
// the text is cut after `end` and `*size` becomes that section's length plus one.
bool ReadFileSection(const char* path, const char* start, const char* end, char** buffer,
                     DWORD* size);
// The largest detail or page file whose download parameters are read.
inline constexpr DWORD kMaxDetailFileBytes = 1u << 20;

// Appends "?name=value" ("&name=value" when the address has a "?" already).
void AppendUrlParameter(std::string* address, const char* name, const char* value);

// Makes `module` the current resource source for one scope, then restores the previous one.
class ResourceHandleScope {
public:
    explicit ResourceHandleScope(HMODULE module) : m_previous(platform::resourceSource()) {
        platform::setResourceSource(module);
    }
    ~ResourceHandleScope() { platform::setResourceSource(m_previous); }
    ResourceHandleScope(const ResourceHandleScope&) = delete;
    ResourceHandleScope& operator=(const ResourceHandleScope&) = delete;

private:
    HMODULE m_previous;
};
