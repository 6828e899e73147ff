/*
 * Builds the XML request document from small text pieces and keeps the registry values that some
 * of them carry. The Build functions return whole elements, or an empty string where a piece does
 * not apply, so their results can be joined without tests. FormatRequestDocument then sets
 * manifest, system information and request parts into the envelope. The launch count lives under
 * HKEY_CURRENT_USER and enters the document through the manifest entry of product 0. Registry,
 * environment and clock are read anew whenever a piece needs them.
 */
#include "request_document.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/base/os_version.h"
#include "platform/registry/registry.h"
#include "system_functions.h"
#include "trackers.h"

namespace {

constexpr DWORD kCookieBytes = 2048;

std::string attribute(const char* name, const std::string& value) {
    return std::string(name) + "=\"" + EscapeXmlAttribute(value) + "\"";
}

std::string filterElement(const char* type, const std::string& value) {
    return "<filter " + attribute("type", type) + " " + attribute("value", value) + " />\n";
}

WStringEx launchKey(const char* product_key) { return JoinRegistryKey(product_key, "msgsys"); }

}  // namespace

DWORD GetRequestVersion(const char* product_key) {
    DWORD version = kDefaultRequestVersion;
    // Setting the default again makes the result independent of what a failed read left behind. A
    // stored number is not range-checked: 7 is returned as 7, and the messages and preload
    // builders answer it with an empty string.
    if (!RegReadDwordValue(HKEY_LOCAL_MACHINE, product_key, "RequestVersion", &version)) {
        version = kDefaultRequestVersion;
    }
    return version;
}

std::string GetServerCookies(const char* product_key) {
    const WStringEx key = JoinRegistryKey(product_key, "NXC\\ServerData");
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return std::string();
    }
    const platform::registry::UniqueKey owner(opened);
    std::string cookies;
    for (DWORD index = 0;; ++index) {
        char name[kCookieBytes] = {};
        BYTE data[kCookieBytes + 1] = {};
        // RegEnumValueA overwrites both sizes with the lengths it returned, so they must be set to
        // the buffer capacities again on each pass.
        DWORD name_size = kCookieBytes - 1;
        DWORD data_size = kCookieBytes;
        DWORD type = 0;
        if (RegEnumValueA(opened, index, name, &name_size, nullptr, &type, data, &data_size) !=
            ERROR_SUCCESS) {
            break;
        }
        if (type != REG_SZ) continue;
        // A REG_SZ value may be stored without a terminating zero, so one is added behind the
        // bytes read. With the full 2048 bytes it lands at index 2048, the spare byte of the
        // buffer.
        data[data_size < kCookieBytes ? data_size : kCookieBytes] = 0;
        cookies += "\t\t\t<cookie " + attribute("key", name) + " " +
                   attribute("value", reinterpret_cast<const char*>(data)) + " />\n";
    }
    return cookies;
}

DWORD GetLaunchCount(const char* product_key) {
    DWORD count = 0;
    RegReadDwordValue(HKEY_CURRENT_USER, launchKey(product_key).c_str(), "Launches", &count);
    return count;
}

bool SetLaunchCount(const char* product_key, DWORD count) {
    return RegWriteDwordValue(HKEY_CURRENT_USER, launchKey(product_key).c_str(), "Launches", count);
}

bool IncrementLaunchCount(const char* product_key) {
    return SetLaunchCount(product_key, GetLaunchCount(product_key) + 1);
}

bool ResetLaunchCount(const char* product_key) {
    // Every answer resets the count, which is mostly 0 already: a count already stored as 0 is
    // not written again.
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, launchKey(product_key).c_str(), 0, KEY_READ, &opened) ==
        ERROR_SUCCESS) {
        const platform::registry::UniqueKey owner(opened);
        // The first byte starts as 1 so that an unfilled buffer cannot pass for a stored zero.
        BYTE data[8] = {1};
        DWORD type = 0;
        DWORD size = sizeof data;
        // Only a REG_DWORD of exactly four zero bytes counts as already reset; a missing value,
        // another type or another number falls through to the write.
        if (RegQueryValueExA(opened, "Launches", nullptr, &type, data, &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 &&
            data[3] == 0) {
            return true;
        }
    }
    return SetLaunchCount(product_key, 0);
}

std::string BuildTimestampFilter(std::int32_t mode, const char* value) {
    if (mode == 1) return filterElement("timestamp", value ? value : "");
    if (mode == 2) return filterElement("timestamp", std::to_string(std::time(nullptr)));
    return std::string();
}

std::string BuildTypeFilter(std::int32_t mode) {
    return mode == 1 ? filterElement("msgtype", "Update") : std::string();
}

std::string BuildMessagesRequestPart(DWORD version, const std::string& timestamp_filter,
                                     const std::string& type_filter,
                                     const std::string& override_element) {
    if (version < 1 || version > 3) return std::string();
    return "<request version=\"" + std::to_string(version) + "\" type=\"messages\">\n" +
           timestamp_filter + type_filter + override_element + "</request>\n";
}

