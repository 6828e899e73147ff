#pragma once
// The pieces of the request document that the server exchange sends: an XML declaration and a
// `multipart` element with the product manifest, the system information and the request parts.
//
// Every attribute value is escaped (cookies that pages set, tokens and the application context
// all arrive here), so the document stays well-formed whatever they hold.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "stringex/WStringEx.h"
#include "stringex/WTokenReplacer.h"

inline constexpr DWORD kDefaultRequestVersion = 3;

// "RequestVersion" under HKEY_LOCAL_MACHINE `product_key`; 3 when missing.
DWORD GetRequestVersion(const char* product_key);

// One "\t\t\t<cookie key=... value=... />\n" per REG_SZ value of <product key>\NXC\ServerData.
std::string GetServerCookies(const char* product_key);

// "Launches" under HKEY_CURRENT_USER <product key>\msgsys.
DWORD GetLaunchCount(const char* product_key);
bool SetLaunchCount(const char* product_key, DWORD count);
bool IncrementLaunchCount(const char* product_key);
bool ResetLaunchCount(const char* product_key);

// Mode 1: the given value; mode 2: the current time; other modes: empty.
std::string BuildTimestampFilter(std::int32_t mode, const char* value);
// Mode 1: update messages only; other modes: empty.
std::string BuildTypeFilter(std::int32_t mode);
// Versions 1 to 3 of the messages request around the three texts; empty for other versions.
std::string BuildMessagesRequestPart(DWORD version, const std::string& timestamp_filter,
                                     const std::string& type_filter,
                                     const std::string& override_element);
// "<override type=... value=... />\n" for a country code, else an IP address; empty for neither.
std::string BuildOverrideElement(const char* country_code, const char* ip_address);
std::string BuildPreloadRequest(const char* product_key);
std::string BuildPolicyRequest();

// The whole document around its three parts.
std::string FormatRequestDocument(const std::string& manifest, const std::string& system_info,
                                  const std::string& parts);
std::string WrapMultipart(const std::string& xml);

// The `systeminfo` element. os_version comes from the platform's version record, countrycode
// from the territory of LC_ALL, LC_MESSAGES or LANG ("en_GB.UTF-8" gives "GB").
std::string BuildSystemInfo(bool online, const char* hardware_id);
std::string GetCountryCode();

// The `productmanifest` element: one entry per product's token replacer (product 0 first, with
// the launch count and cookies of `product_key`), then the OEM values of product 0.
std::string BuildProductManifest(const std::vector<const WTokenReplacer*>& products,
                                 const char* product_key, const char* application_context);
