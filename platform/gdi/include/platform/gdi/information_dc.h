#pragma once
// Information contexts of devices: they answer questions about the device (capabilities, fonts,
// text metrics) and most never draw.
#include "platform/gdi/device.h"
#include "platform/gdi/export.h"

namespace platform::gdi {

// A device DC as createDeviceDC makes it, whose surface is made only when a call first needs
// it: a printer's page is tens of megabytes that a question does not need.
PLATFORM_GDI_EXPORT HDC createInformationDC(const DeviceProfile& profile);

}  // namespace platform::gdi
