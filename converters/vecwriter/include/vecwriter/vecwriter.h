#pragma once
// The export driver's one entry: fills the export entry block and writes the file prefix.
#include "cvthost/contract.h"
#include "vecwriter/export.h"

extern "C" VECWRITER_EXPORT WcvtCode WcvtDrvrInitTo(WcvtDriver* driver);
