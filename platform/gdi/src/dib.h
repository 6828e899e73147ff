#pragma once
// Reading packed and separate DIBs handed in by callers, and converting pixels between
// surfaces for blits.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/expected.h"
#include "state.h"

namespace platform::gdi {

// A DIB's header and colour table checked for sizes GDI accepts (BI_RGB; 1, 4, 8, 16, 24 or
// 32 bits). Colours of DIB_PAL_COLORS tables are PALETTEINDEX values.
struct DibInfo {
    int width = 0;
    int height = 0;  // rows, positive
    bool top_down = false;
    int bpp = 0;
    std::int32_t stride = 0;
    std::vector<COLORREF> colours;
    std::size_t header_bytes = 0;  // header plus colour table
    std::size_t image_bytes() const { return static_cast<std::size_t>(stride) * height; }
};
std::optional<DibInfo> readDibInfo(const BITMAPINFO* info, UINT usage);

// A packed DIB from outside (a metafile record's): its header, colour table and rows, all checked
// against the bytes there are, the rows of a run-length compressed one expanded.
class PackedDib {
public:
    // The header and colour table as BITMAPINFO, with room behind them for any table a header
    // declares; a compressed or bit-field one's header names its expanded rows (BI_RGB).
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(m_head.data()); }
    const std::uint8_t* bits() const { return m_expanded.empty() ? m_bits : m_expanded.data(); }
    // The header, table and rows as one block, as pattern brushes take them.
    std::vector<std::uint8_t> packed() const;

private:
    friend platform::Expected<PackedDib, std::string> readDib(
        std::span<const std::uint8_t> head_bytes, std::span<const std::uint8_t> rows, UINT usage);
    std::vector<std::uint8_t> m_head;
    std::vector<std::uint8_t> m_expanded;
    const std::uint8_t* m_bits = nullptr;
    DibInfo m_dib;
};
// A DIB whose header and colour table (`head_bytes`) lie apart from its rows, as enhanced
// metafile records keep them; `rows` must outlive the result. Run-length rows are expanded and
// bit-field pixels unpacked, so that the result is always an uncompressed bitmap.
platform::Expected<PackedDib, std::string> readDib(std::span<const std::uint8_t> head_bytes,
                                                   std::span<const std::uint8_t> rows, UINT usage);
// The DIB at the start of `bytes` (colours of DIB_RGB_COLORS or DIB_PAL_COLORS `usage`), or why
// it cannot be drawn, in words for the log.
platform::Expected<PackedDib, std::string> readPackedDib(std::span<const std::uint8_t> bytes,
                                                         UINT usage);

// A surface holding the rows of a DIB (at most `lines` rows from `start` when given).
std::shared_ptr<Surface> surfaceFromDib(const DibInfo& dib, const void* bits);

// Converts source pixel values to destination pixel values for a blit.
class SourceReader {
public:
    // `ddb_mono`: a monochrome device bitmap, whose 0 takes the destination's text colour and
    // 1 its background colour. `colours`: the colour of each source index (DIBs; empty to use
    // the surface's table). `source_background`: the source DC's background colour, which
    // becomes 1 (and everything else 0) when a colour source lands on a monochrome target.
    SourceReader(const Surface& source, const Dc& dest, bool ddb_mono,
                 std::optional<COLORREF> source_background, const std::vector<COLORREF>& colours);
    std::uint32_t at(int x, int y) const;
    // The colour of a source pixel as the caller knows it, before any conversion to the
    // destination's pixel values.
    COLORREF colourAt(int x, int y) const;
    // A 1-bit source's bit at a pixel, whatever colours it takes on the destination; nothing for
    // deeper sources.
    std::optional<bool> bitAt(int x, int y) const;
    // The source surface when its 24-bit pixels go onto the 24-bit `target` unchanged, else null.
    const Surface* sameBytesAs(const Surface& target) const;

private:
    std::uint32_t convert(std::uint32_t value) const;
    const Surface& m_source;
    const Dc& m_dest;
    std::vector<std::uint32_t> m_lut;
    std::vector<COLORREF> m_colours;
    bool m_ddb_mono = false;
    bool m_identity = false;
    bool m_to_mono_by_background = false;
    std::uint32_t m_background_value = 0;
};

// The ternary raster operation over a destination rectangle in device pixels; the source
// rectangle (when there is a source) is stretched onto it, mirrored where the signs of the
// extents differ. Clip applies.
bool stretchRop(Dc& dest, int x, int y, int w, int h, const SourceReader* source, int src_width,
                int src_height, int sx, int sy, int sw, int sh, DWORD rop);

// The source row or column that destination step `i` of `extent` takes: the nearest one of
// `source_extent` from `origin`, counted backwards when mirrored.
std::int64_t sourceStep(std::int64_t i, std::int64_t extent, std::int64_t source_extent,
                        bool mirror, std::int64_t origin);

bool ropUsesSource(DWORD rop);
bool ropUsesPattern(DWORD rop);

}  // namespace platform::gdi
