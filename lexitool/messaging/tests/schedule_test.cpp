// Schedules: the blob, the trigger rules step by step with a fake clock, and instance counting.
#include "schedule.h"

#include <unistd.h>

#include "messaging_fixture.h"
#include "platform/base/data_folders.h"
#include "platform/base/wall_clock.h"
#include "system_functions.h"
#include "testing/runtime_folder.h"

namespace {

using messaging_test::MessagingFixture;

// Checks how schedule records are packed into blobs, when a launch or a date makes a record due,
// and how running instances are counted. Blobs go into a WQMXScheduleDataIter through Init;
// EvaluateScheduleTrigger then answers for an event and a mode and moves the stored schedule on.
// The fixture swaps the wall clock for g_now, so a test sets the time before it evaluates. What
// the iterator left behind is read back from the user's registry under kBase, mostly as a string
// of event numbers.
constexpr const char* kBase = "Software\\Veltrane\\Schedules";
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 2000000000;
constexpr std::int32_t kNoLimit = -1;

std::int64_t g_now = kStart;
std::int64_t fakeNow() { return g_now; }

// The first four bytes hold the length of the whole blob, themselves included, low byte first, so
// they are filled in last: one record gives 4 + 12 = 16.
Blob blobOf(std::initializer_list<ScheduleRecord> records) {
    Blob blob(4);
    for (const auto& record : records) {
        std::uint8_t bytes[12];
        EncodeScheduleRecord(record, bytes);
        blob.insert(blob.end(), bytes, bytes + 12);
    }
    const auto size = static_cast<std::uint32_t>(blob.size());
    for (int i = 0; i < 4; ++i) blob[i] = static_cast<std::uint8_t>(size >> (8 * i));
    return blob;
}

class Schedule : public MessagingFixture {
protected:
    Schedule() {
        g_now = kStart;
        platform::setWallClock(&fakeNow);
    }
    ~Schedule() override { platform::setWallClock(nullptr); }

