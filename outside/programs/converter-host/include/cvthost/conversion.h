#pragma once
// Running the drivers: import (picture to records), export (records to an SRV2 file) and both
// at once, each in a fresh host.
#include <cstdint>
#include <vector>

#include "cvthost/record_file.h"
#include "wcvt/contract.h"

namespace cvthost {

// Input format ids of pictures.
inline constexpr std::uint16_t kFormatBmp = 552;
inline constexpr std::uint16_t kFormatWmf = 554;
inline constexpr std::uint16_t kFormatPng = 555;
inline constexpr std::uint16_t kFormatJpeg = 565;
inline constexpr std::uint16_t kFormatEmf = 569;
inline constexpr std::uint16_t kFormatGif = 573;
inline constexpr std::uint16_t kFormatTiff = 583;

struct ImportOptions {
    std::uint16_t format = kFormatWmf;
    std::uint32_t options = 0;
    std::uint16_t code_page = 1252;
};

struct ImportResult {
    WcvtCode code = 0;
    std::vector<StoredRecord> records;
};

struct ExportResult {
    WcvtCode code = 0;
    std::vector<std::uint8_t> output;
    WcvtPictureSize picture_size{};
};

// An import ends normally with 0 or with the end-of-input code.
constexpr bool importSucceeded(WcvtCode code) { return code == kWcvtOk || code == kWcvtEndOfInput; }

ImportResult runImport(WcvtDriverInit init_from, std::vector<std::uint8_t> input,
                       const ImportOptions& options);
ExportResult runExport(WcvtDriverInit init_to, const std::vector<StoredRecord>& records,
                       std::uint32_t export_options);
ExportResult runConvert(WcvtDriverInit init_from, WcvtDriverInit init_to,
                        std::vector<std::uint8_t> input, const ImportOptions& options,
                        std::uint32_t export_options);

// Guesses a picture's format id from its first bytes; 0 when unknown.
std::uint16_t sniffFormat(const std::vector<std::uint8_t>& bytes);

}  // namespace cvthost
