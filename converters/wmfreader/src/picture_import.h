#pragma once
// Pictures that are not Windows metafiles, turned into one: PNG, JPEG, GIF, TIFF, BMP and
// enhanced metafiles become a metafile that stretches one 24-bit (or the BMP's own) bitmap over
// a window of the picture's size.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "state.h"

namespace wmfreader {

// Checks the format id, and when the input is a picture other than a metafile, replaces the
// driver's input stream with the metafile made from it. 0x8210 when the picture is not taken.
WcvtCode WmfGdiplusPrepass(WcvtDriver& driver, ImportState& s);

// The metafile made from a picture's bytes; nothing when the picture cannot be read.
std::optional<std::vector<std::uint8_t>> pictureToMetafile(std::span<const std::uint8_t> bytes);

}  // namespace wmfreader
