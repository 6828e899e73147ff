#pragma once
// The locale answers pressroom asks for, through the system's locale information.
#include <string>

#include "platform/base/types.h"

namespace pressroom {

inline constexpr DWORD kLocaleSystemDefault = 0x800;
inline constexpr DWORD kLocaleUserDefault = 0x400;
inline constexpr DWORD kLocaleCountry = 0x5;       // LOCALE_ICOUNTRY
inline constexpr DWORD kLocaleMeasure = 0xD;       // LOCALE_IMEASURE
inline constexpr DWORD kLocalePaperSize = 0x100A;  // LOCALE_IPAPERSIZE

// The locale's answer for `type`, asked first for its size and then into a buffer of that size;
// empty when the locale has none.
std::string localeValue(DWORD locale, DWORD type);

}  // namespace pressroom
