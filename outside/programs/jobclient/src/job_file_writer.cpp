/*
 * Builds a job file in memory as one growing byte buffer. The constructor puts the file header in
 * first, then each typed method packs its fields with a PayloadBuilder and hands them to record,
 * which appends them behind a common head. Records stand in the file in the order of the calls,
 * and nothing already written is changed later. PayloadBuilder writes integers low byte first
 * whatever the machine, and its methods return the builder so that fields chain in file order.
 */
#include "jobclient/job_file_writer.h"

#include "platform/base/checked_io.h"

namespace jobclient {

PayloadBuilder& PayloadBuilder::u8(std::uint8_t value) {
    m_data.push_back(value);
    return *this;
}

PayloadBuilder& PayloadBuilder::u16(std::uint16_t value) {
    m_data.push_back(static_cast<std::uint8_t>(value));
    m_data.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

PayloadBuilder& PayloadBuilder::u32(std::uint32_t value) {
    // Low byte first: 0x102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
}

PayloadBuilder& PayloadBuilder::bytes(const std::vector<std::uint8_t>& data) {
    m_data.insert(m_data.end(), data.begin(), data.end());
    return *this;
}

// Code units go out as they are, surrogates included. Without the terminator the reader needs
// another way to find the end, such as the record's length or a count in front.
PayloadBuilder& PayloadBuilder::utf16(std::u16string_view text, bool terminated) {
    for (const char16_t c : text) u16(static_cast<std::uint16_t>(c));
    if (terminated) u16(0);
    return *this;
}

PayloadBuilder& PayloadBuilder::zeroTerminated(std::string_view text) {
    m_data.insert(m_data.end(), text.begin(), text.end());
    m_data.push_back(0);
    return *this;
}

// The count is in bytes and has 16 bits, so the text may hold 65535 bytes at most; no zero follows
// it.
PayloadBuilder& PayloadBuilder::counted(std::string_view text) {
    u16(static_cast<std::uint16_t>(text.size()));
    m_data.insert(m_data.end(), text.begin(), text.end());
    return *this;
}

// The header is 16 bytes: the four-byte mark, the header size, four fixed bytes and a zero word. A
// writer without records therefore already holds a header.
JobFileWriter::JobFileWriter() {
    PayloadBuilder header;
    header.u8(0xFF).u8('S').u8('R').u8('K');
    header.u32(kJobFileHeaderSize);
    header.u8(0x01).u8(0x1C).u8(0x01).u8(0x00);
    header.u32(0);
    m_bytes = header.data();
}

void JobFileWriter::record(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
    PayloadBuilder head;
    // The head is six bytes: code, a zero byte and the payload's length without the head. The
    // three-byte payload of binding thus makes a record of nine bytes, and a reader can step over
    // codes it does not know.
    head.u8(code).u8(0).u32(static_cast<std::uint32_t>(payload.size()));
    m_bytes.insert(m_bytes.end(), head.data().begin(), head.data().end());
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
}

void JobFileWriter::printerStrings(std::string_view printer, std::string_view second,
                                   std::string_view port, std::string_view driver,
                                   std::string_view fifth) {
    PayloadBuilder payload;
    // The strings are told apart only by their order and zero bytes: an empty one still writes its
    // zero, and a zero inside one would shift those after it.
    for (const auto text : {printer, second, port, driver, fifth}) payload.zeroTerminated(text);
    record(kCodePrinterStrings, payload);
}

void JobFileWriter::paper(const std::vector<std::uint8_t>& devmode) { record(kCodePaper, devmode); }

void JobFileWriter::flagsAndCopies(std::uint32_t flags, std::uint16_t copies) {
    record(kCodeFlagsAndCopies, PayloadBuilder().u32(flags).u16(copies));
}

void JobFileWriter::documentName(std::u16string_view name) {
    // The closing byte is 1 after 16-bit text and 0 after the ANSI form below; the 16-bit text has
    // no terminator of its own.
    record(kCodeDocumentName, PayloadBuilder().utf16(name, false).u8(1));
}

void JobFileWriter::documentNameAnsi(std::string_view name) {
    PayloadBuilder payload;
    payload.bytes(std::vector<std::uint8_t>(name.begin(), name.end())).u8(0);
    record(kCodeDocumentName, payload);
}

void JobFileWriter::section(const SectionFields& f) {
    PayloadBuilder p;
    p.i32(f.identifier).i32(f.pageLength).i32(f.pageWidth);
    for (const auto v : f.values3to5) p.i32(v);
    p.u16(f.paperSource);
    for (const auto b : f.formBytes) p.u8(b);
    p.u16(f.value16);
    for (const auto v : f.values6to9) p.i32(v);
    p.i32(f.orientation);
    // The name's length counts bytes, not characters: "A4" writes 4, its four bytes and then the
    // 1.
    p.u16(static_cast<std::uint16_t>(f.name.size() * 2)).utf16(f.name, false).u8(1);
    record(kCodeSection, p);
}

void JobFileWriter::grid(const GridFields& f) {
    PayloadBuilder p;
    p.i32(f.columns).i32(f.rows);
    for (const auto v : f.values) p.i32(v);
    for (const auto b : f.flags) p.u8(b);
    p.u8(f.order);
    record(kCodeGrid, p);
}

void JobFileWriter::scale(std::int32_t value) { record(kCodeScale, PayloadBuilder().i32(value)); }

void JobFileWriter::countedStrings(std::uint8_t code, std::string_view first,
                                   std::string_view second) {
    // "ab" and an empty string give 02 00 61 62 00 00: an empty string keeps its count, so the
    // second is still found.
    record(code, PayloadBuilder().counted(first).counted(second));
}

void JobFileWriter::countedString(std::uint8_t code, std::string_view text) {
    record(code, PayloadBuilder().counted(text));
}

void JobFileWriter::paths(std::string_view first, std::string_view second) {
    record(kCodePaths, PayloadBuilder().zeroTerminated(first).zeroTerminated(second));
}

void JobFileWriter::resolution(std::int32_t x, std::int32_t y) {
    record(kCodeResolution, PayloadBuilder().i32(x).i32(y));
}

void JobFileWriter::binding(std::uint8_t flags, std::uint16_t distance) {
    record(kCodeBinding, PayloadBuilder().u8(flags).u16(distance));
}

void JobFileWriter::deviceOptions(std::uint32_t a, std::uint32_t b) {
    record(kCodeDeviceOptions, PayloadBuilder().u32(a).u32(b));
}

// Writes the bytes gathered so far and leaves the writer as it was, so more records can follow;
// false when the file could not be written.
bool JobFileWriter::save(const std::filesystem::path& path) const {
    return platform::writeOutputFile(path, text()).has_value();
}

// A view into the writer's own buffer: the next record may move the buffer, so use or copy the
// view before adding more.
std::string_view JobFileWriter::text() const {
    return {reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()};
}

}  // namespace jobclient
