// The system's own drawing: edges, focus rectangles and frame controls, through the public GDI
// calls so that journals and metafiles see them as they would any drawing.
#include "platform/gdi/user_drawing.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/window/system_metrics.h"

namespace {

// The right and bottom edges are excluded, as FillRect does. An empty or inverted rectangle
// returns before a brush is made, so callers may pass one that has been shrunk to nothing.
void fill(HDC hdc, int left, int top, int right, int bottom, COLORREF colour) {
    if (right <= left || bottom <= top) return;
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT r{left, top, right, bottom};
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

// One ring of an edge: the top and left sides in one colour, the bottom and right in another.
void ring(HDC hdc, RECT& r, UINT flags, COLORREF top_left, COLORREF bottom_right) {
    // The top stops one pixel short of the right and the left one short of the bottom, which
    // leaves those corners to the bottom_right colour. In a 10 by 10 rectangle at 0,0 the top
    // covers x 0 to 8 and the bottom x 0 to 9.
    if (flags & BF_TOP) fill(hdc, r.left, r.top, r.right - 1, r.top + 1, top_left);
    if (flags & BF_LEFT) fill(hdc, r.left, r.top, r.left + 1, r.bottom - 1, top_left);
    if (flags & BF_BOTTOM) fill(hdc, r.left, r.bottom - 1, r.right, r.bottom, bottom_right);
    if (flags & BF_RIGHT) fill(hdc, r.right - 1, r.top, r.right, r.bottom, bottom_right);
    // The caller's rectangle shrinks on the drawn sides alone, so a second ring nests inside this
    // one and an undrawn side stays flush.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
}

// Draws a solid triangle about the centre of r, one line per step, each line two pixels longer
// than the last. A 16 by 16 rectangle gives size 4 and lines of 1, 3, 5 and 7 pixels; pointing up,
// they lie at y 6 to 9.
void arrow(HDC hdc, const RECT& r, UINT direction, COLORREF colour) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    // At least one line is drawn, so a tiny control still shows a dot.
    const int size = std::max(1, std::min(w, h) / 4);
    const int cx = r.left + w / 2, cy = r.top + h / 2;
    for (int i = 0; i < size; ++i) {
        // Row i of the triangle, from its point outwards.
        switch (direction) {
            case DFCS_SCROLLUP:
                fill(hdc, cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1, colour);
                break;
            case DFCS_SCROLLLEFT:
                fill(hdc, cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1, colour);
                break;
            case DFCS_SCROLLRIGHT:
                fill(hdc, cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1, colour);
                break;
            default:  // down, and the combo box's button
                fill(hdc, cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1, colour);
                break;
        }
    }
}

}  // namespace

