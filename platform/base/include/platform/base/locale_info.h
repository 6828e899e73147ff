#pragma once
// The locale facts the suite asks Windows for, taken from the user's locale (as the environment
// sets its categories, or all of them from FLARION_LOCALE when that is set; the process locale
// is left alone). A locale that is not installed answers as the C locale. Tests inject a
// source, as they do for the tick count.
#include <array>
#include <ctime>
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
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x002A;        // Monday; to 0x0030 Sunday
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x0031;  // Monday; to 0x0037 Sunday
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x0038;      // January; to 0x0043 December
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x0044;
inline constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x100C;  // "0" Monday ... "6" Sunday

// Copies the value as text with its terminator into `buffer` and answers the characters written
// (terminator included). `size` 0 asks for the size needed; a buffer too small answers 0 with
// ERROR_INSUFFICIENT_BUFFER. Values:
//   LOCALE_IPAPERSIZE  the paper code of the locale's paper: "9" A4 (210 x 297 mm), "1" Letter
//                      (216 x 279), "5" Legal (216 x 356), "8" A3 (297 x 420); another size
//                      gives "9" in a metric locale and "1" otherwise;
//   LOCALE_IMEASURE    "0" metric, "1" U.S.;
//   LOCALE_ICOUNTRY    the international telephone prefix ("49"), "1" when the locale has none;
//   LOCALE_SMONTHNAME1 ... 12, LOCALE_SABBREVMONTHNAME1 ... 12, LOCALE_SDAYNAME1 ... 7 and
//   LOCALE_SABBREVDAYNAME1 ... 7 (Monday first): the names, UTF-8;
//   LOCALE_IFIRSTDAYOFWEEK  "0" Monday ... "6" Sunday;
//   LOCALE_SDECIMAL    the decimal separator;
//   LOCALE_SSHORTDATE  the short date as a picture ("MM/dd/yyyy", "dd.MM.yyyy").
// Only the user's and the system's default locale are known (both the user's here; also by the
// user's LCID): another locale answers 0 with ERROR_INVALID_PARAMETER, another item 0 with
// ERROR_INVALID_FLAGS.
PLATFORM_BASE_EXPORT int GetLocaleInfoA(LCID locale, LCTYPE type, char* buffer, int size);
// The user's locale as a Windows locale id (0x0409 for a locale with no id known here).
PLATFORM_BASE_EXPORT LCID GetUserDefaultLCID();

namespace platform {

struct LocaleFacts {
    INT paper_width_mm = 210;
    INT paper_height_mm = 297;
    bool metric = true;
    std::string telephone_prefix;  // digits, empty when the locale gives none
    std::array<std::string, 12> month_names{"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
    std::array<std::string, 12> short_month_names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 7> day_names{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};  // Monday first
    std::array<std::string, 7> short_day_names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    int first_weekday = 6;  // 0 Monday ... 6 Sunday
    std::string decimal = ".";
    std::string date_format = "%m/%d/%y";  // strftime's, for the locale's short dates
    LCID lcid = 0x0409;
};

// The facts of the user's locale now (the injected source's, when one is set).
PLATFORM_BASE_EXPORT LocaleFacts currentLocale();
// strftime in the user's locale (FLARION_LOCALE when set): names and formats such as "%c" and
// "%x" as the locale writes them.
PLATFORM_BASE_EXPORT std::string formatLocalTime(const char* format, const struct tm& time);

// A locale's strftime short date format as a Windows date picture ("%d.%m.%Y" gives
// "dd.MM.yyyy"); other parts are kept as literal text.
PLATFORM_BASE_EXPORT std::string datePicture(const std::string& strftime_format);

using LocaleSource = LocaleFacts (*)();
// Replaces the locale behind GetLocaleInfoA for the whole process; nullptr restores the real one.
PLATFORM_BASE_EXPORT void setLocaleSource(LocaleSource source);

}  // namespace platform
