#pragma once
// The document, section and page handlers (codes 64 to 66, 69 to 71, 75, 80 and 102).
#include "engine/code_table.h"

namespace spoolhost {

void installDocumentCodes(QueueCodeTable& table);

}  // namespace spoolhost
