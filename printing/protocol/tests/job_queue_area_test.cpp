// JobQueueArea shared between processes (the others made by fork()).
#include "printing/job_queue_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "printing/byte_fields.h"
#include "testing/runtime_folder.h"

namespace {

using printing::JobQueueArea;
using printing::loadLe32;
using testing_support::Child;
using testing_support::ScopedRuntimeFolder;
using testing_support::Signal;

constexpr char kName[] = "Test Queue";
constexpr char kMutex[] = "Test Queue Mutex";
// A record is stored behind a 4-byte slot word, so a slot takes 12 bytes and slot 1 starts 12
// bytes after slot 0.
constexpr DWORD kRecord = 8;  // job id, then a marker
constexpr DWORD kCapacity = 10;

// Append and Take are given a bare pointer, so this struct must stay exactly kRecord bytes long.
struct Job {
    DWORD id;
    DWORD marker;
};

// `overflow` is the number of records in a block of the overflow list; 0 opens the area without
// such a list. The 0 before it is the size of the extra area.
bool openQueue(JobQueueArea& area, DWORD overflow = 3, DWORD capacity = kCapacity) {
    return area.Open(kName, kMutex, kRecord, capacity, 0, overflow, TRUE) == 1;
}

// Both ends are included. It returns void because ASSERT_EQ needs that; a failed append leaves
// this helper, not the test that called it.
void appendIds(JobQueueArea& area, DWORD from, DWORD to) {
    for (DWORD id = from; id <= to; ++id) {
        const Job job{id, 0xABCD0000u + id};
        ASSERT_EQ(area.Append(&job), 1);
    }
}

// Empties the area. The last Take, which finds nothing, steps the change counter too, so draining
// two records costs three steps.
std::vector<DWORD> takeAll(JobQueueArea& area) {
    std::vector<DWORD> ids;
    Job job{};
    while (area.Take(&job)) ids.push_back(job.id);
    return ids;
}

std::vector<DWORD> range(DWORD from, DWORD to) {
    std::vector<DWORD> ids;
    for (DWORD id = from; id <= to; ++id) ids.push_back(id);
    return ids;
}

// A second, read-only look at the shared bytes, as another program would have.
class RawView {
public:
    // The area must already be open under kName. The view has full access because one test writes
    // a false count through it.
    RawView() {
        m_mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kName);
        m_bytes = static_cast<BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    ~RawView() {
        UnmapViewOfFile(m_bytes);
        CloseHandle(m_mapping);
    }
    DWORD field(DWORD offset) const { return loadLe32(m_bytes + offset); }
    // The header is 28 bytes, so slot 1 starts at 28 + 12 = 40 and its record at 44. This holds
    // for an area without extra bytes, since those would begin at 28 as well.
    const BYTE* slot(DWORD index) const { return m_bytes + 28 + index * (kRecord + 4); }
    BYTE* bytes() { return m_bytes; }

private:
    HANDLE m_mapping = nullptr;
    BYTE* m_bytes = nullptr;
};

TEST(JobQueueArea, KeepsArrivalOrderThroughTheOverflowListWhoeverTakes) {
    ScopedRuntimeFolder folder;
    JobQueueArea server;
    ASSERT_TRUE(openQueue(server));
    appendIds(server, 1, 14);  // ten slots, four waiting in two overflow blocks of three
    EXPECT_EQ(server.Count(), 14);

    // Another process sees only the slots, and takes the first two.
    Child client([] {
        // The child opens the area itself instead of using the inherited `server`, whose copy
        // would bring the overflow list along. Its checks are reported as exit codes, because a
        // failed expectation in a forked process would not reach the parent's test result.
        JobQueueArea area;
        if (!openQueue(area, 0)) return 1;
        if (area.Count() != 10) return 2;
        Job job{};
        if (!area.Take(&job) || job.id != 1 || !area.Take(&job) || job.id != 2) return 3;
        return 0;
    });
    // Joined before the next append, so that both takes have surely happened by then.
    ASSERT_EQ(client.join(), 0);

    // The freed slots take the oldest waiting records before anything newer.
    appendIds(server, 15, 15);
    // 14 jobs less the two taken, plus one. Jobs 11 and 12 move into the freed slots, while 13, 14
    // and 15 wait in the list.
    EXPECT_EQ(server.Count(), 13);
    EXPECT_EQ(takeAll(server), range(3, 15));
    EXPECT_EQ(server.Count(), 0);
}

TEST(JobQueueArea, InitialisesTheHeaderAndFillsFreedSlotsWith0x50) {
    ScopedRuntimeFolder folder;
    JobQueueArea area;
    ASSERT_TRUE(openQueue(area));
    RawView raw;
    EXPECT_EQ(raw.field(0), 0u);         // tag
    EXPECT_EQ(raw.field(4), 0u);         // count
    EXPECT_EQ(raw.field(8), kCapacity);  // capacity
    EXPECT_EQ(raw.field(12), 1u);        // change counter
    EXPECT_EQ(raw.field(16), 0u);        // extra size

    appendIds(area, 1, 3);
    EXPECT_EQ(raw.field(4), 3u);
    // The new area started at 1 and each of the three appends added 1.
    EXPECT_EQ(raw.field(12), 4u);
    EXPECT_EQ(loadLe32(raw.slot(1)), 0u);  // slot word
    EXPECT_EQ(loadLe32(raw.slot(1) + 4), 2u);

    Job job{};
    ASSERT_TRUE(area.Take(&job));
    EXPECT_EQ(job.id, 1u);
    EXPECT_EQ(loadLe32(raw.slot(0) + 4), 2u);  // moved down
    // Jobs 2 and 3 moved down a slot, so the freed one is the third. Its slot word is overwritten
    // along with the record, 12 bytes in all.
    for (DWORD i = 0; i < kRecord + 4; ++i) EXPECT_EQ(raw.slot(2)[i], 0x50) << i;
    EXPECT_EQ(raw.field(12), 5u);

    // A take from an empty area still counts, and fails.
    EXPECT_EQ(takeAll(area), (std::vector<DWORD>{2, 3}));
    // Read after the drain, whose own three takes have already moved the counter from 5 to 8.
    const DWORD before = raw.field(12);
    EXPECT_EQ(area.Take(nullptr), 0);
    EXPECT_EQ(raw.field(12), before + 1);
    for (DWORD i = 0; i < 3 * (kRecord + 4); ++i) EXPECT_EQ(raw.slot(0)[i], 0x50);
    EXPECT_EQ(area.MarkChanged(), 1);
    EXPECT_EQ(raw.field(12), before + 2);
}

TEST(JobQueueArea, WithoutAnOverflowListTheOldestGivesWay) {
    ScopedRuntimeFolder folder;
    JobQueueArea area;
    ASSERT_TRUE(area.Open(kName, kMutex, kRecord, 1, 0, 0, TRUE));
    // With one slot, job 2 displaces job 1 and job 3 displaces job 2. Append still answers 1 each
    // time, so the caller is not told of the loss.
    appendIds(area, 1, 3);
    EXPECT_EQ(area.Count(), 1);
    EXPECT_EQ(takeAll(area), (std::vector<DWORD>{3}));
}

struct WalkLog {
    std::vector<DWORD> seen;
    std::vector<std::pair<DWORD, int>> answers;  // job id → answer
};

// Walk passes its second argument through as `first`. `record` points past the slot word, at the
// job id; ids without an entry in the table let the walk go on.
int answerFromTable(BYTE* record, void* first, void*) {
    auto& log = *static_cast<WalkLog*>(first);
    const DWORD id = loadLe32(record);
    log.seen.push_back(id);
    for (const auto& [job, answer] : log.answers)
        if (job == id) {
            // Overwrites the marker and leaves the id alone, so the order checks still recognise
            // the job.
            if (answer == printing::kWalkChangedInPlace) printing::storeLe32(record + 4, 77);
            return answer;
        }
    return printing::kWalkContinue;
}

TEST(JobQueueArea, WalkAnswersStopRemoveAndCountChanges) {
    struct Case {
        const char* name;
        std::vector<std::pair<DWORD, int>> answers;
        int result;
        std::vector<DWORD> seen;
        std::vector<DWORD> left;
        // Each removal is one step and so is each answer 8; a walk that merely looks or stops adds
        // none.
        DWORD changes;  // change counter steps of the walk
    };
    // Twelve jobs put 1 to 10 in the slots and 11 and 12 in the overflow list. In the first
    // removing case, records move down and refill the slots during the walk, yet each job must be
    // visited exactly once.
    const Case cases[] = {
        {"plain walk visits slots then overflow", {}, 1, range(1, 12), range(1, 12), 0},
        {"3 stops", {{4, 3}}, 3, range(1, 4), range(1, 12), 0},
        {"5 stops in the overflow list", {{11, 5}}, 5, range(1, 11), range(1, 12), 0},
        {"6 removes and goes on, refilling from the overflow list",
         {{2, 6}, {3, 6}, {11, 6}},
         1,
         range(1, 12),
         {1, 4, 5, 6, 7, 8, 9, 10, 12},
         3},
        {"7 removes and stops", {{5, 7}}, 1, range(1, 5), {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}, 1},
        {"8 counts as a change", {{1, 8}, {12, 8}}, 1, range(1, 12), range(1, 12), 2},
        {"other answers continue", {{1, 2}, {2, 9}}, 1, range(1, 12), range(1, 12), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRuntimeFolder folder;
        JobQueueArea area;
        ASSERT_TRUE(openQueue(area));
        appendIds(area, 1, 12);
        RawView raw;
        // Taken after the appends, so that the difference below holds the walk's steps alone.
        const DWORD before = raw.field(12);
        WalkLog log{{}, c.answers};
        EXPECT_EQ(area.Walk(answerFromTable, &log, nullptr), c.result);
        EXPECT_EQ(log.seen, c.seen);
        EXPECT_EQ(raw.field(12) - before, c.changes);
        // Comes last because draining changes both the counter and the contents.
        EXPECT_EQ(takeAll(area), c.left);
    }
}

TEST(JobQueueArea, AnExistingSmallerAreaIsRefused) {
    ScopedRuntimeFolder folder;
    Signal created, done;
    Child small([&] {
        JobQueueArea area;
        if (!area.Open(kName, kMutex, kRecord, 2, 0, 0, TRUE)) return 1;
        created.notify();
        // The child keeps its two-slot area open until the parent has finished trying to open it.
        return done.wait() ? 0 : 2;
    });
    // Without this wait the parent could come first and create the larger area itself.
    ASSERT_TRUE(created.wait());
    JobQueueArea area;
    EXPECT_FALSE(openQueue(area));
    EXPECT_FALSE(area.isOpen());
    EXPECT_EQ(area.Count(), -1);
    // Eight characters, one full record. After the refusal the object behaves as closed: Count
    // gives -1 and Append 0.
    EXPECT_EQ(area.Append("12345678"), 0);
    // A caller asking for no more than there is works with its own sizes.
    EXPECT_TRUE(area.Open(kName, kMutex, kRecord, 1, 0, 0, TRUE));
    done.notify();
    EXPECT_EQ(small.join(), 0);
}

TEST(JobQueueArea, SurvivesAHolderKilledInsideTheMutex) {
    ScopedRuntimeFolder folder;
    JobQueueArea server;
    ASSERT_TRUE(openQueue(server));
    appendIds(server, 1, 2);
    Signal holding;
    Child holder([&] {
        JobQueueArea area;
        if (!openQueue(area, 0)) return 1;
        auto held = area.lock();
        if (!held) return 2;
        // Half-way through an update: a count far beyond the slots.
        RawView raw;
        printing::storeLe32(raw.bytes() + 4, 0x7FFFFFFF);
        // Signalled after the store, so the parent kills the child with the mutex held and the
        // false count in place.
        holding.notify();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holding.wait());
    holder.kill();

    auto held = server.lock();
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->abandoned());
    EXPECT_EQ(held->slotCount(), kCapacity);  // never trusted beyond the capacity
    held.reset();
    const std::vector<DWORD> ids = takeAll(server);
    // The count is cut to 10, so ten records come out: jobs 1 and 2, then eight slots that were
    // never filled, whose contents are not checked.
    ASSERT_EQ(ids.size(), kCapacity);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
    // The area must be usable again after the drain, with a correct count.
    appendIds(server, 3, 3);
    EXPECT_EQ(takeAll(server), (std::vector<DWORD>{3}));
}

TEST(JobQueueArea, ExtraAreaFollowsTheHeader) {
    ScopedRuntimeFolder folder;
    JobQueueArea area;
    // Record size and capacity are 0: the area is just a header and 306 extra bytes.
    ASSERT_TRUE(area.Open(kName, kMutex, 0, 0, 306, 0, TRUE));
    std::memcpy(area.ExtraArea(), "path", 5);
    RawView raw;
    EXPECT_EQ(raw.field(16), 306u);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw.bytes() + 28), "path");
    area.Close();
    EXPECT_EQ(area.ExtraArea(), nullptr);
    // The null log is harmless here because a closed area answers 0 without calling the callback,
    // which would dereference it.
    EXPECT_EQ(area.Walk(answerFromTable, nullptr, nullptr), 0);
}

}  // namespace
