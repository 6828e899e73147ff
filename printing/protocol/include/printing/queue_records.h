#pragma once
// The records that cross processes: the submit command an application writes, the job record
// of the queued-jobs and current-job areas, and the status record sent to listener windows.
// All are byte-exact and little-endian; integers that start at unaligned offsets are byte
// fields reached through the accessors below.
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/base/types.h"
#include "printing/byte_fields.h"
#include "printing/job_time.h"

namespace printing {

// Three ASCII characters in the low bytes, first character lowest ("SR9").
constexpr DWORD applicationCode(const char (&code)[4]) {
    return static_cast<DWORD>(static_cast<BYTE>(code[0])) |
           (static_cast<DWORD>(static_cast<BYTE>(code[1])) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(code[2])) << 16);
}

namespace detail {
// The client value 1, 2 or 3 of a command or job record (any other number: the third).
template <typename Record>
auto* clientValueField(Record& record, int which) {
    switch (which) {
        case 1:
            return &record.client_value1[0];
        case 2:
            return &record.client_value2[0];
        default:
            return &record.client_value3[0];
    }
}
}  // namespace detail

// One command in slot 0 of the submit area.
struct SubmitJobCommand {
    BYTE name[10];
    BYTE app_code[4];
    BYTE client_name[20];
    BYTE job_id[4];
    BYTE flags[4];  // PRINT: job flags; STATFLTR: status filter bits
    BYTE reserved1[4];
    BYTE job_file[260];
    BYTE client_text1[260];
    BYTE client_text2[260];
    BYTE document_name[260];  // 16-bit characters
    BYTE language[260];
    BYTE copies[4];
    BYTE client_value1[4];
    BYTE client_value2[4];
    BYTE client_value3[4];
    BYTE reserved2[244];

    DWORD appCode() const { return loadLe32(app_code); }
    void setAppCode(DWORD value) { storeLe32(app_code, value); }
    DWORD jobId() const { return loadLe32(job_id); }
    void setJobId(DWORD value) { storeLe32(job_id, value); }
    DWORD flagBits() const { return loadLe32(flags); }
    void setFlagBits(DWORD value) { storeLe32(flags, value); }
    DWORD copyCount() const { return loadLe32(copies); }
    void setCopyCount(DWORD value) { storeLe32(copies, value); }
    DWORD clientValue(int which) const { return loadLe32(detail::clientValueField(*this, which)); }
    void setClientValue(int which, DWORD value) {
        storeLe32(detail::clientValueField(*this, which), value);
    }
};
static_assert(sizeof(SubmitJobCommand) == 1606);
static_assert(offsetof(SubmitJobCommand, app_code) == 10);
static_assert(offsetof(SubmitJobCommand, client_name) == 14);
static_assert(offsetof(SubmitJobCommand, job_id) == 34);
static_assert(offsetof(SubmitJobCommand, flags) == 38);
static_assert(offsetof(SubmitJobCommand, job_file) == 46);
static_assert(offsetof(SubmitJobCommand, client_text1) == 306);
static_assert(offsetof(SubmitJobCommand, client_text2) == 566);
static_assert(offsetof(SubmitJobCommand, document_name) == 826);
static_assert(offsetof(SubmitJobCommand, language) == 1086);
static_assert(offsetof(SubmitJobCommand, copies) == 1346);
static_assert(offsetof(SubmitJobCommand, client_value1) == 1350);
static_assert(offsetof(SubmitJobCommand, reserved2) == 1362);

// Record types of PrintJobRecord.
inline constexpr WORD kRecordPrint = 0;
inline constexpr WORD kRecordQuit = 1;
inline constexpr WORD kRecordUnregister = 2;

// One job of the queued-jobs and current-job areas.
struct PrintJobRecord {
    BYTE app_code[4];
    BYTE client_name[20];
    BYTE language[3];
    BYTE job_id[4];
    BYTE status_id[4];
    BYTE detail_id[4];
    BYTE copy_number[2];
    BYTE page16[2];
    BYTE started[2];
    BYTE percent[2];
    BYTE submit_time[16];
    BYTE start_time[16];
    BYTE end_time[16];
    BYTE job_file[260];
    BYTE spooler_job_id[4];
    BYTE reserved1[8];
    BYTE page32[4];
    BYTE reserved2[32];
    BYTE copies[4];
    BYTE client_value1[4];
    BYTE client_value2[4];
    BYTE client_value3[4];
    BYTE document_name[520];  // 16-bit characters
    BYTE client_text1[160];
    BYTE client_text2[104];
    BYTE record_type[2];
    BYTE job_flags[4];
    BYTE reserved3[20];

