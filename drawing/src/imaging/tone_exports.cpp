// Exported tone functions: the tone argument list around the internal operations.
#include "drawkit/bitmap.h"
#include "imaging/result.h"
#include "imaging/tone.h"

using namespace drawkit::imaging;

namespace {

// Filled by position from the exported functions' parameters, so the field order must match their
// braces. Swapping neighbours of one type, such as width and height, would still compile.
struct ToneArgs {
    DKULONG width;
    DKULONG height;
    unsigned char format;
    unsigned char compression;
    unsigned char* bits;
    DKULONG size;
    unsigned char* palette;
    unsigned short palette_count;
    unsigned char* format_out;
    unsigned char* compression_out;
    unsigned char** bits_out;
    DKULONG* size_out;
    unsigned char** palette_out;
    unsigned short* count_out;
};

// Puts the outputs into a defined state, runs the operation on a ToneInput and hands its blocks
// over only on success. After a failed operation the caller sees the input's format and
// compression, null pointers and zero counts.
template <class Op>
int runTone(const ToneArgs& a, Op op) {
    // Checked before the first write, so with one output pointer missing the others are left
    // untouched.
    if (!a.format_out || !a.compression_out || !a.bits_out || !a.size_out || !a.palette_out ||
        !a.count_out) {
        return DKERR_BADARG;
    }
    *a.format_out = a.format;
    *a.compression_out = a.compression;
    *a.bits_out = nullptr;
    *a.size_out = 0;
    *a.palette_out = nullptr;
    *a.count_out = 0;
    // Tested after the outputs are reset, so a call without bits still leaves them defined.
    if (!a.bits) return DKERR_BADARG;
    // A palette with a count of 0 is passed on as null. The operations choose their palette form
    // by the pointer alone, so such a bitmap is handled as having no palette.
    const ToneInput in{a.width,        a.height,         a.format,
                       a.compression,  {a.bits, a.size}, a.palette_count != 0 ? a.palette : nullptr,
                       a.palette_count};
    ToneOutput out;
    const int result = op(in, out);
    // No step below can fail, so the blocks released to the caller have no error path on which
    // they could leak.
    if (result != kOk) return result;
    *a.format_out = out.format;
    *a.compression_out = out.compression;
    *a.size_out = static_cast<DKULONG>(out.size);
    *a.count_out = out.palette_count;
    *a.bits_out = out.bits.release();
    *a.palette_out = out.palette.release();
    return kOk;
}

}  // namespace

// Row form: thresholds a run of pixels into memory the caller already holds, with no allocation.
int dkBitmapThreshold(const unsigned char* src, DKULONG byteCount, unsigned char format,
                      unsigned char level, DKULONG packedWidth, unsigned char* dst) {
    if (!src || !dst) return DKERR_BADARG;
    // Formats other than 24-bit are measured as one byte a pixel; those that are not 8-bit grey
    // are then refused by thresholdRow.
    const std::size_t pixel = format == DKBMF_RGB24 ? 3 : 1;
    const std::size_t count = byteCount / pixel;
    // The caller's output holds what the arguments say it holds.
    const std::size_t out_size =
        packedWidth == 0 ? count * pixel
                         : (count + packedWidth - 1) / packedWidth * ((packedWidth + 7) / 8);
    // The size repeats thresholdRow's own arithmetic, so its length check passes and the caller
    // must really provide that much: 20 pixels at packedWidth 10 take 4 bytes. The two formulas
    // have to change together.
    return thresholdRow({src, byteCount}, format, level, packedWidth, {dst, out_size});
}

// Bitmap form: the result is 1-bit with 2 palette entries, or 4-bit with 16 when reserved pixels
// occur, unless just the palette was changed and the input format kept.
int dkBitmapThreshold(unsigned char level, DKULONG width, DKULONG height, unsigned char format,
                      unsigned char compression, unsigned char* bits, DKULONG size,
                      unsigned char* palette, unsigned short paletteCount, unsigned char* formatOut,
                      unsigned char* compressionOut, unsigned char** bitsOut, DKULONG* sizeOut,
                      unsigned char** paletteOut, unsigned short* countOut) {
    return runTone(
        {width, height, format, compression, bits, size, palette, paletteCount, formatOut,
         compressionOut, bitsOut, sizeOut, paletteOut, countOut},
        [level](const ToneInput& in, ToneOutput& out) { return toneThreshold(level, in, out); });
}

// A 24-bit input without a palette can come back with 256 palette entries, when it contains the
// marker colour.
int dkBitmapConvertGray(DKULONG width, DKULONG height, unsigned char format,
                        unsigned char compression, unsigned char* bits, DKULONG size,
                        unsigned char* palette, unsigned short paletteCount,
                        unsigned char* formatOut, unsigned char* compressionOut,
                        unsigned char** bitsOut, DKULONG* sizeOut, unsigned char** paletteOut,
                        unsigned short* countOut) {
    return runTone({width, height, format, compression, bits, size, palette, paletteCount,
                    formatOut, compressionOut, bitsOut, sizeOut, paletteOut, countOut},
                   [](const ToneInput& in, ToneOutput& out) { return toneGray(in, out); });
}

// With a palette the returned bits keep their compression; without one they come back
// uncompressed.
int dkBitmapInvert(DKULONG width, DKULONG height, unsigned char format, unsigned char compression,
                   unsigned char* bits, DKULONG size, unsigned char* palette,
                   unsigned short paletteCount, unsigned char* formatOut,
                   unsigned char* compressionOut, unsigned char** bitsOut, DKULONG* sizeOut,
                   unsigned char** paletteOut, unsigned short* countOut) {
    return runTone({width, height, format, compression, bits, size, palette, paletteCount,
                    formatOut, compressionOut, bitsOut, sizeOut, paletteOut, countOut},
                   [](const ToneInput& in, ToneOutput& out) { return toneInvert(in, out); });
}

// The amount comes after the outputs and is not part of ToneArgs; it reaches toneBrightness
// through the lambda's capture. Colours outside -99..99 become black or white.
int dkBitmapBrightness(DKULONG width, DKULONG height, unsigned char format,
                       unsigned char compression, unsigned char* bits, DKULONG size,
                       unsigned char* palette, unsigned short paletteCount,
                       unsigned char* formatOut, unsigned char* compressionOut,
                       unsigned char** bitsOut, DKULONG* sizeOut, unsigned char** paletteOut,
                       unsigned short* countOut, int amount) {
    return runTone(
        {width, height, format, compression, bits, size, palette, paletteCount, formatOut,
         compressionOut, bitsOut, sizeOut, paletteOut, countOut},
        [amount](const ToneInput& in, ToneOutput& out) { return toneBrightness(in, amount, out); });
}

// The amount is captured as for brightness. From -100 down, changed channels become 128; from 100
// up, they become 0 or 255.
int dkBitmapContrast(DKULONG width, DKULONG height, unsigned char format, unsigned char compression,
                     unsigned char* bits, DKULONG size, unsigned char* palette,
                     unsigned short paletteCount, unsigned char* formatOut,
                     unsigned char* compressionOut, unsigned char** bitsOut, DKULONG* sizeOut,
                     unsigned char** paletteOut, unsigned short* countOut, int amount) {
    return runTone(
        {width, height, format, compression, bits, size, palette, paletteCount, formatOut,
         compressionOut, bitsOut, sizeOut, paletteOut, countOut},
        [amount](const ToneInput& in, ToneOutput& out) { return toneContrast(in, amount, out); });
}
