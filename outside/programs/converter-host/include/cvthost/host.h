#pragma once
// The converter host: streams, memory, record hand-over, code pages and character mapping, as
// the drivers call them through the service table. The services carry no context, so one host
// is current in the process at a time (the drivers are one-conversion-at-a-time too).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "wcvt/contract.h"

namespace cvthost {

// The host's own failure codes, passed through the drivers unchanged.
inline constexpr WcvtCode kHostBadStream = 0x8240;
inline constexpr WcvtCode kHostNoMemory = 0x8241;
inline constexpr WcvtCode kHostUnsupported = 0x8242;
inline constexpr WcvtCode kHostBadArgument = 0x8243;
inline constexpr WcvtCode kHostIncomplete = 0x8244;  // records ended before the picture did

// Streams and single allocations are capped so that sizes read from files cannot exhaust memory.
inline constexpr std::uint32_t kMaxStreamSize = 512u << 20;
inline constexpr std::uint32_t kMaxAllocation = 256u << 20;

// Seek and tell modes: 0 and 1 are absolute positions from the stream's start (the writer and
// the reader pass different ones; both mean the same here), 2 rewinds to the start.
inline constexpr std::uint16_t kSeekRewind = 2;

// Host setting 2 is the code-page handling of character mapping; -1 means single-byte text.
inline constexpr std::uint16_t kSettingCodePage = 2;

class ConverterHost {
public:
    // Becomes the process's current host; only one may exist at a time.
    ConverterHost();
    ~ConverterHost();
    ConverterHost(const ConverterHost&) = delete;
    ConverterHost& operator=(const ConverterHost&) = delete;

    static ConverterHost* current();

    WcvtHostServices* services() { return &m_services; }
    WcvtEmbeddedConversion* embeddedConversion() { return &m_embedded; }
    WcvtHostPicture* picture() { return &m_picture; }
    const WcvtPictureSize& pictureSize() const { return m_picture_size; }

    WcvtStream newStream(std::vector<std::uint8_t> bytes = {});
    // Null for an unknown handle.
    const std::vector<std::uint8_t>* streamBytes(WcvtStream stream) const;
    // The stream's bytes moved out, leaving it empty; nothing for an unknown handle.
    std::optional<std::vector<std::uint8_t>> takeStreamBytes(WcvtStream stream);
    void closeStream(WcvtStream stream);

    // Called by service 21 with the driver record whose current record is handed over.
    void setRecordSink(std::function<WcvtCode(WcvtDriver&)> sink) { m_sink = std::move(sink); }

    std::size_t liveAllocations() const { return m_allocations.size(); }
    std::size_t liveStreams() const { return m_streams.size(); }
    std::optional<std::int32_t> codePageSetting() const { return m_code_page_setting; }

private:
    struct Stream {
        std::vector<std::uint8_t> bytes;
        std::uint32_t position = 0;
    };

    Stream* find(WcvtStream stream);
    WcvtCode read(WcvtStream stream, void* out, std::uint32_t count, std::uint32_t* got,
                  bool exact);
    WcvtCode write(WcvtStream stream, const void* in, std::uint32_t count);

    static WcvtCode createStream(WcvtStream* out, std::uint32_t, std::uint32_t);
    static WcvtCode closeStreamService(WcvtStream* stream);
    static WcvtCode tell(WcvtStream stream, std::uint32_t* position, std::uint16_t mode);
    static WcvtCode seek(WcvtStream stream, std::uint32_t position, std::uint16_t mode);
    static WcvtCode readByte(WcvtStream stream, std::uint8_t* out);
    static WcvtCode writeByte(WcvtStream stream, std::uint8_t value);
    static WcvtCode readWord(WcvtStream stream, std::uint16_t* out);
    static WcvtCode writeWord(WcvtStream stream, std::uint16_t value);
    static WcvtCode readDword(WcvtStream stream, std::uint32_t* out);
    static WcvtCode skip(WcvtStream stream, std::uint32_t count);
    static WcvtCode clearMemory(void* memory, std::uint32_t size);
    static WcvtCode setHostSetting(WcvtDriver* driver, std::int32_t value, std::uint16_t which);
    static WcvtCode flushStream(WcvtStream stream);
    static WcvtCode handOverRecord(WcvtDriver* driver);
    static WcvtCode copyMemory(void* destination, const void* source, std::uint32_t count);
    static WcvtCode compareMemory(const void* a, const void* b, std::uint32_t count);
    static WcvtCode nestedConversion(WcvtDriver*, WcvtStream, std::uint16_t, std::uint16_t,
                                     WcvtStream*);
    static WcvtCode allocate(void** pointer, std::uint32_t size);
    static WcvtCode release(void** pointer);
    static WcvtCode readBlock(WcvtStream stream, void* buffer, std::uint32_t count,
                              std::uint32_t* got);
    static WcvtCode writeBlock(WcvtStream stream, const void* buffer, std::uint32_t count);
    static WcvtCode size(WcvtStream stream, std::uint32_t* out);
    static WcvtCode copyStream(WcvtStream source, WcvtStream destination, std::uint32_t count);
    static WcvtCode convertEmbedded(WcvtDriver* driver, WcvtStream input, std::uint16_t format,
                                    std::uint16_t phase, WcvtStream* output);

    WcvtHostServices m_services{};
    WcvtEmbeddedConversion m_embedded = nullptr;
    WcvtPictureSize m_picture_size{};
    WcvtHostPicture m_picture{};
    std::map<WcvtStream, Stream> m_streams;
    WcvtStream m_next_stream = 1;
    std::map<void*, std::unique_ptr<std::uint8_t[]>> m_allocations;
    std::function<WcvtCode(WcvtDriver&)> m_sink;
    std::optional<std::int32_t> m_code_page_setting;
};

// Services 32 and 41, which depend on the host's character tables and document format.
WcvtCode mapCharacter(std::uint16_t char_set, std::uint16_t code, std::uint16_t* out);
WcvtCode completeTextState(std::uint8_t* block);

}  // namespace cvthost
