#pragma once
// Translation of one metafile record, chosen by its function number.
#include <span>

#include "emit.h"

namespace wmfreader {

WcvtCode translateRecord(Context& c, std::uint16_t function, std::span<const std::uint8_t> params);

// Bitmaps (dib.cpp).
WcvtCode translateBitmap(Context& c, std::uint16_t function, std::span<const std::uint8_t> params);
WcvtCode createPatternBrush(Context& c, std::span<const std::uint8_t> params);

// Text (text.cpp).
WcvtCode translateText(Context& c, std::uint16_t function, std::span<const std::uint8_t> params);

// Rectangle record of output coordinates filled in `colour` (no outline).
WcvtCode emitFilledRectangle(Context& c, Fix x1, Fix y1, Fix x2, Fix y2, const Rgb* colour);

// A colour in the attribute block's form: the byte in each 16-bit component.
void putColour(Bytes& b, std::size_t at, const Rgb& rgb);

}  // namespace wmfreader
