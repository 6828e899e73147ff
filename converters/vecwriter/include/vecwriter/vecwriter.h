#pragma once
// The export driver's one entry: fills the export entry block and writes the file prefix.
#include "vecwriter/export.h"
#include "wcvt/contract.h"

extern "C" VECWRITER_EXPORT WcvtCode WcvtDrvrInitTo(WcvtDriver* driver);
