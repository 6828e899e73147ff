/*
 * Declares a visual style that paints backgrounds, bitmaps and text, reports fill colours and
 * measures text through the theming interface. It has no data members, so what a call draws
 * depends only on its arguments and the device context, and calls may come in any order.
 */
#pragma once
// The one visual style of the stand-in: a light, flat look in blue-grey tones.
#include "skinkit/visual_style.h"

namespace skinhub {

class LightStyle final : public VtrTheming::IVisualStyle {
public:
    void DrawVisualBackground(HDC dc, int class_id, int part, int state, const RECT* area,
                              const RECT* clip) override;
    // The reserved slots answer E_NOTIMPL, so a caller that reaches one gets a plain error code
    // and nothing is drawn.
    HRESULT Reserved2() override { return E_NOTIMPL; }
    void DrawVisualBitmap(HDC dc, int class_id, int part, int state, const RECT* destination,
                          HBITMAP bitmap, COLORREF transparent, const RECT* source) override;
    void DrawVisualText(HDC dc, int class_id, int part, int state, const WCHAR* text, int length,
                        UINT format, RECT* area, DWORD reserved) override;
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT GetVisualColor(int class_id, int part, int state, COLORREF* colour) override;
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT MeasureVisualText(HDC dc, int class_id, int part, int state, const WCHAR* text,
                              int length, UINT format, const RECT* bounds, RECT* result,
                              DWORD reserved) override;
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
};

}  // namespace skinhub
