#pragma once
// The contract between skinkit and the theme manager that paints the suite's look: the manager
// answers the current visual style, and a style draws backgrounds, bitmaps and text and answers
// colours by (class, part, state) ids. skinkit only calls these; the theme manager implements
// them. The slot order of both tables is part of the contract: operations skinkit does not call
// keep their places.
#include "platform/base/errors.h"
#include "platform/gdi/types.h"

namespace VtrTheming {

// Ids of the drawing and colour requests skinkit makes (class, part, state).
inline constexpr int kClassCommon = -1;
inline constexpr int kPartBarBackground = 256;
inline constexpr int kPartToolbarBackground = 260;
inline constexpr int kPartDropDownArrow = 261;
inline constexpr int kPartDialogBackground = 262;
inline constexpr int kPartTreeBackground = 274;
inline constexpr int kPartTreeItem = 275;
inline constexpr int kStateNormal = 4096;
inline constexpr int kStateDropDownArrow = 4144;
inline constexpr int kStateTreeHot = 4097;
inline constexpr int kStateEnabled = 4098;
inline constexpr int kStateDisabled = 4099;
inline constexpr int kStateTreeSelected = 4100;
inline constexpr int kClassPicture = 1;
inline constexpr int kPartPicture = 1;
inline constexpr int kClassTab = 18;
inline constexpr int kPartTabBody = 10;
inline constexpr int kClassToolbar = 21;
inline constexpr int kPartToolbarButton = 1;
inline constexpr int kPartToolbarSeparator = 5;

// Slots named Reserved are operations of the theme manager that skinkit never calls; they keep
// the places of the operations after them.
class IVisualStyle {
public:
    IVisualStyle() = default;
    IVisualStyle(const IVisualStyle&) = default;
    IVisualStyle& operator=(const IVisualStyle&) = default;
    virtual ~IVisualStyle() = default;

    // Paints `area`, limited to `clip` when it is not null.
    virtual void DrawVisualBackground(HDC dc, int class_id, int part, int state, const RECT* area,
                                      const RECT* clip) = 0;
    virtual HRESULT Reserved2() = 0;
    // Draws `bitmap` (its `source` rectangle, all of it when null) stretched over `destination`;
    // pixels of `transparent` are left out. The bitmap is only read.
    virtual void DrawVisualBitmap(HDC dc, int class_id, int part, int state,
                                  const RECT* destination, HBITMAP bitmap, COLORREF transparent,
                                  const RECT* source) = 0;
    virtual void DrawVisualText(HDC dc, int class_id, int part, int state, const WCHAR* text,
                                int length, UINT format, RECT* area, DWORD reserved) = 0;
    virtual HRESULT Reserved5() = 0;
    // A negative result leaves `colour` unset.
    virtual HRESULT GetVisualColor(int class_id, int part, int state, COLORREF* colour) = 0;
    virtual HRESULT Reserved7() = 0;
    // The rectangle `text` takes when drawn with `format` inside `bounds`.
    virtual HRESULT MeasureVisualText(HDC dc, int class_id, int part, int state, const WCHAR* text,
                                      int length, UINT format, const RECT* bounds, RECT* result,
                                      DWORD reserved) = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
};

class IVisualStyleManager {
public:
    IVisualStyleManager() = default;
    IVisualStyleManager(const IVisualStyleManager&) = default;
    IVisualStyleManager& operator=(const IVisualStyleManager&) = default;
    virtual ~IVisualStyleManager() = default;

    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2() = 0;
    // The current style or null; the manager keeps ownership.
    virtual IVisualStyle* GetCurrentVisualStyle() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
};

}  // namespace VtrTheming

// The theme manager's entry: the process's manager, or null when none is available. The manager
// stays owned by the theme manager's library.
[[gnu::visibility("default")]] VtrTheming::IVisualStyleManager* GetVisualStyleManager();
