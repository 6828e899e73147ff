/*
 * Keeps a message schedule as a binary blob in the registry and walks its records. A blob starts
 * with a header whose first 32 bits hold the whole size, header included, followed by records of
 * one fixed size. Init must come first: it sets the three registry keys the storage methods use
 * and attaches the stored or default blob. ReadRecord then decodes at a cursor, SaveRemaining
 * stores what lies from the cursor on, and SetScheduleRecord replaces or inserts the record of one
 * event. Launch count, launch time and start date are kept as decimal text.
 */
#include "schedule.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/byte_io.h"
#include "platform/base/wall_clock.h"
#include "system_functions.h"

namespace {

constexpr const char* kScheduleValue = "Schedule";
constexpr const char* kOriginalScheduleValue = "OriginalSchedule";
constexpr const char* kLastLaunchCountValue = "LastLaunchCount";
constexpr const char* kLastLaunchTimeValue = "LastLaunchTime";
constexpr const char* kStartDateValue = "StartDate";

Blob blobOfRecords(const std::uint8_t* first, std::size_t bytes) {
    Blob blob(kBlobHeaderSize + bytes);
    platform::putU32(blob, 0, static_cast<std::uint32_t>(blob.size()));
    if (bytes > 0) std::copy(first, first + bytes, blob.begin() + kBlobHeaderSize);
    return blob;
}

bool readTime(const WStringEx& key, const char* name, std::int64_t& time) {
    const WStringEx text = RegReadStringValue(HKEY_CURRENT_USER, key.c_str(), name);
    time = ParseDecimal(text.c_str());
    // Zero stands for no time, so a stored 0 reads like a missing value; `time` is overwritten in
    // either case.
    return time != 0;
}

bool writeNumber(const WStringEx& key, const char* name, std::int64_t value) {
    return RegWriteStringValue(HKEY_CURRENT_USER, key.c_str(), name, std::to_string(value).c_str());
}

}  // namespace

// `bytes` must point at a whole record; the length is not passed, so callers check it first.
ScheduleRecord DecodeScheduleRecord(const std::uint8_t* bytes) {
    const std::span<const std::uint8_t> in(bytes, sizeof(ScheduleRecordLayout));
    ScheduleRecord record;
    record.event = platform::u16At(in, offsetof(ScheduleRecordLayout, event));
    record.kind = platform::u16At(in, offsetof(ScheduleRecordLayout, kind));
    // The stored 16 bits are signed: 0xFFFF is an interval of -1.
    record.interval =
        static_cast<std::int16_t>(platform::u16At(in, offsetof(ScheduleRecordLayout, interval)));
    record.limit = platform::i32At(in, offsetof(ScheduleRecordLayout, limit));
    record.flag = platform::u16At(in, offsetof(ScheduleRecordLayout, flag));
    return record;
}

void EncodeScheduleRecord(const ScheduleRecord& record, std::uint8_t* bytes) {
    const std::span<std::uint8_t> out(bytes, sizeof(ScheduleRecordLayout));
    platform::putU16(out, offsetof(ScheduleRecordLayout, event), record.event);
    platform::putU16(out, offsetof(ScheduleRecordLayout, kind), record.kind);
    platform::putU16(out, offsetof(ScheduleRecordLayout, interval),
                     static_cast<std::uint16_t>(record.interval));
    platform::putU32(out, offsetof(ScheduleRecordLayout, limit),
                     static_cast<std::uint32_t>(record.limit));
    platform::putU16(out, offsetof(ScheduleRecordLayout, flag), record.flag);
}

std::size_t RecordSizeOfType(int type) {
    switch (type) {
        case kScheduleRecordType:
            return sizeof(ScheduleRecordLayout);
        case kAppModeRecordType:
            return 6;
        default:
            return 0;
    }
}

std::uint32_t BlobTotalSize(const Blob& blob) {
    return blob.size() < kBlobHeaderSize ? 0 : platform::u32At(blob, 0);
}

Blob MakeScheduleBlob(std::uint16_t event, std::uint16_t kind, std::int16_t interval,
                      std::uint16_t flag, std::int32_t limit) {
    std::uint8_t record[sizeof(ScheduleRecordLayout)];
    // The record takes the limit before the flag, the reverse of the parameter order.
    EncodeScheduleRecord({event, kind, interval, limit, flag}, record);
    return blobOfRecords(record, sizeof record);
}

bool KindAllowedInMode(int kind, int mode) {
    switch (kind) {
        case 0:
        case 1:
        case 5:
            return mode == 0 || mode == 2;
        case 3:
        case 4:
        case 6:
            return mode == 1;
        // Kinds outside both groups, such as 2, are allowed in any mode.
        default:
            return true;
    }
}

