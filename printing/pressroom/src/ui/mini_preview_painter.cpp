// The mini preview painter's drawing routines: fitting pages into the picture, the sheet, the
// binding, lines of text and the grid of logical pages.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "ui/mini_preview.h"

namespace pressroom {

namespace {

// A solid pen selected for a scope.
class PenScope {
public:
    PenScope(CDC* dc, int width, COLORREF colour)
        : m_dc(dc), m_pen(CreatePen(PS_SOLID, width, colour)), m_old(dc->SelectObject(m_pen)) {}
    // The old pen goes back first, because GDI does not properly delete a pen that is still
    // selected into a device context.
    ~PenScope() {
        m_dc->SelectObject(m_old);
        DeleteObject(m_pen);
    }
    // A copy would restore and delete the same pen twice.
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    // Members are initialised in this order, whatever the constructor's list says: the pen must
    // exist before m_old is obtained by selecting it.
    CDC* m_dc;
    HPEN m_pen;
    HGDIOBJ m_old;
};

void line(CDC* dc, int x1, int y1, int x2, int y2) {
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
}

}  // namespace

// Reserves room for binding, shadow and gaps, scales the pages into the rest and centres them.
// With an area of 106 x 102 at (0, 0), binding edge 1 and one page of 1000 x 2000, the room is 98
// x 100 from x = 6. The ratios are 0.098 and 0.05, so the scale is 0.05, the page is 50 wide and
// its origin moves to 6 + 24 = 30. The page becomes (30, 0, 79, 99) and the binding (24, 0, 30,
// 99).
PreviewPageLayout CMiniPreviewPainter::FitPages(const RECT& area, LONG width, LONG height,
                                                int binding_edge, int across, int down,
                                                double scale) {
    PreviewPageLayout layout;
    layout.pageWidth = width;
    layout.pageHeight = height;
    across = std::max(across, 1);
    down = std::max(down, 1);
    RECT room = area;
    switch (binding_edge) {
        case 1:
            room.left += 6;
            break;
        case 2:
            room.right -= 6;
            break;
        case 3:
            room.top += 6;
            break;
        case 4:
            room.bottom -= 6;
            break;
        default:
            break;
    }
    // The shadow needs 2 pixels at the bottom and right, except on the side that the binding strip
    // occupies.
    if (binding_edge != 4) room.bottom -= 2;
    if (binding_edge != 2) room.right -= 2;
    // Each gap between neighbouring pages takes 2 pixels: 3 across cost 4, a single page none. The
    // page rectangle gets them back below, as they are not part of the scaled size.
    room.right -= 2 * across - 2;
    room.bottom -= 2 * down - 2;
    const double total_width = static_cast<double>(across) * width;
    const double total_height = static_cast<double>(down) * height;
    // An area smaller than the reserved strips counts as empty, which gives a ratio of 0 rather
    // than a negative one.
    const double room_width = std::max<LONG>(room.right - room.left, 0);
    const double room_height = std::max<LONG>(room.bottom - room.top, 0);
    double x_ratio = total_width > 0 ? room_width / total_width : 0.0;
    double y_ratio = total_height > 0 ? room_height / total_height : 0.0;
    // The smaller ratio lets both directions fit; a scale from the caller is used as it is.
    layout.scale = scale > 1e-8 ? scale : std::min(x_ratio, y_ratio);
    layout.origin = POINT{room.left, room.top};
    // Only the direction with the larger ratio has space left over, so only that one is centred.
    if (y_ratio < x_ratio)
        layout.origin.x += static_cast<LONG>((room_width - total_width * layout.scale) / 2);
    else
        layout.origin.y += static_cast<LONG>((room_height - total_height * layout.scale) / 2);
    const auto map_x = [&](double x) {
        return static_cast<LONG>(x * layout.scale) + layout.origin.x;
    };
    const auto map_y = [&](double y) {
        return static_cast<LONG>(y * layout.scale) + layout.origin.y;
    };
    layout.page = RECT{map_x(0), map_y(0), map_x(total_width - 1) + 2 * across - 2,
                       map_y(total_height - 1) + 2 * down - 2};
    const RECT& p = layout.page;
    // The strip is placed against the fitted page, not the area's edge, so that it stays attached
    // after centring.
    switch (binding_edge) {
        case 1:
            layout.binding = RECT{p.left - 6, p.top, p.left, p.bottom};
            break;
        case 2:
            layout.binding = RECT{p.right, p.top, p.right + 6, p.bottom};
            break;
        case 3:
            layout.binding = RECT{p.left, p.top - 6, p.right, p.top};
            break;
        case 4:
            layout.binding = RECT{p.left, p.bottom, p.right, p.bottom + 6};
            break;
        default:
            break;
    }
    return layout;
}

void CMiniPreviewPainter::PaintSheet(CDC* dc, const RECT& page, int columns, int rows) {
    {
        // The scope ends before the shadow is drawn, which puts the caller's pen back for it.
        PenScope pen(dc, 1, RGB(114, 114, 114));
        dc->Rectangle(&page);
    }
    // The drop shadow, two lines in the default pen.
    for (int i = 0; i < 2; ++i) {
        line(dc, page.left + 2, page.bottom + i, page.right + 2, page.bottom + i);
        line(dc, page.right + i, page.top + 2, page.right + i, page.bottom + 2);
    }
    if (columns < 2 && rows < 2) return;
    PenScope pen(dc, 2, RGB(0, 0, 128));
    for (int i = 2; i <= columns; ++i) {
        // Multiplying before dividing keeps rounding errors from adding up: a sheet from 0 to 100
        // with 3 columns is divided at 33 and 66.
        const int x = page.left + (i - 1) * (page.right - page.left) / columns;
        line(dc, x, page.top, x, page.bottom);
    }
    for (int j = 2; j <= rows; ++j) {
        const int y = page.top + (j - 1) * (page.bottom - page.top) / rows;
        line(dc, page.left, y, page.right, y);
    }
}

// The offsets 0 to 5 fill exactly the 6-pixel strip that FitPages lays out; edges other than 1 to
// 4 draw nothing.
void CMiniPreviewPainter::PaintBinding(CDC* dc, const RECT& strip, int edge) {
    const bool vertical = edge == 1 || edge == 2;
    if (!vertical && edge != 3 && edge != 4) return;
    const auto stroke = [&](int offset) {
        if (vertical)
            line(dc, strip.left + offset, strip.top, strip.left + offset, strip.bottom);
        else
            line(dc, strip.left, strip.top + offset, strip.right, strip.top + offset);
    };
    {
        PenScope dark(dc, 1, RGB(128, 134, 0));
        for (int offset : {0, 1, 4, 5}) stroke(offset);
    }
    {
        PenScope light(dc, 1, RGB(227, 227, 104));
        for (int offset : {2, 3}) stroke(offset);
    }
    PenScope ring(dc, 2, RGB(0, 0, 0));
    const HDC hdc = dc->GetSafeHdc();
    if (vertical) {
        // Rings are 6 pixels long and start every 8, and one that would not fit whole is left out:
        // a strip of 20 gets rings at 0 and 8, as only 4 pixels remain at 16. In the default
        // counterclockwise direction the arc is the upper half of the ellipse, and in the
        // horizontal case the right half.
        for (int y = strip.top; strip.bottom - y >= 6; y += 8)
            Arc(hdc, strip.left, y, strip.right, y + 6, strip.right, y + 3, strip.left, y + 3);
    } else {
        for (int x = strip.left; strip.right - x >= 6; x += 8)
            Arc(hdc, x, strip.top, x + 6, strip.bottom, x + 3, strip.bottom, x + 3, strip.top);
    }
}

void CMiniPreviewPainter::PaintTextLines(CDC* dc, const RECT* rect) {
    if (dc == nullptr || rect == nullptr) return;
    PenScope pen(dc, 2, RGB(128, 128, 128));
    // A height of 12 gives lines at 0 and 6. A cell whose margins use up its height gives none.
    for (int y = rect->top; y < rect->bottom; y += 6) line(dc, rect->left, y, rect->right, y);
}

void CMiniPreviewPainter::PaintPageContent(CPageContentData* content) {
    if (content == nullptr || content->dc == nullptr) return;
    CDC* dc = content->dc;
    const PageDefinitionRecord& page = content->layoutPage;
    // The form's size is stored upright, so landscape swaps width and height. The binding offsets
    // are not swapped: they apply to the sheet as turned, in the order left, top, right, bottom.
    const bool landscape = page.form.orientation == 2;
    const LONG width =
        (landscape ? page.form.height : page.form.width) - page.binding[0] - page.binding[2];
    const LONG height =
        (landscape ? page.form.width : page.form.height) - page.binding[1] - page.binding[3];
    const int columns = std::max(page.columns, 1);
    const int rows = std::max(page.rows, 1);
    const double s = content->scale;
    const auto scaled = [s](double value) { return static_cast<int>(value * s); };
    const LONG left = page.binding[0];
    const LONG top = page.binding[1];
    {
        PenScope pen(dc, 1, RGB(0, 0, 0));
        for (int i = 1; i < columns; ++i) {
            // Positions are worked out in page units and scaled last, so dividers and cells that
            // share an edge start from the same value. Dividing as a double also keeps fractions
            // of a unit.
            const double x = left + static_cast<double>(i) * width / columns;
            line(dc, scaled(x), scaled(top), scaled(x), scaled(top + height - 1));
        }
        for (int j = 1; j < rows; ++j) {
            const double y = top + static_cast<double>(j) * height / rows;
            line(dc, scaled(left), scaled(y), scaled(left + width - 1), scaled(y));
        }
    }
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // The margins are taken off every cell, not just the sheet's outer edge.
            const RECT cell{
                scaled(left + static_cast<double>(i) * width / columns + page.margins[0]),
                scaled(top + static_cast<double>(j) * height / rows + page.margins[1]),
                scaled(left + static_cast<double>(i + 1) * width / columns - page.margins[2]),
                scaled(top + static_cast<double>(j + 1) * height / rows - page.margins[3])};
            PaintTextLines(dc, &cell);
        }
    }
}

