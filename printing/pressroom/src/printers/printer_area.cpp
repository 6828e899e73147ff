// The printer's DEVMODE copies, device contexts and the printable area of a form.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/engine_errors.h"
#include "locked.h"
#include "platform/base/tick.h"
#include "printers/form_list.h"
#include "printers/printer.h"

namespace pressroom {

namespace {

// The margins of a page whose printable area the driver cannot tell, in 1/1200 inch.
constexpr INT kFallbackMargin = 75;

// The unsigned subtraction carries across the wrap of the tick count: a tick of 0xFFFFFFF0 read at
// 0x10 gives 31, not a huge or negative age.
DWORD elapsedSince(DWORD tick) {
    const DWORD now = GetTickCount();
    return now >= tick ? now - tick : now - tick - 1;
}

FormRect rectOf(const RECT& r) {
    return FormRect{static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.right),
                    static_cast<INT>(r.bottom)};
}

// A copy of the working DEVMODE's bytes, for a call that needs them after the scratch copy.
std::vector<BYTE> copyOf(CDevMode& devmode) {
    // The bytes must be copied before FreeScratch below. A null buffer gives an empty vector,
    // which the callers take as "no DEVMODE".
    const DEVMODEA* buffer = devmode.GetBuffer();
    std::vector<BYTE> bytes;
    if (buffer)
        bytes.assign(reinterpret_cast<const BYTE*>(buffer),
                     reinterpret_cast<const BYTE*>(buffer) + devmode.GetSize());
    devmode.FreeScratch();
    return bytes;
}

}  // namespace

// The lock is taken three times for short spells: to judge the age, to swap the new copy in and to
// copy the result out. The driver is asked between them with the lock free, so two threads may
// both refresh, and the later swap wins.
HRESULT CPrinter::GetDevMode(CDevMode& out) {
    if (!IsComplete()) return E_FAIL;
    bool stale = false;
    {
        Locked lock(*this);
        // The age must exceed the limit: with the default of 2000, a copy read at tick 10000 is
        // still used at 12000 and read again at 12001.
        stale = m_default && m_default->IsInitialized() && m_default->GetPrinter() &&
                elapsedSince(m_last_devmode_tick) > m_devmode_age;
    }
    if (stale) {
        // Read into a new wrapper and swap it in, so readers never see one half read.
        auto fresh = std::make_unique<CDevMode>();
        try {
            // On failure the tick is left as it was, so the next call finds the copy still stale
            // and asks again.
            if (fresh->InitFromPrinter(this)) {
                Locked lock(*this);
                m_default = std::move(fresh);
                m_last_devmode_tick = GetTickCount();
            }
        } catch (const EngineError&) {
            // The copy read before stays.
        }
    }
    Locked lock(*this);
    // The copy is made under the lock because a swap by another thread destroys the old default.
    return out.CopyFrom(*m_default) ? S_OK : E_FAIL;
}

HDC CPrinter::CreateDC(const DEVMODEA* devmode) {
    // Declared at function level because `devmode` may point into it until the spooler call
    // returns.
    std::vector<BYTE> own;
    if (!devmode) {
        own = copyOf(*m_working);
        // With no bytes to copy, `devmode` stays null and the call is made without one.
        if (!own.empty()) devmode = reinterpret_cast<const DEVMODEA*>(own.data());
    }
    HDC dc = nullptr;
    if (FAILED(
            m_spooler->CreateDC(GetDriverName().c_str(), GetName().c_str(), nullptr, devmode, &dc)))
        return nullptr;
    return dc;
}

// Takes the same path as CreateDC but asks for an information context, which answers questions
// about the device and cannot be drawn on.
HDC CPrinter::CreateIC(const DEVMODEA* devmode) {
    std::vector<BYTE> own;
    if (!devmode) {
        own = copyOf(*m_working);
        if (!own.empty()) devmode = reinterpret_cast<const DEVMODEA*>(own.data());
    }
    HDC dc = nullptr;
    if (FAILED(
            m_spooler->CreateIC(GetDriverName().c_str(), GetName().c_str(), nullptr, devmode, &dc)))
        return nullptr;
    return dc;
}