// Works on a copy, so the caller's rectangle changes only with BF_ADJUST. The colours are settled
// first, then the outer ring, the inner ring and the middle are drawn from the outside inwards.
BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
    if (rect == nullptr) return FALSE;
    RECT r = *rect;
    COLORREF outer_tl = 0, outer_br = 0, inner_tl = 0, inner_br = 0;
    // BF_MONO is tested first and wins when BF_FLAT is set too, a pair DrawFrameControl can pass.
    if (flags & BF_MONO) {
        outer_tl = outer_br = GetSysColor(COLOR_WINDOWFRAME);
        inner_tl = inner_br = GetSysColor(COLOR_WINDOW);
    } else if (flags & BF_FLAT) {
        outer_tl = outer_br = GetSysColor(COLOR_3DSHADOW);
        inner_tl = inner_br = GetSysColor(COLOR_3DFACE);
    } else {
        // Light falls from the top left: a raised ring is light there and dark at the bottom
        // right, a sunken one the reverse. The two rings are judged apart, so an etched edge can
        // have a sunken outer and a raised inner one.
        const bool raised_outer = (edge & BDR_RAISEDOUTER) != 0;
        outer_tl = GetSysColor(raised_outer ? COLOR_3DLIGHT : COLOR_3DSHADOW);
        outer_br = GetSysColor(raised_outer ? COLOR_3DDKSHADOW : COLOR_3DHILIGHT);
        const bool raised_inner = (edge & BDR_RAISEDINNER) != 0;
        inner_tl = GetSysColor(raised_inner ? COLOR_3DHILIGHT : COLOR_3DDKSHADOW);
        inner_br = GetSysColor(raised_inner ? COLOR_3DSHADOW : COLOR_3DLIGHT);
    }
    // The order matters because ring shrinks r. With both rings and BF_RECT, a 20 by 20 rectangle
    // leaves 16 by 16 for the middle.
    if (edge & BDR_OUTER) ring(hdc, r, flags, outer_tl, outer_br);
    if (edge & BDR_INNER) ring(hdc, r, flags, inner_tl, inner_br);
    if (flags & BF_MIDDLE)
        fill(hdc, r.left, r.top, r.right, r.bottom,
             GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
    // Hands back what is left inside the drawn sides; DrawFrameControl places its arrow and tick
    // by it.
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

// Inverts every second pixel of a one-pixel border, so drawing the same rectangle again removes
// it. An empty rectangle succeeds without drawing.
BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    if (rect == nullptr) return FALSE;
    const RECT& r = *rect;
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    const auto dot = [&](int x, int y) {
        // Parity counts from the rectangle's own corner, so the pattern moves with it and a second
        // call hits the same pixels.
        if (((x - r.left) + (y - r.top)) % 2 == 0) PatBlt(hdc, x, y, 1, 1, DSTINVERT);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        // In a rectangle one pixel high the top and bottom rows are the same, and a second
        // inversion would undo the first.
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    // The corner rows are left out because the loop above has done them; inverting a corner twice
    // would erase it. The width test guards a one-pixel-wide rectangle in the same way.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return TRUE;
}

// The low byte of state picks the arrow or button kind and the higher bits modify it. Types other
// than DFC_SCROLL and DFC_BUTTON fail undrawn, and the caller's rectangle is not changed.
BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
    if (rect == nullptr) return FALSE;
    RECT r = *rect;
    const bool pushed = (state & DFCS_PUSHED) != 0;
    const bool inactive = (state & DFCS_INACTIVE) != 0;
    const UINT edge_flags = BF_RECT | BF_MIDDLE | BF_ADJUST | (state & DFCS_FLAT ? BF_FLAT : 0) |
                            (state & DFCS_MONO ? BF_MONO : 0);
    if (type == DFC_SCROLL) {
        DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, edge_flags);
        // A pushed arrow moves one pixel right and down with the button's face.
        if (pushed) r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        arrow(hdc, r, state & 0xFF, GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        return TRUE;
    }
    if (type != DFC_BUTTON) return FALSE;
    const UINT kind = state & 0xFF;
    if (kind == DFCS_BUTTONPUSH) {
        DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, edge_flags);
        return TRUE;
    }
    // Check boxes and radio buttons: a sunken square (or circle) of the window colour, a mark
    // in the text colour when checked.
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    // The mark is a square at the top left, sized by the shorter side: a 30 by 13 rectangle gives
    // a 13 by 13 box.
    RECT box{r.left, r.top, r.left + side, r.top + side};
    const COLORREF mark = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    const COLORREF inside = GetSysColor(inactive || pushed ? COLOR_3DFACE : COLOR_WINDOW);
    if (kind == DFCS_BUTTONRADIO) {
        HGDIOBJ old_pen = SelectObject(hdc, GetStockObject(NULL_PEN));
        HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_3DSHADOW));
        HGDIOBJ old_brush = SelectObject(hdc, shadow);
        Ellipse(hdc, box.left, box.top, box.right + 1, box.bottom + 1);
        HBRUSH face = CreateSolidBrush(inside);
        SelectObject(hdc, face);
        // The smaller disc covers the shadow disc except for a rim of two pixels.
        Ellipse(hdc, box.left + 2, box.top + 2, box.right - 1, box.bottom - 1);
        if (state & DFCS_CHECKED) {
            HBRUSH dot = CreateSolidBrush(mark);
            SelectObject(hdc, dot);
            const int quarter = side / 4;
            Ellipse(hdc, box.left + quarter + 1, box.top + quarter + 1, box.right - quarter,
                    box.bottom - quarter);
            // The dot's brush must leave the DC before it is deleted; the same holds for the two
            // brushes below.
            SelectObject(hdc, face);
            DeleteObject(dot);
        }
        SelectObject(hdc, old_brush);
        SelectObject(hdc, old_pen);
        DeleteObject(face);
        DeleteObject(shadow);
        return TRUE;
    }
    // BF_MIDDLE is left out because the inside has its own colour, filled next. BF_ADJUST shrinks
    // box to the area the tick is measured in.
    DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | (state & DFCS_MONO ? BF_MONO : 0));
    fill(hdc, box.left, box.top, box.right, box.bottom, inside);
    if (state & DFCS_CHECKED) {
        // A tick of three pixels' thickness from the lower left to the upper right.
        const int w = box.right - box.left;
        // The first third goes down and the rest goes up. With w = 9 the tops lie 3, 4, 5, 5, 4, 3
        // and 2 pixels below the box's top.
        for (int i = 0; i < w - 2; ++i) {
            const int x = box.left + 1 + i;
            const int y =
                i < w / 3 ? box.top + w / 2 + i - 1 : box.top + w / 2 + w / 3 - (i - w / 3) - 2;
            fill(hdc, x, y, x + 1, y + 3, mark);
        }
    }
    return TRUE;
}

// The key is the colour, not the index, so indexes of equal colour share a brush, and a changed
// system colour gets a new brush while the old handle stays valid.
HBRUSH GetSysColorBrush(int index) {
    // One brush per colour value, kept for the process: callers never delete these.
    static std::mutex lock;
    static std::map<COLORREF, HBRUSH> brushes;
    const COLORREF colour = GetSysColor(index);
    std::lock_guard<std::mutex> hold(lock);
    // A first request inserts a null entry, filled under the same lock so that two threads cannot
    // both create it. If creation fails the entry stays null and the next call tries again.
    HBRUSH& brush = brushes[colour];
    if (brush == nullptr) brush = CreateSolidBrush(colour);
    return brush;
}
