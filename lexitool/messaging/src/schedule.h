#pragma once
// Schedules: fixed-size records in a size-prefixed blob stored as REG_BINARY, evaluated against
// launch counters and dates in the registry, with a count of running instances shared by the
// user's processes.
//
// Blob: a 32-bit little-endian total size (itself included), then records back to back. A
// schedule record is 12 bytes: event u16, kind u16, interval i16, limit i32, flag u16.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/types.h"
#include "platform/kernel/handles.h"
#include "stringex/WStringEx.h"

using Blob = std::vector<std::uint8_t>;

inline constexpr int kScheduleRecordType = 0;
inline constexpr int kAppModeRecordType = 2;
inline constexpr std::size_t kBlobHeaderSize = 4;

// The byte layout of a schedule record as stored; read and written only through the helpers.
#pragma pack(push, 1)
struct ScheduleRecordLayout {
    std::uint16_t event;
    std::uint16_t kind;
    std::int16_t interval;
    std::int32_t limit;
    std::uint16_t flag;
};
#pragma pack(pop)
static_assert(sizeof(ScheduleRecordLayout) == 12);
static_assert(offsetof(ScheduleRecordLayout, interval) == 4);
static_assert(offsetof(ScheduleRecordLayout, limit) == 6);
static_assert(offsetof(ScheduleRecordLayout, flag) == 10);

struct ScheduleRecord {
    std::uint16_t event = 0;
    std::uint16_t kind = 0;
    std::int16_t interval = 0;
    std::int32_t limit = 0;
    std::uint16_t flag = 0;

    // A negative limit or 65535 means none.
    bool HasLimit() const { return limit >= 0 && limit != 65535; }
};

ScheduleRecord DecodeScheduleRecord(const std::uint8_t* bytes);
void EncodeScheduleRecord(const ScheduleRecord& record, std::uint8_t* bytes);
// Record size of a record type; 0 for an unknown type.
std::size_t RecordSizeOfType(int type);
// The blob's total-size field; 0 when the blob is shorter than the field.
std::uint32_t BlobTotalSize(const Blob& blob);
// A 16-byte blob holding one schedule record.
Blob MakeScheduleBlob(std::uint16_t event, std::uint16_t kind, std::int16_t interval,
                      std::uint16_t flag, std::int32_t limit);
bool KindAllowedInMode(int kind, int mode);

// A cursor over a blob it owns.
class WQMXDataIter {
public:
    WQMXDataIter() = default;
    virtual ~WQMXDataIter() = default;
    WQMXDataIter(const WQMXDataIter&) = delete;
    WQMXDataIter& operator=(const WQMXDataIter&) = delete;

    // Stores the type; with a non-empty blob, takes it and puts the cursor at its first record.
    virtual bool Attach(Blob blob, int type);
    virtual bool HasRecord() const;
    virtual bool IsEmpty() const { return m_blob.empty(); }
    virtual bool HasType() const { return m_type != -1; }
    static bool IsValidBlob(const Blob& blob, int type);

    const Blob& GetBlob() const { return m_blob; }
    std::size_t GetCursor() const { return m_cursor; }

protected:
    // The end of the records: the stored total size, never past the bytes held.
    std::size_t end() const;

    Blob m_blob;
    std::size_t m_cursor = 0;
    int m_type = -1;
};

class WQMXScheduleDataIter : public WQMXDataIter {
public:
    static constexpr DWORD kGuardWaitMs = 2000;

    WQMXScheduleDataIter() = default;
    ~WQMXScheduleDataIter() override;

    // `codes`: three 4-byte codes (PackCodes); an empty code adds no key level.
    virtual bool Init(std::optional<Blob> default_blob, const char* base_key, const char* codes);

    std::optional<Blob> LoadSchedule() const;
    bool SaveSchedule(const Blob& blob) const;
    bool SaveOriginalSchedule(const Blob& blob) const;
    bool DeleteSchedule() const;
    // 0, or 10 when no schedule record is at the cursor.
    int ReadRecord(ScheduleRecord& record, bool advance);
    bool SaveRemaining();

    std::int64_t GetLastLaunchCount() const;
    bool SetLastLaunchCount(std::int64_t count) const;
    bool GetLastLaunchTime(std::int64_t& time) const;
    bool SetLastLaunchTime(std::int64_t time) const;
    bool GetStartDate(std::int64_t& time) const;
    bool SetStartDate(std::int64_t time) const;
    bool DeleteStartDate() const;

    bool SetScheduleRecord(std::uint16_t event, const Blob& one_record);
    bool EvaluateScheduleTrigger(int event, int mode);

    void SetInstanceName(const char* name) { m_instance_name = name; }
    int CountRunningInstances();
    int ReleaseInstance();
    int GetInstanceCount() const { return m_instance_count; }
    bool IsInitialised() const { return m_initialised; }

    const WStringEx& GetScheduleKey() const { return m_schedule_key; }
    const WStringEx& GetLaunchKey() const { return m_launch_key; }
    const WStringEx& GetStartKey() const { return m_start_key; }

private:
    enum class Step { Return, Ends };
    Step launchRule(const ScheduleRecord& record, bool& result);
    Step dayRule(const ScheduleRecord& record, bool& result, std::int64_t now);
    Step waitingRule(const ScheduleRecord& record, std::int64_t now);
    void recordEnds(std::int64_t now);
    void stepBack();
    bool readCount(int& count) const;
    void writeCount(int count) const;

    WStringEx m_instance_name;
    int m_instance_count = 0;
    bool m_released = false;
    WStringEx m_schedule_key;
    WStringEx m_launch_key;
    WStringEx m_start_key;
    WStringEx m_instance_file;
    platform::kernel::UniqueKernelHandle m_instance_mutex;
    bool m_initialised = false;
};
