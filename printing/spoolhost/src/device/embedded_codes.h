#pragma once
// Codes 17 and 72 to 74 (Encapsulated PostScript for a PostScript printer) and 61 (printer data
// through the driver's pass-through escape).
#include "engine/code_table.h"

namespace spoolhost {

void installEmbeddedDataCodes(QueueCodeTable& table);

}  // namespace spoolhost
