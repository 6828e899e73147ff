// Device context objects over the gdi calls.
#include "platform/ui/cdc.h"

#include <memory>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/gdi/text.h"
#include "platform/ui/wnd.h"

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

namespace {

// The thread's temporary objects. A handle whose DC was deleted is dropped when another handle
// is asked for, so the table stays as small as the DCs alive.
struct TemporaryDCs {
    // Maps each handle to the object FromHandle made for it. The table owns those objects, so
    // callers must not delete them.
    std::unordered_map<HDC, std::unique_ptr<CDC>> objects;
    ~TemporaryDCs() {
        for (auto& [hdc, object] : objects) object->Detach();
    }
};

// One table per thread, so the lookup takes no lock and a pointer from FromHandle ends with its
// thread.
thread_local TemporaryDCs t_temporary;

}  // namespace

// Deletes a DC only when CreateCompatibleDC made it here; an attached one has m_owned false and is
// left alone.
CDC::~CDC() {
    if (m_owned && m_hDC != nullptr) ::DeleteDC(m_hDC);
}

// Gives the same object for a handle for as long as its entry stays, and null for a null handle.
// The object is only borrowed: a later call for another handle may destroy it once its own DC is
// gone.
CDC* CDC::FromHandle(HDC hdc) {
    if (hdc == nullptr) return nullptr;
    auto& objects = t_temporary.objects;
    for (auto it = objects.begin(); it != objects.end();) {
        // GetObjectType answers 0 for a handle that is no longer a gdi object. The handle being
        // asked for is not tested, so its entry survives the sweep.
        if (it->first != hdc && GetObjectType(reinterpret_cast<HGDIOBJ>(it->first)) == 0) {
            it->second->Detach();
            it = objects.erase(it);
        } else {
            ++it;
        }
    }
    auto& slot = objects[hdc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->Attach(hdc);
    }
    return slot.get();
}

BOOL CDC::Attach(HDC hdc) {
    // Refuses when a DC is already held, since overwriting it would lose an owned one without
    // deleting it.
    if (hdc == nullptr || m_hDC != nullptr) return FALSE;
    m_hDC = m_hAttribDC = hdc;
    m_owned = false;
    return TRUE;
}

// Gives the handle up without deleting it. Ownership is cleared too, so after CreateCompatibleDC
// the caller must delete the returned DC.
HDC CDC::Detach() {
    const HDC hdc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return hdc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC != nullptr) return FALSE;
    m_hDC = m_hAttribDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    m_owned = m_hDC != nullptr;
    return m_owned ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) return FALSE;
    // An attached DC is merely let go and reported as TRUE. Detach then clears the handle, so the
    // destructor cannot delete it a second time.
    const BOOL done = m_owned ? ::DeleteDC(m_hDC) : TRUE;
    Detach();
    return done;
}

int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
HGDIOBJ CDC::SelectStockObject(int index) { return ::SelectObject(m_hDC, GetStockObject(index)); }
COLORREF CDC::SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
COLORREF CDC::SetBkColor(COLORREF colour) { return ::SetBkColor(m_hDC, colour); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }

CPoint CDC::SetBrushOrg(int x, int y) {
    POINT old{0, 0};
    SetBrushOrgEx(m_hDC, x, y, &old);
    return CPoint(old);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    ::FillRect(m_hDC, rect, brush);
    // The brush is not selected into the DC, so it can be deleted as soon as the fill is done.
    DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF colour) {
    // Right and bottom are exclusive: x 10 and width 5 give right 15 and fill columns 10 to 14.
    const RECT rect{x, y, x + width, y + height};
    FillSolidRect(&rect, colour);
}

void CDC::FillRect(const RECT* rect, HBRUSH brush) { ::FillRect(m_hDC, rect, brush); }

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    return ::PatBlt(m_hDC, x, y, width, height, rop);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sx, sy, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int swidth,
                     int sheight, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sx, sy,
                        swidth, sheight, rop);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT old{0, 0};
    MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }

BOOL CDC::Rectangle(const RECT* rect) {
    return ::Rectangle(m_hDC, rect->left, rect->top, rect->right, rect->bottom);
}

BOOL CDC::Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }

int CDC::IntersectClipRect(const RECT* rect) {
    return ::IntersectClipRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom);
}

int CDC::GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }

BOOL CDC::PtVisible(int x, int y) const {
    CRect box;
    if (::GetClipBox(m_hDC, &box) == 0) return FALSE;
    return box.PtInRect(CPoint(x, y)) ? TRUE : FALSE;
}

BOOL CDC::RectVisible(const RECT* rect) const {
    CRect box;
    if (::GetClipBox(m_hDC, &box) == 0) return FALSE;
    CRect common;
    return common.IntersectRect(box, *rect) ? TRUE : FALSE;
}

BOOL CDC::TextOut(int x, int y, const char* text, int count) {
    return ::TextOutA(m_hDC, x, y, text, count);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                     const INT* dx) {
    return ::ExtTextOutA(m_hDC, x, y, options, rect, text, count, dx);
}

int CDC::DrawText(const char* text, int count, RECT* rect, UINT format) {
    if (text == nullptr) return 0;
    // A negative count means the text ends at its NUL. The count is in UTF-8 bytes but DrawTextW
    // wants UTF-16 units, so the converted length is passed: é is 2 bytes and 1 unit.
    const std::u16string units =
        platform::utf8ToUtf16(count < 0 ? std::string_view(text)
                                        : std::string_view(text, static_cast<std::size_t>(count)));
    return DrawTextW(m_hDC, units.data(), static_cast<int>(units.size()), rect, format);
}

int CDC::DrawText(const WCHAR* text, int count, RECT* rect, UINT format) {
    return DrawTextW(m_hDC, text, count, rect, format);
}

int CDC::DrawTextEx(const WCHAR* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
    return DrawTextExW(m_hDC, text, count, rect, format, params);
}

int CDC::Escape(int escape, int in_size, const char* in, void* out) {
    return ::Escape(m_hDC, escape, in_size, in, out);
}

CSize CDC::GetTextExtent(const char* text, int count) const {
    SIZE size{0, 0};
    GetTextExtentPoint32A(m_hAttribDC, text, count, &size);
    return CSize(size);
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) {
    // If BeginPaint gives null, Attach refuses it, m_hDC stays null and the destructor skips
    // EndPaint.
    Attach(BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    // EndPaint needs the same window and m_ps that BeginPaint had. Detach follows so that ~CDC,
    // which runs next, finds no handle.
    if (m_hDC != nullptr) EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) {
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    // A DC from GetDC is released, not deleted, and with the window it was got for.
    if (m_hDC != nullptr) ::ReleaseDC(m_hWnd, m_hDC);
    Detach();
}
