#pragma once
// The PostScript printer's document: a DSC document made of what a printer DC draws, written
// in call order with the bytes the caller sends through the pass-through escapes. Pages are in
// device pixels, y down from the printable area's top-left corner, so that the caller's own
// PostScript and the drawing calls agree. What is painted goes out as filled rectangles of its
// covered spans and as images (what paints one colour through a mask, such as a pattern's
// foreground or a hatch's lines on a transparent background, as an image mask, so that its
// pixels do not grow and its gaps keep the page), text as its glyphs' filled outlines, in the
// colours the caller gave; raster operations that need the page's earlier contents cannot be
// written and are named once per document on stderr.
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paint.h"
#include "platform/base/spill_buffer.h"
#include "platform/gdi/device.h"
#include "raster.h"
#include "state.h"

namespace platform::gdi {

const char* postScriptProlog();

class SourceReader;

// A path in device pixels as PostScript operators, with the box it spans. Its pieces are those of
// a glyph walk (glyph_path.h); each figure is closed when the next starts and at the end.
class PostScriptPath {
public:
    void move(PointF p);
    void line(PointF p);
    void quad(PointF control, PointF to);
    void cubic(PointF c1, PointF c2, PointF to);
    void polygon(const std::vector<PointF>& corners);
    // The figures of `other` after these.
    void add(const PostScriptPath& other);
    // Whether the path's box meets `limits`.
    bool meets(const Limits& limits) const;
    // The operators with the last figure closed.
    std::string text() const;
    bool empty() const { return m_text.empty(); }
    // The smallest whole-pixel box holding every point, [left, right) × [top, bottom).
    int left() const { return m_left; }
    int top() const { return m_top; }
    int right() const { return m_right; }
    int bottom() const { return m_bottom; }

private:
    void point(PointF p);
    std::string m_text;
    PointF m_last{0, 0};
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

// A blit as stretchRop works it out: the destination block in device pixels (mirrored where
// the flags say), the source block, the pattern ink and the ternary raster operation.
struct PostScriptBlit {
    std::int64_t x, y, width, height;
    bool mirror_x, mirror_y;
    const SourceReader* source;
    std::int64_t source_x, source_y, source_width, source_height;
    int source_surface_width, source_surface_height;
    const Ink* pattern;
    std::uint8_t truth;
};

// The pixels an image mask paints: rows of whole bytes, the first pixel of a row in the high bit
// of its first byte.
class MaskBits {
public:
    MaskBits(int width, int height)
        : m_width(width),
          m_height(height),
          m_row_bytes((static_cast<std::size_t>(width) + 7) / 8),
          m_bits(m_row_bytes * static_cast<std::size_t>(height)) {}
    int width() const { return m_width; }
    int height() const { return m_height; }
    void set(int x, int y) {
        m_bits[static_cast<std::size_t>(y) * m_row_bytes + static_cast<std::size_t>(x) / 8] |=
            static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    std::span<const std::uint8_t> row(int y) const {
        return {m_bits.data() + static_cast<std::size_t>(y) * m_row_bytes, m_row_bytes};
    }

private:
    int m_width;
    int m_height;
    std::size_t m_row_bytes;
    std::vector<std::uint8_t> m_bits;
};

class PostScriptDocument {
public:
    PostScriptDocument(const DeviceProfile& profile, std::string_view title);

    // A page on the DC's paper as it is now (a reset DC may have turned it).
    void startPage(const DeviceProfile& profile);
    void endPage();
    // The whole document, in parts that may lie on disk; the object is spent.
    DocumentBytes finish();

    void passThrough(std::string_view bytes);
    // True once the document could not keep what it was given (a full disk).
    bool failed() const { return m_setup.failed() || m_pages.failed(); }
    // A coverage painted with an ink under a binary raster operation; the DC's clip applies.
    void paint(const Dc& dc, const Coverage& coverage, const Ink& ink, int rop2);
    void pixel(int x, int y, COLORREF colour);
    // A path filled with the non-zero rule in one colour, inside the limits and the DC's clip.
    void fill(const Dc& dc, const Limits& limits, const PostScriptPath& path, COLORREF colour);
    // Pattern blits as fills; source blits as an image of the visible part of the destination
    // block, at the source's resolution or the device's, whichever is coarser.
    void blit(const Dc& dc, const PostScriptBlit& blit);

private:
    // What is written outside a page goes to the setup, ahead of every page.
    SpillBuffer& out();
    void separate();
    void colour(COLORREF c);
    void cannot(const std::string& what);
    void rectangles(const std::vector<std::pair<Span, COLORREF>>& runs);
    bool canWrite(std::uint8_t truth);
    // A coverage whose ink leaves some pixels as they are, where every pixel it paints takes one
    // colour, as an image mask of those pixels; false (nothing written) otherwise.
    bool paintedMask(const Dc& dc, const Coverage& coverage, const Ink& ink, int rop2);
    // The image mask `bits` in `colour`, its unit square `placed`, clipped to the DC's clip
    // within the device box (left, top)-(right, bottom).
    void writeMask(const Dc& dc, COLORREF colour, const MaskBits& bits, const std::string& placed,
                   int left, int top, int right, int bottom);
    // A source blit whose every pixel keeps the page or paints one colour over it as an image
    // mask of the painted pixels in that colour; false (nothing written) otherwise.
    bool maskImage(const Dc& dc, const PostScriptBlit& b, int left, int top, int right, int bottom);
    // A source blit as the runs it paints, where every pixel either keeps the page or paints a
    // colour that does not depend on it; false (nothing written) otherwise.
    bool maskedBlit(const Dc& dc, const PostScriptBlit& b, int left, int top, int right,
                    int bottom);
    // The parts of the device box (left, top)-(right, bottom) inside the DC's clip, as the
    // operands of rectclip; with `bounds`, the box around them too.
    std::string clipBoxes(const Dc& dc, int left, int top, int right, int bottom,
                          Limits* bounds = nullptr) const;

    class Drawing;

    DeviceProfile m_profile;  // the document's, for its bounding box and paper
    std::string m_title;
    // Neither is held in memory beyond a bound: a caller's pass-through may be any size.
    SpillBuffer m_setup;
    SpillBuffer m_pages;
    bool m_in_page = false;
    // A drawing has begun and has written nothing yet: its entry into the page's space waits.
    bool m_enter_page_space = false;
    int m_page_count = 0;
    std::optional<COLORREF> m_colour;
    bool m_deflated = false;  // a picture went out deflated
    std::set<std::string> m_logged;
};

// The colour a COLORREF of the DC's caller names (palette indexes through the DC's palette).
COLORREF rgbOf(const Dc& dc, COLORREF colour);
// The colour an ink paints at a pixel: the caller's where the ink carries it, else what its
// pixel value shows on the DC.
COLORREF inkColour(const Dc& dc, const Ink& ink, int x, int y);

}  // namespace platform::gdi
