// When a scheduled feature is due: the trigger rules over the records of a schedule.
#include "platform/base/wall_clock.h"
#include "schedule.h"

namespace {

constexpr std::int64_t kDaySeconds = 86400;

}  // namespace

// Makes the record just read current again, so the next evaluation starts with it. The cursor goes
// from 28 to 16 and from 16 to 4, but never into the 4-byte header.
void WQMXScheduleDataIter::stepBack() {
    if (m_cursor >= kBlobHeaderSize + sizeof(ScheduleRecordLayout)) {
        m_cursor -= sizeof(ScheduleRecordLayout);
    }
}

// The current record and those before it leave the user's schedule for good; the counters then
// describe the next record.
void WQMXScheduleDataIter::recordEnds(std::int64_t now) {
    // The cursor must already be past the ended record, so a rule that returns Step::Ends does not
    // step back. If saving fails, the counters stay with the old record. The last launch time is
    // kept in either case.
    if (!SaveRemaining()) return;
    DeleteStartDate();
    SetStartDate(now);
    SetLastLaunchCount(0);
}

// Due on every interval-th launch, counted from zero, until the limit of due launches is reached.
// With interval 3 and limit 2, launches n = 0 and 3 are due, 1, 2, 4 and 5 are not, and at n = 6
// the quotient 2 meets the limit and the record ends.
WQMXScheduleDataIter::Step WQMXScheduleDataIter::launchRule(const ScheduleRecord& record,
                                                            bool& result) {
    const std::int64_t n = GetLastLaunchCount();
    // Counted before any test, so launches that are not due still move the interval on; recordEnds
    // sets the count back to 0.
    SetLastLaunchCount(n + 1);
    const std::int64_t interval = record.interval < 1 ? 1 : record.interval;
    if (interval != 1 && n % interval != 0) {
        stepBack();
        return Step::Return;
    }
    // With a limit set, a nonzero flag ends the record at the first launch that passes the
    // interval test.
    if (record.HasLimit() && (record.flag != 0 || n / interval >= record.limit)) return Step::Ends;
    result = true;
    stepBack();
    return Step::Return;
}

// Due when at least `interval` days have passed since the last due time; the limit is then a
// number of times (flag 0) or of days since the start date (flag 1).
WQMXScheduleDataIter::Step WQMXScheduleDataIter::dayRule(const ScheduleRecord& record, bool& result,
                                                         std::int64_t now) {
    std::int64_t last = 0;
    // With no stored time the feature is due at once, and neither the launch count nor the start
    // date is touched.
    if (!GetLastLaunchTime(last)) {
        SetLastLaunchTime(now);
        result = true;
        stepBack();
        return Step::Return;
    }
    if (now - last < static_cast<std::int64_t>(record.interval) * kDaySeconds) {
        stepBack();
        return Step::Return;
    }
    // Stored before the limit is tested, so a record that ends here also restarts the wait for a
    // day record that follows it.
    SetLastLaunchTime(now);
    if (!record.HasLimit()) {
        result = true;
        stepBack();
        return Step::Return;
    }
    if (record.flag == 0) {
        const std::int64_t n = GetLastLaunchCount() + 1;
        // With limit 3 and a count of 0, n = 1 and n = 2 are due and n = 3 ends the record. A
        // first run without a stored time comes on top, uncounted.
        if (n >= record.limit) return Step::Ends;
        SetLastLaunchCount(n);
        result = true;
        stepBack();
        return Step::Return;
    }
    if (record.flag == 1) {
        std::int64_t start = 0;
        if (!GetStartDate(start)) {
            start = now;
            SetStartDate(now);
        }
        // The last day is included: limit 30 allows 2592000 seconds, and one more ends the record.
        // The product is taken in 64 bits because 32 would overflow from 24856 days.
        if (now - start <= static_cast<std::int64_t>(record.limit) * kDaySeconds) {
            result = true;
            stepBack();
            return Step::Return;
        }
        return Step::Ends;
    }
    stepBack();
    return Step::Return;
}