// --- WQMXDataIter ------------------------------------------------------------------------------

bool WQMXDataIter::Attach(Blob blob, int type) {
    m_type = type;
    if (blob.empty()) return false;
    m_blob = std::move(blob);
    m_cursor = kBlobHeaderSize;
    return true;
}

// The smaller of the size field and the real length, so a size field that is too large cannot lead
// reads past the buffer.
std::size_t WQMXDataIter::end() const {
    const std::size_t total = BlobTotalSize(m_blob);
    return total < m_blob.size() ? total : m_blob.size();
}

bool WQMXDataIter::HasRecord() const {
    const std::size_t size = RecordSizeOfType(m_type);
    if (m_blob.empty() || size == 0) return false;
    // The cursor must be compared with end() before the subtraction, which is unsigned and would
    // wrap to a huge number.
    return m_cursor >= kBlobHeaderSize && m_cursor <= end() && end() - m_cursor >= size;
}

bool WQMXDataIter::IsValidBlob(const Blob& blob, int type) {
    const std::size_t size = RecordSizeOfType(type);
    return size != 0 && BlobTotalSize(blob) >= size + kBlobHeaderSize;
}

// --- WQMXScheduleDataIter: storage ------------------------------------------------------------

bool WQMXScheduleDataIter::Init(std::optional<Blob> default_blob, const char* base_key,
                                const char* codes) {
    m_initialised = true;
    WStringEx* keys[3] = {&m_schedule_key, &m_launch_key, &m_start_key};
    for (int i = 0; i < 3; ++i) {
        *keys[i] = base_key;
        // `codes` holds three fields of four characters, zero-padded when shorter: characters 4 to
        // 7 extend the launch key. An empty field leaves the base key as it is.
        if (codes != nullptr && codes[4 * i] != '\0') {
            const std::string code(codes + 4 * i, strnlen(codes + 4 * i, 4));
            *keys[i] = JoinRegistryKey(keys[i]->c_str(), code.c_str());
        }
    }
    std::optional<Blob> schedule = LoadSchedule();
    // The default is installed only when no stored source gives a blob, and the start date then
    // becomes the present time. Later calls that find a stored schedule leave the date alone.
    if (!schedule && default_blob && !default_blob->empty()) {
        SaveSchedule(*default_blob);
        SaveOriginalSchedule(*default_blob);
        DeleteStartDate();
        SetStartDate(platform::wallClockSeconds());
        schedule = std::move(default_blob);
    }
    // Init returns true with or without a schedule, so its result does not tell whether there are
    // records.
    Attach(schedule ? std::move(*schedule) : Blob(), kScheduleRecordType);
    return true;
}

std::optional<Blob> WQMXScheduleDataIter::LoadSchedule() const {
    struct Source {
        HKEY root;
        const char* name;
    };
    // The user's current schedule goes before the machine-wide one; the user's original copy is
    // the last resort.
    const Source sources[] = {{HKEY_CURRENT_USER, kScheduleValue},
                              {HKEY_LOCAL_MACHINE, kScheduleValue},
                              {HKEY_CURRENT_USER, kOriginalScheduleValue}};
    // A value whose size field disagrees with its length is damaged: the next source counts.
    for (const auto& source : sources) {
        DWORD size = 0;
        // A call without a buffer asks for the size only. The second call may find the value
        // changed, so the size is compared again.
        RegReadBinaryValue(source.root, m_schedule_key.c_str(), source.name, nullptr, &size);
        if (size == 0) continue;
        Blob blob(size);
        if (!RegReadBinaryValue(source.root, m_schedule_key.c_str(), source.name, blob.data(),
                                &size) ||
            size != blob.size() || BlobTotalSize(blob) != size) {
            continue;
        }
        return blob;
    }
    return std::nullopt;
}

bool WQMXScheduleDataIter::SaveSchedule(const Blob& blob) const {
    return RegWriteBinaryValue(HKEY_CURRENT_USER, m_schedule_key.c_str(), kScheduleValue,
                               blob.data(), static_cast<DWORD>(blob.size()));
}

bool WQMXScheduleDataIter::SaveOriginalSchedule(const Blob& blob) const {
    return RegWriteBinaryValue(HKEY_CURRENT_USER, m_schedule_key.c_str(), kOriginalScheduleValue,
                               blob.data(), static_cast<DWORD>(blob.size()));
}

bool WQMXScheduleDataIter::DeleteSchedule() const {
    return RegRemoveValue(HKEY_CURRENT_USER, m_schedule_key.c_str(), kScheduleValue);
}