    // The user's stored schedule as its records' events, "-" when there is none.
    static std::string storedEvents() {
        // Asked without a buffer, the read fails but still sets the size. A stored blob with no
        // records gives "" instead of "-", which tells an emptied schedule from an absent one.
        DWORD size = 0;
        RegReadBinaryValue(HKEY_CURRENT_USER, kBase, "Schedule", nullptr, &size);
        if (size == 0) return "-";
        Blob blob(size);
        RegReadBinaryValue(HKEY_CURRENT_USER, kBase, "Schedule", blob.data(), &size);
        std::string events;
        for (std::size_t at = 4; at + 12 <= blob.size(); at += 12) {
            // The numbers are joined without a separator, so the result is clear just for events
            // of one digit.
            events += std::to_string(DecodeScheduleRecord(blob.data() + at).event);
        }
        return events;
    }
    static std::string value(const char* name) {
        return RegReadStringValue(HKEY_CURRENT_USER, kBase, name).c_str();
    }
};

TEST_F(Schedule, BlobLayoutIsLittleEndian) {
    // The last two arguments are stored the other way round: the limit 0x01020304 takes bytes 10
    // to 13 and the 1 the final two. The interval is signed, so -3 is held as 0xFFFD and has to
    // come back as -3.
    const Blob blob = MakeScheduleBlob(1, 2, -3, 1, 0x01020304);
    const Blob want = {16, 0, 0, 0, 1, 0, 2, 0, 0xFD, 0xFF, 4, 3, 2, 1, 1, 0};
    EXPECT_EQ(blob, want);
    const ScheduleRecord record = DecodeScheduleRecord(blob.data() + 4);
    EXPECT_EQ(record.interval, -3);
    EXPECT_EQ(record.limit, 0x01020304);
    EXPECT_TRUE(WQMXDataIter::IsValidBlob(blob, 0));
    EXPECT_FALSE(WQMXDataIter::IsValidBlob(Blob{15, 0, 0, 0}, 0));
    EXPECT_TRUE(WQMXDataIter::IsValidBlob(Blob{10, 0, 0, 0, 1, 2, 3, 4, 5, 6}, 2));

    WQMXDataIter iter;
    EXPECT_FALSE(iter.Attach(Blob(), 0));
    EXPECT_TRUE(iter.IsEmpty());
    EXPECT_TRUE(iter.HasType());
    // A size field larger than the bytes held, or a trailing partial record, holds no record.
    ASSERT_TRUE(iter.Attach(Blob{200, 0, 0, 0, 1, 2, 3}, 0));
    EXPECT_FALSE(iter.HasRecord());
    ASSERT_TRUE(iter.Attach(blobOf({{1, 0, 1, 1, 0}}), 0));
    EXPECT_TRUE(iter.HasRecord());
}

TEST_F(Schedule, TriggerStepsTable) {
    struct Step {
        std::int64_t day;  // days after the start
        int event;
        int mode;
        bool due;
        const char* stored;  // the user's "Schedule" afterwards, as events
    };
    struct Case {
        const char* name;
        Blob schedule;
        std::vector<Step> steps;
    };
    // The braces hold event, kind, interval, limit and a field that picks what the limit counts:
    // with 0 uses, so a limit of 3 at one day apart covers days 0 to 2; with 1 days from the
    // start, so a limit of 2 still covers day 2 and ends on day 3. Kind 0 counts launches, so
    // interval 3 is due on calls 1, 4 and 7. Kind 2 with limit 2 uses up two calls without being
    // due, and the third reaches the next record.
    const std::vector<Case> cases = {
        {"daily",
         blobOf({{1, 1, 1, kNoLimit, 0}}),
         {{0, 1, 0, true, "1"},
          {0, 1, 0, false, "1"},
          {1, 1, 0, true, "1"},
          {1, 1, 0, false, "1"}}},
        {"first launch only",
         blobOf({{1, 0, 1, 1, 0}}),
         {{0, 1, 0, true, "1"}, {0, 1, 0, false, ""}, {0, 1, 0, false, ""}}},
        {"every third launch",
         blobOf({{1, 0, 3, kNoLimit, 0}}),
         {{0, 1, 0, true, "1"},
          {0, 1, 0, false, "1"},
          {0, 1, 0, false, "1"},
          {0, 1, 0, true, "1"},
          {0, 1, 0, false, "1"},
          {0, 1, 0, false, "1"},
          {0, 1, 0, true, "1"}}},
        {"mode 2 always", blobOf({{1, 0, 1, 1, 0}}), {{0, 1, 2, true, "1"}, {0, 1, 2, true, "1"}}},
        {"kind 3 not in mode 0", blobOf({{1, 3, 1, kNoLimit, 0}}), {{0, 1, 0, false, "1"}}},
        {"kind 3 in mode 1", blobOf({{1, 3, 1, kNoLimit, 0}}), {{0, 1, 1, true, "1"}}},
        {"lower event ends, next is evaluated",
         blobOf({{1, 0, 1, kNoLimit, 0}, {2, 0, 1, kNoLimit, 0}}),
         // A higher record restarts the schedule from its first-installed copy.
         {{0, 2, 0, true, "2"}, {0, 1, 0, true, "-"}}},
        {"three uses a day apart",
         blobOf({{1, 1, 1, 3, 0}, {2, 0, 1, kNoLimit, 0}}),
         {{0, 1, 0, true, "12"},
          {1, 1, 0, true, "12"},
          {2, 1, 0, true, "12"},
          {3, 1, 0, false, "-"},
          {3, 2, 0, true, "2"}}},
        {"for two days from the start",
         blobOf({{1, 1, 1, 2, 1}}),
         {{0, 1, 0, true, "1"}, {1, 1, 0, true, "1"}, {2, 1, 0, true, "1"}, {3, 1, 0, false, ""}}},
        {"wait two launches then show",
         blobOf({{1, 2, 0, 2, 0}, {1, 0, 1, kNoLimit, 0}}),
         {{0, 1, 0, false, "11"}, {0, 1, 0, false, "11"}, {0, 1, 0, true, "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share kBase, so the store is replaced before Init; otherwise the schedule left
        // by the case before could be picked up.
        platform::registry::useMemoryStore();
        g_now = kStart;
        WQMXScheduleDataIter schedule;
        ASSERT_TRUE(schedule.Init(c.schedule, kBase, nullptr));
        int index = 0;
        for (const auto& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            // Days count from kStart, not from the step before, so two steps with the same day see
            // the same time.
            g_now = kStart + step.day * kDay;
            EXPECT_EQ(schedule.EvaluateScheduleTrigger(step.event, step.mode), step.due);
            EXPECT_EQ(storedEvents(), step.stored);
        }
    }
}

TEST_F(Schedule, StorageKeysDefaultsAndDamagedValues) {
    char codes[12];
    // Each code takes four of the 12 bytes and becomes a subkey of the base. The empty second one
    // leaves the launch key at the base itself.
    PackCodes(codes, "SCHD", "", "STRT");
    WQMXScheduleDataIter schedule;
    ASSERT_TRUE(schedule.Init(MakeScheduleBlob(1, 1, 1, 0, kNoLimit), kBase, codes));
    EXPECT_STREQ(schedule.GetScheduleKey().c_str(), "Software\\Veltrane\\Schedules\\SCHD");
    EXPECT_STREQ(schedule.GetLaunchKey().c_str(), kBase);
    EXPECT_STREQ(schedule.GetStartKey().c_str(), "Software\\Veltrane\\Schedules\\STRT");
    EXPECT_STREQ(
        RegReadStringValue(HKEY_CURRENT_USER, schedule.GetStartKey().c_str(), "StartDate").c_str(),
        std::to_string(kStart).c_str());

    // No schedule at all: mode 0 is due, mode 1 is not.
    WQMXScheduleDataIter none;
    ASSERT_TRUE(none.Init(std::nullopt, "Software\\None", nullptr));
    EXPECT_TRUE(none.EvaluateScheduleTrigger(1, 0));
    EXPECT_FALSE(none.EvaluateScheduleTrigger(1, 1));

    // A damaged user schedule gives way to the machine's, then to the first-installed one.
    Blob damaged = blobOf({{7, 0, 1, 1, 0}});
    // The size field now says 99 while the blob has 16 bytes, which makes the schedule invalid.
    damaged[0] = 99;
    RegWriteBinaryValue(HKEY_CURRENT_USER, kBase, "Schedule", damaged.data(),
                        static_cast<DWORD>(damaged.size()));
    const Blob original = blobOf({{3, 0, 1, 1, 0}});
    RegWriteBinaryValue(HKEY_CURRENT_USER, kBase, "OriginalSchedule", original.data(),
                        static_cast<DWORD>(original.size()));
    WQMXScheduleDataIter loaded;
    loaded.Init(std::nullopt, kBase, nullptr);
    ScheduleRecord record;
    ASSERT_EQ(loaded.ReadRecord(record, false), 0);
    EXPECT_EQ(record.event, 3);
    const Blob machine = blobOf({{4, 0, 1, 1, 0}});
    RegWriteBinaryValue(HKEY_LOCAL_MACHINE, kBase, "Schedule", machine.data(),
                        static_cast<DWORD>(machine.size()));
    // The damaged user value is still in place, so the machine's schedule is the next choice and
    // wins over the first-installed event 3.
    WQMXScheduleDataIter machine_first;
    machine_first.Init(std::nullopt, kBase, nullptr);
    ASSERT_EQ(machine_first.ReadRecord(record, false), 0);
    EXPECT_EQ(record.event, 4);
}

TEST_F(Schedule, SetScheduleRecordKeepsEventOrder) {
    WQMXScheduleDataIter schedule;
    schedule.Init(blobOf({{1, 0, 1, 1, 0}, {4, 0, 1, 1, 0}}), kBase, nullptr);
    EXPECT_FALSE(schedule.SetScheduleRecord(2, Blob{12, 0, 0, 0}));
    EXPECT_TRUE(schedule.SetScheduleRecord(2, MakeScheduleBlob(2, 0, 1, 0, 5)));
    EXPECT_EQ(storedEvents(), "124");
    // The record's own event decides its place, not the first argument: 5 is passed, yet event 3
    // lands between 2 and 4.
    EXPECT_TRUE(schedule.SetScheduleRecord(5, MakeScheduleBlob(3, 0, 1, 0, 5)));
    EXPECT_EQ(storedEvents(), "1234");
    // Event 4 is already there, so its record is replaced, not doubled. The event string can't
    // show this, which is why interval 9 is read back below.
    EXPECT_TRUE(schedule.SetScheduleRecord(4, MakeScheduleBlob(4, 1, 9, 0, 5)));
    EXPECT_EQ(storedEvents(), "1234");
    ScheduleRecord record;
    WQMXScheduleDataIter reread;
    reread.Init(std::nullopt, kBase, nullptr);
    // Passing true moves on after each read, so the fourth read leaves event 4 in the record. A
    // return of 0 means a record was read, 10 that none is left.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(reread.ReadRecord(record, true), 0);
    EXPECT_EQ(record.interval, 9);
    EXPECT_EQ(reread.ReadRecord(record, true), 10);
}

TEST_F(Schedule, TwoProcessesCountInstances) {
    const auto file = *platform::temporaryFolder() / "_TMPWriter";
    WQMXScheduleDataIter first;
    first.SetInstanceName("Writer");
    EXPECT_EQ(first.CountRunningInstances(), 1);
    testing_support::Signal counted;
    testing_support::Signal release;
    // The child keeps its instance until the parent has seen the file. It reports two results in
    // one number: 2 counted and 1 left after its release make 2 * 10 + 1 = 21, while 99 means the
    // wait ran out.
    testing_support::Child child([&] {
        WQMXScheduleDataIter second;
        second.SetInstanceName("Writer");
        const int count = second.CountRunningInstances();
        counted.notify();
        if (!release.wait(10000)) return 99;
        return count * 10 + second.ReleaseInstance();
    });
    ASSERT_TRUE(counted.wait(10000));
    EXPECT_TRUE(std::filesystem::exists(file));
    release.notify();
    EXPECT_EQ(child.join(), 21);
    EXPECT_EQ(first.ReleaseInstance(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(first.ReleaseInstance(), 0);
}

TEST_F(Schedule, InstanceKindsFollowTheCount) {
    WQMXScheduleDataIter schedule;
    // Kind 5 depends on the instance count, so the same record is not due before
    // CountRunningInstances and is due once it has returned 1.
    schedule.Init(blobOf({{1, 5, 1, kNoLimit, 0}}), kBase, nullptr);
    EXPECT_FALSE(schedule.EvaluateScheduleTrigger(1, 0));  // no instance counted
    schedule.SetInstanceName("Solo");
    EXPECT_EQ(schedule.CountRunningInstances(), 1);
    EXPECT_TRUE(schedule.EvaluateScheduleTrigger(1, 0));

    WQMXScheduleDataIter at_exit;
    // A key of its own keeps the kind 5 schedule under kBase out of this one.
    at_exit.Init(blobOf({{3, 6, 1, kNoLimit, 0}}), "Software\\Exit", nullptr);
    at_exit.SetInstanceName("Last");
    EXPECT_EQ(at_exit.CountRunningInstances(), 1);
    EXPECT_TRUE(at_exit.EvaluateScheduleTrigger(5, 1));
}

}  // namespace
