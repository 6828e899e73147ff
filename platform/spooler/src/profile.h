#pragma once
// The device a DEVMODE describes on a printer.
#include "model.h"
#include "platform/gdi/device.h"
#include "platform/spooler/types.h"

namespace platform::spooler {

// The paper in its orientation at the DEVMODE's resolution; the surface is the printable area
// (the paper less its margins).
gdi::DeviceProfile profileFor(const Printer& printer, const DEVMODEA& dm);

}  // namespace platform::spooler
