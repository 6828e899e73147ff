/*
 * Sets up a DKPS by hand whose device functions are static members painting bytes into a vector.
 * Code under test receives ps(), calls through the entries in dev, and each callback gets back to
 * its object through ps->owner. Tests then compare at(), pixels() or picture(), or the counts kept
 * for spans and rectangles.
 */
#pragma once

// A drawing context without a drawing object: its device functions paint into a small grid of
// bytes, so the software primitives can be tested without a device class.
#include <memory>
#include <string>
#include <vector>

#include "drawkit/context.h"

namespace drawkit::testing_raster {

class FakeContext {
public:
    FakeContext(int width, int height)
        : m_width(width), m_height(height), m_pixels(std::size_t(width) * height, 0) {
        m_ps = std::make_unique<DKPS>();
        *m_ps = DKPS{};
        DKPS* ps = m_ps.get();
        // These pointers refer to members of the same DKPS, so they stay valid as long as that
        // heap object does.
        ps->clip = &ps->base_clip;
        ps->attrs = &ps->base_attrs;
        ps->fill_slot = &ps->base_attrs.colours[0];
        ps->line_slot = &ps->base_attrs.colours[2];
        ps->line = &ps->base_attrs.lines[0];
        // Callbacks paint through this pointer, so the context must stay at the address where it
        // was built while ps() is in use.
        ps->owner = this;
        ps->tolerance = 0x8000;
        ps->min = tagWTFMPOINT{0, 0};
        // The maximum is inclusive: a width of 10 gives 9.
        ps->max = tagWTFMPOINT{width - 1, height - 1};
        ps->flags = DKF_DEVICECOORDS;
        ps->dev.solid_span = &FakeContext::span;
        ps->dev.spans.entries[0].fn = &FakeContext::span;
        ps->dev.spans.count = 1;
        ps->dev.vspans.entries[0].fn = &FakeContext::vspan;
        ps->dev.vspans.count = 1;
        ps->dev.rects.entries[0].fn = &FakeContext::rect;
        ps->dev.rects.count = 1;
    }

    DKPS* ps() { return m_ps.get(); }
    void setInk(unsigned char ink) { m_ink = ink; }
    int spanCalls() const { return m_span_calls; }
    int rectCalls() const { return m_rect_calls; }
    unsigned char at(int x, int y) const { return m_pixels[std::size_t(y) * m_width + x]; }
    // Resets the pixels only; the ink and the call counts carry on.
    void clear() { std::fill(m_pixels.begin(), m_pixels.end(), 0); }
    const std::vector<unsigned char>& pixels() const { return m_pixels; }

    // Rows of '#' and '.', for small expectations.
    std::string picture() const {
        std::string out;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                out += at(x, y) ? '#' : '.';
            }
            out += '\n';
        }
        return out;
    }

private:
    static FakeContext& self(DKPS* ps) { return *static_cast<FakeContext*>(ps->owner); }
    // The one bounds check behind all callbacks: a point outside the grid is dropped.
    void paint(int x, int y) {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
            m_pixels[std::size_t(y) * m_width + x] = m_ink;
        }
    }
    static int span(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
        FakeContext& c = self(ps);
        ++c.m_span_calls;
        // Clamping to one cell beyond either edge keeps the loop short for huge coordinates, and
        // paint() drops the extra cell. With width 10, a span from -1000000 to 5 visits -1 to 5.
        // If x1 exceeds x2 nothing is painted, yet the call counts.
        for (std::int64_t x = std::max<std::int64_t>(x1, -1);
             x <= std::min<std::int64_t>(x2, c.m_width); ++x) {
            c.paint(static_cast<int>(x), y);
        }
        return 0;
    }
    static int vspan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) {
        FakeContext& c = self(ps);
        // Unlike span(), the two ends may come in either order.
        for (std::int64_t y = std::max<std::int64_t>(std::min(y1, y2), -1);
             y <= std::min<std::int64_t>(std::max(y1, y2), c.m_height); ++y) {
            c.paint(x, static_cast<int>(y));
        }
        return 0;
    }
    static int rect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
        FakeContext& c = self(ps);
        ++c.m_rect_calls;
        for (std::int64_t y = std::max<std::int64_t>(y1, -1);
             y <= std::min<std::int64_t>(y2, c.m_height); ++y) {
            for (std::int64_t x = std::max<std::int64_t>(x1, -1);
                 x <= std::min<std::int64_t>(x2, c.m_width); ++x) {
                c.paint(static_cast<int>(x), static_cast<int>(y));
            }
        }
        return 0;
    }

    int m_width;
    int m_height;
    std::vector<unsigned char> m_pixels;
    std::unique_ptr<DKPS> m_ps;
    unsigned char m_ink = 1;
    int m_span_calls = 0;
    int m_rect_calls = 0;
};

}  // namespace drawkit::testing_raster
