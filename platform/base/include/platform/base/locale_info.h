#pragma once
// The few locale facts the suite asks Windows for, taken from the user's locale categories
// LC_PAPER, LC_MEASUREMENT and LC_TELEPHONE (as the environment sets them; the process locale is
// left alone). Tests inject a source, as they do for the tick count.
#include <string>

#include "platform/base/export.h"
#include "platform/base/types.h"

using LCID = DWORD;
using LCTYPE = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
inline constexpr LCTYPE LOCALE_IPAPERSIZE = 0x100A;

// Copies the value as text with its terminator into `buffer` and answers the characters written
// (terminator included). `size` 0 asks for the size needed; a buffer too small answers 0 with
// ERROR_INSUFFICIENT_BUFFER. Values:
//   LOCALE_IPAPERSIZE  the paper code of the locale's paper: "9" A4 (210 x 297 mm), "1" Letter
//                      (216 x 279), "5" Legal (216 x 356), "8" A3 (297 x 420); another size
//                      gives "9" in a metric locale and "1" otherwise;
//   LOCALE_IMEASURE    "0" metric, "1" U.S.;
//   LOCALE_ICOUNTRY    the international telephone prefix ("49"), "1" when the locale has none.
// Only the user's and the system's default locale are known (both the user's here): another
// locale answers 0 with ERROR_INVALID_PARAMETER, another item 0 with ERROR_INVALID_FLAGS.
PLATFORM_BASE_EXPORT int GetLocaleInfoA(LCID locale, LCTYPE type, char* buffer, int size);

namespace platform {

struct LocaleFacts {
    INT paper_width_mm = 210;
    INT paper_height_mm = 297;
    bool metric = true;
    std::string telephone_prefix;  // digits, empty when the locale gives none
};

using LocaleSource = LocaleFacts (*)();
// Replaces the locale behind GetLocaleInfoA for the whole process; nullptr restores the real one.
PLATFORM_BASE_EXPORT void setLocaleSource(LocaleSource source);

}  // namespace platform
