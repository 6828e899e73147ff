#pragma once
// The class library's point, size and rectangle: the Windows records with the arithmetic its
// callers use. They convert to and from the records freely, so they pass wherever one is asked.
#include "platform/base/geometry.h"

class CPoint : public POINT {
public:
    constexpr CPoint() : POINT{0, 0} {}
    constexpr CPoint(int x_, int y_) : POINT{x_, y_} {}
    constexpr CPoint(POINT point) : POINT(point) {}
    // A message's lParam: x in the low word, y in the high word, each signed.
    explicit constexpr CPoint(LPARAM packed)
        : POINT{static_cast<std::int16_t>(packed & 0xFFFF),
                static_cast<std::int16_t>((packed >> 16) & 0xFFFF)} {}
    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    constexpr bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
};

class CSize : public SIZE {
public:
    constexpr CSize() : SIZE{0, 0} {}
    constexpr CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
    constexpr CSize(SIZE size) : SIZE(size) {}
    constexpr bool operator==(const CSize& other) const { return cx == other.cx && cy == other.cy; }
};

class CRect : public RECT {
public:
    constexpr CRect() : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& rect) : RECT(rect) {}
    constexpr CRect(POINT top_left, SIZE size)
        : RECT{top_left.x, top_left.y, top_left.x + size.cx, top_left.y + size.cy} {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return CSize(Width(), Height()); }
    constexpr CPoint TopLeft() const { return CPoint(left, top); }
    constexpr CPoint BottomRight() const { return CPoint(right, bottom); }
    constexpr CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool PtInRect(POINT p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void InflateRect(int dx, int dy) {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    // The common part; empty (all zero) when they do not meet.
    bool IntersectRect(const RECT& a, const RECT& b);

    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
    constexpr bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

inline bool CRect::IntersectRect(const RECT& a, const RECT& b) {
    const CRect common(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                       a.right < b.right ? a.right : b.right,
                       a.bottom < b.bottom ? a.bottom : b.bottom);
    *this = common.IsRectEmpty() ? CRect() : common;
    return !IsRectEmpty();
}
