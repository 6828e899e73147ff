// The system colour and metric tables.
#include "platform/window/system_metrics.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/window/window.h"
#include "window_table.h"

namespace platform::window {

namespace {

// Answers what colours and sizes the system's parts have, from two tables that start with classic
// values and can be changed or reset. Colours live in an array addressed by index and metrics in a
// map, both in one structure behind one lock. SystemParametersInfoW builds its answers from
// GetSystemMetrics, which takes that lock anew for each value and so must not be called with it
// held. A colour change is also announced to top-level windows, once the lock is free again.
constexpr int kColourCount = 31;

// The position is the colour's index, so entries cannot be reordered: index 0 is the scroll bar,
// index 5 the white window background, index 15 the button face.
constexpr std::array<COLORREF, kColourCount> kClassicColours = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application work space
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlighted text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(192, 192, 192),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(180, 180, 180),  // (unused)
    RGB(0, 0, 255),      // hot-tracked item
    RGB(16, 132, 208),   // active caption gradient
    RGB(181, 181, 181),  // inactive caption gradient
    RGB(0, 0, 128),      // menu highlight
    RGB(192, 192, 192),  // menu bar
};

// Several entries depend on others and must be changed together: 1032 by 776 for a maximised
// window is the 1024 by 768 screen plus a 4-pixel frame on both sides, and the full-screen height
// 750 is 768 less the 18 of the caption.
const std::map<int, int>& classicMetrics() {
    static const std::map<int, int> metrics = {
        {SM_CXSCREEN, 1024},
        {SM_CYSCREEN, 768},
        {SM_CXVSCROLL, 16},
        {SM_CYHSCROLL, 16},
        {SM_CYCAPTION, 18},
        {SM_CXBORDER, 1},
        {SM_CYBORDER, 1},
        {SM_CXDLGFRAME, 3},
        {SM_CYDLGFRAME, 3},
        {SM_CYVTHUMB, 16},
        {SM_CXHTHUMB, 16},
        {SM_CXICON, 32},
        {SM_CYICON, 32},
        {SM_CXCURSOR, 32},
        {SM_CYCURSOR, 32},
        {SM_CYMENU, 19},
        {SM_CXFULLSCREEN, 1024},
        {SM_CYFULLSCREEN, 750},
        {SM_MOUSEPRESENT, 1},
        {SM_CYVSCROLL, 16},
        {SM_CXHSCROLL, 16},
        {SM_SWAPBUTTON, 0},
        {SM_CXMIN, 112},
        {SM_CYMIN, 27},
        {SM_CXSIZE, 18},
        {SM_CYSIZE, 18},
        {SM_CXFRAME, 4},
        {SM_CYFRAME, 4},
        {SM_CXDOUBLECLK, 4},
        {SM_CYDOUBLECLK, 4},
        {SM_CXICONSPACING, 75},
        {SM_CYICONSPACING, 75},
        {SM_CMOUSEBUTTONS, 3},
        {SM_CXEDGE, 2},
        {SM_CYEDGE, 2},
        {SM_CXSMICON, 16},
        {SM_CYSMICON, 16},
        {SM_CYSMCAPTION, 15},
        {SM_CXSMSIZE, 12},
        {SM_CYSMSIZE, 15},
        {SM_CXMENUSIZE, 18},
        {SM_CYMENUSIZE, 18},
        {SM_CXMAXIMIZED, 1032},
        {SM_CYMAXIMIZED, 776},
        {SM_CXDRAG, 4},
        {SM_CYDRAG, 4},
        {SM_CXMENUCHECK, 13},
        {SM_CYMENUCHECK, 13},
        {SM_XVIRTUALSCREEN, 0},
        {SM_YVIRTUALSCREEN, 0},
        {SM_CXVIRTUALSCREEN, 1024},
        {SM_CYVIRTUALSCREEN, 768},
        {SM_CMONITORS, 1},
        {SM_CXFOCUSBORDER, 1},
        {SM_CYFOCUSBORDER, 1},
    };
    return metrics;
}

// The lock covers both tables. They start as copies of the classic values, so a change does not
// reach the originals that resetSystemTables copies back.
struct SystemTables {
    std::mutex lock;
    std::array<COLORREF, kColourCount> colours = kClassicColours;
    std::map<int, int> metrics = classicMetrics();
};

SystemTables& tables() { return perProcess<SystemTables>(); }

// The dialog fonts: 8 points at 96 dots per inch in the suite's sans-serif face.
LOGFONTW uiFont(LONG weight) {
    LOGFONTW font{};
    // A negative height means character height without internal leading: 8 points at 96 dots per
    // inch are 8 * 96 / 72 = 10.67, rounded to 11 pixels.
    font.lfHeight = -11;
    font.lfWeight = weight;
    font.lfCharSet = 1;  // DEFAULT_CHARSET
    const char16_t face[] = u"Liberation Sans";
    std::memcpy(font.lfFaceName, face, sizeof face);
    return font;
}

}  // namespace

