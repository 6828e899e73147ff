#pragma once
// Times of the job records: the 16-byte local calendar time of the job queue records (eight
// little-endian 16-bit fields: year, month, day of week, day, hour, minute, second,
// millisecond) and its conversion to the automation date of the status records (days since
// 30 December 1899, local time, the time of day as the fraction).
#include <optional>

#include "platform/base/types.h"

namespace spoolhost {

struct JobTime {
    WORD year = 0;
    WORD month = 0;
    WORD day_of_week = 0;
    WORD day = 0;
    WORD hour = 0;
    WORD minute = 0;
    WORD second = 0;
    WORD millisecond = 0;
};

inline constexpr std::size_t kJobTimeSize = 16;

// The local time now.
JobTime localTimeNow();

void storeJobTime(BYTE* at, const JobTime& time);
JobTime loadJobTime(const BYTE* at);

// Nothing for a time whose fields are out of range (an unset, zeroed time among them).
std::optional<double> automationDate(const JobTime& time);

}  // namespace spoolhost
