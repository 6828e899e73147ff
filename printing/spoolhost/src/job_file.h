#pragma once
// The job file: a 16-byte header and a stream of queue code records, framed as
// printing/job_file_layout.h says; a record's code is 1 to 176. A record is read into a
// 1024-byte record buffer; a payload longer than the buffer leaves after the head stays in the
// file ("not loaded") for the record's consumer to read or skip. The file is untrusted: every
// length is checked against the bytes left before anything is read or allocated, and nothing is
// ever read past the end of the file.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/types.h"
#include "platform/iokit/names.h"
#include "printing/form_records.h"
#include "printing/job_file_layout.h"

namespace spoolhost {

// The frame the applications write, from the printing protocol.
using printing::firstRecordOffset;
using printing::kJobFileHeaderSize;
using printing::kRecordHeadSize;

inline constexpr std::size_t kRecordBufferSize = 1024;
inline constexpr DWORD kMaxLoadedPayload = kRecordBufferSize - kRecordHeadSize;  // 1018
inline constexpr BYTE kFirstQueueCode = 1;
inline constexpr BYTE kLastQueueCode = 176;
// Payloads copied to the heap are capped beyond the bytes left in the file, so that a large
// job file cannot make one record take all memory.
inline constexpr DWORD kMaxPayloadCopy = 256u << 20;

// Sizes of the records that the copy helpers fill: the printing protocol's form records.
using pressroom::kFormRecordSize;
using pressroom::kPageDefinitionSize;

// Message numbers of the job server that the job file reports.
inline constexpr DWORD kMessageNoMemory = 32805;
inline constexpr DWORD kMessageBadJobFile = 32807;
inline constexpr DWORD kMessageShortRecord = 32841;
inline constexpr DWORD kMessageShortWrite = 32842;

// Whether the person may hide the reports of message `message` for good (the error box's
// don't-show-again choice): every one but kMessageBadJobFile, which is always shown.
constexpr bool messageSuppressible(DWORD message) { return message != kMessageBadJobFile; }

// The record buffer: head and the loaded part of the payload.
struct QueueCodeRecord {
    std::array<BYTE, kRecordBufferSize> bytes{};
    bool loaded = false;

    BYTE code() const { return bytes[0]; }
    DWORD payloadLength() const;
    // The payload bytes held in the buffer: all of it when loaded, none otherwise.
    std::span<const BYTE> payload() const;
};

// A failure of the job file, for the job server's error reporter: the message number, the byte
// offset in the file where it was found, and whether the printer is to be flushed first.
struct JobFileError {
    DWORD message;
    ULONGLONG offset;
    bool flush;
};

// Where the reader reports: errors, and the job's progress through the file in percent.
class QueueCodeFileEvents {
public:
    virtual ~QueueCodeFileEvents() = default;
    virtual void jobFileError(const JobFileError& error) = 0;
    virtual void jobFileProgress(WORD percent) = 0;
};

class CQueueCodeFile {
public:
    explicit CQueueCodeFile(QueueCodeFileEvents& events) : m_events(events) {}
    ~CQueueCodeFile();
    CQueueCodeFile(const CQueueCodeFile&) = delete;
    CQueueCodeFile& operator=(const CQueueCodeFile&) = delete;

    // The file's name, from a path; false for an empty path.
    bool SetName(const char* path);
    // Why the last Open failed, for its caller to report with the file's path: the file could
    // not be opened, it is shorter than a header (headerBytes() says how long), its first bytes
    // are not a job file's, or it is a job file of another version.
    enum class OpenFailure { kNone, kUnopened, kShortHeader, kNotAJobFile, kOtherVersion };

    // Sets the name and opens the job file; checks its header. Answers the file library's handle,
    // or null, with openFailure() saying why (nothing is reported: the caller names the file).
    // `quiet` (the server runs without its window) marks the open file so.
    HANDLE Open(const char* path, bool quiet);
    OpenFailure openFailure() const { return m_open_failure; }
    DWORD headerBytes() const { return m_header_bytes; }
    // A new temporary file without a name (the page layout's page and box files): records are
    // written to it and read back with the same reader. False when it cannot be made.
    bool OpenTemporary();
    DWORD Read(void* buffer, DWORD count);
    DWORD Write(const void* buffer, DWORD count);
    bool Seek(ULONGLONG position);
    ULONGLONG Tell() const;
    ULONGLONG Size() const;
    void Close();
    // Deletes the file by its name (closed or not).
    bool Delete();
    bool isOpen() const { return m_file != nullptr; }
    HANDLE handle() const { return m_file; }

