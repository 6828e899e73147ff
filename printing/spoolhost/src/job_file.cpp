/*
 * Reads and writes a file of framed records while keeping a logical position of its own, so small
 * reads come from one 64 KB buffer and small writes gather in another. Opening checks the header
 * and fixes where the records start; ReadNextRecord then takes a head and, if it fits, the
 * payload. A payload left in the file must be skipped, copied or read before the next call, or its
 * bytes would be taken for a head. Held-back writes go out before a read, which lets a temporary
 * file be written and read back through one object.
 */
#include "job_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/iokit/files.h"
#include "platform/kernel/file.h"
#include "printing/byte_fields.h"

namespace spoolhost {

using namespace printing;

namespace {

// Reads at least this long bypass the buffer.
constexpr std::size_t kReadBuffer = 64 * 1024;
// Written bytes held back go out once this many have gathered.
constexpr std::size_t kWriteBuffer = 64 * 1024;

}  // namespace

// The length is the little-endian field at bytes 2 to 5 of the 6-byte head, exactly as the file
// gave it, so callers must bound it.
DWORD QueueCodeRecord::payloadLength() const { return loadLe32(bytes.data() + 2); }

std::span<const BYTE> QueueCodeRecord::payload() const {
    if (!loaded) return {};
    return {bytes.data() + kRecordHeadSize,
            std::min<std::size_t>(payloadLength(), kMaxLoadedPayload)};
}

CQueueCodeFile::~CQueueCodeFile() { Close(); }

bool CQueueCodeFile::SetName(const char* path) {
    m_name.reset(ByteToSRFNAME(path));
    return m_name != nullptr;
}

HANDLE CQueueCodeFile::Open(const char* path, bool quiet) {
    Close();
    m_open_failure = OpenFailure::kUnopened;
    m_header_bytes = 0;
    if (!SetName(path)) return nullptr;
    m_file = wopen(m_name.get(), kWioOpenRead);
    if (m_file == nullptr) return nullptr;
    // Must precede the header read: Read trusts the position and buffer fields, which may still
    // describe the file open before.
    forgetPosition();
    std::array<BYTE, kJobFileHeaderSize> header{};
    m_header_bytes = Read(header.data(), kJobFileHeaderSize);
    if (m_header_bytes != kJobFileHeaderSize) {
        Close();
        m_open_failure = OpenFailure::kShortHeader;
        return nullptr;
    }
    const auto first = firstRecordOffset(header);
    if (!first) {
        Close();
        m_open_failure = printing::jobFileMagicMatches(header) ? OpenFailure::kOtherVersion
                                                               : OpenFailure::kNotAJobFile;
        return nullptr;
    }
    m_open_failure = OpenFailure::kNone;
    m_data_start = *first;
    const LONGLONG file_size = wfsize(m_file);
    m_size = file_size > 0 ? static_cast<ULONGLONG>(file_size) : 0;
    const ULONGLONG size = m_size;
    // A size of 1016 with records from 16 gives 1000; a start past the end gives 0 instead of
    // wrapping, and 0 switches progress off.
    m_data_length = size > m_data_start ? size - m_data_start : 0;
    m_last_percent = 0;
    if (quiet) wSetFlags(m_file, wflags(m_file) | kWioFlagQuiet);
    return m_file;
}

bool CQueueCodeFile::OpenTemporary() {
    Close();
    // The missing name is also what marks the file as temporary: shortRead reports only without
    // one, and Delete then refuses.
    m_name.reset();
    m_file = wopen(nullptr, kWioOpenTemporary);
    forgetPosition();
    m_size = 0;
    m_data_start = 0;
    m_data_length = 0;
    m_last_percent = 0;
    return m_file != nullptr;
}

// Held-back bytes are dropped here, so both openers call Close, which flushes them, first.
// Clearing m_write_failed lets the object write again after an earlier file failed.
void CQueueCodeFile::forgetPosition() {
    m_buffer_size = 0;
    m_buffer_at = 0;
    m_position = 0;
    m_file_position = 0;
    m_written.clear();
    m_written_at = 0;
    m_write_failed = false;
    m_ends_inside_record = false;
}

// m_file_position mirrors where the library stands, so whoever calls wread or wwrite must update
// it afterwards; a stale value would skip a needed seek.
bool CQueueCodeFile::placeFilePosition() {
    if (m_file_position == m_position) return true;
    if (wseek(m_file, static_cast<LONGLONG>(m_position), kWioSeekSet) < 0) return false;
    m_file_position = m_position;
    return true;
}

bool CQueueCodeFile::flushWrites(bool report_failure) {
    if (m_written.empty()) return true;
    const ULONGLONG at = m_written_at;
    const ULONGLONG position = std::exchange(m_position, at);  // where placeFilePosition goes
    DWORD written = 0;
    if (placeFilePosition()) {
        written = wwrite(m_file, m_written.data(), static_cast<DWORD>(m_written.size()));
        m_file_position = at + written;
    }
    // The caller's position comes back whether or not the write worked, so a flush never moves the
    // reader.
    m_position = position;
    const bool whole = written == m_written.size();
    m_written.clear();
    if (whole) return true;
    m_write_failed = true;
    // The offset is that of the first byte not written: 1000 of 5000 bytes taken at 4096 reports
    // 5096.
    if (report_failure) report(kMessageShortWrite, at + written);
    return false;
}

DWORD CQueueCodeFile::Write(const void* buffer, DWORD count) {
    if (m_file == nullptr || m_write_failed) return 0;
    m_buffer_size = 0;  // the buffer may hold the bytes being replaced
    // Held-back bytes go out first when this write does not follow them.
    if (!m_written.empty() && m_position != m_written_at + m_written.size() && !flushWrites(false))
        return 0;
    // Only an empty run takes a new start. After 10 bytes at 0, a write at 10 joins them, while
    // one at 50 first sends those 10 out and starts a run at 50.
    if (m_written.empty()) m_written_at = m_position;
    const auto* bytes = static_cast<const BYTE*>(buffer);
    m_written.insert(m_written.end(), bytes, bytes + count);
    m_position += count;
    m_size = std::max(m_size, m_position);
    if (m_written.size() >= kWriteBuffer && !flushWrites(false)) return 0;
    // A full count means the bytes were accepted, perhaps only held back; a failure to store them
    // can surface in a later Write, Read or Close.
    return count;
}

DWORD CQueueCodeFile::Read(void* buffer, DWORD count) {
    if (m_file == nullptr || !flushWrites(true)) return 0;
    auto* out = static_cast<BYTE*>(buffer);
    DWORD done = 0;
    // Each turn copies what the buffer covers, then refills it or reads directly. With 100
    // buffered bytes left, a read of 70000 copies 100 and takes 69900 straight into the caller's
    // memory; a read of 65600 leaves 65500, below the limit, and refills the buffer.
    while (done < count) {
        if (m_position >= m_buffer_at && m_position < m_buffer_at + m_buffer_size) {
            const std::size_t offset = m_position - m_buffer_at;
            const DWORD step =
                static_cast<DWORD>(std::min<std::size_t>(count - done, m_buffer_size - offset));
            std::memcpy(out + done, m_buffer.data() + offset, step);
            done += step;
            m_position += step;
            continue;
        }
        if (!placeFilePosition()) break;
        if (count - done >= kReadBuffer) {
            const DWORD got = wread(m_file, out + done, count - done);
            done += got;
            m_position += got;
            m_file_position = m_position;
            break;
        }
        m_buffer.resize(kReadBuffer);
        m_buffer_at = m_position;
        m_buffer_size = wread(m_file, m_buffer.data(), static_cast<DWORD>(kReadBuffer));
        m_file_position = m_position + m_buffer_size;
        // A short refill is not yet the end: its bytes are used and another is tried, and only one
        // that brings nothing stops the loop.
        if (m_buffer_size == 0) break;
    }
    return done;
}

bool CQueueCodeFile::Seek(ULONGLONG position) {
    // No file access happens here, and a position past the end is accepted. The upper bound keeps
    // the signed cast in placeFilePosition from turning negative.
    if (m_file == nullptr || position > static_cast<ULONGLONG>(INT64_MAX)) return false;
    m_position = position;
    return true;
}

ULONGLONG CQueueCodeFile::Tell() const { return m_file != nullptr ? m_position : 0; }

ULONGLONG CQueueCodeFile::Size() const { return m_file != nullptr ? m_size : 0; }

void CQueueCodeFile::Close() {
    // Makes a second Close harmless, as when the destructor follows an explicit one. The name is
    // kept, so Delete still works afterwards.
    if (m_file == nullptr) return;
    // Closing is also the owner's destruction, when nobody is left to tell.
    flushWrites(false);
    wclose(std::exchange(m_file, nullptr));
}

bool CQueueCodeFile::Delete() {
    return m_name != nullptr && DeleteFileA(m_name->path.c_str()) != FALSE;
}

bool CQueueCodeFile::rewindToRecords() {
    m_last_percent = 0;
    return Seek(m_data_start);
}

ULONGLONG CQueueCodeFile::bytesLeft() const {
    const ULONGLONG size = Size();
    const ULONGLONG at = Tell();
    // Seek may have gone past the end, so position 120 in a file of 100 must give 0, not a wrapped
    // huge count.
    return size > at ? size - at : 0;
}

void CQueueCodeFile::report(DWORD message, ULONGLONG offset, bool flush) {
    m_events.jobFileError({message, offset, flush});
}

void CQueueCodeFile::shortRead(ULONGLONG offset) {
    // A temporary file has no name; the job file has its path.
    if (m_name == nullptr) report(kMessageShortRecord, offset);
}

LONGLONG CQueueCodeFile::ReadNextRecord(QueueCodeRecord& record) {
    // Cleared first so that every early return leaves payload() empty rather than showing an
    // earlier record's bytes.
    record.loaded = false;
    if (const DWORD got = Read(record.bytes.data(), kRecordHeadSize); got != kRecordHeadSize) {
        // The end record is a head alone: a file cut inside it must not read as one that ends
        // there, nor as the record before it.
        if (got != 0) {
            m_ends_inside_record = true;
            std::fill_n(record.bytes.begin(), kRecordHeadSize, BYTE{0});
        }
        return -1;
    }
    const BYTE code = record.code();
    if (code < kFirstQueueCode || code > kLastQueueCode) return -1;
    const DWORD length = record.payloadLength();
    // The mark does not stop the reading: a payload of 500 with 200 bytes left has those 200 read
    // and 300 zeroed below, and the answer is still 500.
    if (length > bytesLeft()) m_ends_inside_record = true;
    if (length > kMaxLoadedPayload) return length;

    BYTE* payload = record.bytes.data() + kRecordHeadSize;
    const ULONGLONG payload_at = Tell();
    const DWORD got = Read(payload, length);
    if (got != length) {
        // The record is used as read; what the file did not hold reads as zero, never as the
        // bytes of an earlier record.
        std::memset(payload + got, 0, length - got);
        shortRead(payload_at + got);
    }
    // The length test prevents a division by zero and keeps temporary files, whose data length is
    // 0, from reporting progress.
    if ((code & 1) != 0 && m_data_length != 0) {
        const ULONGLONG percent = Tell() * 100 / m_data_length;
        if (percent > m_last_percent && percent < 100) {
            m_last_percent = percent;
            m_events.jobFileProgress(static_cast<WORD>(percent));
        }
    }
    record.loaded = true;
    return length;
}

bool CQueueCodeFile::SkipPayload(const QueueCodeRecord& record) {
    // A loaded payload has already been passed. Otherwise the file must still stand at the
    // payload's first byte, since the skip counts from the current position.
    if (record.loaded) return true;
    const ULONGLONG skip = std::min<ULONGLONG>(record.payloadLength(), bytesLeft());
    return Seek(Tell() + skip);
}

bool CQueueCodeFile::copyInto(const QueueCodeRecord& record, std::span<BYTE> destination) {
    std::fill(destination.begin(), destination.end(), BYTE{0});
    const DWORD length = record.payloadLength();
    // With a destination of 100 bytes, a payload of 60 leaves 40 zeros, and an unloaded one of
    // 5000 gives its first 100 while the other 4900 are skipped.
    const std::size_t count = std::min<std::size_t>(length, destination.size());
    if (record.loaded) {
        std::memcpy(destination.data(), record.bytes.data() + kRecordHeadSize, count);
        return true;
    }
    const ULONGLONG at = Tell();
    const DWORD got = Read(destination.data(), static_cast<DWORD>(count));
    if (got != count) {
        shortRead(at + got);
        return false;
    }
    // The rest of the payload does not fit the destination; the next record follows it.
    const ULONGLONG rest = std::min<ULONGLONG>(length - count, bytesLeft());
    return Seek(Tell() + rest);
}

bool CQueueCodeFile::CopyFormRecord(const QueueCodeRecord& record,
                                    std::span<BYTE, kFormRecordSize> form) {
    return copyInto(record, form);
}

bool CQueueCodeFile::CopyPageDefinition(const QueueCodeRecord& record,
                                        std::span<BYTE, kPageDefinitionSize> definition) {
    return copyInto(record, definition);
}

bool CQueueCodeFile::ReadPayload(DWORD length, BYTE* buffer) {
    const ULONGLONG at = Tell();
    // Refusing before the read leaves both the buffer and the position untouched; the check after
    // it catches a read that stops early although the size promised enough.
    if (length > bytesLeft()) {
        shortRead(at);
        return false;
    }
    const DWORD got = Read(buffer, length);
    if (got != length) {
        shortRead(at + got);
        return false;
    }
    return true;
}

std::optional<std::vector<BYTE>> CQueueCodeFile::ReadPayload(DWORD length) {
    // Tested before the bytes left, so a length that fails both checks is reported as
    // kMessageNoMemory. A length of 0 passes and gives an empty vector, not nullopt.
    if (length > kMaxPayloadCopy) {
        report(kMessageNoMemory, Tell());
        return std::nullopt;
    }
    if (length > bytesLeft()) {
        shortRead(Tell());
        return std::nullopt;
    }
    std::vector<BYTE> payload(length);
    if (!ReadPayload(length, payload.data())) return std::nullopt;
    return payload;
}

bool deleteJobFile(const std::string& path) {
    // Nobody is told of a file that is not a job: it is simply left alone.
    struct Silent final : QueueCodeFileEvents {
        void jobFileError(const JobFileError&) override {}
        void jobFileProgress(WORD) override {}
    } silent;
    CQueueCodeFile file(silent);
    if (file.Open(path.c_str(), true) == nullptr) return false;
    // The handle is released first because on Windows an open one can make DeleteFileA fail.
    file.Close();
    return file.Delete();
}

}  // namespace spoolhost
