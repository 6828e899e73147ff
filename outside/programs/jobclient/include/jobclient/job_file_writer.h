#pragma once
// Writes print job files as the suite's applications do: a 16-byte header (FF "SRK", the
// offset of the first record, 01 1C 01 00, four spare bytes) and then records of a code byte,
// a spare byte, a 32-bit little-endian payload length and the payload.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "printing/queue_codes.h"

namespace jobclient {

// Builds one record's payload: little-endian integers and the strings of the job file.
class PayloadBuilder {
public:
    PayloadBuilder& u8(std::uint8_t value);
    PayloadBuilder& u16(std::uint16_t value);
    PayloadBuilder& u32(std::uint32_t value);
    PayloadBuilder& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
    PayloadBuilder& bytes(const std::vector<std::uint8_t>& data);
    // UTF-16 little-endian characters, with a 16-bit zero when `terminated`.
    PayloadBuilder& utf16(std::u16string_view text, bool terminated);
    // Bytes and a zero byte.
    PayloadBuilder& zeroTerminated(std::string_view text);
    // A 16-bit length in bytes, then the bytes.
    PayloadBuilder& counted(std::string_view text);

    const std::vector<std::uint8_t>& data() const { return m_data; }

private:
    std::vector<std::uint8_t> m_data;
};

// Record codes of the preamble written here: the job server's names.
using printing::kCodeBinding;
using printing::kCodeCharsetMode;
using printing::kCodeDeviceOptions;
using printing::kCodeDeviceState;
using printing::kCodeDocumentName;
using printing::kCodeFlagsAndCopies;
using printing::kCodeGrid;
using printing::kCodeOrientation;
using printing::kCodePageDefinition;
using printing::kCodePaper;
using printing::kCodePaths;
using printing::kCodePrinterStrings;
using printing::kCodePrintSettings;
using printing::kCodeResolution;
using printing::kCodeScale;
using printing::kCodeSection;
using printing::kCodeUnits;

// The fields of a section record (code 75) that the job server reads; lengths in 1/1200 inch.
struct SectionFields {
    std::int32_t identifier = -1;
    std::int32_t pageLength = 0;
    std::int32_t pageWidth = 0;
    std::int32_t values3to5[3] = {};
    std::uint16_t paperSource = 0;
    std::uint8_t formBytes[4] = {};
    std::uint16_t value16 = 0;
    std::int32_t values6to9[4] = {};
    std::int32_t orientation = 16;  // 16 portrait, 32 landscape
    std::u16string name;
};

// Several pages per sheet (code 99).
struct GridFields {
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    std::int32_t values[4] = {};
    std::uint8_t flags[3] = {};
    std::uint8_t order = 0;
};

inline constexpr std::size_t kJobFileHeaderSize = 16;

class JobFileWriter {
public:
    JobFileWriter();

    void record(std::uint8_t code, const std::vector<std::uint8_t>& payload);
    void record(std::uint8_t code, const PayloadBuilder& payload) { record(code, payload.data()); }

    // Printer name, second printer string, port or output file, driver name, fifth string.
    void printerStrings(std::string_view printer, std::string_view second, std::string_view port,
                        std::string_view driver, std::string_view fifth);
    // The job's DEVMODE bytes.
    void paper(const std::vector<std::uint8_t>& devmode);
    // Job flags and copies.
    void flagsAndCopies(std::uint32_t flags, std::uint16_t copies);
    // Ends the preamble: the name (no terminator) in 16-bit characters and the type byte 1, or
    // in ANSI bytes and the type byte 0.
    void documentName(std::u16string_view name);
    void documentNameAnsi(std::string_view name);

    // Preamble records; each names what it sets.
    void section(const SectionFields& fields);
    void grid(const GridFields& fields);
    void scale(std::int32_t value);
    void orientation(std::uint8_t code) { record(kCodeOrientation, PayloadBuilder().u8(code)); }
    void units(std::uint8_t code) { record(kCodeUnits, PayloadBuilder().u8(code)); }
    // Codes 131 and 132 carry two counted strings, 133 and 134 one.
    void countedStrings(std::uint8_t code, std::string_view first, std::string_view second);
    void countedString(std::uint8_t code, std::string_view text);
    void paths(std::string_view first, std::string_view second);
    void resolution(std::int32_t x, std::int32_t y);
    void binding(std::uint8_t flags, std::uint16_t distance);
    void charsetMode(std::uint8_t mode) { record(kCodeCharsetMode, PayloadBuilder().u8(mode)); }
    void deviceState(std::uint32_t bits) { record(kCodeDeviceState, PayloadBuilder().u32(bits)); }
    void deviceOptions(std::uint32_t a, std::uint32_t b);
    // The print settings block (2583 bytes) and the page definition (388 bytes), as given.
    void printSettings(const std::vector<std::uint8_t>& block) {
        record(kCodePrintSettings, block);
    }
    void pageDefinition(const std::vector<std::uint8_t>& definition) {
        record(kCodePageDefinition, definition);
    }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    // Writes the file in place of a regular file (never through a device or a FIFO); false when
    // it cannot be written.
    bool save(const std::filesystem::path& path) const;
    // The bytes as a string view, for writes that report why they failed.
    std::string_view text() const;

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace jobclient