    // Where the records start, and the bytes from there to the end (0 when the offset lies at
    // or past the end): the base of the progress in percent.
    ULONGLONG dataStart() const { return m_data_start; }
    ULONGLONG dataLength() const { return m_data_length; }
    // Seeks to the first record and starts the progress from 0 again (once per pass).
    bool rewindToRecords();
    void resetProgress() { m_last_percent = 0; }

    // Reads the next record into `record`. Answers the payload length, or -1 at the end of the
    // file, on a short head and on a code outside 1 to 176. A payload above 1018 bytes stays in
    // the file (loaded false), positioned at its first byte. A short payload is a short read (see
    // below); the record is used as read, the missing bytes zero. An odd code reports the
    // progress when it grew and is below 100.
    //
    // A short read of a record (the file ends inside it) reports kMessageShortRecord for a
    // temporary file. A job file that ends inside a record was cut short (its writer stopped):
    // nothing of it prints, and the job driver says so once, so its reader reports no damaged
    // record, which would say that only the rest of a page is left out. A head the file ends
    // inside is no record: the buffer's head is zero then, code 0.
    LONGLONG ReadNextRecord(QueueCodeRecord& record);
    // Whether a record read since the file was opened does not end within it (its head, or the
    // payload its head announces): the file was cut short, whichever record that is.
    bool endsInsideRecord() const { return m_ends_inside_record; }
    // Leaves the file after the payload of a record that was not loaded (at most at its end).
    bool SkipPayload(const QueueCodeRecord& record);

    // Zero the destination, then copy the payload into it from the buffer, or from the file when
    // it was not loaded (the rest of such a payload is skipped); never more than the destination
    // holds. False after a short read.
    bool CopyFormRecord(const QueueCodeRecord& record, std::span<BYTE, kFormRecordSize> form);
    bool CopyPageDefinition(const QueueCodeRecord& record,
                            std::span<BYTE, kPageDefinitionSize> definition);

    // Reads `length` payload bytes of a not-loaded record into `buffer` (which holds them);
    // false, a short read, when the file holds fewer.
    bool ReadPayload(DWORD length, BYTE* buffer);
    // The same into a new heap buffer; none when the file holds fewer bytes (a short read) or the
    // length is above kMaxPayloadCopy (kMessageNoMemory). Nothing is allocated then.
    std::optional<std::vector<BYTE>> ReadPayload(DWORD length);

private:
    void report(DWORD message, ULONGLONG offset, bool flush = true);
    // The file ends inside a record at `offset` (see ReadNextRecord).
    void shortRead(ULONGLONG offset);
    bool copyInto(const QueueCodeRecord& record, std::span<BYTE> destination);
    ULONGLONG bytesLeft() const;
    // Moves the file library's position to the reader's; false when the seek fails.
    bool placeFilePosition();
    void forgetPosition();
    // Writes out the bytes held back; false when the file took fewer (they are dropped, later
    // writes fail, and with `report` the failure goes to the events as kMessageShortWrite).
    bool flushWrites(bool report);

    QueueCodeFileEvents& m_events;
    OpenFailure m_open_failure = OpenFailure::kNone;
    DWORD m_header_bytes = 0;
    UniqueSrfName m_name;
    HANDLE m_file = nullptr;
    ULONGLONG m_data_start = 0;
    ULONGLONG m_data_length = 0;
    ULONGLONG m_last_percent = 0;
    // Records are small and read one field at a time: they are read through a buffer of the
    // file's bytes from m_buffer_at, and the reader keeps its own position. The file library's
    // position is moved only when the buffer is refilled or the file written.
    std::vector<BYTE> m_buffer;
    ULONGLONG m_buffer_at = 0;
    std::size_t m_buffer_size = 0;
    ULONGLONG m_position = 0;
    ULONGLONG m_file_position = 0;
    // Written records are small too (the page layout copies one record at a time): they are
    // held back here, bytes for the file from m_written_at, and go out in large writes before
    // a read, a write elsewhere, or the file's closing.
    std::vector<BYTE> m_written;
    ULONGLONG m_written_at = 0;
    bool m_write_failed = false;
    // The file's size, read once at opening and grown by this object's writes: the file is
    // the job's own (or a temporary one) and nobody else changes it while the job runs, and
    // the readers ask for it at every record.
    ULONGLONG m_size = 0;
    bool m_ends_inside_record = false;
};

// Deletes the file at `path` only when it is a job file: a regular file that opens with a job
// file's header. Commands name paths, and a path from a command must never remove anything else.
// True when it was deleted.
bool deleteJobFile(const std::string& path);

}  // namespace spoolhost
