#pragma once
// The local time with which each line of a log begins: "2026-12-17 13:20:05.123 ".
//
// The time zone is looked up (localtime_r) only where that is safe. A signal handler may not look
// it up (it takes locks and may read files): it takes the offset from UTC that the last lookup
// found. Every stamped line looks the zone up again, so a handler's line is off by the change to
// or from daylight-saving time only when no line was stamped between that change and the signal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/base/export.h"

namespace platform {

inline constexpr std::size_t kLineStampLength = 24;
using LineStamp = std::array<char, kLineStampLength>;

// The stamp of the time `utc` in a zone `utc_offset` seconds east of UTC. Arithmetic alone: safe
// in a signal handler.
PLATFORM_BASE_EXPORT LineStamp lineStampAt(const timespec& utc, std::int64_t utc_offset);

// The stamp of now in the user's time zone. Its offset from UTC is kept for signalSafeLineStamp:
// from the first call on, the process stamps its lines.
PLATFORM_BASE_EXPORT LineStamp lineStamp();

// The stamp of now at the offset the last lineStamp found, for a signal handler; none before the
// first lineStamp (the process stamps no lines).
PLATFORM_BASE_EXPORT std::optional<LineStamp> signalSafeLineStamp();

}  // namespace platform