// Takes an index the classic table lacks as well, adding it. Related metrics are not recalculated
// and no window is told: after setting SM_CXSCREEN, SM_CXMAXIMIZED still has its old value.
void setSystemMetric(int index, int value) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    t.metrics[index] = value;
}

void resetSystemTables() {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    t.colours = kClassicColours;
    t.metrics = classicMetrics();
}

}  // namespace platform::window

using namespace platform::window;

COLORREF GetSysColor(int index) {
    // An index out of range gives 0, which is also black, and no error is set, so a caller cannot
    // tell the two apart.
    if (index < 0 || index >= kColourCount) return 0;
    auto& t = tables();
    std::lock_guard guard(t.lock);
    return t.colours[static_cast<std::size_t>(index)];
}

BOOL SetSysColors(int count, const INT* elements, const COLORREF* values) {
    if (count < 0 || (count > 0 && (elements == nullptr || values == nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        for (int i = 0; i < count; ++i) {
            // Unknown indexes are passed over without failing the call, and for a repeated index
            // the last value wins. The mask keeps the three colour bytes, so 0xFF102030 is stored
            // as 0x00102030.
            if (elements[i] >= 0 && elements[i] < kColourCount)
                t.colours[static_cast<std::size_t>(elements[i])] = values[i] & 0xFFFFFFu;
        }
    }
    // The caller's own windows hear of it at once; other threads' when they next pump, so a
    // thread that does not pump cannot hold the caller up.
    for (const auto& record : WindowState::get().all()) {
        // The loop runs over a copy of the window list, with the table lock released, so a handler
        // may call GetSysColor or destroy windows. Child windows and windows without a thread are
        // left out.
        if (!record->top_level || threadless(*record)) continue;
        if (ownThread(*record))
            SendMessageA(record->hwnd, WM_SYSCOLORCHANGE, 0, 0);
        else
            PostMessageA(record->hwnd, WM_SYSCOLORCHANGE, 0, 0);
    }
    return TRUE;
}

int GetSystemMetrics(int index) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    const auto found = t.metrics.find(index);
    return found == t.metrics.end() ? 0 : found->second;
}

namespace {

// Gives the whole screen as work area, {0, 0, 1024, 768} with the classic metrics. `data` must
// have room for a RECT, since `size` is not looked at.
BOOL workArea(UINT size, void* data) {
    static_cast<void>(size);
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::memcpy(data, &area, sizeof area);
    return TRUE;
}

}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT size, void* data, UINT) {
    switch (action) {
        case SPI_GETWORKAREA:
            return workArea(size, data);
        case SPI_GETNONCLIENTMETRICS: {
            auto* metrics = static_cast<NONCLIENTMETRICSW*>(data);
            // Callers may pass the structure with or without a trailing int for the padded border;
            // cbSize says which, and `size` must match it unless it is 0.
            constexpr UINT kWithPadding = sizeof(NONCLIENTMETRICSW) + sizeof(int);
            if (metrics == nullptr ||
                (metrics->cbSize != sizeof(NONCLIENTMETRICSW) && metrics->cbSize != kWithPadding) ||
                (size != 0 && size != metrics->cbSize)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            const UINT cb = metrics->cbSize;
            NONCLIENTMETRICSW m{};
            m.cbSize = cb;
            m.iBorderWidth = 1;
            m.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
            m.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
            m.iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
            m.iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
            m.lfCaptionFont = uiFont(700);
            m.iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
            m.iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
            m.lfSmCaptionFont = uiFont(700);
            m.iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
            m.iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
            m.lfMenuFont = uiFont(400);
            m.lfStatusFont = uiFont(400);
            m.lfMessageFont = uiFont(400);
            std::memcpy(metrics, &m, sizeof m);
            // Written only for the longer form: with the shorter one these bytes lie past the end
            // of the caller's structure.
            if (cb == kWithPadding) {
                const int padded_border = 0;
                std::memcpy(reinterpret_cast<BYTE*>(metrics) + sizeof m, &padded_border,
                            sizeof padded_border);
            }
            return TRUE;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT size, void* data, UINT update) {
    // The non-client metrics hold fonts with wide face names, so their layout differs between the
    // two variants; a RECT is the same in both and can be passed on.
    if (action != SPI_GETWORKAREA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SystemParametersInfoW(action, size, data, update);
}
