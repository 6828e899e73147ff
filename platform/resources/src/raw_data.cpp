/*
 * Reads and writes a binary container of byte blobs, each found by a type name and a number. The
 * layout is eight magic bytes, a 32-bit entry count, then for each entry a 16-bit type length, the
 * type, a 32-bit id, a 32-bit data size and the data. load brings a file into memory under a size
 * cap and hands it to parse, where the first fault drops the entries read so far. writeRawDataFile
 * emits the same layout.
 */
#include "platform/resources/raw_data.h"

#include "platform/base/byte_io.h"
#include "platform/base/checked_io.h"

namespace platform {
namespace {

constexpr std::uint8_t kMagic[8] = {'F', 'L', 'R', 'S', 'R', 'C', 0, 1};

Unexpected<RawDataError> fail(std::size_t offset, const std::string& what) {
    return Unexpected<RawDataError>{{what + " at byte " + std::to_string(offset)}};
}

}  // namespace

Expected<RawDataFile, RawDataError> RawDataFile::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxRawDataBytes + 1024) return fail(0, "file too large");
    ByteReader in(bytes);
    std::uint8_t magic[8] = {};
    if (!in.bytes(magic) || !std::equal(std::begin(magic), std::end(magic), kMagic))
        return fail(0, "not a resource file");
    std::uint32_t count = 0;
    if (!in.u32(count)) return fail(in.offset(), "no entry count");
    RawDataFile file;
    std::size_t total = 0;
    // No memory is reserved from the count, so a huge count in a short file ends at "entry cut
    // short" when the bytes run out.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = in.offset();
        const std::size_t type_length = in.u16();
        if (!in.ok()) return fail(at, "entry cut short");
        if (type_length == 0 || type_length > kMaxRawTypeBytes || type_length > in.remaining())
            return fail(at, "bad type length");
        RawDataEntry entry;
        entry.type.resize(type_length);
        in.bytes(std::span(reinterpret_cast<std::uint8_t*>(entry.type.data()), type_length));
        std::uint32_t size = 0;
        if (!in.u32(entry.id) || !in.u32(size)) return fail(at, "entry cut short");
        // Checked before the resize below. The subtraction cannot wrap, because each accepted size
        // keeps total within kMaxRawDataBytes.
        if (size > in.remaining() || size > kMaxRawDataBytes - total)
            return fail(in.offset(), "data longer than the file");
        total += size;
        entry.data.resize(size);
        in.bytes(entry.data);
        file.m_entries.push_back(std::move(entry));
    }
    return file;
}

Expected<RawDataFile, RawDataError> RawDataFile::load(const std::filesystem::path& file) {
    // A folder, a FIFO or a device is refused before a byte is read.
    const auto bytes = readInputFile(file, kMaxRawDataBytes + 1024);
    if (!bytes) return Unexpected<RawDataError>{{bytes.error()}};
    return parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

// The result points into m_entries, so it must not outlive this object. The first match wins when
// a type and id repeat.
const std::vector<std::uint8_t>* RawDataFile::find(std::string_view type, std::uint32_t id) const {
    for (const auto& entry : m_entries) {
        if (entry.id == id && entry.type == type) return &entry.data;
    }
    return nullptr;
}

// An empty result means an entry was refused; even a file without entries has its magic and count.
std::vector<std::uint8_t> writeRawDataFile(const std::vector<RawDataEntry>& entries) {
    ByteWriter out;
    out.bytes(kMagic);
    out.u32(static_cast<std::uint32_t>(entries.size()));
    std::size_t total = 0;
    for (const auto& entry : entries) {
        if (entry.type.empty() || entry.type.size() > kMaxRawTypeBytes) return {};
        total += entry.data.size();
        if (total > kMaxRawDataBytes) return {};
        // The high byte is fixed at zero, so a kMaxRawTypeBytes above 255 would need both bytes
        // written.
        const std::uint8_t length[2] = {static_cast<std::uint8_t>(entry.type.size()), 0};
        out.bytes(length);
        out.bytes(
            std::span(reinterpret_cast<const std::uint8_t*>(entry.type.data()), entry.type.size()));
        out.u32(entry.id);
        out.u32(static_cast<std::uint32_t>(entry.data.size()));
        out.bytes(entry.data);
    }
    return out.take();
}

}  // namespace platform
