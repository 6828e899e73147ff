// Dates as days since 30 December 1899, read and written in the user's locale.
#include "platform/classlib/date_time.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/system_time.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// The days from 1 January 1970 to 30 December 1899 (backwards).
constexpr std::int64_t kEpochShift = 25569;

// Days since 1 January 1970 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February are counted as the last months of the year before, so a leap day ends
    // the shifted year and moves no day after it: 2024-02-29 is worked out as a date of 2023.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Integer division rounds toward zero, so a negative year
    // is lowered by 399 first; year -1 then lands in era -1 and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before the month: 0 for March,
    // 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01, where the eras start, and 1970-01-01, so the latter
    // comes out as 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

// Inverse of daysFromCivil: day 0 gives 1970-01-01. It works on the same March-based years and
// eras, and lowers negative input by 146096 so that the era rounds down.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year. The last term
    // matters on the era's final day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000
    // would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Reverses the month formula of daysFromCivil: day 30 gives 152 / 153 = 0, March, and day 31
    // gives 157 / 153 = 1, April.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get one year added back.
    return Civil{static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2)),
                 static_cast<int>(m), static_cast<int>(d)};
}

// The month must be 1 to 12, as it indexes the table; SetDateTime tests it before calling here.
// 1900 gets 28 days for February, 2000 gets 29.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The parts of a DATE: whole days (from 1899-12-30) and seconds of the day, rounded to the
// nearest second as the class library does.
struct Parts {
    std::int64_t days;
    // From 0 to 86399, counted forward from midnight even when days is negative.
    std::int64_t seconds;
};

std::optional<Parts> partsOf(DATE date) {
    // Checked ahead of the cast below, because converting NaN, an infinity or a huge double to an
    // integer is undefined.
    if (!std::isfinite(date) || date < -657435.0 || date > 2958466.0) return std::nullopt;
    auto days = static_cast<std::int64_t>(date);  // toward zero
    // The fraction is taken without its sign: -1.25 gives day -1 and 0.25, which is 21600 seconds
    // or 06:00 on 1899-12-29.
    const double fraction = std::fabs(date - static_cast<double>(days));
    auto seconds = static_cast<std::int64_t>(std::llround(fraction * kSecondsPerDay));
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        days += date < 0 ? -1 : 1;
    }
    return Parts{days, seconds};
}

// Puts the parts together again as a DATE: day -1 with 21600 seconds becomes -1.25, day 1 with the
// same seconds 1.25.
DATE dateOf(std::int64_t days, std::int64_t seconds) {
    const double time = static_cast<double>(seconds) / kSecondsPerDay;
    // Before 1899-12-30 the time still counts forward: the fraction is subtracted.
    return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
}

// The component getters and both Format methods go through here, so a value that is null, invalid
// or out of range has no parts for any of them.
std::optional<std::tm> tmOf(const COleDateTime& value) {
    if (value.GetStatus() != COleDateTime::valid) return std::nullopt;
    const auto parts = partsOf(value.m_dt);
    if (!parts) return std::nullopt;
    const Civil c = civilFromDays(parts->days - kEpochShift);
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = static_cast<int>(parts->seconds / 3600);
    t.tm_min = static_cast<int>(parts->seconds / 60 % 60);
    t.tm_sec = static_cast<int>(parts->seconds % 60);
    // Of the 11 added, 7 lifts a negative remainder above zero and 4 is Thursday's number.
    // 1899-12-30 is -25569, remainder -5, which gives 6, Saturday.
    t.tm_wday =
        static_cast<int>(((parts->days - kEpochShift) % 7 + 11) % 7);  // 1970-01-01 Thursday
    t.tm_yday = static_cast<int>(parts->days - kEpochShift - daysFromCivil(c.year, 1, 1));
    return t;
}

std::string lower(std::string text) {
    // The cast is needed because std::tolower is undefined for negative values, and the bytes of a
    // letter such as "ä" are negative where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The order of day, month and year in a strftime date format: indices 0 day, 1 month, 2 year.
std::vector<int> fieldOrder(const std::string& format) {
    std::vector<int> order;
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') continue;
        // Steps onto the letter after the percent sign, so the second half of "%%" is not taken
        // for the start of another field.
        const char c = format[++i];
        if (c == 'd' || c == 'e') order.push_back(0);
        if (c == 'm' || c == 'b' || c == 'B') order.push_back(1);
        if (c == 'y' || c == 'Y') order.push_back(2);
        // %D stands for %m/%d/%y and %F for %Y-%m-%d, so each sets the whole order at once.
        if (c == 'D') order = {1, 0, 2};
        if (c == 'F') order = {2, 1, 0};
    }
    // A format that does not yield three fields, such as a bare "%x", falls back to month, day,
    // year.
    if (order.size() != 3) order = {1, 0, 2};
    return order;
}

}  // namespace

