#pragma once
// The class library's device context object over platform/gdi's HDC. FromHandle gives a
// temporary object for a handle (owned by the calling thread, kept until the thread's next
// FromHandle of a deleted DC or its end), as the colour messages' handlers receive them.
// The text and visibility operations are virtual so that a derived context can send them to
// another device (an off-screen copy, a print preview).
#include <string>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/classlib/geometry.h"
#include "platform/classlib/object.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/export.h"

class CWnd;

class PLATFORM_UI_EXPORT CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    // A context the object made (CreateCompatibleDC) is deleted with it; an attached one is not.
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;        // where output goes
    HDC m_hAttribDC = nullptr;  // what attributes are read from (the same here)

    static CDC* FromHandle(HDC hdc);
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC hdc);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    int SaveDC();
    BOOL RestoreDC(int saved);
    HGDIOBJ SelectObject(HGDIOBJ object);
    HGDIOBJ SelectStockObject(int index);
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT point) { return SetBrushOrg(point.x, point.y); }
    int GetDeviceCaps(int index) const;

    void FillSolidRect(const RECT* rect, COLORREF colour);
    void FillSolidRect(int x, int y, int width, int height, COLORREF colour);
    void FillRect(const RECT* rect, HBRUSH brush);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int swidth,
                    int sheight, DWORD rop);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL Rectangle(const RECT* rect);
    BOOL Polygon(const POINT* points, int count);
    int IntersectClipRect(const RECT* rect);
    int GetClipBox(RECT* rect) const;

    virtual BOOL PtVisible(int x, int y) const;
    virtual BOOL RectVisible(const RECT* rect) const;
    virtual BOOL TextOut(int x, int y, const char* text, int count);
    virtual BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text,
                            UINT count, const INT* dx);
    // Text in a rectangle (DrawTextW's formats); narrow text is UTF-8.
    virtual int DrawText(const char* text, int count, RECT* rect, UINT format);
    virtual int DrawText(const WCHAR* text, int count, RECT* rect, UINT format);
    virtual int DrawTextEx(const WCHAR* text, int count, RECT* rect, UINT format,
                           DRAWTEXTPARAMS* params);
    virtual int Escape(int escape, int in_size, const char* in, void* out);
    CSize GetTextExtent(const char* text, int count) const;

protected:
    bool m_owned = false;  // made by CreateCompatibleDC: deleted with the object
};

// The paint cycle of a window: BeginPaint at construction, EndPaint at destruction.
class PLATFORM_UI_EXPORT CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
};

// A window's client area outside a paint cycle: GetDC at construction, ReleaseDC at destruction.
class PLATFORM_UI_EXPORT CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};
