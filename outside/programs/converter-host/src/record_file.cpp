/*
 * Writes captured records to one byte buffer and reads them back. The file has an 8-byte head, the
 * mark and two version words, followed by records until the bytes run out. Each record is a
 * 12-byte header with both sizes, then its data, then its stream if it has one. The reader checks
 * sizes against the remaining input before copying and reports the offset of the record that
 * failed.
 */
#include "cvthost/record_file.h"

#include "platform/base/byte_io.h"
#include "wcvt/contract.h"

namespace cvthost {

namespace {

constexpr std::uint8_t kMagic[4] = {'C', 'V', 'T', 'R'};

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) { platform::appendLittle(out, v, 2); }

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) { platform::appendLittle(out, v, 4); }

}  // namespace

// readRecordFile refuses a stream on other types, so a new type with a stream has to be added here
// too.
bool carriesStream(std::uint8_t type) {
    return type == kWcvtTextStream || type == kWcvtPicture755 || type == kWcvtPicture756;
}

bool isRecordFile(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::equal(kMagic, kMagic + 4, bytes.begin());
}

std::vector<std::uint8_t> writeRecordFile(const std::vector<StoredRecord>& records) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    put16(out, 1);
    put16(out, 0);
    for (const auto& r : records) {
        put32(out, static_cast<std::uint32_t>(r.data.size()));
        put16(out, r.object_id);
        out.push_back(r.type);
        out.push_back(r.record_class);
        // kNoStream stands in the size field for a missing stream. A record with 40 bytes of data
        // and a 10-byte stream takes 12 + 40 + 10 = 62 bytes.
        put32(out, r.stream ? static_cast<std::uint32_t>(r.stream->size()) : kNoStream);
        out.insert(out.end(), r.data.begin(), r.data.end());
        if (r.stream) out.insert(out.end(), r.stream->begin(), r.stream->end());
    }
    return out;
}

platform::Expected<std::vector<StoredRecord>, FileError> readRecordFile(
    std::span<const std::uint8_t> bytes) {
    platform::ByteReader in(bytes);
    if (!isRecordFile(bytes))
        return platform::Unexpected{FileError{0, "not an intermediate record file"}};
    in.skip(4);
    if (in.u16() != 1 || in.u16() != 0 || !in.ok())
        return platform::Unexpected{FileError{4, "unknown record file version"}};
    std::vector<StoredRecord> records;
    while (in.remaining() > 0) {
        // Kept so that errors point at the start of the record, not at the field where reading
        // stopped.
        const std::size_t at = in.offset();
        StoredRecord r;
        const std::uint32_t data_size = in.u32();
        r.object_id = in.u16();
        r.type = in.u8();
        r.record_class = in.u8();
        const std::uint32_t stream_size = in.u32();
        // Checked before either size is used, as a short header leaves them without meaning.
        if (!in.ok()) return platform::Unexpected{FileError{at, "truncated record header"}};
        if (data_size > kMaxStoredRecord || data_size > in.remaining())
            return platform::Unexpected{FileError{at, "record data runs past the end of the file"}};
        const auto data = in.bytes(data_size);
        r.data.assign(data.begin(), data.end());
        if (stream_size != kNoStream) {
            // The data must have at least 4 bytes, the room for a stream handle.
            if (!carriesStream(r.type) || data_size < 4)
                return platform::Unexpected{
                    FileError{at, "stream attached to a record that has no stream handle"}};
            if (stream_size > kMaxStoredRecord || stream_size > in.remaining())
                return platform::Unexpected{
                    FileError{at, "attached stream runs past the end of the file"}};
            const auto stream = in.bytes(stream_size);
            r.stream.emplace(stream.begin(), stream.end());
        }
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace cvthost