COleDateTimeSpan::COleDateTimeSpan(LONG days, int hours, int minutes, int seconds)
    : m_span(days + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay) {}

// The number is kept in m_dt even when it is out of range; the status is what tells the caller.
COleDateTime::COleDateTime(DATE date) : m_dt(date) {
    if (!partsOf(date)) m_status = invalid;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime COleDateTime::GetCurrentTime() {
    if (const char* today = std::getenv("FLARION_TODAY"); today != nullptr && *today != '\0') {
        int y = 0, m = 0, d = 0;
        char end = '\0';
        COleDateTime fixed;
        // The %c catches anything left after the day: "2024-02-29x" reads four items and is
        // refused. A text that fails here, or a date that does not exist, falls through to the
        // clock.
        if (std::sscanf(today, "%d-%d-%d%c", &y, &m, &d, &end) == 3 && fixed.SetDate(y, m, d) == 0)
            return fixed;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return COleDateTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

// Answers 0 on success and 1 on failure. A refused date also resets m_dt to 0, so the earlier
// value is lost.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        m_dt = 0.0;
        m_status = invalid;
        return 1;
    }
    // The checks above make the casts to unsigned harmless. 2024-02-29 is day 19782 since 1970,
    // and adding 25569 gives 45351.
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochShift;
    m_dt = dateOf(days, hour * 3600 + minute * 60 + second);
    m_status = valid;
    return 0;
}

// This getter and those below answer -1 when tmOf has no parts to give; the additions undo the
// offsets of std::tm, whose years start at 1900 and months at 0.
int COleDateTime::GetYear() const {
    const auto t = tmOf(*this);
    return t ? t->tm_year + 1900 : -1;
}
int COleDateTime::GetMonth() const {
    const auto t = tmOf(*this);
    return t ? t->tm_mon + 1 : -1;
}
int COleDateTime::GetDay() const {
    const auto t = tmOf(*this);
    return t ? t->tm_mday : -1;
}
int COleDateTime::GetHour() const {
    const auto t = tmOf(*this);
    return t ? t->tm_hour : -1;
}
int COleDateTime::GetMinute() const {
    const auto t = tmOf(*this);
    return t ? t->tm_min : -1;
}
int COleDateTime::GetSecond() const {
    const auto t = tmOf(*this);
    return t ? t->tm_sec : -1;
}
// 1 is Sunday and 7 is Saturday.
int COleDateTime::GetDayOfWeek() const {
    const auto t = tmOf(*this);
    return t ? t->tm_wday + 1 : -1;
}
int COleDateTime::GetDayOfYear() const {
    const auto t = tmOf(*this);
    return t ? t->tm_yday + 1 : -1;
}

// Reads three date fields in the locale's order and an optional time. The status is invalid from
// the start, so each early return leaves it so; m_dt changes when SetDateTime is reached.
bool COleDateTime::ParseDateTime(const char* text, DWORD flags, LCID) {
    m_status = invalid;
    if (text == nullptr) return false;
    const platform::LocaleFacts locale = platform::currentLocale();
    // Split into numbers and words; the first ":" starts the time.
    std::vector<std::string> fields;
    std::string time;
    std::string current;
    const std::string input(text);
    if (input.size() > 256) return false;
    std::size_t i = 0;
    for (; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        if (c == ':') break;
        const bool separator =
            c == '/' || c == '.' || c == '-' || c == ' ' || c == ',' || c == '\t';
        if (separator) {
            // Skipping empty words lets separators follow one another, as in "1. März 1999".
            if (!current.empty()) fields.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    if (i < input.size()) {
        // The last field before the ":" is the hour.
        time = current + input.substr(i);
        current.clear();
    }
    // A date without a time ends with no separator after it, so its last word is still pending.
    if (!current.empty()) fields.push_back(current);
    if (fields.size() != 3) return false;
    // Indexed like the entries of fieldOrder: 0 day, 1 month, 2 year.
    int values[3] = {0, 0, 0};
    std::vector<int> order = fieldOrder(locale.date_format);
    bool year_first = false;
    int name_at = -1;
    for (std::size_t f = 0; f < 3; ++f) {
        const std::string& word = fields[f];
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            // At most four digits, which also keeps std::atoi below from overflowing.
            if (word.size() > 4) return false;
            for (char c : word)
                if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            if (f == 0 && word.size() == 4) year_first = true;
            continue;
        }
        // A month name: its field is the month wherever the locale puts the month.
        int month = 0;
        for (int m = 0; m < 12 && month == 0; ++m) {
            const auto index = static_cast<std::size_t>(m);
            if (lower(word) == lower(locale.month_names[index]) ||
                lower(word) == lower(locale.short_month_names[index]))
                month = m + 1;
        }
        // Refuses a word that is no month name, and a second month name.
        if (month == 0 || name_at >= 0) return false;
        name_at = static_cast<int>(f);
        // The name becomes its number, so std::atoi can read all three fields alike.
        fields[f] = std::to_string(month);
    }
    // Four digits in front mean year, month, day, whatever the locale's order is.
    if (year_first) {
        order = {2, 1, 0};
    } else if (name_at >= 0) {
        // Day and year keep the locale's order in the other two fields.
        std::vector<int> rest;
        // With the order month, day, year, "28 Feb 2025" has its name in field 1; day and year are
        // left over and fill fields 0 and 2, giving {0, 1, 2}.
        for (int o : order)
            if (o != 1) rest.push_back(o);
        std::size_t k = 0;
        for (std::size_t f = 0; f < 3; ++f)
            order[f] = static_cast<int>(f) == name_at ? 1 : rest[k++];
    }
    for (std::size_t f = 0; f < 3; ++f) values[order[f]] = std::atoi(fields[f].c_str());
    int year = values[2];
    const auto year_field =
        static_cast<std::size_t>(std::find(order.begin(), order.end(), 2) - order.begin());
    // Decided by the digits written, not by the value: "25" becomes 2025 and "30" becomes 1930,
    // while "0025" stays 25 and is refused by SetDateTime.
    if (fields[year_field].size() <= 2) year += year < 30 ? 2000 : 1900;
    int hour = 0, minute = 0, second = 0;
    if (!time.empty() && !(flags & VAR_DATEVALUEONLY)) {
        char end = '\0';
        const int got = std::sscanf(time.c_str(), "%d:%d:%d%c", &hour, &minute, &second, &end);
        if (got < 2 || got > 3) return false;
    }
    return SetDateTime(year, values[1], values[0], hour, minute, second) == 0;
}

std::string COleDateTime::Format(DWORD flags, LCID) const {
    if (m_status == null) return std::string();
    const auto t = tmOf(*this);
    if (!t) return "Invalid DateTime";
    const bool midnight = t->tm_hour == 0 && t->tm_min == 0 && t->tm_sec == 0;
    // Tested first, so the time-only flag wins if both flags are set.
    if (flags & VAR_TIMEVALUEONLY) return platform::formatLocalTime("%X", *t);
    // A value at midnight is written as a plain date, even when no flag asks for that.
    if ((flags & VAR_DATEVALUEONLY) || midnight) return platform::formatLocalTime("%x", *t);
    return platform::formatLocalTime("%x %X", *t);
}

std::string COleDateTime::Format(const char* format) const {
    if (m_status == null) return std::string();
    const auto t = tmOf(*this);
    if (!t) return "Invalid DateTime";
    return platform::formatLocalTime(format, *t);
}

bool COleDateTime::operator==(const COleDateTime& other) const {
    // Two values that are not valid are equal when their statuses match, whatever numbers they
    // hold.
    return m_status == other.m_status && (m_status != valid || m_dt == other.m_dt);
}

// Ordered by the time they stand for (before 1899-12-30 the fraction runs the other way).
bool COleDateTime::operator<(const COleDateTime& other) const {
    const auto a = partsOf(m_dt), b = partsOf(other.m_dt);
    if (!a || !b) return false;
    // Comparing m_dt itself would fail before the epoch: -1.25 is 06:00 and -1.0 is midnight of
    // the same day, yet -1.25 is the smaller number.
    return a->days != b->days ? a->days < b->days : a->seconds < b->seconds;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    const auto parts = partsOf(m_dt);
    if (m_status != valid || !parts) return *this;
    // A DATE cannot be added to directly before the epoch, so the sum is made on a scale that runs
    // evenly. From -1.0, adding 0.25 gives -0.75; floor makes that day -1 and 21600 seconds, and
    // dateOf turns it into -1.25.
    const double linear = static_cast<double>(parts->days) +
                          static_cast<double>(parts->seconds) / kSecondsPerDay + span.m_span;
    const double whole = std::floor(linear);
    auto days = static_cast<std::int64_t>(whole);
    auto seconds = static_cast<std::int64_t>(std::llround((linear - whole) * kSecondsPerDay));
    // Rounding can reach a full 86400 seconds, which is midnight of the next day.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++days;
    }
    return COleDateTime(dateOf(days, seconds));
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    return *this + COleDateTimeSpan(-span.m_span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
    const auto a = partsOf(m_dt), b = partsOf(other.m_dt);
    if (!a || !b) return COleDateTimeSpan();
    // Days and seconds are subtracted separately, so the result is true elapsed time: -1.25 less
    // -1.0 gives 0.25, not -0.25.
    return COleDateTimeSpan(static_cast<double>(a->days - b->days) +
                            static_cast<double>(a->seconds - b->seconds) / kSecondsPerDay);
}