    DWORD appCode() const { return loadLe32(app_code); }
    void setAppCode(DWORD value) { storeLe32(app_code, value); }
    DWORD jobId() const { return loadLe32(job_id); }
    void setJobId(DWORD value) { storeLe32(job_id, value); }
    DWORD statusId() const { return loadLe32(status_id); }
    void setStatusId(DWORD value) { storeLe32(status_id, value); }
    DWORD detailId() const { return loadLe32(detail_id); }
    void setDetailId(DWORD value) { storeLe32(detail_id, value); }
    WORD copyNumber() const { return loadLe16(copy_number); }
    void setCopyNumber(WORD value) { storeLe16(copy_number, value); }
    // The page number lives twice: a 16-bit field for the status window and a 32-bit copy.
    DWORD page() const { return loadLe32(page32); }
    void setPage(DWORD value) {
        storeLe16(page16, static_cast<WORD>(value));
        storeLe32(page32, value);
    }
    WORD startedFlag() const { return loadLe16(started); }
    void setStartedFlag(WORD value) { storeLe16(started, value); }
    WORD percentDone() const { return loadLe16(percent); }
    void setPercentDone(WORD value) { storeLe16(percent, value); }
    SYSTEMTIME submitTime() const { return loadJobTime(submit_time); }
    void setSubmitTime(const SYSTEMTIME& time) { storeJobTime(submit_time, time); }
    SYSTEMTIME startTime() const { return loadJobTime(start_time); }
    void setStartTime(const SYSTEMTIME& time) { storeJobTime(start_time, time); }
    SYSTEMTIME endTime() const { return loadJobTime(end_time); }
    void setEndTime(const SYSTEMTIME& time) { storeJobTime(end_time, time); }
    DWORD spoolerJobId() const { return loadLe32(spooler_job_id); }
    void setSpoolerJobId(DWORD value) { storeLe32(spooler_job_id, value); }
    DWORD copyCount() const { return loadLe32(copies); }
    void setCopyCount(DWORD value) { storeLe32(copies, value); }
    DWORD clientValue(int which) const { return loadLe32(detail::clientValueField(*this, which)); }
    void setClientValue(int which, DWORD value) {
        storeLe32(detail::clientValueField(*this, which), value);
    }
    WORD recordType() const { return loadLe16(record_type); }
    void setRecordType(WORD value) { storeLe16(record_type, value); }
    DWORD jobFlags() const { return loadLe32(job_flags); }
    void setJobFlags(DWORD value) { storeLe32(job_flags, value); }
};
static_assert(sizeof(PrintJobRecord) == 1229);
static_assert(alignof(PrintJobRecord) == 1);
static_assert(offsetof(PrintJobRecord, language) == 24);
static_assert(offsetof(PrintJobRecord, job_id) == 27);
static_assert(offsetof(PrintJobRecord, status_id) == 31);
static_assert(offsetof(PrintJobRecord, detail_id) == 35);
static_assert(offsetof(PrintJobRecord, copy_number) == 39);
static_assert(offsetof(PrintJobRecord, percent) == 45);
static_assert(offsetof(PrintJobRecord, submit_time) == 47);
static_assert(offsetof(PrintJobRecord, end_time) == 79);
static_assert(offsetof(PrintJobRecord, job_file) == 95);
static_assert(offsetof(PrintJobRecord, spooler_job_id) == 355);
static_assert(offsetof(PrintJobRecord, page32) == 367);
static_assert(offsetof(PrintJobRecord, copies) == 403);
static_assert(offsetof(PrintJobRecord, document_name) == 419);
static_assert(offsetof(PrintJobRecord, client_text1) == 939);
static_assert(offsetof(PrintJobRecord, client_text2) == 1099);
static_assert(offsetof(PrintJobRecord, record_type) == 1203);
static_assert(offsetof(PrintJobRecord, job_flags) == 1205);

// A job record in a slot of a shared area is copied, never used in place: another process may
// change the bytes while they are read.
inline PrintJobRecord loadJobRecord(const BYTE* slot) {
    PrintJobRecord record;
    std::memcpy(&record, slot, sizeof record);
    return record;
}
inline void storeJobRecord(BYTE* slot, const PrintJobRecord& record) {
    std::memcpy(slot, &record, sizeof record);
}

// One registered client, in the listener's own memory only.
struct ClientRecord {
    DWORD app_code;
    char client_name[20];
    DWORD registrations;
    DWORD filter_bits;
};
static_assert(sizeof(ClientRecord) == 32);

// The kinds of status record: what the record says of the current job, or of the server. The
// kinds between them (4, 5, 8, 10) are never sent.
enum StatusRecordKind : DWORD {
    kRecordStarted = 0,  // a job is taken from the queue and starts
    kRecordFinished = 1,
    kRecordBusy = 2,
    kRecordPaused = 3,
    kRecordPercent = 6,    // the record's percent is the percent done
    kRecordTransform = 7,  // a page transform is set, or PDF output reports its step
    kRecordLayout = 9,     // text flow or page layout is being worked out
    kRecordCancelled = 11,
    kRecordJobError = 12,  // the job ended with a job error
    kRecordOtherError = 13,
    kRecordIdle = 14,
};

// The status of the current job as sent to each listener window.
struct StatusUpdateRecord {
    DWORD kind;  // a StatusRecordKind
    DWORD job_id;
    DWORD app_code;
    BYTE document_name[260];  // ANSI, zero-terminated
    BYTE reserved[260];
    BYTE submit_date[8];  // automation dates; 0 when not set
    BYTE start_date[8];
    DWORD page;
    DWORD copies;
    DWORD percent;
    DWORD process_id;
    DWORD queued_jobs;

    double submitDate() const { return loadLeDouble(submit_date); }
    void setSubmitDate(double value) { storeLeDouble(submit_date, value); }
    double startDate() const { return loadLeDouble(start_date); }
    void setStartDate(double value) { storeLeDouble(start_date, value); }
};
static_assert(sizeof(StatusUpdateRecord) == 568);
static_assert(offsetof(StatusUpdateRecord, document_name) == 12);
static_assert(offsetof(StatusUpdateRecord, submit_date) == 532);
static_assert(offsetof(StatusUpdateRecord, start_date) == 540);
static_assert(offsetof(StatusUpdateRecord, page) == 548);
static_assert(offsetof(StatusUpdateRecord, queued_jobs) == 564);

}  // namespace printing
