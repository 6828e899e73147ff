#pragma once
// The contract between the converter host and its drivers. The driver record, entry blocks,
// service table and current record hold pointers and never leave the process, so they are plain
// structs in the contract's field order. Everything a record *carries* (the attribute block, the
// intermediate records' data) is byte-exact and little-endian; stream handles inside record data
// are 32-bit ids issued by the host.
#include <cstddef>
#include <cstdint>

#include "wcvt/records.h"

using WcvtCode = std::uint16_t;
using WcvtStream = std::uint32_t;

struct WcvtDriver;

// Result codes that the drivers produce or look for.
inline constexpr WcvtCode kWcvtOk = 0;
inline constexpr WcvtCode kWcvtNotMetafile = 0x8202;
inline constexpr WcvtCode kWcvtBadPicture = 0x8210;
inline constexpr WcvtCode kWcvtBadRecord = 0x8218;
inline constexpr WcvtCode kWcvtBothEmbedOptions = 0x8219;
inline constexpr WcvtCode kWcvtEndOfInput = 0x8221;
inline constexpr WcvtCode kWcvtEndOfStream = 0x8229;
inline constexpr WcvtCode kWcvtWrongState = 0x822E;
inline constexpr WcvtCode kWcvtMeasureCopyFailed = 0x8200;
inline constexpr WcvtCode kWcvtMeasureWindowFailed = 0x822F;

// The data buffer of the host's current record holds at least this many bytes; a driver that
// hands over a longer record points the record at memory it allocated through the host.
inline constexpr std::uint32_t kWcvtRecordBuffer = 8192;

struct WcvtRecord {
    std::uint32_t data_size = 0;
    std::uint16_t object_id = 0;
    std::uint8_t type = 0;
    std::uint8_t record_class = 0;
    std::uint8_t* data = nullptr;  // owned by the host
};

using WcvtDriverEntry = WcvtCode (*)(WcvtDriver* driver);
using WcvtUnusedService = WcvtCode (*)();

struct WcvtEntryBlock {
    WcvtDriverEntry handle_record = nullptr;  // export
    WcvtDriverEntry convert = nullptr;        // import
    WcvtDriverEntry cleanup = nullptr;
    std::uint16_t input_format = 0;  // import
    std::uint32_t options = 0;
    std::uint16_t code_page = 0;  // import
};

// Import options.
inline constexpr std::uint32_t kWcvtEmbedOnly = 0x400;
inline constexpr std::uint32_t kWcvtEmbedAndConvert = 0x800;
// Export options.
inline constexpr std::uint32_t kWcvtReportSize = 0x10;
inline constexpr std::uint32_t kWcvtUncompressedBitmaps = 0x1000;

// The host's service table, one slot per index; the slots no driver calls are typed as unused.
struct WcvtHostServices {
    WcvtCode (*create_stream)(WcvtStream* out, std::uint32_t, std::uint32_t);          // 0
    WcvtCode (*close_stream)(WcvtStream* stream);                                      // 1
    WcvtCode (*tell)(WcvtStream stream, std::uint32_t* position, std::uint16_t mode);  // 2
    WcvtCode (*seek)(WcvtStream stream, std::uint32_t position, std::uint16_t mode);   // 3
    WcvtUnusedService unused4, unused5;                                                // 4, 5
    WcvtCode (*read_byte)(WcvtStream stream, std::uint8_t* out);                       // 6
    WcvtCode (*write_byte)(WcvtStream stream, std::uint8_t value);                     // 7
    WcvtUnusedService unused8, unused9;                                                // 8, 9
    WcvtCode (*read_word)(WcvtStream stream, std::uint16_t* out);                      // 10
    WcvtCode (*write_word)(WcvtStream stream, std::uint16_t value);                    // 11
    WcvtUnusedService unused12, unused13;                                              // 12, 13
    WcvtCode (*read_dword)(WcvtStream stream, std::uint32_t* out);                     // 14
    WcvtCode (*skip)(WcvtStream stream, std::uint32_t count);                          // 15
    WcvtUnusedService unused16, unused17;                                              // 16, 17
    WcvtCode (*clear_memory)(void* memory, std::uint32_t size);                        // 18
    WcvtCode (*set_host_setting)(WcvtDriver* driver, std::int32_t value,
                                 std::uint16_t which);                                    // 19
    WcvtCode (*flush_stream)(WcvtStream stream);                                          // 20
    WcvtCode (*hand_over_record)(WcvtDriver* driver);                                     // 21
    WcvtUnusedService unused22, unused23;                                                 // 22, 23
    WcvtCode (*copy_memory)(void* destination, const void* source, std::uint32_t count);  // 24
    WcvtUnusedService unused25, unused26, unused27, unused28, unused29;                   // 25-29
    WcvtCode (*compare_memory)(const void* a, const void* b, std::uint32_t count);        // 30
    WcvtUnusedService unused31;                                                           // 31
    // Maps a character of a font character set (a double-byte code as lead << 8 | trail) to
    // the host's character code.
    WcvtCode (*map_character)(std::uint16_t char_set, std::uint16_t code,
                              std::uint16_t* out);  // 32
    WcvtCode (*nested_conversion)(WcvtDriver* driver, WcvtStream input, std::uint16_t format,
                                  std::uint16_t phase, WcvtStream* output);  // 33
    WcvtUnusedService unused34;                                              // 34
    WcvtCode (*allocate)(void** pointer, std::uint32_t size);                // 35
    WcvtCode (*free)(void** pointer);                                        // 36
    WcvtCode (*read_block)(WcvtStream stream, void* buffer, std::uint32_t count,
                           std::uint32_t* read);                                              // 37
    WcvtCode (*write_block)(WcvtStream stream, const void* buffer, std::uint32_t count);      // 38
    WcvtCode (*size)(WcvtStream stream, std::uint32_t* size);                                 // 39
    WcvtCode (*copy_stream)(WcvtStream source, WcvtStream destination, std::uint32_t count);  // 40
    WcvtCode (*text_state)(std::uint8_t* block);                                              // 41
};
static_assert(sizeof(WcvtHostServices) == 42 * sizeof(void*));

// The size of the text state block handed to service 41.
inline constexpr std::size_t kWcvtTextStateSize = 453;

// Converts an embedded stream of a host format (4: document text) into the output's form.
using WcvtEmbeddedConversion = WcvtCode (*)(WcvtDriver* driver, WcvtStream input,
                                            std::uint16_t format, std::uint16_t phase,
                                            WcvtStream* output);

struct WcvtPictureSize {
    std::uint16_t width = 0;  // in output units
    std::uint16_t height = 0;
};

struct WcvtHostPicture {
    std::uint32_t reserved = 0;
    WcvtPictureSize* size = nullptr;
};

struct WcvtDriver {
    WcvtHostPicture* host_picture = nullptr;
    WcvtEntryBlock* import_entry = nullptr;
    WcvtEntryBlock* export_entry = nullptr;
    WcvtHostServices* services = nullptr;
    WcvtStream input_stream = 0;
    WcvtStream output_stream = 0;
    void* import_state = nullptr;
    void* export_state = nullptr;
    WcvtEmbeddedConversion* embedded_conversion = nullptr;
    WcvtRecord* current_record = nullptr;
};

using WcvtDriverInit = WcvtCode (*)(WcvtDriver* driver);
