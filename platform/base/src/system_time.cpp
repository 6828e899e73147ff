/*
 * Splits Unix milliseconds into the calendar fields of a SYSTEMTIME, in local time or UTC.
 * GetLocalTime and GetSystemTime pass it the system clock's time and differ in that choice alone;
 * given null they do nothing.
 */
#include "platform/base/system_time.h"

#include <time.h>

#include <chrono>

namespace platform {

SYSTEMTIME systemTimeFromUnixMs(std::int64_t ms, bool local) {
    // Keeps the remainder in 0..999 before 1970 as well: -1 gives 999 millis and second -1, the
    // last millisecond of 1969 in UTC.
    const std::int64_t millis = ((ms % 1000) + 1000) % 1000;
    const auto seconds = static_cast<std::time_t>((ms - millis) / 1000);
    std::tm t{};
    if (local) {
        localtime_r(&seconds, &t);
    } else {
        gmtime_r(&seconds, &t);
    }
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = static_cast<WORD>(millis);
    return st;
}

}  // namespace platform

namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void GetLocalTime(SYSTEMTIME* time) {
    if (time) *time = platform::systemTimeFromUnixMs(nowMs(), true);
}

void GetSystemTime(SYSTEMTIME* time) {
    if (time) *time = platform::systemTimeFromUnixMs(nowMs(), false);
}
