// DeviceCapabilities and DocumentProperties.
#include <algorithm>
#include <cstring>

#include "handles.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/spooler/spooler.h"
#include "platform/window/message_box.h"

using namespace platform::spooler;

namespace {

// Lengths in DC_MINEXTENT and DC_MAXEXTENT: x in the low word, y in the high word.
int packedExtent(const Printer& p, bool largest) {
    // Each search starts at the far end of the signed 16-bit range, so the first paper replaces
    // it. With no papers the start values remain: 0 for the largest, 32767 for the smallest.
    std::int32_t w = largest ? 0 : 32767, l = largest ? 0 : 32767;
    for (const Paper& paper : p.papers) {
        // Width and length are compared separately, so the answer may match no single paper: 2100
        // by 2970 and 2500 by 2000 give a smallest extent of 2100 by 2000.
        w = largest ? std::max(w, paper.width) : std::min(w, paper.width);
        l = largest ? std::max(l, paper.length) : std::min(l, paper.length);
    }
    // Width 2100 (0x0834) and length 2970 (0x0B9A) pack to 0x0B9A0834.
    return static_cast<int>(MAKELONG(static_cast<WORD>(w), static_cast<WORD>(l)));
}

// Serves both steps of the usual exchange: with null output it just counts, and with a buffer it
// also writes. No buffer size is passed in, so the caller must have room for as many records as
// the count says.
template <typename T, typename Get>
int fillList(char* output, const std::vector<T>& items, Get get) {
    for (std::size_t i = 0; output && i < items.size(); ++i) get(output, i, items[i]);
    return static_cast<int>(items.size());
}

void putName(char* output, std::size_t index, std::size_t width, const std::string& name) {
    // The third bin name, index 2, starts at 2 * 24 = 48.
    copyField(output + index * width, width, name);
}

}  // namespace

int DeviceCapabilitiesA(const char* device, const char* port, WORD capability, char* output,
                        const DEVMODEA* devmode) {
    (void)port;
    (void)devmode;  // the answers do not depend on the settings
    auto found = printerNamed(device, Need::Settings);
    if (!found) {
        SetLastError(found.error());
        return -1;
    }
    const Printer& p = *found;
    // Refers into the printer held by `found`, which lives until the function returns.
    // Capabilities in this list are made to fail with the same error as an unknown one, so a
    // caller cannot tell the two apart.
    const auto& minus_one = p.faults.answer_minus_one;
    // DC_BINS always answers: a caller that retries a printer on -1 would never finish it.
    if (capability != DC_BINS &&
        std::find(minus_one.begin(), minus_one.end(), capability) != minus_one.end()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    switch (capability) {
        case DC_FIELDS:
            return static_cast<int>(devModeFields(p));
        case DC_PAPERS:
            return fillList(output, p.papers, [](char* out, std::size_t i, const Paper& paper) {
                // Copied bytewise because the caller's char buffer need not be aligned for a WORD.
                std::memcpy(out + i * sizeof(WORD), &paper.id, sizeof(WORD));
            });
        case DC_PAPERSIZE:
            return fillList(output, p.papers, [](char* out, std::size_t i, const Paper& paper) {
                const POINT size{paper.width, paper.length};
                std::memcpy(out + i * sizeof(POINT), &size, sizeof size);
            });
        case DC_PAPERNAMES:
            return fillList(output, p.papers, [](char* out, std::size_t i, const Paper& paper) {
                putName(out, i, kPaperNameChars, paper.name);
            });
        case DC_MINEXTENT:
            return packedExtent(p, false);
        case DC_MAXEXTENT:
            return packedExtent(p, true);
        case DC_BINS:
            // Never -1: a printer without bins has none, and callers would otherwise retry it.
            return fillList(output, p.bins, [](char* out, std::size_t i, const Bin& bin) {
                std::memcpy(out + i * sizeof(WORD), &bin.id, sizeof(WORD));
            });
        case DC_BINNAMES:
            return fillList(output, p.bins, [](char* out, std::size_t i, const Bin& bin) {
                putName(out, i, kBinNameChars, bin.name);
            });
        case DC_ENUMRESOLUTIONS:
            return fillList(output, p.resolutions,
                            [](char* out, std::size_t i, const Resolution& r) {
                                const LONG pair[2] = {r.x, r.y};
                                std::memcpy(out + i * sizeof pair, pair, sizeof pair);
                            });
        case DC_DUPLEX:
            return p.duplex ? 1 : 0;
        case DC_SIZE:
            // The public part alone; DC_EXTRA reports the private tail, and a caller adds the two.
            return sizeof(DEVMODEA);
        case DC_EXTRA:
            return sizeof(DevModeTail);
        case DC_VERSION:
            return DM_SPECVERSION;
        case DC_DRIVER:
            return p.driver_version;
        case DC_ORIENTATION:
            return p.landscape_angle;
        case DC_COPIES:
            return p.max_copies;
        case DC_COLLATE:
            return p.collate ? 1 : 0;
        case DC_COLORDEVICE:
            return p.colour ? 1 : 0;
        default:
            SetLastError(ERROR_NOT_SUPPORTED);
            return -1;
    }
}

LONG DocumentPropertiesA(HWND window, HANDLE printer, const char* device, DEVMODEA* out,
                         const DEVMODEA* in, DWORD mode) {
    // An open handle decides the printer and `device` is then ignored; the name counts only when
    // the handle is null or not open.
    const auto open = findPrinterHandle(printer);
    auto found = open ? printerNamed(open->name.c_str(), Need::Settings)
                      : printerNamed(device, Need::Settings);
    if (!found) {
        // The lookup's own error is reported for an open handle or a null one. A handle that is
        // neither gives ERROR_INVALID_HANDLE, but only if `device` named no printer either.
        SetLastError(open || !printer ? found.error() : ERROR_INVALID_HANDLE);
        return -1;
    }
    const Printer& p = *found;
    // Answered before `in` and `out` are looked at, so a caller asking for the size may pass null
    // for both.
    if (mode == 0) return sizeof(FullDevMode);
    // A working copy, built up in a fixed order: the handle's settings or the printer's defaults,
    // then the caller's input, then the question, then the output. The handle's own DEVMODE is not
    // changed here.
    FullDevMode devmode = open && open->devmode ? *open->devmode : defaultDevMode(p);
    if (mode & DM_IN_BUFFER) {
        // DM_IN_BUFFER with a null `in` is no error; the starting settings stand.
        if (in) {
            auto caller = readCallerDevMode(in);
            if (!caller) {
                SetLastError(caller.error());
                return -1;
            }
            mergeDevMode(p, devmode, *caller);
        }
    }
    if (mode & DM_IN_PROMPT) {
        // No driver dialog here: the question policy stands for the person (default OK).
        const std::string text = "Document properties of " + p.name;
        // Cancelling returns before the output step, so `out` keeps what it held.
        if (MessageBoxA(window, text.c_str(), p.name.c_str(), MB_OKCANCEL) != IDOK) return IDCANCEL;
    }
    if (mode & DM_OUT_BUFFER) {
        if (!out) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        // Writes the full size that mode 0 answers, private tail included, so a buffer of
        // sizeof(DEVMODEA) is too small. `in` and `out` may be the same buffer, as the input was
        // merged before this write.
        std::memcpy(static_cast<void*>(out), &devmode, sizeof devmode);
    }
    return IDOK;
}
