/*
 * Runs converter drivers inside a fresh host per call. A Session wires one driver record to that
 * host; the driver's init then fills in the entry points that the rest of the run calls through.
 * Import collects each record handed over into a list, export replays such a list into an output
 * stream, and the combined run passes records straight from one driver to the other. Options and
 * streams must be in place before init, the record sink before the import starts, and cleanup must
 * finish before the output is taken.
 */
#include "cvthost/conversion.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cvthost/host.h"
#include "platform/base/byte_io.h"

namespace cvthost {
namespace {

// One driver record wired to a host, with the buffers the host owns for it.
struct Session {
    ConverterHost host;
    WcvtEntryBlock import_entry{};
    WcvtEntryBlock export_entry{};
    WcvtDriver driver{};
    WcvtRecord record{};
    std::vector<std::uint8_t> record_buffer;

    // These pointers lead into the Session itself, so it must stay where it was built; the host's
    // deleted copy operations keep it from being copied or moved.
    Session() {
        driver.host_picture = host.picture();
        driver.import_entry = &import_entry;
        driver.export_entry = &export_entry;
        driver.services = host.services();
        driver.embedded_conversion = host.embeddedConversion();
        driver.current_record = &record;
    }

    void prepareImport(std::vector<std::uint8_t> input, const ImportOptions& options) {
        import_entry.input_format = options.format;
        import_entry.options = options.options;
        import_entry.code_page = options.code_page;
        driver.input_stream = host.newStream(std::move(input));
        // The record points into this buffer, so resizing it later would leave record.data
        // dangling.
        record_buffer.assign(kWcvtRecordBuffer, 0);
        record.data = record_buffer.data();
    }

    // The first failure wins; cleanup runs whenever init stored it.
    WcvtCode runImport(WcvtDriverInit init_from) {
        WcvtCode code = init_from(&driver);
        if (code == kWcvtOk && import_entry.convert != nullptr)
            code = import_entry.convert(&driver);
        if (import_entry.cleanup != nullptr) {
            const WcvtCode cleanup = import_entry.cleanup(&driver);
            // End of input counts as success here, so a failing cleanup replaces it as well as 0.
            if (importSucceeded(code) && cleanup != kWcvtOk) code = cleanup;
        }
        return code;
    }

    WcvtCode cleanupExport(WcvtCode code) {
        if (export_entry.cleanup != nullptr) {
            const WcvtCode cleanup = export_entry.cleanup(&driver);
            if (code == kWcvtOk) code = cleanup;
        }
        return code;
    }

