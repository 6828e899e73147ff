// Text in the system's fonts: five fonts made from the non-client metrics, cached process-wide
// until CleanupFontHandles, and the stock default GUI font.
#include <array>

#include "platform/gdi/font_wide.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"
#include "platform/window/system_metrics.h"
#include "skinbrush/skinbrush.h"

namespace VtrTheming {

namespace {

// The five fonts are owned by the cache and deleted by CleanupFontHandles. default_gui is a stock
// object, which needs no deletion, so it is kept apart.
struct FontCache {
    // Menu, status, message, caption and small caption, in font-type order 1 to 5.
    std::array<HFONT, 5> fonts{};
    HFONT default_gui = nullptr;
};

FontCache& cache() {
    static FontCache fonts;
    return fonts;
}

// One missing font counts as an unfilled cache, which makes DrawTextToDC rebuild the whole set.
bool allFontsMade() {
    for (HFONT font : cache().fonts)
        if (font == nullptr) return false;
    return true;
}

// Types 2 to 5 sit at index type - 1, so kFontCaption (4) reads fonts[3]. kFontMenu shares the
// default branch with unknown types. The result is null if that font couldn't be made.
HFONT fontOfType(int font_type) {
    switch (font_type) {
        case kFontStatus:
        case kFontMessage:
        case kFontCaption:
        case kFontSmallCaption:
            return cache().fonts[static_cast<std::size_t>(font_type - 1)];
        case kFontDefaultGui:
        case DEFAULT_GUI_FONT:
            return cache().default_gui;
        default:
            return cache().fonts[0];
    }
}

}  // namespace

HRESULT InitializeFontHandles() {
    // Frees the previous set first, so repeated calls don't leak; handles taken from the cache
    // earlier become invalid.
    CleanupFontHandles();
    NONCLIENTMETRICSW metrics{};
    // Windows reads cbSize to learn which form of the structure it gets, so it must be set before
    // the call.
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // The order must match the font types, since fontOfType computes its index from them.
    const std::array<const LOGFONTW*, 5> records = {&metrics.lfMenuFont, &metrics.lfStatusFont,
                                                    &metrics.lfMessageFont, &metrics.lfCaptionFont,
                                                    &metrics.lfSmCaptionFont};
    FontCache& state = cache();
    for (std::size_t i = 0; i < records.size(); ++i)
        state.fonts[i] = CreateFontIndirectW(records[i]);
    state.default_gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return allFontsMade() ? S_OK : E_FAIL;
}

void CleanupFontHandles() {
    for (HFONT& font : cache().fonts) {
        if (font != nullptr) DeleteObject(font);
        // The null makes allFontsMade false, so the next DrawTextToDC that needs a cached font
        // creates the set again.
        font = nullptr;
    }
}

HRESULT DrawTextToDC(HDC dc, const WCHAR* text, int length, DWORD format, const RECT* rect,
                     COLORREF colour, int keep_current_font, int font_type) {
    if (dc == nullptr || text == nullptr || rect == nullptr) return E_FAIL;
    HGDIOBJ previous_font = nullptr;
    if (keep_current_font == 0) {
        if (!allFontsMade()) InitializeFontHandles();
        // With no font to select, the text is still drawn, in the font the DC already has.
        if (HFONT font = fontOfType(font_type); font != nullptr)
            previous_font = SelectObject(dc, font);
    }
    // The colour stays set on the DC; only the font and the background mode are put back below.
    SetTextColor(dc, colour);
    const int previous_mode = SetBkMode(dc, TRANSPARENT);
    // DrawTextW writes to its rectangle when format has DT_CALCRECT, so it gets a copy and the
    // caller's stays unchanged.
    RECT area = *rect;
    DrawTextW(dc, text, length, &area, format);
    if (previous_font != nullptr) SelectObject(dc, previous_font);
    SetBkMode(dc, previous_mode);
    return S_OK;
}

}  // namespace VtrTheming