void CMiniPreviewPainter::PaintZoomedContent(CPageContentData* content, const RECT& clip,
                                             const RECT& origin, int horizontal_percent,
                                             int vertical_percent, BOOL no_adjust) {
    if (content == nullptr || content->dc == nullptr) return;
    const HDC hdc = content->dc->GetSafeHdc();
    const HRGN region = CreateRectRgnIndirect(&clip);
    SelectClipRgn(hdc, region);
    // The extents set below take effect only in a mode that allows them, so this comes first.
    const int old_mode = SetMapMode(hdc, MM_ANISOTROPIC);
    POINT old_origin{};
    SetViewportOrgEx(hdc, origin.left, origin.top, &old_origin);
    double sx = horizontal_percent / 100.0;
    double sy = vertical_percent / 100.0;
    double s = content->scale;
    // A vertical enlargement moves into the drawing scale, so that the fixed 6-unit spacing of the
    // text lines is not stretched and a larger page shows more lines. At scale 0.05 with 100% by
    // 200%, s becomes 0.1, sx 0.5 and sy 1: the page has the same size either way.
    if (!no_adjust && sy > 1) {
        s *= sy;
        sx /= sy;
        sy = 1;
    }
    const PageDefinitionRecord& frame = content->framePage;
    const bool landscape = frame.form.orientation == 2;
    const LONG frame_width = landscape ? frame.form.height : frame.form.width;
    const LONG frame_height = landscape ? frame.form.width : frame.form.height;
    const int window_x = static_cast<int>(frame_width * s);
    const int window_y = static_cast<int>(frame_height * s);
    SIZE old_window{};
    SIZE old_viewport{};
    SetWindowExtEx(hdc, window_x, window_y, &old_window);
    // The ratio of viewport to window extent is the remaining zoom: a window of 510 at 50% gets a
    // viewport of 255.
    SetViewportExtEx(hdc, static_cast<int>(window_x * sx), static_cast<int>(window_y * sy),
                     &old_viewport);
    // PaintPageContent takes its scale from the content, so the adjusted value is stored there and
    // remains after the return.
    content->scale = s;
    PaintPageContent(content);
    // The extents are restored while the mode is still anisotropic, since modes such as MM_TEXT
    // ignore them.
    SetViewportExtEx(hdc, old_viewport.cx, old_viewport.cy, nullptr);
    SetWindowExtEx(hdc, old_window.cx, old_window.cy, nullptr);
    SetMapMode(hdc, old_mode);
    SetViewportOrgEx(hdc, old_origin.x, old_origin.y, nullptr);
    SelectClipRgn(hdc, nullptr);
    // SelectClipRgn works with a copy, so the region still belongs to this method.
    DeleteObject(region);
}

}  // namespace pressroom