    // Call after cleanup, so that bytes written during it are included. A failed run still returns
    // whatever reached the stream.
    ExportResult exportResult(WcvtCode code) {
        ExportResult result;
        result.code = code;
        // The session ends here: the output is moved, not copied.
        if (auto bytes = host.takeStreamBytes(driver.output_stream))
            result.output = std::move(*bytes);
        result.picture_size = host.pictureSize();
        return result;
    }
};

// Caps only the reservation; a larger output still grows past it.
constexpr std::size_t kMaxOutputRoom = std::size_t{64} << 20;

std::uint32_t streamHandleOf(std::span<const std::uint8_t> data) {
    return platform::u32At(data, wcvt_rec::stream::kHandle);
}

}  // namespace

ImportResult runImport(WcvtDriverInit init_from, std::vector<std::uint8_t> input,
                       const ImportOptions& options) {
    Session s;
    s.prepareImport(std::move(input), options);
    ImportResult result;
    s.host.setRecordSink([&](WcvtDriver& driver) -> WcvtCode {
        const WcvtRecord& r = *driver.current_record;
        if (r.data_size > kMaxStoredRecord || (r.data_size > 0 && r.data == nullptr))
            return kHostBadArgument;
        // The bytes are copied because the record's buffer belongs to the session, which ends
        // before the caller sees the result.
        StoredRecord stored{
            r.object_id, r.type, r.record_class, {r.data, r.data + r.data_size}, std::nullopt};
        if (carriesStream(r.type) && r.data_size >= 4) {
            const auto* bytes = s.host.streamBytes(streamHandleOf({r.data, r.data_size}));
            if (bytes == nullptr) return kHostBadStream;
            // The handle inside the data means nothing once this host is gone, so the stream's
            // contents travel with the record.
            stored.stream = *bytes;
        }
        result.records.push_back(std::move(stored));
        return kWcvtOk;
    });
    result.code = s.runImport(init_from);
    return result;
}

ExportResult runExport(WcvtDriverInit init_to, const std::vector<StoredRecord>& records,
                       std::uint32_t export_options) {
    Session s;
    s.export_entry.options = export_options;
    s.driver.output_stream = s.host.newStream();
    WcvtCode code = init_to(&s.driver);
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; code == kWcvtOk && i < records.size(); ++i) {
        const StoredRecord& r = records[i];
        if (s.export_entry.handle_record == nullptr) {
            code = kHostUnsupported;
            break;
        }
        data = r.data;
        if (r.stream && data.size() >= 4) {
            // The stored handle came from another host. A new one is written over it in the copy,
            // low byte first: handle 0x0102 becomes 02 01 00 00.
            const WcvtStream stream = s.host.newStream(*r.stream);
            for (int b = 0; b < 4; ++b) data[b] = static_cast<std::uint8_t>(stream >> (8 * b));
        }
        s.record = WcvtRecord{static_cast<std::uint32_t>(data.size()), r.object_id, r.type,
                              r.record_class, data.data()};
        code = s.export_entry.handle_record(&s.driver);
    }
    // A writer cannot finish a file whose records stop inside the picture.
    if (code == kWcvtOk && (records.empty() || records.back().type != kWcvtEndPicture))
        code = kHostIncomplete;
    return s.exportResult(s.cleanupExport(code));
}

ExportResult runConvert(WcvtDriverInit init_from, WcvtDriverInit init_to,
                        std::vector<std::uint8_t> input, const ImportOptions& options,
                        std::uint32_t export_options) {
    // Room for the output up front: vector files come out at most about twice the size of the
    // metafile, and pages of the block that are never written are never touched.
    std::vector<std::uint8_t> output;
    // Must read the size before input is moved away. An input of 1000 bytes reserves 6096.
    output.reserve(std::min<std::size_t>(2 * std::size_t{input.size()} + 4096, kMaxOutputRoom));
    Session s;
    s.prepareImport(std::move(input), options);
    s.export_entry.options = export_options;
    s.driver.output_stream = s.host.newStream(std::move(output));
    // The exporter goes first because the sink needs its handle_record as soon as the import
    // produces a record.
    WcvtCode code = init_to(&s.driver);
    if (code == kWcvtOk) {
        s.host.setRecordSink([&](WcvtDriver& driver) -> WcvtCode {
            if (s.export_entry.handle_record == nullptr) return kHostUnsupported;
            return s.export_entry.handle_record(&driver);
        });
        code = s.runImport(init_from);
        // cleanupExport replaces only a plain 0, so without this an export cleanup failure would
        // be hidden behind the end-of-input code.
        if (code == kWcvtEndOfInput) code = kWcvtOk;
    }
    return s.exportResult(s.cleanupExport(code));
}

std::uint16_t sniffFormat(const std::vector<std::uint8_t>& b) {
    const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
        return b.size() >= magic.size() && std::memcmp(b.data(), magic.begin(), magic.size()) == 0;
    };
    if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({0x01, 0x00, 0x09, 0x00}) ||
        starts({0x02, 0x00, 0x09, 0x00}))
        return kFormatWmf;
    if (starts({0x89, 'P', 'N', 'G'})) return kFormatPng;
    if (starts({0xFF, 0xD8, 0xFF})) return kFormatJpeg;
    if (starts({'B', 'M'})) return kFormatBmp;
    // The first four bytes are too common to decide alone, so the signature at offset 40 must
    // match too, which takes at least 44 bytes.
    if (starts({0x01, 0x00, 0x00, 0x00}) && b.size() >= 44 &&
        std::memcmp(b.data() + 40, " EMF", 4) == 0)
        return kFormatEmf;
    if (starts({'G', 'I', 'F'})) return kFormatGif;
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return kFormatTiff;
    return 0;
}

}  // namespace cvthost