int WQMXScheduleDataIter::ReadRecord(ScheduleRecord& record, bool advance) {
    // 10 means no record at the cursor or another record type; `record` is then untouched.
    if (m_type != kScheduleRecordType || !HasRecord()) return 10;
    record = DecodeScheduleRecord(m_blob.data() + m_cursor);
    if (advance) m_cursor += sizeof(ScheduleRecordLayout);
    return 0;
}

bool WQMXScheduleDataIter::SaveRemaining() {
    if (m_blob.empty() || m_cursor > end()) return false;
    // With three records and the cursor behind the first, two are kept and the cursor goes to the
    // first of them. At the end a header alone is stored, so a later Init still finds a schedule
    // and does not install the default again.
    Blob remaining = blobOfRecords(m_blob.data() + m_cursor, end() - m_cursor);
    if (!SaveSchedule(remaining)) return false;
    Attach(std::move(remaining), m_type);
    return true;
}

std::int64_t WQMXScheduleDataIter::GetLastLaunchCount() const {
    return ParseDecimal(
        RegReadStringValue(HKEY_CURRENT_USER, m_launch_key.c_str(), kLastLaunchCountValue).c_str());
}

bool WQMXScheduleDataIter::SetLastLaunchCount(std::int64_t count) const {
    return writeNumber(m_launch_key, kLastLaunchCountValue, count);
}

bool WQMXScheduleDataIter::GetLastLaunchTime(std::int64_t& time) const {
    return readTime(m_launch_key, kLastLaunchTimeValue, time);
}

bool WQMXScheduleDataIter::SetLastLaunchTime(std::int64_t time) const {
    return writeNumber(m_launch_key, kLastLaunchTimeValue, time);
}

bool WQMXScheduleDataIter::GetStartDate(std::int64_t& time) const {
    return readTime(m_start_key, kStartDateValue, time);
}

bool WQMXScheduleDataIter::SetStartDate(std::int64_t time) const {
    return writeNumber(m_start_key, kStartDateValue, time);
}

bool WQMXScheduleDataIter::DeleteStartDate() const {
    return RegRemoveValue(HKEY_CURRENT_USER, m_start_key.c_str(), kStartDateValue);
}

bool WQMXScheduleDataIter::SetScheduleRecord(std::uint16_t event, const Blob& one_record) {
    constexpr std::size_t kOneRecordBlob = kBlobHeaderSize + sizeof(ScheduleRecordLayout);
    if (one_record.size() != kOneRecordBlob || BlobTotalSize(one_record) != kOneRecordBlob) {
        return false;
    }
    // Event 5 is filed under 3. The number only steers the search; the record's bytes go in
    // unchanged.
    if (event == 5) event = 3;
    const std::uint8_t* record = one_record.data() + kBlobHeaderSize;
    constexpr std::size_t kSize = sizeof(ScheduleRecordLayout);
    const std::size_t records_end = m_blob.empty() ? kBlobHeaderSize : end();
    std::size_t insert_at = records_end;
    for (std::size_t at = kBlobHeaderSize; !m_blob.empty() && at + kSize <= records_end;
         at += kSize) {
        const ScheduleRecord existing = DecodeScheduleRecord(m_blob.data() + at);
        if (existing.event == event) {
            std::copy(record, record + kSize, m_blob.begin() + static_cast<std::ptrdiff_t>(at));
            // Bytes behind the stated size are cut off, because LoadSchedule rejects a value whose
            // length differs from its size field. The cursor stays where it was.
            return SaveSchedule(
                Blob(m_blob.begin(), m_blob.begin() + static_cast<std::ptrdiff_t>(records_end)));
        }
        // Remembers the first larger event but searches on for an exact match: with 1, 2 and 6
        // stored, 4 goes before 6, and 7 goes to the end.
        if (existing.event > event && insert_at == records_end) insert_at = at;
    }
    DeleteSchedule();
    Blob grown(kBlobHeaderSize);
    if (!m_blob.empty()) {
        grown.insert(grown.end(), m_blob.begin() + kBlobHeaderSize,
                     m_blob.begin() + static_cast<std::ptrdiff_t>(insert_at));
    }
    grown.insert(grown.end(), record, record + kSize);
    if (!m_blob.empty()) {
        grown.insert(grown.end(), m_blob.begin() + static_cast<std::ptrdiff_t>(insert_at),
                     m_blob.begin() + static_cast<std::ptrdiff_t>(records_end));
    }
    platform::putU32(grown, 0, static_cast<std::uint32_t>(grown.size()));
    const bool saved = SaveSchedule(grown);
    // The new blob is attached even when saving failed, and the cursor returns to the first
    // record.
    Attach(std::move(grown), kScheduleRecordType);
    return saved;
}