// Tries the form as the driver's own paper first, then as a custom size, and last falls back to
// fixed margins. `out` is written once, at the end.
void CPrinter::GetFormPrintableArea(FormRect& out, const CForm& form) {
    const INT width = form.GetWidth();
    const INT height = form.GetHeight();
    // Stays true while the capabilities are not loaded, so unknown limits do not rule out the
    // first attempt. The limits themselves are inclusive.
    bool fits = true;
    {
        Locked lock(*this);
        if (m_load_flags & kLoadedCapabilities)
            fits = width >= m_min_extent_x && width <= m_max_extent_x && height >= m_min_extent_y &&
                   height <= m_max_extent_y;
    }
    FormRect result{0, 0, width, height};
    try {
        CDevMode devmode;
        {
            // Works on a private copy, so the settings tried below never reach the shared default
            // and the driver is asked without the lock.
            Locked lock(*this);
            if (m_default && m_default->IsInitialized()) devmode.CopyFrom(*m_default);
        }
        if (devmode.IsInitialized())
            devmode.Bind(this);
        else
            devmode.InitFromPrinter(this);

        bool matched = false;
        if (fits) {
            devmode.SetPaperWidth(width);
            devmode.SetPaperLength(height);
            devmode.SetPaperSize(form.GetPaperId());
            // Orientation 1 is kept; any other value of the form becomes 2.
            devmode.SetOrientation(form.GetOrientation() == 1 ? 1 : 2);
            devmode.Validate();
            // Read after Validate, so that the fields and sizes compared below are those left by
            // validation rather than those just set.
            const DWORD fields = devmode.GetFields();
            bool candidate = false;
            INT cw = 0;
            INT ch = 0;
            const INT paper = devmode.GetPaperSize();
            SHORT pw = 0;
            SHORT ph = 0;
            // Explicit measures win; only without both of them is the paper id looked up in the
            // driver's list.
            if ((fields & DM_PAPERWIDTH) && (fields & DM_PAPERLENGTH)) {
                cw = devmode.GetPaperWidth();
                ch = devmode.GetPaperLength();
                candidate = true;
            } else if ((fields & DM_PAPERSIZE) && paper != kUserDefinedPaperId &&
                       HasPaper(static_cast<WORD>(paper)) &&
                       GetPaperSizeById(static_cast<WORD>(paper), &pw, &ph)) {
                // The list holds tenths of a millimetre, 254 to the inch: a paper of 2100 by 2970
                // becomes 9921 by 14031 after truncation.
                cw = static_cast<INT>(static_cast<double>(pw) * 1200 / 254);
                ch = static_cast<INT>(static_cast<double>(ph) * 1200 / 254);
                candidate = true;
            }
            RECT area{};
            // Both measures must match the form's, or the area would belong to a different paper.
            if (candidate && lengthsMatch(cw, width) && lengthsMatch(ch, height)) {
                devmode.GetPrintableArea(area);
                result = rectOf(area);
                matched = true;
            } else if (paper == form.GetPaperId() && paper == kUserDefinedPaperId) {
                // For the user-defined id the matching id is enough; the measures need not agree.
                devmode.GetPrintableArea(area);
                result = rectOf(area);
                matched = true;
            }
        }
        // Also reached when the form lies outside the driver's limits, since the first attempt was
        // then skipped.
        if (!matched) {
            // A custom size of the form's measures, upright or turned.
            if (form.GetOrientation() == 1) {
                devmode.SetOrientation(1);
                devmode.SetPaperWidth(width);
                devmode.SetPaperLength(height);
            } else {
                devmode.SetOrientation(2);
                // Width and length are swapped for a turned page: a form 14031 wide and 9921 high
                // is set as paper 9921 by 14031 with orientation 2.
                devmode.SetPaperWidth(height);
                devmode.SetPaperLength(width);
            }
            devmode.Validate();
            RECT area{};
            devmode.GetPrintableArea(area);
            result = rectOf(area);
        }
    } catch (const EngineError&) {
        // A driver that cannot answer leaves the page's own rectangle, with the margins below.
        result = FormRect{0, 0, 0, 0};
    }
    // Catches both the zeroed rectangle of a failed driver and an empty area that the driver
    // itself returned.
    if (result.left < 1 && result.top < 1 && result.right < 1 && result.bottom < 1) {
        // The sizes come from documents: the far edges saturate rather than wrap.
        const auto inset = [](INT length) {
            return static_cast<INT>(std::max<std::int64_t>(std::int64_t{length} - kFallbackMargin,
                                                           std::numeric_limits<INT>::min()));
        };
        // A form of 9921 by 14031 gets the rectangle 75, 75, 9846, 13956.
        result = FormRect{kFallbackMargin, kFallbackMargin, inset(width), inset(height)};
    }
    out = result;
}

}  // namespace pressroom
