#pragma once
// The library's settings, read once per object from HKEY_LOCAL_MACHINE
// "Software\Veltrane\WebAccount\1.0". Besides the time-out and the page folder, the key holds
// the deployment's service settings: nothing about the service is built in.
#include <filesystem>
#include <string>

#include "platform/base/types.h"
#include "webaccount/web_account.h"

namespace webaccount {

inline constexpr DWORD kDefaultTimeoutMs = 20000;

struct Configuration {
    std::u16string dll_path;      // "DllPath": kept, not used
    std::u16string content_path;  // "EN\ContentPath": the pages' folder, ending in "/" when set
    DWORD timeout_ms = kDefaultTimeoutMs;  // "Timeout"
    std::string creation_host;             // "AccountCreationHost": serves account creation
    std::string host_suffix;               // "AccountHostSuffix": ".example", after a subdomain
    std::string service_user_name;         // "ServiceUserName"
    std::string service_password;          // "ServicePassword"
    std::string upgrade_address;           // "UpgradeAddress": the upgrade page (https)
    std::filesystem::path trust_anchors;   // "TrustAnchors": a CA file trusted for the service
    std::string connect_to;                // "ConnectTo": "127.x.y.z:port" for every request
};

Configuration readConfiguration();

}  // namespace webaccount
