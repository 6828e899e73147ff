// Solid rectangles, lines, polygons and arrow triangles.
#include <array>
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "skinbrush/skinbrush.h"

using platform::gdi::SelectionScope;
using platform::gdi::UniqueObject;

namespace VtrTheming {

namespace {

// Per coordinate, rounding up: (a + b + 1) / 2 truncated toward zero, so the midpoint of a
// negative coordinate with itself is one more than it.
POINT midpoint(POINT a, POINT b) {
    // The sum is widened to 64 bits first, so two large coordinates cannot overflow LONG before
    // the halving. 0 and 9 give 10 / 2 = 5.
    return POINT{static_cast<LONG>((std::int64_t{a.x} + b.x + 1) / 2),
                 static_cast<LONG>((std::int64_t{a.y} + b.y + 1) / 2)};
}

// The triangle of an arrow type, or false for a type that has none.
bool arrowTriangle(const RECT& r, int type, std::array<POINT, 3>& out) {
    // Corners run clockwise from the top left, an order the four plain arrows index into. The
    // right and bottom edges of a RECT are exclusive, hence the - 1 to reach the last pixel
    // inside.
    const std::array<POINT, 4> corner = {POINT{r.left, r.top}, POINT{r.right - 1, r.top},
                                         POINT{r.right - 1, r.bottom - 1},
                                         POINT{r.left, r.bottom - 1}};
    // Quarter insets for the two inset types; the division drops the remainder. An 8 x 12
    // rectangle gives q = 2 and s = 3.
    const int q = (r.right - r.left) / 4;
    const int s = (r.bottom - r.top) / 4;
    switch (type) {
        case kArrowDown:
        case kArrowLeft:
        case kArrowUp:
        case kArrowRight:
            // The type value is itself the index of the first base corner, so these four constants
            // must stay 0 to 3 in clockwise order. Down (0) takes corners 0 and 1 as its base and
            // the middle of the opposite side, corners 3 and 2, as its tip: 9 x 5 at the origin
            // gives (0,0), (8,0), (4,4).
            out = {corner[type], corner[(type + 1) % 4],
                   midpoint(corner[(type + 3) % 4], corner[(type + 2) % 4])};
            return true;
        case kArrowInsetLeft:
            out = {POINT{r.left + q, r.top + s}, POINT{r.right - q, r.top + s},
                   POINT{r.left + q, r.bottom - s}};
            return true;
        case kArrowInsetRight:
            out = {POINT{r.left + q, r.top + s}, POINT{r.right - q, r.top + s},
                   POINT{r.right - q, r.bottom - s}};
            return true;
        case kArrowCorner:
            out = {corner[2], midpoint(corner[0], corner[3]), midpoint(corner[0], corner[1])};
            return true;
        case kArrowSizeGrip:
            out = {POINT{r.right - 1, r.top}, POINT{r.right - 1, r.bottom - 1},
                   POINT{r.left, r.bottom - 1}};
            return true;
        default:
            // The output is left as it was; DrawArrow then draws no triangle but still answers
            // S_OK.
            return false;
    }
}

}  // namespace

HRESULT FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour) {
    if (dc == nullptr) return E_INVALIDARG;
    // Declared outside the block below, so the brush is deselected before it is deleted; GDI does
    // not delete a brush that a DC still holds.
    const UniqueObject<HBRUSH> brush(CreateSolidBrush(colour));
    if (!brush) return E_FAIL;
    BOOL done = FALSE;
    {
        const SelectionScope selection(dc, brush.get());
        done = PatBlt(dc, x, y, width, height, PATCOPY);
    }
    return done ? S_OK : E_FAIL;
}

// Draws with a temporary pen and puts the DC's current position back afterwards. LineTo leaves out
// its end point, so a one-pixel line from (0,10) to (19,10) colours columns 0 to 18.
HRESULT DrawSolidLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, UINT width) {
    if (dc == nullptr) return E_INVALIDARG;
    const UniqueObject<HPEN> pen(CreatePen(PS_SOLID, static_cast<int>(width), colour));
    if (!pen) return E_FAIL;
    bool done = true;
    {
        const SelectionScope selection(dc, pen.get());
        POINT old{};
        done = MoveToEx(dc, x1, y1, &old) != FALSE;
        // The call stands left of && so that it runs even after an earlier failure. The other way
        // round, a failed LineTo would skip the move that restores the position.
        done = LineTo(dc, x2, y2) != FALSE && done;
        done = MoveToEx(dc, old.x, old.y, nullptr) != FALSE && done;
    }
    return done ? S_OK : E_FAIL;
}

