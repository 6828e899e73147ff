/*
 * Serves converter drivers from memory: streams are byte vectors held under numeric ids, and
 * allocations are blocks this object owns. The constructor fills a table of plain function
 * pointers that a driver calls back through. Those functions carry no object, so the ones that
 * need state reach it through the one current host, which must exist before a driver runs and
 * outlive its last call. Byte, word, dword and block services funnel into read and write, which,
 * like seek and skip, keep a stream's position at or below its size. Results go back as codes,
 * with values written through out pointers.
 */
#include "cvthost/host.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "platform/base/byte_io.h"

namespace cvthost {
namespace {

// Set by the constructor and cleared by the destructor; the table's functions have no other way to
// reach their host.
ConverterHost* g_current = nullptr;

ConverterHost& host() {
    assert(g_current != nullptr);
    return *g_current;
}

}  // namespace

ConverterHost::ConverterHost() {
    assert(g_current == nullptr && "one converter host at a time");
    g_current = this;
    // The picture points into this same object, so the host has to stay at one address while a
    // driver uses it.
    m_picture.size = &m_picture_size;
    m_embedded = &ConverterHost::convertEmbedded;
    // The unused entries hold the later services at their places in the table, so none may be
    // dropped or reordered.
    m_services = WcvtHostServices{
        .create_stream = &ConverterHost::createStream,
        .close_stream = &ConverterHost::closeStreamService,
        .tell = &ConverterHost::tell,
        .seek = &ConverterHost::seek,
        .unused4 = nullptr,
        .unused5 = nullptr,
        .read_byte = &ConverterHost::readByte,
        .write_byte = &ConverterHost::writeByte,
        .unused8 = nullptr,
        .unused9 = nullptr,
        .read_word = &ConverterHost::readWord,
        .write_word = &ConverterHost::writeWord,
        .unused12 = nullptr,
        .unused13 = nullptr,
        .read_dword = &ConverterHost::readDword,
        .skip = &ConverterHost::skip,
        .unused16 = nullptr,
        .unused17 = nullptr,
        .clear_memory = &ConverterHost::clearMemory,
        .set_host_setting = &ConverterHost::setHostSetting,
        .flush_stream = &ConverterHost::flushStream,
        .hand_over_record = &ConverterHost::handOverRecord,
        .unused22 = nullptr,
        .unused23 = nullptr,
        .copy_memory = &ConverterHost::copyMemory,
        .unused25 = nullptr,
        .unused26 = nullptr,
        .unused27 = nullptr,
        .unused28 = nullptr,
        .unused29 = nullptr,
        .compare_memory = &ConverterHost::compareMemory,
        .unused31 = nullptr,
        .map_character = &mapCharacter,
        .nested_conversion = &ConverterHost::nestedConversion,
        .unused34 = nullptr,
        .allocate = &ConverterHost::allocate,
        .free = &ConverterHost::release,
        .read_block = &ConverterHost::readBlock,
        .write_block = &ConverterHost::writeBlock,
        .size = &ConverterHost::size,
        .copy_stream = &ConverterHost::copyStream,
        .text_state = &completeTextState,
    };
}

ConverterHost::~ConverterHost() { g_current = nullptr; }

ConverterHost* ConverterHost::current() { return g_current; }

WcvtStream ConverterHost::newStream(std::vector<std::uint8_t> bytes) {
    // Ids count upward and a closed one is not handed out again until the counter wraps, so a
    // stale id finds nothing rather than another stream.
    const WcvtStream id = m_next_stream++;
    m_streams[id] = Stream{std::move(bytes), 0};
    return id;
}

const std::vector<std::uint8_t>* ConverterHost::streamBytes(WcvtStream stream) const {
    const auto it = m_streams.find(stream);
    return it == m_streams.end() ? nullptr : &it->second.bytes;
}

std::optional<std::vector<std::uint8_t>> ConverterHost::takeStreamBytes(WcvtStream stream) {
    Stream* s = find(stream);
    if (s == nullptr) return std::nullopt;
    // The stream stays open but empty. The position has to return to 0 with it, or read would
    // subtract a position larger than the size.
    s->position = 0;
    return std::exchange(s->bytes, {});
}

void ConverterHost::closeStream(WcvtStream stream) { m_streams.erase(stream); }

ConverterHost::Stream* ConverterHost::find(WcvtStream stream) {
    const auto it = m_streams.find(stream);
    return it == m_streams.end() ? nullptr : &it->second;
}

// A read that cannot be satisfied in full reports the end of the input; a block read (`exact`
// false) returns what is there and reports the end only when nothing was left.
WcvtCode ConverterHost::read(WcvtStream stream, void* out, std::uint32_t count, std::uint32_t* got,
                             bool exact) {
    Stream* s = find(stream);
    if (s == nullptr) return kHostBadStream;
    if (out == nullptr && count != 0) return kHostBadArgument;
    const std::uint32_t left = static_cast<std::uint32_t>(s->bytes.size()) - s->position;
    // With 3 bytes left, an exact read of 4 fails here and leaves the position alone, while a
    // block read of 4 returns 3 and succeeds; the next block read finds 0 left and reports the
    // end.
    if (exact && left < count) return kWcvtEndOfInput;
    const std::uint32_t n = std::min(left, count);
    if (n > 0) std::memcpy(out, s->bytes.data() + s->position, n);
    s->position += n;
    if (got != nullptr) *got = n;
    // Asking for 0 bytes succeeds even at the end of the stream.
    return n == 0 && count > 0 ? kWcvtEndOfInput : kWcvtOk;
}

WcvtCode ConverterHost::write(WcvtStream stream, const void* in, std::uint32_t count) {
    Stream* s = find(stream);
    if (s == nullptr) return kHostBadStream;
    if (in == nullptr && count != 0) return kHostBadArgument;
    // Compared by subtraction because position plus count could wrap in 32 bits.
    if (count > kMaxStreamSize - s->position) return kHostNoMemory;
    const std::size_t end = static_cast<std::size_t>(s->position) + count;
    // Bytes are overwritten in place and the stream grows only past its end: 5 bytes written at
    // position 4 of a 6-byte stream make it 9 bytes long.
    if (end > s->bytes.size()) s->bytes.resize(end);
    if (count > 0) std::memcpy(s->bytes.data() + s->position, in, count);
    s->position += count;
    return kWcvtOk;
}

WcvtCode ConverterHost::createStream(WcvtStream* out, std::uint32_t, std::uint32_t) {
    if (out == nullptr) return kHostBadArgument;
    *out = host().newStream();
    return kWcvtOk;
}

// Takes the id by address so that the caller's copy can be set to 0 once the stream is gone.
WcvtCode ConverterHost::closeStreamService(WcvtStream* stream) {
    if (stream == nullptr || host().find(*stream) == nullptr) return kHostBadStream;
    host().closeStream(*stream);
    *stream = 0;
    return kWcvtOk;
}

WcvtCode ConverterHost::tell(WcvtStream stream, std::uint32_t* position, std::uint16_t) {
    Stream* s = host().find(stream);
    if (s == nullptr) return kHostBadStream;
    if (position == nullptr) return kHostBadArgument;
    *position = s->position;
    return kWcvtOk;
}

WcvtCode ConverterHost::seek(WcvtStream stream, std::uint32_t position, std::uint16_t mode) {
    Stream* s = host().find(stream);
    if (s == nullptr) return kHostBadStream;
    // A rewind ignores the position passed in; other modes take it as an offset from the start.
    if (mode == kSeekRewind) position = 0;
    // The exact end is a valid place to stand, for appending. Anything further is refused and the
    // position stays where it was.
    if (position > s->bytes.size()) return kWcvtEndOfStream;
    s->position = position;
    return kWcvtOk;
}

WcvtCode ConverterHost::readByte(WcvtStream stream, std::uint8_t* out) {
    return host().read(stream, out, 1, nullptr, true);
}

WcvtCode ConverterHost::writeByte(WcvtStream stream, std::uint8_t value) {
    return host().write(stream, &value, 1);
}

WcvtCode ConverterHost::readWord(WcvtStream stream, std::uint16_t* out) {
    std::uint8_t b[2];
    const WcvtCode code = host().read(stream, b, 2, nullptr, true);
    // Stored after a full read only, so a failed read leaves the caller's variable as it was.
    if (code == kWcvtOk) *out = platform::u16At(b, 0);
    return code;
}

WcvtCode ConverterHost::writeWord(WcvtStream stream, std::uint16_t value) {
    std::uint8_t b[2];
    platform::putU16(b, 0, value);
    return host().write(stream, b, 2);
}

WcvtCode ConverterHost::readDword(WcvtStream stream, std::uint32_t* out) {
    std::uint8_t b[4];
    const WcvtCode code = host().read(stream, b, 4, nullptr, true);
    if (code == kWcvtOk) *out = platform::u32At(b, 0);
    return code;
}

WcvtCode ConverterHost::skip(WcvtStream stream, std::uint32_t count) {
    Stream* s = host().find(stream);
    if (s == nullptr) return kHostBadStream;
    // All or nothing, unlike a block read: skipping 5 bytes with 4 left moves nothing.
    if (count > s->bytes.size() - s->position) return kWcvtEndOfInput;
    s->position += count;
    return kWcvtOk;
}

WcvtCode ConverterHost::clearMemory(void* memory, std::uint32_t size) {
    if (memory == nullptr && size != 0) return kHostBadArgument;
    if (size > 0) std::memset(memory, 0, size);
    return kWcvtOk;
}

WcvtCode ConverterHost::setHostSetting(WcvtDriver*, std::int32_t value, std::uint16_t which) {
    if (which != kSettingCodePage) return kHostUnsupported;
    host().m_code_page_setting = value;
    return kWcvtOk;
}

WcvtCode ConverterHost::flushStream(WcvtStream stream) {
    // Streams live in memory, so there is nothing to flush and the id is merely checked.
    return host().find(stream) == nullptr ? kHostBadStream : kWcvtOk;
}

WcvtCode ConverterHost::handOverRecord(WcvtDriver* driver) {
    if (driver == nullptr || driver->current_record == nullptr) return kHostBadArgument;
    // Without a sink the record is dropped and the driver carries on; with one, the sink's own
    // code goes back to the driver, so a sink can report failure.
    if (!host().m_sink) return kWcvtOk;
    return host().m_sink(*driver);
}

WcvtCode ConverterHost::copyMemory(void* destination, const void* source, std::uint32_t count) {
    if ((destination == nullptr || source == nullptr) && count != 0) return kHostBadArgument;
    // memmove, because the two ranges may overlap.
    if (count > 0) std::memmove(destination, source, count);
    return kWcvtOk;
}

// The result is an answer, not a status: 0 for equal and 1 for different, with no ordering. A
// count of 0 is equal whatever the pointers; otherwise a null side counts as different.
WcvtCode ConverterHost::compareMemory(const void* a, const void* b, std::uint32_t count) {
    if (count == 0) return 0;
    if (a == nullptr || b == nullptr) return 1;
    return std::memcmp(a, b, count) == 0 ? 0 : 1;
}

// Embedded pictures of formats 755 and 756 come from documents of the host's own family, which
// this host does not read.
WcvtCode ConverterHost::nestedConversion(WcvtDriver*, WcvtStream, std::uint16_t, std::uint16_t,
                                         WcvtStream*) {
    return kHostUnsupported;
}

WcvtCode ConverterHost::allocate(void** pointer, std::uint32_t size) {
    if (pointer == nullptr) return kHostBadArgument;
    *pointer = nullptr;
    // The out pointer is already null here, so a refused request leaves no stale address behind.
    if (size > kMaxAllocation) return kHostNoMemory;
    // A request for 0 bytes still gets one byte, which yields a distinct non-null pointer that
    // release can find.
    auto block = std::make_unique<std::uint8_t[]>(std::max<std::uint32_t>(size, 1));  // zeroed
    *pointer = block.get();
    // The map owns the block under its own address, so whatever a driver forgets to release is
    // freed with the host.
    host().m_allocations.emplace(block.get(), std::move(block));
    return kWcvtOk;
}

WcvtCode ConverterHost::release(void** pointer) {
    if (pointer == nullptr) return kHostBadArgument;
    if (*pointer == nullptr) return kWcvtOk;
    // An address that allocate did not hand out, or that was already released, is not in the map
    // and is refused.
    if (host().m_allocations.erase(*pointer) == 0) return kHostBadArgument;
    *pointer = nullptr;
    return kWcvtOk;
}

WcvtCode ConverterHost::readBlock(WcvtStream stream, void* buffer, std::uint32_t count,
                                  std::uint32_t* got) {
    // Starts at 0 so that the caller gets a count even when read fails before setting one.
    std::uint32_t n = 0;
    const WcvtCode code = host().read(stream, buffer, count, &n, false);
    if (got != nullptr) *got = n;
    return code;
}

WcvtCode ConverterHost::writeBlock(WcvtStream stream, const void* buffer, std::uint32_t count) {
    return host().write(stream, buffer, count);
}

WcvtCode ConverterHost::size(WcvtStream stream, std::uint32_t* out) {
    Stream* s = host().find(stream);
    if (s == nullptr) return kHostBadStream;
    if (out == nullptr) return kHostBadArgument;
    *out = static_cast<std::uint32_t>(s->bytes.size());
    return kWcvtOk;
}

WcvtCode ConverterHost::copyStream(WcvtStream source, WcvtStream destination, std::uint32_t count) {
    Stream* from = host().find(source);
    if (from == nullptr || host().find(destination) == nullptr) return kHostBadStream;
    if (count > from->bytes.size() - from->position) return kWcvtEndOfInput;
    // Copy out first: the source and destination may be the same stream.
    const std::vector<std::uint8_t> chunk(from->bytes.begin() + from->position,
                                          from->bytes.begin() + from->position + count);
    // Advanced before the write, which matters when both ids name one stream: copying 3 bytes from
    // position 2 reads bytes 2 to 4, writes them at 5 to 7 and ends at position 8.
    from->position += count;
    return host().write(destination, chunk.data(), count);
}

// Format 4 is the host's document text; its output form is the same bytes, so phase 0 hands
// back a copy and phase 2 releases it.
WcvtCode ConverterHost::convertEmbedded(WcvtDriver*, WcvtStream input, std::uint16_t format,
                                        std::uint16_t phase, WcvtStream* output) {
    if (output == nullptr) return kHostBadArgument;
    if (format != 4) return kHostUnsupported;
    if (phase == 2) {
        // The caller passes back the id it got from the earlier call; 0 means there is nothing to
        // release.
        if (*output != 0) host().closeStream(*output);
        *output = 0;
        return kWcvtOk;
    }
    // Phases other than 2 all arrive here. The bytes are copied whole, whatever the input's
    // position, and that position does not move.
    const auto* bytes = host().streamBytes(input);
    if (bytes == nullptr) return kHostBadStream;
    *output = host().newStream(*bytes);
    return kWcvtOk;
}

}  // namespace cvthost
