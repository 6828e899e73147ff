// CreateDC, CreateIC and ResetDC for printers and the display.
#include <strings.h>

#include "document.h"
#include "handles.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/information_dc.h"
#include "platform/spooler/spooler.h"

using namespace platform::spooler;
namespace gdi = platform::gdi;

namespace {

// Builds drawing contexts for the screen or a printer. A display name leads straight to a screen
// context; for a printer, its default settings are overlaid with the caller's DEVMODE, turned into
// a device profile, and kept in a JobSink attached to the context. ResetDCA finds that sink again
// through the context and merges onto the settings it holds, so successive resets build on each
// other.
bool isDisplay(const char* name) { return name && strcasecmp(name, "DISPLAY") == 0; }

HDC makeDC(const char* driver, const char* device, const DEVMODEA* devmode, bool information) {
    // The device name is looked at only when no driver is given: a null driver with "display"
    // means the screen, while a driver other than DISPLAY sends the same device name to the
    // printer lookup.
    if (isDisplay(driver) || (!driver && isDisplay(device)))
        return information ? gdi::createInformationDC(gdi::screenProfile())
                           : gdi::createDeviceDC(gdi::screenProfile());
    auto printer = printerNamed(device, Need::Settings);
    if (!printer) {
        SetLastError(printer.error());
        return nullptr;
    }
    FullDevMode settings = defaultDevMode(*printer);
    if (devmode) {
        auto in = readCallerDevMode(devmode);
        if (!in) {
            SetLastError(in.error());
            return nullptr;
        }
        mergeDevMode(*printer, settings, *in);
    }
    const gdi::DeviceProfile profile = profileFor(*printer, settings.dm);
    HDC hdc = information ? gdi::createInformationDC(profile) : gdi::createDeviceDC(profile);
    if (!hdc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    gdi::setDocumentSink(hdc, std::make_shared<JobSink>(*printer, settings, information));
    return hdc;
}

}  // namespace

HDC CreateDCA(const char* driver, const char* device, const char* output, const DEVMODEA* devmode) {
    (void)output;  // the port; documents name their output file in DOCINFO
    return makeDC(driver, device, devmode, false);
}

HDC CreateICA(const char* driver, const char* device, const char* output, const DEVMODEA* devmode) {
    (void)output;
    return makeDC(driver, device, devmode, true);
}

HDC ResetDCA(HDC hdc, const DEVMODEA* devmode) {
    auto sink = std::dynamic_pointer_cast<JobSink>(gdi::documentSink(hdc));
    if (!sink) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    FullDevMode settings = sink->devmode();
    if (devmode) {
        auto in = readCallerDevMode(devmode);
        if (!in) {
            SetLastError(in.error());
            return nullptr;
        }
        mergeDevMode(sink->printer(), settings, *in);
    }
    if (!gdi::resetDeviceDC(hdc, profileFor(sink->printer(), settings.dm))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Stored only once the context has taken the new profile, so a failed reset leaves the sink
    // with its earlier settings.
    sink->setDevMode(settings);
    return hdc;
}
