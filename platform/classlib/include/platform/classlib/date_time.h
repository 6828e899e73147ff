#pragma once
// The class library's date and time: a DATE (days since 30 December 1899, the time of day as the
// fraction) with a status. Valid dates run from 1 January 100 to 31 December 9999. Dates are
// read and written in the user's locale (FLARION_LOCALE when set). FLARION_TODAY (YYYY-MM-DD)
// makes GetCurrentTime answer that day at midnight, so that tests and demos see a fixed today.
#include <string>

#include "platform/base/locale_info.h"
#include "platform/base/types.h"
#include "platform/classlib/export.h"

inline constexpr DWORD VAR_TIMEVALUEONLY = 0x00000001;
inline constexpr DWORD VAR_DATEVALUEONLY = 0x00000002;
inline constexpr LCID LANG_USER_DEFAULT = LOCALE_USER_DEFAULT;

class PLATFORM_CLASSLIB_EXPORT COleDateTimeSpan {
public:
    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days) : m_span(days) {}
    COleDateTimeSpan(LONG days, int hours, int minutes, int seconds);
    double GetTotalDays() const { return m_span; }
    LONG GetDays() const { return static_cast<LONG>(m_span); }

    double m_span = 0.0;
};

class PLATFORM_CLASSLIB_EXPORT COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;  // 30 December 1899, midnight
    COleDateTime(DATE date);   // NOLINT: as the class library converts
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    operator DATE() const { return m_dt; }

    // 0 when set; 1 (and invalid) for a date or time that does not exist.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) {
        return SetDateTime(1899, 12, 30, hour, minute, second);
    }

    // -1 when the value is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday ... 7 Saturday
    int GetDayOfYear() const;  // 1 ... 366

    // Reads a date (and a time unless VAR_DATEVALUEONLY) as the user's locale writes it: day,
    // month and year in the order of its short date, separated by any of "/.- ", a month also by
    // its name; or "YYYY-MM-DD". A two-digit year below 30 is 20xx, else 19xx. False (and the
    // status invalid) when the text is no date.
    bool ParseDateTime(const char* text, DWORD flags = 0, LCID locale = LANG_USER_DEFAULT);
    // The locale's short date, then its time unless VAR_DATEVALUEONLY or midnight;
    // VAR_TIMEVALUEONLY the time only. Null: ""; invalid: "Invalid DateTime".
    std::string Format(DWORD flags = 0, LCID locale = LANG_USER_DEFAULT) const;
    // strftime's format in the user's locale ("%c", "%x", "%d %B %Y" ...).
    std::string Format(const char* format) const;

    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const;
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTimeSpan operator-(const COleDateTime& other) const;

    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;
};