std::string BuildOverrideElement(const char* country_code, const char* ip_address) {
    // An empty string counts like null. The country code wins when both are given; the address is
    // used only without one.
    const bool country = country_code != nullptr && *country_code != '\0';
    const char* value = country ? country_code : ip_address;
    if (value == nullptr || *value == '\0') return std::string();
    return "<override " + attribute("type", country ? "countrycode" : "ipaddress") + " " +
           attribute("value", value) + " />\n";
}

std::string BuildPreloadRequest(const char* product_key) {
    const DWORD version = GetRequestVersion(product_key);
    // Versions 1 and 2 share the version 1 form, so a stored 2 is sent as 1; 0 or anything above 3
    // gives no request.
    if (version == 1 || version == 2) {
        return "<request version=\"1\" type=\"preload_messages\" />\n";
    }
    if (version == 3) return "<request version=\"3\" type=\"preload_messages\" />\n";
    return std::string();
}

std::string BuildPolicyRequest() { return "<request version=\"1\" type=\"message_policy\" />\n"; }

// The three texts are inserted unescaped and must already be well-formed XML. Nothing may come
// before the declaration, because XML allows it only at the very start.
std::string FormatRequestDocument(const std::string& manifest, const std::string& system_info,
                                  const std::string& parts) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multipart>\n" + manifest + "\n" +
           system_info + "\n" + parts + "\n</multipart>";
}

std::string WrapMultipart(const std::string& xml) { return FormatRequestDocument(xml, "", ""); }

std::string GetCountryCode() {
    // The first variable that is not empty decides, even when it names no territory: LC_ALL set to
    // "C" gives an empty code although LANG holds "en_GB".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string text = value;
        const auto underscore = text.find('_');
        if (underscore == std::string::npos) return std::string();
        // For "en_GB.UTF-8" the underscore is at 2, and two characters from 3 give "GB". An
        // underscore at the end gives an empty text, which the length test rejects before
        // indexing.
        const std::string territory = text.substr(underscore + 1, 2);
        const bool letters = territory.size() == 2 &&
                             std::isalpha(static_cast<unsigned char>(territory[0])) &&
                             std::isalpha(static_cast<unsigned char>(territory[1]));
        return letters ? territory : std::string();
    }
    return std::string();
}

std::string BuildSystemInfo(bool online, const char* hardware_id) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    std::string os_version;
    // When the call fails or the major version is below 5, os_version stays empty and the
    // attribute is still written. The numbers 10, 0, 19045 and 2 give "10.0.19045.2".
    if (GetVersionExA(&version) && version.dwMajorVersion >= 5) {
        os_version = std::to_string(version.dwMajorVersion) + "." +
                     std::to_string(version.dwMinorVersion) + "." +
                     std::to_string(version.dwBuildNumber) + "." +
                     std::to_string(version.dwPlatformId);
    }
    return "<systeminfo version=\"1\" " + attribute("online", online ? "true" : "false") + " " +
           attribute("os_version", os_version) + " " +
           attribute("hwfpid", hardware_id ? hardware_id : "") + " " +
           attribute("countrycode", GetCountryCode()) + " />\n";
}

// The pointers are dereferenced without a test, so none may be null. `product_key` belongs to
// product 0 alone.
std::string BuildProductManifest(const std::vector<const WTokenReplacer*>& products,
                                 const char* product_key, const char* application_context) {
    std::string entries;
    for (std::size_t i = 0; i < products.size(); ++i) {
        const WTokenReplacer& tokens = *products[i];
        const auto token = [&](const char* text) {
            return std::string(tokens.Expand(text).c_str());
        };
        // Product 0 takes its count from the registry; the others have no key here and take it
        // from their own LC token.
        const std::string launch_count =
            i == 0 ? std::to_string(GetLaunchCount(product_key)) : token("<LC>");
        // The application context is expanded too, so tokens inside it are replaced with this
        // product's values.
        const std::string attributes =
            attribute("sourceid", token("<SourceID>")) + " " +
            attribute("language", token("<LangCode>")) + " " +
            attribute("launchcount", launch_count) + " " +
            attribute("totallaunchcount", token("<TotalLaunchCount>")) + " " +
            attribute("product", token("<IsProduct>")) + " " +
            attribute("version", token("<Version>")) + " " +
            attribute("appcontext", token(application_context ? application_context : ""));
        entries += "<licenseinfo " + attributes + ">\n\t\t<servercookies>\n" +
                   (i == 0 ? GetServerCookies(product_key) : std::string()) +
                   "\t\t</servercookies>\n\t  </licenseinfo>\n";
    }
    std::string oem;
    if (!products.empty()) {
        const WTokenReplacer& tokens = *products[0];
        oem = attribute("custid", tokens.Expand("<KORVOCUSTID>").c_str()) + " " +
              attribute("productid", tokens.Expand("<KORVOPRODUCT>").c_str()) + " " +
              attribute("servicetag", tokens.Expand("<KORVOSERVICETAG>").c_str());
    } else {
        // Without products the korvoinfo element keeps its three attributes, all empty, so its
        // shape does not change.
        oem = "custid=\"\" productid=\"\" servicetag=\"\"";
    }
    return "<productmanifest version=\"1\">\n  <licenseinfolist>\n\t  " + entries +
           "  </licenseinfolist>\n <korvoinfo " + oem + " /> \n</productmanifest>";
}