HRESULT DrawSolidLine(HDC dc, POINT from, POINT to, COLORREF colour, UINT width) {
    return DrawSolidLine(dc, from.x, from.y, to.x, to.y, colour, width);
}

// Polygon outlines with the pen and fills with the brush, so both get the same colour. GDI closes
// the figure itself; the first point need not be repeated.
HRESULT DrawSolidPloygon(HDC dc, POINT* points, UINT count, COLORREF colour) {
    if (dc == nullptr || points == nullptr) return E_INVALIDARG;
    const UniqueObject<HPEN> pen(CreatePen(PS_SOLID, 1, colour));
    const UniqueObject<HBRUSH> brush(CreateSolidBrush(colour));
    {
        const SelectionScope pen_selection(dc, pen.get());
        const SelectionScope brush_selection(dc, brush.get());
        Polygon(dc, points, static_cast<int>(count));
    }
    return S_OK;
}

HRESULT DrawArrow(HDC dc, const RECT* rect, int arrow_type, COLORREF colour) {
    if (dc == nullptr || rect == nullptr) return E_INVALIDARG;
    const UniqueObject<HPEN> pen(CreatePen(PS_SOLID, 1, colour));
    const SelectionScope pen_selection(dc, pen.get());
    // A rectangle one pixel thick has no room for a triangle, so a line from its top left towards
    // its exclusive bottom right corner stands in, whatever the arrow type.
    if (rect->right - rect->left == 1 || rect->bottom - rect->top == 1) {
        POINT old{};
        MoveToEx(dc, rect->left, rect->top, &old);
        LineTo(dc, rect->right, rect->bottom);
        MoveToEx(dc, old.x, old.y, nullptr);
        return S_OK;
    }
    const UniqueObject<HBRUSH> brush(CreateSolidBrush(colour));
    const SelectionScope brush_selection(dc, brush.get());
    std::array<POINT, 3> triangle{};
    if (arrowTriangle(*rect, arrow_type, triangle)) Polygon(dc, triangle.data(), 3);
    return S_OK;
}

// Finds the largest arrow with an odd base and a height of (base + 1) / 2, centred in the input.
// The odd base lets the tip fall on a single middle pixel.
HRESULT PerfectArrowBoundingRect(const RECT* in, RECT* out, int arrow_type) {
    if (in == nullptr || out == nullptr) return E_INVALIDARG;
    // In 64 bits, narrowed at the end: extreme rectangles wrap as 32-bit arithmetic would.
    const std::int64_t w = std::int64_t{in->right} - in->left;
    const std::int64_t h = std::int64_t{in->bottom} - in->top;
    std::int64_t width = w;
    std::int64_t height = h;
    HRESULT result = S_OK;
    switch (arrow_type) {
        case kArrowDown:
        case kArrowUp: {
            // The height is the limit when twice it fits in the width: 20 x 4 gives a base of 7
            // and a height of 4. Otherwise the width is: 10 x 10 starts at 10, drops to the odd 9,
            // and gets a height of 5.
            std::int64_t base = 2 * h <= w ? 2 * h - 1 : w;
            if (base % 2 == 0) --base;
            width = base;
            height = (base + 1) / 2;
            break;
        }
        case kArrowLeft:
        case kArrowRight: {
            std::int64_t base = 2 * w <= h ? 2 * w - 1 : h;
            if (base % 2 == 0) --base;
            height = base;
            width = (base + 1) / 2;
            break;
        }
        case kArrowSizeGrip:
            *out = *in;
            // A tall rectangle loses its top so that a square remains at the bottom: {0,0,4,10}
            // becomes {0,6,4,10}. A wide one is kept whole.
            if (h > w) out->top = static_cast<LONG>(in->bottom - w);
            return S_OK;
        default:
            result = E_NOTIMPL;
            break;
    }
    // Both positions are computed before the output is written, so in and out may be the same
    // rectangle. An odd leftover pixel follows truncation toward zero: (0 + 10 - 9) / 2 = 0 leaves
    // it on the right, (-10 + 0 - 9) / 2 = -9 on the left.
    const std::int64_t left = (std::int64_t{in->left} + in->right - width) / 2;
    const std::int64_t top = (std::int64_t{in->top} + in->bottom - height) / 2;
    out->left = static_cast<LONG>(left);
    out->top = static_cast<LONG>(top);
    out->right = static_cast<LONG>(left + width);
    out->bottom = static_cast<LONG>(top + height);
    return result;
}

}  // namespace VtrTheming
