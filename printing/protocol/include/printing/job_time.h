#pragma once
// Times of the job records: the 16-byte local calendar time of the job queue records (eight
// little-endian 16-bit fields: year, month, day of week, day, hour, minute, second,
// millisecond) and its conversion to the automation date of the status records (days since
// 30 December 1899, local time, the time of day as the fraction).
#include <optional>

#include "platform/base/system_time.h"
#include "platform/base/types.h"

namespace spoolhost {

inline constexpr std::size_t kJobTimeSize = sizeof(SYSTEMTIME);

inline SYSTEMTIME localTimeNow() {
    SYSTEMTIME time{};
    GetLocalTime(&time);
    return time;
}

void storeJobTime(BYTE* at, const SYSTEMTIME& time);
SYSTEMTIME loadJobTime(const BYTE* at);

// Nothing for a time whose fields are out of range (an unset, zeroed time among them).
std::optional<double> automationDate(const SYSTEMTIME& time);

}  // namespace spoolhost
