// Schedule blobs from any registry bytes: the first byte picks the mode and the event, the rest
// is stored as the user's "Schedule"; then a few evaluations a day apart.
#include <cstddef>
#include <cstdint>

#include "platform/base/wall_clock.h"
#include "platform/registry/store_control.h"
#include "schedule.h"
#include "system_functions.h"

namespace {

std::int64_t g_now = 2000000000;
std::int64_t fakeNow() { return g_now; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    platform::registry::useMemoryStore();
    platform::setWallClock(&fakeNow);
    g_now = 2000000000;
    const int mode = data[0] % 3;
    const int event = (data[0] >> 2) % 8;
    if (size > 1) {
        RegWriteBinaryValue(HKEY_CURRENT_USER, "Software\\Fuzz", "Schedule", data + 1,
                            static_cast<DWORD>(size - 1));
        RegWriteBinaryValue(HKEY_CURRENT_USER, "Software\\Fuzz", "OriginalSchedule", data + 1,
                            static_cast<DWORD>(size - 1));
    }
    WQMXScheduleDataIter schedule;
    schedule.Init(std::nullopt, "Software\\Fuzz", nullptr);
    for (int round = 0; round < 4; ++round) {
        (void)schedule.EvaluateScheduleTrigger(event + round % 2, mode);
        g_now += 86400;
    }
    ScheduleRecord record;
    while (schedule.ReadRecord(record, true) == 0) {
    }
    (void)schedule.SetScheduleRecord(
        static_cast<std::uint16_t>(event),
        MakeScheduleBlob(static_cast<std::uint16_t>(event), 0, 1, 0, 2));
    platform::setWallClock(nullptr);
    return 0;
}
