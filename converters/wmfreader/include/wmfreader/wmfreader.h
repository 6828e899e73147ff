#pragma once
// The import driver's one entry: fills the import entry block and allocates the driver's state.
#include "wcvt/contract.h"
#include "wmfreader/export.h"

extern "C" WMFREADER_EXPORT WcvtCode WcvtDrvrInitFr(WcvtDriver* driver);
