// The logo button and its bitmaps: a book in three sizes, drawn here rather than shipped.
#include <algorithm>

#include "lxd_view.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/controls.h"

namespace lexitool::dictionary {

namespace {

constexpr DWORD kOwnerDrawButton = 0x000B;  // BS_OWNERDRAW

struct LogoSize {
    int id;
    int width;
    int height;
};
// The sizes run from small to large, each four times as wide as it is high.
constexpr LogoSize kLogoSizes[] = {{4096, 72, 18}, {4097, 108, 27}, {4098, 144, 36}};

}  // namespace

// The caller owns the bitmap returned. An unknown id and a failed creation both give null.
HBITMAP LoadLogoBitmap(int id) {
    const auto size = std::find_if(std::begin(kLogoSizes), std::end(kLogoSizes),
                                   [id](const LogoSize& s) { return s.id == id; });
    if (size == std::end(kLogoSizes)) return nullptr;
    const platform::gdi::UniqueDc dc(CreateCompatibleDC(nullptr));
    // The colour depth is stated outright because a bitmap made compatible with a fresh memory
    // context would be monochrome.
    HBITMAP bitmap = CreateBitmap(size->width, size->height, 1, 24, nullptr);
    if (!dc || bitmap == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        return nullptr;
    }
    const HGDIOBJ old = SelectObject(dc.get(), bitmap);
    const int w = size->width, h = size->height;
    RECT all{0, 0, w, h};
    FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // An open book: two navy pages either side of a spine, with gold edges.
    const platform::gdi::UniqueObject<HBRUSH> navy(CreateSolidBrush(RGB(24, 48, 112)));
    const platform::gdi::UniqueObject<HBRUSH> gold(CreateSolidBrush(RGB(212, 170, 40)));
    // For the 144 by 36 logo the left page spans 18 to 71, the spine 71 to 73 and the right page
    // 73 to 126. FillRect leaves out the right and bottom edges, so the parts meet without
    // overlapping.
    RECT left{w / 8, h / 6, w / 2 - 1, h - h / 6};
    RECT right{w / 2 + 1, h / 6, w - w / 8, h - h / 6};
    FillRect(dc.get(), &left, navy.get());
    FillRect(dc.get(), &right, navy.get());
    RECT spine{w / 2 - 1, h / 8, w / 2 + 1, h - h / 8};
    FillRect(dc.get(), &spine, gold.get());
    // The edge is 2 pixels thick at height 36 and 1 pixel at heights 27 and 18.
    RECT edge{w / 8, h - h / 6, w - w / 8, h - h / 6 + std::max(1, h / 18)};
    FillRect(dc.get(), &edge, gold.get());
    // A bitmap can be selected into only one device context at a time, so it must be released here
    // before paint can use it.
    SelectObject(dc.get(), old);
    return bitmap;
}

BOOL CLXDLogo::CreateLogo(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    const int room = rect.right - rect.left;
    BITMAP info{};
    // The widest logo that fits wins: with room for 120 pixels, 144 is passed over and 108 taken.
    // If none fits, the loop ends with the smallest.
    for (const int candidate : {4098, 4097, 4096}) {
        m_logo.reset(LoadLogoBitmap(candidate));
        m_logoId = candidate;
        if (!m_logo || GetObjectA(m_logo.get(), sizeof info, &info) == 0) return FALSE;
        if (info.bmWidth <= room) break;
    }
    // The button keeps the full width and the bottom edge of `rect`, but only the logo's height:
    // bottom 100 and height 27 put its top at 73.
    const RECT place{rect.left, rect.bottom - info.bmHeight, rect.right, rect.bottom};
    return CreateEx(WS_EX_CLIENTEDGE, "BUTTON", "", style | kOwnerDrawButton, place, parent, id);
}

void CLXDLogo::paint() {
    PAINTSTRUCT ps{};
    const HDC dc = BeginPaint(GetSafeHwnd(), &ps);
    if (dc == nullptr) return;
    RECT client{};
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    const platform::gdi::UniqueDc memory(CreateCompatibleDC(dc));
    const platform::gdi::UniqueDc source(CreateCompatibleDC(dc));
    // A client area without width or height still gets a canvas of at least 1 by 1.
    const platform::gdi::UniqueObject<HBITMAP> canvas(
        CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1)));
    BITMAP info{};
    if (memory && source && canvas && m_logo && GetObjectA(m_logo.get(), sizeof info, &info) != 0) {
        const HGDIOBJ oldCanvas = SelectObject(memory.get(), canvas.get());
        FillRect(memory.get(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const HGDIOBJ oldLogo = SelectObject(source.get(), m_logo.get());
        // A logo wider than the client area gets a negative offset and loses the same amount on
        // both sides: (60 - 72) / 2 = -6.
        BitBlt(memory.get(), (w - info.bmWidth) / 2, (h - info.bmHeight) / 2, info.bmWidth,
               info.bmHeight, source.get(), 0, 0, SRCCOPY);
        SelectObject(source.get(), oldLogo);
        BitBlt(dc, 0, 0, w, h, memory.get(), 0, 0, SRCCOPY);
        SelectObject(memory.get(), oldCanvas);
    }
    // EndPaint has to follow a successful BeginPaint even when nothing was drawn.
    EndPaint(GetSafeHwnd(), &ps);
}

BOOL CLXDLogo::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // The message stops here, so the button's own painting, which would ask the parent to draw it,
    // does not run.
    if (message == WM_PAINT) {
        paint();
        if (result != nullptr) *result = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wparam, lparam, result);
}

}  // namespace lexitool::dictionary