// Never makes the feature due: it holds the schedule at this record until the limit is used up,
// then lets the same evaluation go on to the next one. Without a limit it holds for good.
WQMXScheduleDataIter::Step WQMXScheduleDataIter::waitingRule(const ScheduleRecord& record,
                                                             std::int64_t now) {
    if (!record.HasLimit()) {
        stepBack();
        return Step::Return;
    }
    if (record.flag == 0) {
        const std::int64_t n = GetLastLaunchCount();
        // Limit 3 holds for the counts 0, 1 and 2; the fourth evaluation ends the record.
        if (n >= record.limit) return Step::Ends;
        SetLastLaunchCount(n + 1);
        stepBack();
        return Step::Return;
    }
    if (record.flag == 1) {
        std::int64_t last = 0;
        // The first evaluation only stores a launch time; a missing start date is set by the next
        // one, and the days run from there.
        if (!GetLastLaunchTime(last)) {
            SetLastLaunchTime(now);
            stepBack();
            return Step::Return;
        }
        std::int64_t start = 0;
        if (!GetStartDate(start)) {
            start = now;
            SetStartDate(now);
        }
        if (now - start <= static_cast<std::int64_t>(record.limit) * kDaySeconds) {
            stepBack();
            return Step::Return;
        }
        return Step::Ends;
    }
    return Step::Ends;
}

// Walks the records from the cursor until one decides. Records for lower events are ended and
// dropped, one for the same event is put to its rule, and one for a higher event causes a single
// reload. `result` becomes true only where a rule also returns, so running out of records gives
// false.
bool WQMXScheduleDataIter::EvaluateScheduleTrigger(int event, int mode) {
    if ((IsEmpty() && mode == 0) || mode == 2) return true;
    if (event == 5) event = 3;
    // Read once, so that every record in this evaluation is measured against the same moment.
    const std::int64_t now = platform::wallClockSeconds();
    bool result = false;
    // Reloading the stored schedule restarts it; doing so more than once in one evaluation could
    // cycle for ever (lower records end, a higher one reloads them), so the second time the
    // higher record simply stays current.
    bool reloaded = false;
    for (;;) {
        ScheduleRecord record;
        if (ReadRecord(record, true) != 0) return result;
        if (record.event == event) {
            if (!KindAllowedInMode(record.kind, mode)) {
                stepBack();
                return false;
            }
            // A kind without a case below keeps this value and is dropped from the schedule.
            Step step = Step::Ends;
            switch (record.kind) {
                case 0:
                case 3:
                    step = launchRule(record, result);
                    break;
                case 5:
                    // Due only for the first running instance; later ones leave the launch counter
                    // alone.
                    if (m_instance_count != 1) {
                        stepBack();
                        return result;
                    }
                    step = launchRule(record, result);
                    break;
                case 6:
                    // Asking gives up this instance's place in the shared count, so only the last
                    // one to leave reaches the launch rule.
                    if (ReleaseInstance() != 0) {
                        stepBack();
                        return result;
                    }
                    step = launchRule(record, result);
                    break;
                case 1:
                case 4:
                    step = dayRule(record, result, now);
                    break;
                case 2:
                    step = waitingRule(record, now);
                    break;
                default:
                    break;
            }
            if (step == Step::Return) return result;
            recordEnds(now);
            continue;
        }
        if (record.event > event) {
            if (reloaded) {
                stepBack();
                return result;
            }
            reloaded = true;
            DeleteSchedule();
            std::optional<Blob> loaded = LoadSchedule();
            if (!loaded) {
                recordEnds(now);
                continue;
            }
            Attach(std::move(*loaded), kScheduleRecordType);
            ScheduleRecord first;
            // This read did not advance, so the higher record is already current and needs no step
            // back.
            if (ReadRecord(first, false) == 0 && first.event > event) return result;
            continue;
        }
        // In mode 1 a lower record of a kind not allowed there blocks the schedule instead of
        // being dropped.
        if (!KindAllowedInMode(record.kind, mode) && mode == 1) {
            stepBack();
            return false;
        }
        recordEnds(now);
    }
}
